import type { Enregistrement } from './catalogue';

/**
 * The record store's contract: one interface, an IndexedDB implementation for the program and
 * an in-memory one for tests, both run through the same contract suite. Every operation takes
 * the acting user's identifier, written into journal entries and tombstones.
 *
 * Operations reject with an `ErreurDepot` (a French message) when the store fails; a failed
 * write is never reported as success.
 */

/** Acting user of a store operation when nobody is signed in, and of a LAN change without a member. */
export const UTILISATEUR_PROPRIETAIRE = 'proprietaire';
export const UTILISATEUR_COLLAB_WIFI = 'collab_wifi';

export type TableSysteme = 'comptes' | 'parametres' | 'journal' | 'meta' | 'formation';

export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
}

export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

/** The journal entry a write asks for; the store stamps, chains and stores it. */
export interface EntreeJournalDemandee {
  action: string;
  cible: string;
  details: string;
}

/** Outcome of walking the chain: intact, or the first position (0-based, chain order) that fails. */
export type VerificationJournal =
  | { intact: true; total: number }
  | { intact: false; total: number; anomalieIndex: number; entree?: EntreeJournal };

/** Outcome of Replace tables from a backup. */
export interface ResultatRemplacement {
  tablesRestaurees: number;
  lignesRestaurees: number;
  /** The profile taken from the file, when it carried one. */
  structure?: Record<string, unknown>;
}
/**
 * What failed: the store could not be opened, read or written, or a rule refused the operation
 * (unknown table, an owner already set up…). The message is French and shown as it is.
 */
export type GenreErreurDepot = 'ouverture' | 'lecture' | 'ecriture' | 'refus' | 'conflit';

export class ErreurDepot extends Error {
  override name = 'ErreurDepot';
  constructor(
    message: string,
    /** Most failures callers meet are writes; the store names every kind it raises. */
    readonly genre: GenreErreurDepot = 'ecriture',
  ) {
    super(message);
  }
}

/**
 * The write was refused because the stored record is no longer the one the change was based on;
 * nothing was written. `stocke` is the stored record (undefined when it is gone).
 */
export class ConflitEcriture extends ErreurDepot {
  override name = 'ConflitEcriture';
  constructor(
    readonly table: string,
    readonly id: string,
    readonly stocke: Enregistrement | undefined,
  ) {
    super('La fiche a été modifiée entre-temps : choisissez la version à conserver.', 'conflit');
  }
}

/** What a record write checks and how it stamps; every member is optional. */
export interface OptionsEcriture {
  /** Training record: no journal entry, no tombstone change. */
  formation?: boolean;
  /**
   * The stored version the edit started from (null: a new record, none may be stored). A stored
   * record of another version, or none, refuses the write with a `ConflitEcriture`.
   */
  versionBase?: number | null;
  /**
   * The `op_uuid` the stored record must still carry (null: no record may be stored), for a
   * change made elsewhere from that copy. Otherwise a `ConflitEcriture`.
   */
  opPrecedent?: string | null;
  /** The written version goes above this one as well (a settled conflict outranks both sides). */
  versionAuDessusDe?: number;
  /** Journal action instead of creation / modification. */
  action?: string;
  /**
   * A record received whole from another device (a sync packet): written as it came — its
   * version, dates and `op_uuid` kept, no stored member carried over — outside training.
   */
  recu?: boolean;
  /** The pending conflicts of this record are dropped in the same transaction. */
  conflitResolu?: boolean;
  /** A change pulled from the LAN server: its `op_uuid` joins the applied list in the same transaction. */
  noterOp?: string;
}

/** One record of a batch write, with the options its own write would take. */
export interface EcritureLot {
  table: string;
  enregistrement: Enregistrement;
  options?: OptionsEcriture;
}

export interface OptionsSuppression {
  /** Per id, the `op_uuid` the stored record must still carry (null: none may be stored). */
  opPrecedents?: Readonly<Record<string, string | null>>;
  /** As for a write: the pulled change's `op_uuid` joins the applied list. */
  noterOp?: string;
}

export interface DepotEnregistrements {
  // Record lifecycle of the module tables.
  /**
   * Write record: the record stamped (`tamponnerEnregistrement`), its tombstone dropped and the
   * journal entry appended in one transaction. A given `op_uuid` that the stored record already
   * carries is a replay: the stored record comes back, nothing is written.
   */
  ecrireEnregistrement(table: string, enregistrement: Enregistrement, utilisateur: string, options?: boolean | OptionsEcriture): Promise<Enregistrement>;
  /**
   * Write records together: each one written as Write record writes it (stamped, numbered, its
   * tombstone dropped, its journal entry appended), in order — a record sees the counters and
   * the journal left by the ones before it — and all in one transaction over every table named:
   * a conflict or a failure on any of them leaves nothing written. Resolves with the records as
   * stored, in the order given.
   */
  ecrireLot(ecritures: readonly EcritureLot[], utilisateur: string): Promise<Enregistrement[]>;
  supprimerEnregistrements(table: string, ids: readonly string[], utilisateur: string, options?: OptionsSuppression): Promise<number>;
  chargerExemples(utilisateur: string): Promise<number>;
  effacerExemples(utilisateur: string): Promise<number>;

  /**
   * Replace tables from a backup: every module table that the plaintext holds as an array is
   * emptied and refilled with its records as they are, the profile is stored when the plaintext
   * has one, and one RESTAURATION_SAUVEGARDE entry is appended last. All or nothing: a failure
   * part-way puts every table back as it was (the profile and the entry are only written once
   * every table is), so the store is left exactly as it was. Other tables, the tombstones and
   * the accounts are not touched.
   */
  remplacerTablesSauvegarde(
    texteClair: Readonly<Record<string, unknown>>,
    utilisateur: string,
    /** The share of the records written so far (0 to 1), for a progress line. */
    avancer?: (part: number) => void,
  ): Promise<ResultatRemplacement>;

  // Tombstones.
  lireTombstones(): Promise<Tombstone[]>;
  fusionnerTombstones(liste: readonly Tombstone[]): Promise<Tombstone[]>;
  appliquerTombstones(liste: readonly Tombstone[], utilisateur: string): Promise<number>;

  // Audit journal.
  ajouterJournal(action: string, cible: string, details: string, utilisateur: string): Promise<EntreeJournal>;
  verifierJournal(): Promise<VerificationJournal>;
  dernieresEntreesJournal(nombre: number): Promise<EntreeJournal[]>;

  // Plain access.
  lireTable<T = Enregistrement>(table: string): Promise<T[]>;
  lireEnregistrement<T = Enregistrement>(table: string, cle: string): Promise<T | undefined>;
  /** Writes one row as it is (accounts, training progress); no metadata, no journal. */
  ecrireLigne(table: string, valeur: Record<string, unknown>): Promise<void>;
  supprimerLigne(table: string, cle: string): Promise<void>;
  /**
   * Sets only the given members on the stored row, the read and the write in one transaction
   * (an account's credentials and its `actif` flag, changed from two places, never undo each
   * other). Resolves with the row written, or undefined (nothing written) when none is stored.
   */
  modifierLigne(table: string, cle: string, membres: Readonly<Record<string, unknown>>): Promise<Record<string, unknown> | undefined>;
  /**
   * Writes one row only when the table holds none, the check and the write in one read-write
   * transaction (two windows setting up the device at once cannot both succeed). False, and
   * nothing written, when the table already held a row.
   */
  ajouterLigneSiTableVide(table: string, valeur: Record<string, unknown>): Promise<boolean>;
  lireParametre<T = unknown>(cle: string): Promise<T | undefined>;
  ecrireParametre(cle: string, valeur: unknown): Promise<void>;
  /**
   * Writes one `parametres` value and appends its journal entry in one transaction: both are
   * stored, or, on any failure, neither (a daily cash close and its "CLOTURE_CAISSE" entry).
   */
  ecrireParametreJournalise(cle: string, valeur: unknown, entree: EntreeJournalDemandee, utilisateur: string): Promise<EntreeJournal>;
  lireMeta<T = unknown>(cle: string): Promise<T | undefined>;
  ecrireMeta(cle: string, valeur: unknown): Promise<void>;

  /**
   * A count that rises with every write to the store (committed or failed) made through this
   * object, and, for the IndexedDB store, with every write another window of the program makes
   * to the same database. The same value twice means nothing was written in between. With a
   * table name, the count of the writes that may have touched that table (a store that cannot
   * tell counts every write).
   */
  generationEcritures(table?: string): number;

  /**
   * The ids of the module table's records written or deleted since its count
   * (`generationEcritures(table)`) was `generation`, as far as this object knows; undefined when
   * it does not (kept in memory with a bound; a write heard from another window or one that
   * does not name its records, such as loading or clearing samples, makes the past unknown).
   */
  changementsDepuis(table: string, generation: number): ReadonlySet<string> | undefined;

  /**
   * The module table as this object keeps it in memory, when it is kept at the table's current
   * count (`generationEcritures(table)`): no read, nothing awaited. Undefined when it is not kept
   * or a write moved the table since (then `lireTable`). The same array until the table changes;
   * records and array are never to be changed. A store that keeps nothing has no such method.
   */
  tableGardee?(table: string): readonly Readonly<Enregistrement>[] | undefined;

  fermer(): void;
}
