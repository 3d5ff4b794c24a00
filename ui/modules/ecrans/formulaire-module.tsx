// The form view: every field of the module in order, laid out from the catalogue.

import { useEffect, useRef } from 'preact/hooks';

import type { DefinitionChamp, DefinitionModule } from '../../records/catalogue';
import { attributsDisposition, disposerChamps, placementsMobiles, saisieCentree, type DispositionChamp } from '../disposition';
import { moduleReference, type Valeurs } from '../formulaire';
import { ChampFormulaire } from './champs';

export interface ProprietesFormulaire {
  module: DefinitionModule;
  valeurs: Valeurs;
  erreurs: Readonly<Record<string, string>>;
  edition: boolean;
  /** The new form took back values of the account's draft. */
  brouillonRestaure?: boolean;
  /** Raised by every refused save: the first field in error takes the focus. */
  tentativeRefusee?: number;
  devise: string;
  telephone: boolean;
  largeur: number;
  peutEcrire: boolean;
  modeFormation: boolean;
  enCours: boolean;
  suggestions: Readonly<Record<string, readonly string[]>>;
  maintenant?: () => Date;
  onChange(cle: string, valeur: unknown): void;
  onEffacerBrouillon?(): void;
  onCreationRapide(champ: DefinitionChamp): void;
  onEntrainer(): void;
  onAnnuler(): void;
  onEnregistrer(): void;
}

export function FormulaireModule(p: ProprietesFormulaire) {
  const { module } = p;
  const champs = module.champs.filter((c) => !c.afficheSi || c.afficheSi(p.valeurs));
  const rangees = p.telephone ? rangeesTelephone(champs, p.devise) : rangeesLarges(champs, p.largeur);
  const formulaire = useRef<HTMLFormElement>(null);

  // A refused save brings the first field in error (in field order) into view with the focus,
  // on a long form or a phone where its message would be out of sight.
  const tentative = p.tentativeRefusee ?? 0;
  useEffect(() => {
    if (tentative === 0) return;
    const premier = champs.find((c) => p.erreurs[c.cle]);
    const boite = premier ? formulaire.current?.querySelector<HTMLElement>(`[data-champ="${premier.cle}"]`) : null;
    const saisie = boite?.querySelector<HTMLElement>('input:not([type="hidden"]):not([readonly]), select, textarea');
    saisie?.focus({ preventScroll: true });
    (saisie ?? boite)?.scrollIntoView({ block: 'center' });
    // Only a new refused save moves the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tentative]);

  return (
    <form
      ref={formulaire}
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
      {p.brouillonRestaure && !p.edition && (
        <div class="tavrin-brouillon-restaure" role="status" data-testid="brouillon-restaure">
          <span>Brouillon restauré</span>
          <button type="button" class="tavrin-bouton tavrin-petit" data-testid="btn-effacer-brouillon" onClick={p.onEffacerBrouillon}>
            Effacer le brouillon
          </button>
        </div>
      )}
      <div class={`tavrin-grille-formulaire${p.telephone ? ' tavrin-grille-telephone' : ''}`}>
        {rangees.map((rangee) => (
          <div key={rangee.numero} class="tavrin-rangee-formulaire">
            {rangee.champs.map(({ champ, attributs, style, centree }) => {
              const cible = moduleReference(champ);
              return (
                <ChampFormulaire
                  key={champ.cle}
                  champ={champ}
                  valeur={p.valeurs[champ.cle]}
                  erreur={p.erreurs[champ.cle]}
                  devise={p.devise}
                  prefixe="form"
                  attributs={attributs}
                  style={style}
                  classe={centree ? 'tavrin-champ-compact' : undefined}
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
        ))}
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

interface Place {
  champ: DefinitionChamp;
  attributs: Record<string, string | number>;
  style: Record<string, string>;
  centree: boolean;
}

/** Wide windows: the packed rows, each field at its percentage of its row. */
function rangeesLarges(champs: readonly DefinitionChamp[], largeur: number): { numero: number; champs: Place[] }[] {
  const dispositions = disposerChamps(champs, largeur);
  const parCle = new Map<string, DispositionChamp>(dispositions.map((d) => [d.cle, d]));
  const rangees: { numero: number; champs: Place[] }[] = [];
  for (const champ of champs) {
    const d = parCle.get(champ.cle);
    if (!d) continue;
    let rangee = rangees[rangees.length - 1];
    if (!rangee || rangee.numero !== d.ligne) {
      rangee = { numero: d.ligne, champs: [] };
      rangees.push(rangee);
    }
    rangee.champs.push({
      champ,
      attributs: attributsDisposition(d),
      style: { width: `${d.ratioPct}%` },
      centree: saisieCentree(d.profil),
    });
  }
  return rangees;
}

/** Phone layout: fields paired two by two where their labels allow it. */
function rangeesTelephone(champs: readonly DefinitionChamp[], devise: string): { numero: number; champs: Place[] }[] {
  const placements = placementsMobiles(champs, devise);
  return [
    {
      numero: 1,
      champs: champs.map((champ, i) => {
        const place = placements[i] ?? 'full';
        return { champ, attributs: { 'data-mob-col': place }, style: { width: place === 'half' ? '50%' : '100%' }, centree: false };
      }),
    },
  ];
}
