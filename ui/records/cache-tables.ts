// The module tables kept in memory by the IndexedDB store: each table is read whole once, then
// kept up to date from the store's write counts. The store's own writes patch it with the records
// they wrote; writes named by id (another window's, a pull's) are read again record by record;
// a write that names no records (a restore, samples loaded or cleared, a row written as it is)
// makes the table unknown, and the next read takes it whole again. Nothing is served on a guess:
// every read also counts the table's rows in IndexedDB, and a count that differs from the kept
// one (rows added or removed past the program's store: a test, another version of the program)
// makes the table read whole. A change made past the store that keeps the count must say so on
// the program's write channel, as every window of the program does.
//
// Records handed out are frozen and shared between readers: a screen keeps them for the life of
// the object (search texts), and nobody may change a record in place.

import type { Enregistrement } from './catalogue';

/** What the cache needs from its store. */
export interface LecteurTables {
  /** The table's write count (moves after every write that may have touched it). */
  generation(table: string): number;
  /** Ids written or deleted since the count was `generation`; undefined when not known. */
  changementsDepuis(table: string, generation: number): ReadonlySet<string> | undefined;
  /** The whole table in key order. */
  lireTout(table: string): Promise<Enregistrement[]>;
  /** The stored record of each id (undefined when none), and the table's row count, in one read. */
  lireIds(table: string, ids: readonly string[]): Promise<{ lus: (Enregistrement | undefined)[]; nombre: number }>;
  /** The table's row count. */
  compter(table: string): Promise<number>;
}

export interface CacheTables {
  /** The table's records in key order, as of a count at least the one read when called. A new array each time. */
  lire(table: string): Promise<Readonly<Enregistrement>[]>;
  /**
   * A write of this window committed and moved the table's count from `avant` to `apres`: a
   * table kept at `avant` takes the written records and drops the deleted ids; any other stays
   * as it is (its next read asks the store what changed).
   */
  apresEcriture(table: string, avant: number, apres: number, ecrits: readonly Enregistrement[], supprimes: readonly string[]): void;
  /**
   * The kept table as it is now, when it is kept at the table's current count (no write since
   * it was read or patched); undefined otherwise. The same array until the table changes: a
   * caller may key what it derives from it on the array itself. Never to be changed.
   */
  gardee(table: string): readonly Readonly<Enregistrement>[] | undefined;
  /** Forgets one table, or all of them. */
  oublier(table?: string): void;
}

interface Entree {
  generation: number;
  /** Sorted by id, as IndexedDB orders string keys (by UTF-16 code units, like `<`). */
  liste: Readonly<Enregistrement>[];
}

const idDe = (e: Readonly<Enregistrement>): string => (typeof e['id'] === 'string' ? e['id'] : String(e['id']));

/** Position of `id` in a list sorted by id, or where it would go. */
function position(liste: readonly Readonly<Enregistrement>[], id: string): { index: number; present: boolean } {
  let bas = 0;
  let haut = liste.length;
  while (bas < haut) {
    const milieu = (bas + haut) >>> 1;
    const autre = idDe(liste[milieu]!);
    if (autre < id) bas = milieu + 1;
    else if (autre > id) haut = milieu;
    else return { index: milieu, present: true };
  }
  return { index: bas, present: false };
}

function remplacer(liste: Readonly<Enregistrement>[], id: string, enregistrement: Readonly<Enregistrement> | undefined): void {
  const { index, present } = position(liste, id);
  if (enregistrement === undefined) {
    if (present) liste.splice(index, 1);
  } else if (present) liste[index] = enregistrement;
  else liste.splice(index, 0, enregistrement);
}

export function creerCacheTables(lecteur: LecteurTables): CacheTables {
  const entrees = new Map<string, Entree>();
  // One read per table at a time: the dashboard's counts and the module screen share it.
  const enCours = new Map<string, { generation: number; promesse: Promise<Entree> }>();

  async function mettreAJour(table: string, generation: number): Promise<Entree> {
    const entree = entrees.get(table);
    const changes = entree ? lecteur.changementsDepuis(table, entree.generation) : undefined;
    let suivante: Entree | undefined;
    if (entree && changes) {
      const ids = [...changes];
      const { lus, nombre } = await lecteur.lireIds(table, ids);
      // The kept list may have moved meanwhile (a write of this window): patch what is there now.
      const base = entrees.get(table) ?? entree;
      const liste = base.liste.slice();
      ids.forEach((id, i) => remplacer(liste, id, lus[i] === undefined ? undefined : Object.freeze(lus[i]!)));
      // Another count than the store's means rows came or went past the store: read it whole.
      // (A write of this window landing meanwhile may explain it: the next read settles that.)
      if (liste.length === nombre || base !== entree) suivante = { generation, liste };
    }
    if (!suivante) {
      const tout = await lecteur.lireTout(table);
      for (const e of tout) Object.freeze(e);
      suivante = { generation, liste: tout };
    }
    // An entry kept at a later count (patched by a write while this read ran) is as good; the
    // one read here carries the older count, so anything written since is read again next time.
    const actuelle = entrees.get(table);
    if (!actuelle || actuelle.generation <= generation) entrees.set(table, suivante);
    return entrees.get(table)!;
  }

  /** The table's entry at least as of `generation`, sharing a read already under way for it; `partage` when it was. */
  async function lireAJour(table: string, generation: number): Promise<{ entree: Entree; partage: boolean }> {
    let lecture = enCours.get(table);
    const partage = lecture !== undefined && lecture.generation === generation;
    if (!lecture || !partage) {
      const promesse = mettreAJour(table, generation).finally(() => {
        if (enCours.get(table)?.promesse === promesse) enCours.delete(table);
      });
      lecture = { generation, promesse };
      enCours.set(table, lecture);
    }
    return { entree: await lecture.promesse, partage };
  }

  async function lire(table: string): Promise<Readonly<Enregistrement>[]> {
    for (;;) {
      // The count is taken before reading: a write landing during the read moves it again.
      const generation = lecteur.generation(table);
      let entree = entrees.get(table);
      if (!entree || entree.generation !== generation) {
        const lu = await lireAJour(table, generation);
        // A read made for this call checked itself against IndexedDB; a shared one may have
        // begun before rows were added past the store, so it is checked below like a kept table.
        if (!lu.partage) return lu.entree.liste.slice();
        entree = lu.entree;
      }
      const nombre = await lecteur.compter(table);
      // Moved meanwhile (a write of this window, or heard from another): start over.
      if (lecteur.generation(table) !== entree.generation || entrees.get(table) !== entree) continue;
      if (nombre === entree.liste.length) return entree.liste.slice();
      // Rows added or removed past the store: the next turn reads the table whole.
      entrees.delete(table);
    }
  }

  return {
    lire,

    apresEcriture(table, avant, apres, ecrits, supprimes) {
      const entree = entrees.get(table);
      if (!entree || entree.generation !== avant) return;
      const liste = entree.liste.slice();
      for (const id of supprimes) remplacer(liste, id, undefined);
      // A private frozen copy: the caller keeps its own object.
      for (const e of ecrits) remplacer(liste, idDe(e), Object.freeze(structuredClone(e)));
      entrees.set(table, { generation: apres, liste });
    },

    gardee(table) {
      const entree = entrees.get(table);
      return entree && entree.generation === lecteur.generation(table) ? entree.liste : undefined;
    },

    oublier(table) {
      if (table === undefined) entrees.clear();
      else entrees.delete(table);
    },
  };
}
