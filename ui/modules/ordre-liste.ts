// The module list's records in their loaded order (newest change first), taken from a table the
// store keeps in memory, and patched in place of a reload: records written are put where the
// loaded order puts them, records deleted leave. No DOM, no store.
//
// The loaded order sorts by `modifie_le` (text, descending) a table given in key order, ties
// keeping that order; a kept table is in id order, so that order is `modifie_le` descending, then
// id ascending, which a record's place can be found by.

import type { Enregistrement } from '../records/catalogue';

type Fiche = Readonly<Enregistrement>;

const estObjet = (v: unknown): v is Fiche => v !== null && typeof v === 'object' && !Array.isArray(v);
const modifieLe = (e: Fiche): string => (typeof e['modifie_le'] === 'string' ? e['modifie_le'] : '');
const idDe = (e: Fiche): string => (typeof e['id'] === 'string' ? e['id'] : String(e['id']));

/** Negative when `a` comes before `b` in the loaded order of a kept table. */
export function comparerOrdreCharge(a: Fiche, b: Fiche): number {
  const ma = modifieLe(a);
  const mb = modifieLe(b);
  if (ma !== mb) return ma < mb ? 1 : -1;
  const ia = idDe(a);
  const ib = idDe(b);
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

/** Whether a record belongs to the screen's list (training records only in training mode). */
export const dansLaListe = (e: unknown, formation: boolean): e is Fiche => estObjet(e) && (e['est_formation'] === true) === formation;

// One ordered list per kept table and mode: the store hands the same array until the table
// changes, so a second open of the module (or the read ahead after unlock) finds it done.
const ordonnees = new WeakMap<readonly unknown[], { formation?: Fiche[]; operation?: Fiche[] }>();

/**
 * The records of a kept table (in id order) that the screen lists, in the loaded order. The same
 * array for the same table and mode: callers copy before changing it.
 */
export function listeOrdonnee(gardee: readonly unknown[], formation: boolean): readonly Fiche[] {
  let parMode = ordonnees.get(gardee);
  if (!parMode) {
    parMode = {};
    ordonnees.set(gardee, parMode);
  }
  const cle = formation ? 'formation' : 'operation';
  let liste = parMode[cle];
  if (!liste) {
    liste = gardee.filter((e): e is Fiche => dansLaListe(e, formation));
    // Stable: ties keep id order, as the comparison says.
    liste.sort(comparerOrdreCharge);
    parMode[cle] = liste;
  }
  return liste;
}

/**
 * The list with the changed records spliced in: every id of `changes` leaves the list, then each
 * record of `lus` (the stored copy of a changed id; undefined when it was deleted) that belongs to
 * the list goes to its place. The result equals the list read again, when the list was in order.
 */
export function episser(liste: readonly Fiche[], changes: readonly string[], lus: readonly (Fiche | undefined)[], formation: boolean): Fiche[] {
  const ids = new Set(changes);
  const resultat = liste.filter((e) => !ids.has(idDe(e)));
  const entrants = lus.filter((e): e is Fiche => e !== undefined && dansLaListe(e, formation)).sort(comparerOrdreCharge);
  // Most changes are the newest records: they go to the head, found by a binary search each.
  for (const e of entrants) {
    let bas = 0;
    let haut = resultat.length;
    while (bas < haut) {
      const milieu = (bas + haut) >>> 1;
      if (comparerOrdreCharge(resultat[milieu]!, e) <= 0) bas = milieu + 1;
      else haut = milieu;
    }
    resultat.splice(bas, 0, e);
  }
  return resultat;
}
