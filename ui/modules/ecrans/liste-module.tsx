// The list view of the module screen: header line, indicator tiles, list bar, tools, selection
// bar and the table (wide, or three columns in the phone layout), with its empty states.

import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';

import { cleAffichage, type DefinitionChamp, type DefinitionModule, type Enregistrement, type SensTri } from '../../records/catalogue';
import { formaterMonnaie } from '../../records/formats';
import { estChampMonnaie } from '../../records/monnaie';
import {
  champStatut,
  colonnesLarges,
  colonnesTelephone,
  couleurStatut,
  estExemple,
  texteValeur,
  totalColonne,
  TOUS,
  type Tuile,
} from '../liste';
import { LIGNE_EN_TETE, type Orientation, type ReglagesOrientation, type Stockage } from '../../documents/reglages';
import { SelecteurOrientation } from '../../documents/ecrans/selecteur-orientation';
import { BoutonDocument, type OperationsDocuments } from './actions-documents';
import { BarreAlignement, BoutonAlignement } from './barre-alignement';
import { useFenetreRangs } from './use-fenetre-rangs';
import type { OutilAlignement } from './use-alignement';

export function idDe(e: Readonly<Enregistrement>, i: number): string {
  const id = texteValeur(e['id']);
  return id !== '' ? id : `#${i}`;
}

export function BadgeStatut({ valeur }: { valeur: unknown }) {
  const texte = texteValeur(valeur);
  if (texte === '') return null;
  const couleur = couleurStatut(texte);
  return <span class={`tavrin-statut${couleur ? ` tavrin-statut-${couleur}` : ''}`}>{texte}</span>;
}

export interface ProprietesListe {
  module: DefinitionModule;
  devise: string;
  telephone: boolean;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  chargement: boolean;
  /** All loaded records (for the empty states). */
  total: number;
  /** Filtered and sorted records. */
  listes: readonly Readonly<Enregistrement>[];
  /** Indicator tiles and header count of the filtered records. */
  tuiles: readonly Tuile[];
  compte: string;
  recherche: string;
  filtreStatut: string;
  tri: { colonne: string | null; sens: SensTri };
  /** Ids of the selected records among the listed ones: what the selection actions act on. */
  selection: ReadonlySet<string>;
  outilsOuverts: boolean;
  documents?: OperationsDocuments | undefined;
  alignement: OutilAlignement;
  orientationListe: Orientation;
  stockageReglages: Stockage;
  onOrientationListe(orientation: Orientation, reglages: ReglagesOrientation): void;
  onRecherche(texte: string): void;
  onFiltre(statut: string): void;
  /** A click on a column header; `detail` is the event's click count (0 from the keyboard). */
  onClicEnTete(colonne: string, detail: number): void;
  onDoubleClicEnTete(colonne: string): void;
  onSelection(id: string): void;
  onToutSelectionner(): void;
  onAjouter(): void;
  onOuvrir(e: Readonly<Enregistrement>): void;
  onModifier(e: Readonly<Enregistrement>): void;
  onActions(e: Readonly<Enregistrement>): void;
  /** New record prefilled with a copy of this one. */
  onDupliquer?(e: Readonly<Enregistrement>): void;
  /** Whether a record offers a payment, and taking it. */
  encaissable?(e: Readonly<Enregistrement>): boolean;
  onEncaisser?(e: Readonly<Enregistrement>): void;
  /** The line under a record's number: "Facturé : FAC-…", "Devis d'origine : DEV-…". */
  mention?(e: Readonly<Enregistrement>): string | undefined;
  /** Further actions of a row (receipt, reminder). */
  actionsLigne?(e: Readonly<Enregistrement>): ComponentChildren;
  onSupprimerSelection(): void;
  onEffacerFiltres(): void;
  onOutils(ouverts: boolean): void;
  /** The period choice, above the tiles (modules with a date field). */
  periode?: ComponentChildren;
  /** Tools of this module only, after the common ones. */
  outilsModule?: ComponentChildren;
}

export function ListeModule(p: ProprietesListe) {
  const { module } = p;
  const statut = champStatut(module);
  const tuiles = p.tuiles;

  const outils = (
    <div class="tavrin-outils-liste" data-testid="outils-liste">
      {p.peutEcrire && <BoutonDocument action="csv-import" operations={p.documents} onApres={() => p.onOutils(false)} />}
      <BoutonDocument action="csv-export" operations={p.documents} inactif={p.listes.length === 0} onApres={() => p.onOutils(false)} />
      <SelecteurOrientation
        type="liste"
        valeur={p.orientationListe}
        stockage={p.stockageReglages}
        onChange={(o, r) => {
          p.onOrientationListe(o, r);
          p.onOutils(false);
        }}
      />
      <BoutonAlignement
        actif={p.alignement.etat.actif}
        nombre={p.alignement.nombre}
        onBasculer={() => {
          p.alignement.basculer();
          p.onOutils(false);
        }}
      />
      <BoutonDocument action="apercu-liste" operations={p.documents} inactif={p.listes.length === 0} onApres={() => p.onOutils(false)} />
      <BoutonDocument action="fiche-vierge" operations={p.documents} onApres={() => p.onOutils(false)} />
      {p.outilsModule}
    </div>
  );

  return (
    <div class="tavrin-module-liste" data-testid="vue-liste">
      <div class="tavrin-module-entete">
        <h1 class="tavrin-module-titre">{module.nom}</h1>
        <span class="tavrin-module-compte" data-testid="ligne-compte">
          {p.compte}
        </span>
      </div>

      {p.periode}

      {tuiles.length > 0 && (
        <div class="tavrin-tuiles" data-testid="tuiles-indicateurs">
          {tuiles.map((t) => (
            <div key={t.libelle} class="tavrin-tuile" data-testid="tuile-indicateur">
              <span class="tavrin-tuile-libelle">{t.libelle}</span>
              <strong class="tavrin-tuile-valeur">{t.valeur}</strong>
            </div>
          ))}
        </div>
      )}

      <div class="tavrin-barre-liste">
        <input
          type="search"
          class="tavrin-recherche"
          placeholder="Rechercher…"
          aria-label={`Rechercher dans ${module.nom}`}
          value={p.recherche}
          data-testid="recherche-module"
          onInput={(e) => p.onRecherche(e.currentTarget.value)}
        />
        {statut && statut.options && statut.options.length > 0 && (
          <select aria-label="Filtrer par statut" title="Filtrer par statut" value={p.filtreStatut} data-testid="filtre-statut" onChange={(e) => p.onFiltre(e.currentTarget.value)}>
            <option value={TOUS}>Tous</option>
            {statut.options.map((o) => (
              <option key={o} value={o}>
                {o}
              </option>
            ))}
          </select>
        )}
        {p.peutEcrire && (
          <button type="button" class="tavrin-bouton tavrin-principal tavrin-bouton-ajouter" aria-label={`Ajouter ${module.objetCentral}`} title={`Ajouter ${module.objetCentral}`} data-testid="btn-ajouter" onClick={p.onAjouter}>
            +
          </button>
        )}
      </div>

      {p.telephone ? (
        <div class="tavrin-tiroir-outils">
          <button type="button" class="tavrin-bouton" aria-expanded={p.outilsOuverts} data-testid="btn-outils" onClick={() => p.onOutils(!p.outilsOuverts)}>
            Outils {p.outilsOuverts ? '▴' : '▾'}
          </button>
          {p.outilsOuverts && outils}
        </div>
      ) : (
        outils
      )}

      {p.alignement.etat.actif && <BarreAlignement {...p.alignement.barre} />}

      {p.selection.size > 0 && (
        <div class="tavrin-barre-selection" data-testid="barre-selection">
          {p.peutSupprimer && (
            <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-supprimer-selection" onClick={p.onSupprimerSelection}>
              Supprimer ({p.selection.size})
            </button>
          )}
          <BoutonDocument action="pdf-selection" operations={p.documents} />
        </div>
      )}

      {p.chargement ? (
        <p class="tavrin-module-vide" data-testid="chargement-module">
          Chargement des données locales...
        </p>
      ) : p.total === 0 ? (
        <div class="tavrin-module-vide" data-testid="liste-vide">
          <p>Aucun élément enregistré dans {module.nom}.</p>
          {p.peutEcrire && (
            <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-creer-premier" onClick={p.onAjouter}>
              Créer le premier élément
            </button>
          )}
        </div>
      ) : p.listes.length === 0 ? (
        <div class="tavrin-module-vide" data-testid="aucun-resultat">
          <p>Aucun résultat ne correspond à votre recherche ou à vos filtres.</p>
          <button type="button" class="tavrin-bouton" data-testid="btn-effacer-filtres" onClick={p.onEffacerFiltres}>
            Effacer les filtres
          </button>
        </div>
      ) : p.telephone && !p.alignement.etat.actif ? (
        <TableTelephone {...p} />
      ) : (
        <TableLarge {...p} />
      )}
    </div>
  );
}

/** `aria-sort` of a sortable column header. */
function ariaTri(tri: { colonne: string | null; sens: SensTri }, cle: string): 'ascending' | 'descending' | 'none' {
  if (tri.colonne !== cle) return 'none';
  return tri.sens === 'asc' ? 'ascending' : 'descending';
}

function CaseTout(p: ProprietesListe) {
  // The selection holds only listed ids: all are chosen when it has as many as the list (no walk over the list at each drawing).
  const tous = p.listes.length > 0 && p.selection.size === p.listes.length;
  return (
    <input type="checkbox" aria-label="Tout sélectionner" title="Tout sélectionner" checked={tous} data-testid="case-tout" onChange={p.onToutSelectionner} />
  );
}

/** A cell text longer than this also shows whole in a tooltip. */
const TEXTE_LONG = 40;

function Cellule({ champ, e, premiere, devise, court }: { champ: DefinitionChamp; e: Readonly<Enregistrement>; premiere: boolean; devise: string; court: boolean }) {
  const valeur = e[champ.cle];
  if (champ.type === 'statut') return <BadgeStatut valeur={valeur} />;
  if (estChampMonnaie(champ)) return <span class="tavrin-montant">{formaterMonnaie(valeur, devise)}</span>;
  const texte = texteValeur(valeur);
  return (
    <>
      {premiere && estExemple(e) && <span class="tavrin-badge-exemple">{court ? 'EX' : 'EXEMPLE'}</span>}
      {texte.length > TEXTE_LONG ? (
        <span class="tavrin-texte-long" title={texte}>
          {texte}
        </span>
      ) : (
        texte
      )}
    </>
  );
}

/** The link of a quote to its invoice (or back), under the record's number. */
export function MentionLien({ texte }: { texte: string | undefined }) {
  if (!texte) return null;
  return (
    <span class="tavrin-mention-lien" data-testid="mention-lien">
      {texte}
    </span>
  );
}

function TableLarge(p: ProprietesListe) {
  const colonnes = colonnesLarges(p.module);
  const f = useFenetreRangs(useMemo(() => p.listes.map(idDe), [p.listes]));
  const a = p.alignement;
  const actif = a.etat.actif;
  const classeCible = (ligneId: string, cle: string, autre?: string) =>
    [autre, a.estCible(ligneId, cle) ? 'tavrin-align-cible' : ''].filter(Boolean).join(' ') || undefined;
  return (
    <div class="tavrin-table-defilement">
      <table class={`tavrin-table-module${actif ? ' tavrin-align-mode' : ''}${f.actif ? ' tavrin-table-fenetree' : ''}`} data-testid="table-module">
        <thead>
          <tr>
            <th class="tavrin-col-case">
              <CaseTout {...p} />
            </th>
            {colonnes.map((c) => (
              <th
                key={c.cle}
                scope="col"
                style={a.style(LIGNE_EN_TETE, c.cle)}
                class={classeCible(LIGNE_EN_TETE, c.cle)}
                aria-sort={ariaTri(p.tri, c.cle)}
                data-testid={`entete-${c.cle}`}
                onClick={(ev) => (actif ? a.choisirEnTete(c.cle) : p.onClicEnTete(c.cle, ev.detail))}
                onDblClick={() => {
                  if (!actif) p.onDoubleClicEnTete(c.cle);
                  a.choisirEtActiver(LIGNE_EN_TETE, c.cle);
                }}
              >
                <button
                  type="button"
                  class="tavrin-entete-tri"
                  title={actif ? 'Aligner cette colonne' : 'Trier par cette colonne (double-clic pour aligner)'}
                  data-testid={`tri-${c.cle}`}
                >
                  {c.libelle}
                  {p.tri.colonne === c.cle ? (p.tri.sens === 'asc' ? ' [A-Z]' : ' [Z-A]') : ''}
                </button>
              </th>
            ))}
            <th>Actions</th>
          </tr>
        </thead>
        <tbody ref={f.corps}>
          <Espaceur hauteur={f.avant} colonnes={colonnes.length + 2} />
          {p.listes.slice(f.debut, f.fin).map((e, k) => {
            const id = idDe(e, f.debut + k);
            return (
              <tr key={id} data-testid="ligne-module" data-id={id} class={p.selection.has(id) ? 'tavrin-ligne-choisie' : undefined}>
                <td class="tavrin-col-case">
                  <input type="checkbox" aria-label={`Sélectionner ${texteValeur(e[colonnes[0]?.cle ?? 'id'])}`} checked={p.selection.has(id)} onChange={() => p.onSelection(id)} />
                </td>
                {colonnes.map((c, j) => (
                  <td
                    key={c.cle}
                    style={a.style(id, c.cle)}
                    class={classeCible(id, c.cle, estChampMonnaie(c) ? 'tavrin-cellule-montant' : j === 0 ? 'tavrin-col-premiere' : undefined)}
                    onClick={actif ? () => a.choisirCellule(id, c.cle) : undefined}
                    onDblClick={() => a.choisirEtActiver(id, c.cle)}
                    // In alignment mode every cell is a target the keyboard reaches (Tab, then Enter or Space).
                    tabIndex={actif ? 0 : undefined}
                    onKeyDown={
                      actif
                        ? (ev) => {
                            if (ev.key !== 'Enter' && ev.key !== ' ') return;
                            ev.preventDefault();
                            a.choisirCellule(id, c.cle);
                          }
                        : undefined
                    }
                  >
                    <Cellule champ={c} e={e} premiere={j === 0} devise={p.devise} court={false} />
                    {j === 0 && <MentionLien texte={p.mention?.(e)} />}
                  </td>
                ))}
                <td class="tavrin-col-actions">
                  <button type="button" class="tavrin-bouton tavrin-petit" data-testid="btn-ouvrir" onClick={() => p.onOuvrir(e)}>
                    Ouvrir
                  </button>
                  {p.peutEcrire && (
                    <button type="button" class="tavrin-bouton tavrin-petit" title="Modifier" aria-label="Modifier" data-testid="btn-modifier" onClick={() => p.onModifier(e)}>
                      ✎
                    </button>
                  )}
                  {p.onEncaisser && p.encaissable?.(e) && (
                    <button type="button" class="tavrin-bouton tavrin-petit tavrin-principal" data-testid="btn-encaisser" onClick={() => p.onEncaisser?.(e)}>
                      Encaisser
                    </button>
                  )}
                  {p.peutEcrire && p.onDupliquer && (
                    <button type="button" class="tavrin-bouton tavrin-petit" title="Dupliquer" aria-label="Dupliquer" data-testid="btn-dupliquer" onClick={() => p.onDupliquer?.(e)}>
                      <svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="2" stroke-linejoin="round">
                        <rect x="8" y="8" width="12" height="12" rx="1.5" />
                        <path d="M16 8V5.5A1.5 1.5 0 0 0 14.5 4h-9A1.5 1.5 0 0 0 4 5.5v9A1.5 1.5 0 0 0 5.5 16H8" />
                      </svg>
                    </button>
                  )}
                  {p.actionsLigne?.(e)}
                </td>
              </tr>
            );
          })}
          <Espaceur hauteur={f.apres} colonnes={colonnes.length + 2} />
        </tbody>
      </table>
    </div>
  );
}

/** Spacer row standing for the rows of a windowed list that are not drawn. */
function Espaceur({ hauteur, colonnes }: { hauteur: number; colonnes: number }) {
  if (hauteur <= 0) return null;
  return (
    <tr class="tavrin-rang-espace" aria-hidden="true" style={{ height: `${hauteur}px` }}>
      <td colSpan={colonnes} />
    </tr>
  );
}

function TableTelephone(p: ProprietesListe) {
  const colonnes = colonnesTelephone(p.module);
  const monnaies = colonnes.filter((c) => c.monnaie);
  const f = useFenetreRangs(useMemo(() => p.listes.map(idDe), [p.listes]));
  const style = (a: string) => ({ textAlign: a });
  return (
    <div class="tavrin-table-defilement">
      <table class={`tavrin-table-module tavrin-table-telephone${f.actif ? ' tavrin-table-fenetree' : ''}`} data-testid="table-module">
        <thead>
          <tr>
            <th class="tavrin-col-case">
              <CaseTout {...p} />
            </th>
            {colonnes.map((c) => (
              <th
                key={c.champ.cle}
                scope="col"
                style={style(c.alignement)}
                aria-sort={ariaTri(p.tri, c.champ.cle)}
                data-testid={`entete-${c.champ.cle}`}
                onClick={(ev) => p.onClicEnTete(c.champ.cle, ev.detail)}
                onDblClick={() => p.onDoubleClicEnTete(c.champ.cle)}
              >
                <button type="button" class="tavrin-entete-tri" title="Trier par cette colonne" data-testid={`tri-${c.champ.cle}`}>
                  {c.entete}
                  {p.tri.colonne === c.champ.cle ? (p.tri.sens === 'asc' ? ' ▲' : ' ▼') : ''}
                </button>
              </th>
            ))}
            <th class="tavrin-col-menu" />
          </tr>
        </thead>
        <tbody ref={f.corps}>
          <Espaceur hauteur={f.avant} colonnes={colonnes.length + 2} />
          {p.listes.slice(f.debut, f.fin).map((e, k) => {
            const id = idDe(e, f.debut + k);
            return (
              <tr key={id} data-testid="ligne-module" data-id={id} class={p.selection.has(id) ? 'tavrin-ligne-choisie' : undefined}>
                <td class="tavrin-col-case">
                  <input type="checkbox" aria-label={`Sélectionner ${texteValeur(e[colonnes[0]?.champ.cle ?? 'id'])}`} checked={p.selection.has(id)} onChange={() => p.onSelection(id)} />
                </td>
                {colonnes.map((c, j) => (
                  <td key={c.champ.cle} style={style(c.alignement)} class={c.monnaie || c.champ.type === 'date' ? 'tavrin-nowrap' : undefined} onClick={() => p.onOuvrir(e)}>
                    {c.monnaie && c.champ.type !== 'statut' ? (
                      <span class="tavrin-montant">{formaterMonnaie(e[c.champ.cle], p.devise)}</span>
                    ) : (
                      <Cellule champ={c.champ} e={e} premiere={j === 0} devise={p.devise} court />
                    )}
                    {j === 0 && <MentionLien texte={p.mention?.(e)} />}
                  </td>
                ))}
                <td class="tavrin-col-menu">
                  <button type="button" class="tavrin-bouton tavrin-petit" aria-label={`Actions — ${cleAffichageListe(e)}`} data-testid="btn-actions-ligne" onClick={() => p.onActions(e)}>
                    ⋮
                  </button>
                </td>
              </tr>
            );
          })}
          <Espaceur hauteur={f.apres} colonnes={colonnes.length + 2} />
        </tbody>
        {monnaies.length > 0 && (
          <tfoot>
            <tr class="tavrin-ligne-totaux" data-testid="ligne-totaux">
              <td />
              {colonnes.map((c, j) => (
                <td key={c.champ.cle} style={style(c.alignement)} class="tavrin-nowrap">
                  {j === 0 ? `Total (${p.listes.length})` : c.monnaie ? formaterMonnaie(totalColonne(p.listes, c.champ.cle), p.devise) : ''}
                </td>
              ))}
              <td />
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}

const cleAffichageListe = (e: Readonly<Enregistrement>) => cleAffichage(e);
