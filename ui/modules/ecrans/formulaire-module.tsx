// The form view: every field of the module in order, laid out from the catalogue.

import type { DefinitionChamp, DefinitionModule } from '../../records/catalogue';
import { moduleReference, type Valeurs } from '../formulaire';
import { ChampFormulaire } from './champs';

export interface ProprietesFormulaire {
  module: DefinitionModule;
  valeurs: Valeurs;
  erreurs: Readonly<Record<string, string>>;
  edition: boolean;
  devise: string;
  telephone: boolean;
  largeur: number;
  peutEcrire: boolean;
  modeFormation: boolean;
  enCours: boolean;
  suggestions: Readonly<Record<string, readonly string[]>>;
  maintenant?: () => Date;
  onChange(cle: string, valeur: unknown): void;
  onCreationRapide(champ: DefinitionChamp): void;
  onEntrainer(): void;
  onAnnuler(): void;
  onEnregistrer(): void;
}

export function FormulaireModule(p: ProprietesFormulaire) {
  const { module } = p;
  const champs = module.champs.filter((c) => !c.afficheSi || c.afficheSi(p.valeurs));
  return (
    <form
      class="tavrin-formulaire-module"
      data-testid="vue-formulaire"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        p.onEnregistrer();
      }}
    >
      <div class="tavrin-formulaire-entete">
        <h1>
          {p.edition ? 'Modifier' : 'Enregistrer'} — {module.objetCentral}
        </h1>
        {!p.edition && !p.modeFormation && (
          <button type="button" class="tavrin-bouton" data-testid="btn-entrainer-formulaire" onClick={p.onEntrainer}>
            S'entraîner sur ce formulaire
          </button>
        )}
      </div>
      <div class="tavrin-grille-formulaire">
        {champs.map((champ) => {
          const cible = moduleReference(champ);
          return (
            <ChampFormulaire
              key={champ.cle}
              champ={champ}
              valeur={p.valeurs[champ.cle]}
              erreur={p.erreurs[champ.cle]}
              devise={p.devise}
              prefixe="form"
              suggestions={champ.reference ? p.suggestions[champ.reference] ?? [] : undefined}
              creationRapide={
                cible && p.peutEcrire ? { titre: `Créer rapidement : ${cible.objetCentral}`, ouvrir: () => p.onCreationRapide(champ) } : undefined
              }
              onChange={(v) => p.onChange(champ.cle, v)}
              {...(p.maintenant ? { maintenant: p.maintenant } : {})}
            />
          );
        })}
      </div>
      <div class="tavrin-formulaire-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-annuler-formulaire" onClick={p.onAnnuler}>
          Annuler
        </button>
        <button type="submit" class="tavrin-bouton tavrin-principal" disabled={p.enCours} data-testid="btn-enregistrer">
          {p.edition ? 'Mettre à jour' : 'Enregistrer'}
        </button>
      </div>
    </form>
  );
}
