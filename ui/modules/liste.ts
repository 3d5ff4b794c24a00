// The module list as pure rules: search normalisation, status filter, sort keys, the header
// line, indicator tiles, money fields, status colours, the phone table's column choice, short
// headers and totals, and how a stored value of any type is turned into text. No DOM.

import {
  evaluerIndicateur,
  lireNombreFormule,
  type DefinitionChamp,
  type DefinitionModule,
  type Enregistrement,
  type SensTri,
} from '../records/catalogue';
import { STATUT_ANNULEE } from '../records/numerotation';
import { cleTriDate, formaterMonnaie } from '../records/formats';
import { estChampMonnaie } from '../records/monnaie';

export const TOUS = 'TOUS';

// ---------------------------------------------------------------------------
// Values as text
// ---------------------------------------------------------------------------

/**
 * Text of a stored value, whatever its type: a damaged record (a number where text is
 * expected, an object, null) is shown as best it can be and never breaks a screen.
 */
export function texteValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? String(valeur) : '';
  if (typeof valeur === 'boolean' || typeof valeur === 'bigint') return String(valeur);
  try {
    return JSON.stringify(valeur) ?? '';
  } catch {
    return '';
  }
}

/** Money field of the phone table: a wider set of computed keys, without averages and percentages. */
export function estChampMonnaieTelephone(champ: DefinitionChamp | undefined): boolean {
  if (!champ) return false;
  if (champ.type === 'montant') return true;
  return (
    champ.type === 'calcule' &&
    /montant|solde|total|verse|attendu|arriere|avance|cout|prix|part_|marge/i.test(champ.cle) &&
    !/moyenne|pct/i.test(champ.cle)
  );
}

/** Text shown for a field's value in lists and sheets: money format for money fields. */
export function valeurAffichee(champ: DefinitionChamp | undefined, valeur: unknown, devise: string): string {
  if (estChampMonnaie(champ)) return formaterMonnaie(valeur, devise);
  return texteValeur(valeur);
}

// ---------------------------------------------------------------------------
// Status colours
// ---------------------------------------------------------------------------

export type CouleurStatut = 'vert' | 'orange' | 'rouge' | 'gris';

export function couleurStatut(statut: unknown): CouleurStatut | null {
  const t = texteValeur(statut).toLowerCase();
  if (/pay|valid|term|actif|service|confirm/.test(t)) return 'vert';
  if (/attent|cours|bas|planif|garage|suivi/.test(t)) return 'orange';
  if (/annul|rejet|retard|suspend/.test(t)) return 'rouge';
  if (t.includes('archiv')) return 'gris';
  return null;
}

export function champStatut(module: DefinitionModule): DefinitionChamp | undefined {
  return module.champs.find((c) => c.type === 'statut');
}

export function champParCle(module: DefinitionModule, cle: string): DefinitionChamp | undefined {
  return module.champs.find((c) => c.cle === cle);
}

// ---------------------------------------------------------------------------
// Search and filter
// ---------------------------------------------------------------------------

/** Decomposed, without combining accents, lower case, trimmed. */
export function normaliserRecherche(texte: string): string {
  return texte.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().trim();
}

// Records are never changed in place (every save reloads the list), so the searchable text of a
// record object can be kept for the life of that object.
const textesRecherche = new WeakMap<object, string>();

function texteCherchable(e: Readonly<Enregistrement>): string {
  let t = textesRecherche.get(e);
  if (t === undefined) {
    t = normaliserRecherche(Object.values(e).map(texteValeur).join(' '));
    textesRecherche.set(e, t);
  }
  return t;
}

/**
 * Prepares the searchable text of records, and the sort keys of the given columns, ahead of the
 * first keystroke or header click, one slice per scheduled step: at most `tranche` records, and
 * fewer when the scheduler's `finie` says the step's time is spent. Returns the function that stops it.
 */
export function preparerRecherche(
  enregistrements: readonly Readonly<Enregistrement>[],
  planifier: (suite: (finie?: () => boolean) => void) => () => void,
  tranche = 500,
  tri?: { module: DefinitionModule; colonnes: readonly string[] },
  /** False: the sort keys only. */
  textes = true,
): () => void {
  const colonnes = tri ? tri.colonnes.map((colonne) => ({ colonne, genre: genreTri(champParCle(tri.module, colonne)) })) : [];
  let i = 0;
  let arreter: () => void = () => undefined;
  const etape = (finie?: () => boolean) => {
    const debut = i;
    const fin = Math.min(enregistrements.length, i + tranche);
    for (; i < fin; i++) {
      // The clock is read every few records (it costs more than one record's keys), after the first ones.
      if (finie && i > debut && (i - debut) % 16 === 0 && finie()) break;
      const e = enregistrements[i]!;
      if (textes) texteCherchable(e);
      for (const { colonne, genre } of colonnes) cleTri(e, colonne, genre);
    }
    if (i < enregistrements.length) arreter = planifier(etape);
  };
  arreter = planifier(etape);
  return () => arreter();
}

/** The columns whose sort keys are prepared ahead: the default sort's, then the list's. */
export function colonnesTriPreparees(module: DefinitionModule, triCourant?: string | null): string[] {
  return [...new Set([triCourant, module.triDefaut.colonne, ...module.colonnes].filter((c): c is string => !!c))];
}

/** Records whose member values contain the search text and whose status equals the filter. */
export function filtrerEnregistrements(
  enregistrements: readonly Readonly<Enregistrement>[],
  module: DefinitionModule,
  recherche: string,
  filtreStatut: string,
): Readonly<Enregistrement>[] {
  const cherche = normaliserRecherche(recherche);
  const statut = champStatut(module);
  const filtre = statut && filtreStatut !== TOUS ? { cle: statut.cle, valeur: filtreStatut } : null;
  if (cherche === '' && filtre === null) return [...enregistrements];
  return enregistrements.filter(
    (e) => (filtre === null || e[filtre.cle] === filtre.valeur) && (cherche === '' || texteCherchable(e).includes(cherche)),
  );
}

/** A filtered list and what it was filtered from and by (search text as normalised). */
export interface ListeFiltree {
  base: readonly Readonly<Enregistrement>[];
  cherche: string;
  filtreStatut: string;
  resultat: readonly Readonly<Enregistrement>[];
}

/**
 * The records of `base` kept by the search and the status filter, in the order of `base`; `base`
 * itself when they keep everything. When `precedent` filtered the same list by the same status
 * with a search text that the new one contains (a letter typed after or before it), the new
 * result is taken from the previous one: a record it left out cannot match the longer text.
 */
export function filtrerDepuis(
  precedent: ListeFiltree | null,
  base: readonly Readonly<Enregistrement>[],
  module: DefinitionModule,
  recherche: string,
  filtreStatut: string,
): ListeFiltree {
  const cherche = normaliserRecherche(recherche);
  if (precedent && precedent.base === base && precedent.filtreStatut === filtreStatut) {
    if (precedent.cherche === cherche) return precedent;
    if (cherche.includes(precedent.cherche)) {
      const resultat = precedent.resultat.filter((e) => texteCherchable(e).includes(cherche));
      return { base, cherche, filtreStatut, resultat: resultat.length === precedent.resultat.length ? precedent.resultat : resultat };
    }
  }
  const filtres = filtrerEnregistrements(base, module, recherche, filtreStatut);
  return { base, cherche, filtreStatut, resultat: filtres.length === base.length ? base : filtres };
}

// ---------------------------------------------------------------------------
// Sort
// ---------------------------------------------------------------------------

export type GenreTri = 'nombre' | 'date' | 'texte';

export function genreTri(champ: DefinitionChamp | undefined): GenreTri {
  if (!champ) return 'texte';
  if (estChampMonnaie(champ) || champ.type === 'entier' || champ.type === 'decimal') return 'nombre';
  if (champ.type === 'date') return 'date';
  return 'texte';
}

const collateur = new Intl.Collator('fr');

// The sort key of a record's column, kept for the life of the record object (records are never
// changed in place: an edited record is a new object, whose keys are read again).
const clesTri = new WeakMap<object, Map<string, number | string>>();

function cleTri(e: Readonly<Enregistrement>, colonne: string, genre: GenreTri): number | string {
  let cles = clesTri.get(e);
  if (cles === undefined) {
    cles = new Map();
    clesTri.set(e, cles);
  }
  let cle = cles.get(colonne);
  if (cle === undefined) {
    cle = genre === 'nombre' ? lireNombreFormule(e[colonne]) : genre === 'date' ? cleTriDate(texteValeur(e[colonne])) : texteValeur(e[colonne]);
    cles.set(colonne, cle);
  }
  return cle;
}

/** Sorted copy; with no column the order stays as loaded. Ties keep their loaded order. */
export function trierEnregistrements(
  enregistrements: readonly Readonly<Enregistrement>[],
  module: DefinitionModule,
  colonne: string | null,
  sens: SensTri,
): Readonly<Enregistrement>[] {
  if (!colonne) return [...enregistrements];
  const genre = genreTri(champParCle(module, colonne));
  const signe = sens === 'asc' ? 1 : -1;
  const indices = enregistrements.map((_, i) => i);
  let comparer: (a: number, b: number) => number;
  if (genre === 'nombre') {
    const cles = enregistrements.map((e) => cleTri(e, colonne, genre) as number);
    comparer = (a, b) => cles[a]! - cles[b]!;
  } else if (genre === 'date') {
    const cles = enregistrements.map((e) => cleTri(e, colonne, genre) as string);
    comparer = (a, b) => (cles[a]! < cles[b]! ? -1 : cles[a]! > cles[b]! ? 1 : 0);
  } else {
    const cles = enregistrements.map((e) => cleTri(e, colonne, genre) as string);
    comparer = (a, b) => collateur.compare(cles[a]!, cles[b]!);
  }
  indices.sort((a, b) => signe * comparer(a, b) || a - b);
  return indices.map((i) => enregistrements[i]!);
}

/** Header click: the current column toggles its direction, another column sorts ascending. */
export function triApresClic(courant: { colonne: string | null; sens: SensTri }, colonne: string): { colonne: string; sens: SensTri } {
  if (courant.colonne === colonne) return { colonne, sens: courant.sens === 'asc' ? 'desc' : 'asc' };
  return { colonne, sens: 'asc' };
}

export { ordreChargement } from '../partage/source';

// ---------------------------------------------------------------------------
// Header line and tiles
// ---------------------------------------------------------------------------

export const estExemple = (e: Readonly<Enregistrement>): boolean => e['est_exemple'] === true;

/** "3 éléments (exemples) · Lecture seule" after the module's name. */
export function ligneCompte(listes: readonly Readonly<Enregistrement>[], peutEcrire: boolean): string {
  const n = listes.length;
  let texte = `${n} ${n > 1 ? 'éléments' : 'élément'}`;
  if (n > 0 && listes.every(estExemple)) texte += ' (exemples)';
  if (!peutEcrire) texte += ' · Lecture seule';
  return texte;
}

export interface Tuile {
  libelle: string;
  valeur: string;
}

/** Indicator tiles over the listed records, examples left out unless the list holds only examples. */
export function tuilesIndicateurs(module: DefinitionModule, listes: readonly Readonly<Enregistrement>[], devise: string): Tuile[] {
  const reels = listes.filter((e) => !estExemple(e));
  const base = reels.length === 0 ? listes : reels;
  return module.indicateurs.map((ind) => {
    const n = evaluerIndicateur(ind, base);
    const valeur = ind.estMontant ? formaterMonnaie(n, devise) : `${Number.isFinite(n) ? n : 0}${ind.unite ? ` ${ind.unite}` : ''}`;
    return { libelle: ind.libelle, valeur };
  });
}

// ---------------------------------------------------------------------------
// Wide table
// ---------------------------------------------------------------------------

/** The first six columns of the module's list that are fields of the module. */
export function colonnesLarges(module: DefinitionModule): DefinitionChamp[] {
  return module.colonnes
    .slice(0, 6)
    .map((cle) => champParCle(module, cle))
    .filter((c): c is DefinitionChamp => c !== undefined);
}

// ---------------------------------------------------------------------------
// Phone table
// ---------------------------------------------------------------------------

export type Alignement = 'left' | 'center' | 'right';

export interface ColonneTelephone {
  champ: DefinitionChamp;
  entete: string;
  alignement: Alignement;
  monnaie: boolean;
}

const ENTETES_COURTS: readonly [RegExp, string][] = [
  [/^immatriculation/i, 'Véhicule'],
  [/^num[ée]ro|n°/i, 'Réf.'],
  [/^cat[ée]gorie/i, 'Cat.'],
  [/^conducteur/i, 'Conducteur'],
  [/^statut/i, 'Statut'],
  [/^date/i, 'Date'],
  [/^montant\s+r[ée]ellement\s+vers[ée]/i, 'Versé'],
  [/^montant\s+attendu/i, 'Attendu'],
  [/^reste\s+[àa]\s+verser|arri[ée]r/i, 'Arriéré'],
  [/^solde/i, 'Solde'],
  [/^co[ûu]t\s+total/i, 'Coût'],
  [/^montant/i, 'Montant'],
  [/^prix/i, 'Prix'],
];

/** Short header of a phone column. */
export function enteteCourt(libelle: string): string {
  const sansParentheses = libelle.replace(/\([^)]*\)/g, '').trim();
  for (const [motif, court] of ENTETES_COURTS) if (motif.test(sansParentheses)) return court;
  if (sansParentheses.length <= 13) return sansParentheses;
  const premierMot = sansParentheses.split(/\s+/)[0] ?? '';
  if (premierMot.length >= 4 && premierMot.length <= 13) return premierMot;
  return sansParentheses.slice(0, 12);
}

function alignementTelephone(champ: DefinitionChamp): Alignement {
  if (estChampMonnaieTelephone(champ) || champ.type === 'entier' || champ.type === 'decimal') return 'right';
  if (champ.type === 'statut' || champ.type === 'date') return 'center';
  return 'left';
}

/** Up to three columns for the phone table: the first, the others, a money column, the status last. */
export function colonnesTelephone(module: DefinitionModule): ColonneTelephone[] {
  const cles = (module.colonnes.length > 0 ? module.colonnes : module.champs.slice(0, 3).map((c) => c.cle)).filter(
    (cle) => champParCle(module, cle) !== undefined,
  );
  if (cles.length === 0) return [];
  const [premiere, ...autres] = cles as [string, ...string[]];
  const statut = autres.find((cle) => champParCle(module, cle)?.type === 'statut');
  const monnaie = autres.find((cle) => cle !== statut && estChampMonnaieTelephone(champParCle(module, cle)));
  const places = statut ? 2 : 3;
  const choisies = [premiere];
  for (const cle of autres) {
    if (choisies.length >= places) break;
    if (cle === statut || cle === monnaie) continue;
    choisies.push(cle);
  }
  if (monnaie) {
    if (choisies.length < places) choisies.push(monnaie);
    else if (!choisies.includes(monnaie)) {
      if (choisies.length >= 2) choisies[choisies.length - 1] = monnaie;
      else choisies.push(monnaie);
    }
  }
  if (statut) choisies.push(statut);
  return choisies.flatMap((cle) => {
    const champ = champParCle(module, cle);
    return champ ? [{ champ, entete: enteteCourt(champ.libelle), alignement: alignementTelephone(champ), monnaie: estChampMonnaieTelephone(champ) }] : [];
  });
}

/** Sum of the listed records' finite values, rounded to two decimals; cancelled records count for nothing, as in the tiles. */
export function totalColonne(listes: readonly Readonly<Enregistrement>[], cle: string): number {
  let somme = 0;
  for (const e of listes) {
    if (e['statut'] === STATUT_ANNULEE) continue;
    const n = lireNombreFormule(e[cle]);
    if (Number.isFinite(n)) somme += n;
  }
  return Math.round(somme * 100) / 100;
}
