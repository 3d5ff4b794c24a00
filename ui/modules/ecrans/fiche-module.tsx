// The detail sheet of one record: title, version, status badge, every field as label and value.

import type { ComponentChildren } from 'preact';

import type { DefinitionModule, Enregistrement } from '../../records/catalogue';
import { estChampMonnaie } from '../../records/monnaie';
import { champStatut, texteValeur, valeurAffichee } from '../liste';
import type { Orientation, ReglagesOrientation, Stockage } from '../../documents/reglages';
import { SelecteurOrientation } from '../../documents/ecrans/selecteur-orientation';
import { natureDe } from '../../documents/facture';
import { BoutonDocument, type OperationsDocuments } from './actions-documents';
import { etiquettesChamp } from './etiquettes';
import { BadgeStatut, MentionLien } from './liste-module';
import type { ActionsEnregistrement } from '../factures';

export function titreFiche(module: DefinitionModule, e: Readonly<Enregistrement>): string {
  const premiere = module.colonnes[0];
  const valeur = premiere ? texteValeur(e[premiere]).trim() : '';
  return `Fiche ${module.objetCentral} — ${valeur !== '' ? valeur : texteValeur(e['id']).slice(0, 8)}`;
}

export function FicheModule(p: {
  module: DefinitionModule;
  enregistrement: Readonly<Enregistrement>;
  devise: string;
  telephone: boolean;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  documents?: OperationsDocuments | undefined;
  orientationFiche: Orientation;
  stockageReglages: Stockage;
  onOrientationFiche(orientation: Orientation, reglages: ReglagesOrientation): void;
  onModifier(): void;
  onSupprimer(): void;
  onRetour(): void;
  /** What the record offers besides edit (absent: delete as the role allows, nothing else). */
  actions?: ActionsEnregistrement | undefined;
  mention?: string | undefined;
  onDupliquer?(): void;
  onTransformer?(): void;
  onAnnuler?(): void;
  /** Further actions of the record (receipt, reminder). */
  autresActions?: ComponentChildren;
  /** Given when the record offers a payment. */
  onEncaisser?: (() => void) | undefined;
}) {
  const { module, enregistrement: e } = p;
  const statut = champStatut(module);
  const version = texteValeur(e['version_enregistrement']) || '1';
  return (
    <section class="tavrin-fiche-module" data-testid="vue-fiche">
      <div class="tavrin-fiche-tete">
        <div>
          <h1 data-testid="titre-fiche">{titreFiche(module, e)}</h1>
          <span class="tavrin-fiche-version" data-testid="version-fiche">
            Version {version}
          </span>
        </div>
        {statut && texteValeur(e[statut.cle]) !== '' && <BadgeStatut valeur={e[statut.cle]} />}
      </div>
      <MentionLien texte={p.mention} />
      <dl class="tavrin-fiche-grille">
        {module.champs.map((champ) => {
          const v = e[champ.cle];
          const absent = v === undefined || v === null || (typeof v === 'string' && v.trim() === '');
          const texte = estChampMonnaie(champ) ? valeurAffichee(champ, v, p.devise) : absent ? '—' : texteValeur(v);
          const pleine = champ.type === 'textarea' || texte.length > 26;
          return (
            <div key={champ.cle} class={`tavrin-fiche-cellule${pleine ? ' tavrin-pleine-largeur' : ''}`} data-champ={champ.cle}>
              <dt title={champ.libelle}>{etiquettesChamp(champ, p.devise).court}</dt>
              <dd data-testid={`fiche-${champ.cle}`}>{texte}</dd>
            </div>
          );
        })}
      </dl>
      <div class="tavrin-fiche-actions">
        {(p.actions ? p.actions.supprimer : p.peutSupprimer) && (
          <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-supprimer-fiche" onClick={p.onSupprimer}>
            Supprimer
          </button>
        )}
        {p.actions?.annuler && p.onAnnuler && (
          <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-annuler-facture" onClick={p.onAnnuler}>
            Annuler la facture
          </button>
        )}
        {p.peutEcrire && (
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-modifier-fiche" onClick={p.onModifier}>
            Modifier
          </button>
        )}
        {p.onEncaisser && (
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-encaisser-fiche" onClick={p.onEncaisser}>
            Encaisser
          </button>
        )}
        {p.actions?.transformer && p.onTransformer && (
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-transformer-facture" onClick={p.onTransformer}>
            Transformer en facture
          </button>
        )}
        {p.peutEcrire && p.onDupliquer && (
          <button type="button" class="tavrin-bouton" data-testid="btn-dupliquer-fiche" onClick={p.onDupliquer}>
            Dupliquer
          </button>
        )}
        <BoutonDocument action="whatsapp" operations={p.documents} />
        <SelecteurOrientation type="fiche" valeur={p.orientationFiche} stockage={p.stockageReglages} onChange={p.onOrientationFiche} />
        <BoutonDocument action="apercu-fiche" operations={p.documents} />
        <BoutonDocument action="imprimer-fiche" operations={p.documents} />
        {p.documents?.['facture-a4'] && (
          <BoutonDocument action="facture-a4" operations={p.documents} classe="tavrin-principal">
            {natureDe(e) === 'devis' ? 'Devis A4' : 'Facture A4'}
          </BoutonDocument>
        )}
        {p.autresActions}
        {p.telephone ? <BoutonDocument action="pdf-interne" operations={p.documents} /> : <BoutonDocument action="exporter-pdf" operations={p.documents} />}
        {!p.telephone && (
          <button type="button" class="tavrin-bouton" data-testid="btn-retour-liste" onClick={p.onRetour}>
            Retour à la liste
          </button>
        )}
      </div>
    </section>
  );
}
