// Rules of the record store that need no storage: the schema, how a written record is built,
// the tombstone list. Both store implementations apply them, so they behave alike.

import { CATALOGUE, IDENTITE_APPLICATION, trouverModuleParTable, type Enregistrement } from './catalogue';
import { ACTIONS_JOURNAL } from './journal';
import type { OptionsEcriture, TableSysteme, Tombstone } from './depot';

/** "tavrin_" then the package identifier with every character but ASCII letters and digits as "_". */
export const NOM_BASE = `tavrin_${IDENTITE_APPLICATION.identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_')}`;
export const VERSION_SCHEMA = 1;
export const MAX_TOMBSTONES = 2000;
export const CLE_TOMBSTONES = 'tombstones_sync';
/** Pending conflicts kept in `meta` until the user settles them. */
export const CLE_CONFLITS = 'conflits_en_attente';
/** The `op_uuid` of the last changes pulled from the LAN server and applied: a change handed over again is recognised. */
export const CLE_OPS_APPLIQUEES = 'mutations_appliquees';
export const MAX_OPS_APPLIQUEES = 5000;

/** The applied list with `op` added at the end (once), the oldest dropped past the bound. */
export function noterOpAppliquee(valeur: unknown, op: string): string[] {
  const liste = Array.isArray(valeur) ? valeur.filter((v): v is string => typeof v === 'string' && v !== op) : [];
  liste.push(op);
  return liste.length > MAX_OPS_APPLIQUEES ? liste.slice(liste.length - MAX_OPS_APPLIQUEES) : liste;
}

export interface DefinitionTable {
  readonly nom: string;
  readonly clePrimaire: 'id' | 'cle';
  readonly index: readonly string[];
}

const TABLES_SYSTEME: readonly DefinitionTable[] = [
  { nom: 'comptes', clePrimaire: 'id', index: ['identifiant', 'role', 'actif'] },
  { nom: 'parametres', clePrimaire: 'cle', index: [] },
  { nom: 'journal', clePrimaire: 'id', index: ['horodatage', 'action', 'cible'] },
  { nom: 'meta', clePrimaire: 'cle', index: [] },
  { nom: 'formation', clePrimaire: 'id', index: ['apprenant_id', 'module_id', 'etat'] },
] satisfies readonly (DefinitionTable & { nom: TableSysteme })[];

/** Each module table: `cree_le`, `est_exemple`, `est_formation`, then its first four list columns, each once. */
export const SCHEMA: readonly DefinitionTable[] = [
  ...TABLES_SYSTEME,
  ...CATALOGUE.map((m) => ({
    nom: m.table,
    clePrimaire: 'id' as const,
    index: [...new Set(['cree_le', 'est_exemple', 'est_formation', ...m.colonnes.slice(0, 4)])],
  })),
];

export function estTableModule(table: string): boolean {
  return trouverModuleParTable(table) !== undefined;
}

export function definitionTable(table: string): DefinitionTable | undefined {
  return SCHEMA.find((t) => t.nom === table);
}

export const enIso = (d: Date): string => d.toISOString();

function texteNonVide(v: unknown): string | undefined {
  return typeof v === 'string' && v !== '' ? v : undefined;
}

/** The record's id and operation id: the given ones when non-empty, else new ones. */
export function identifiantsEcriture(donne: Readonly<Enregistrement>, nouvelId: () => string): { id: string; op: string } {
  return { id: texteNonVide(donne['id']) ?? nouvelId(), op: texteNonVide(donne['op_uuid']) ?? nouvelId() };
}

export function estRejeu(stocke: Readonly<Enregistrement> | undefined, op: string): boolean {
  return stocke !== undefined && stocke['op_uuid'] === op;
}

/** The largest version written: the largest exact integer, as the LAN server caps it. */
const VERSION_MAX = Number.MAX_SAFE_INTEGER;

/** A stored record's version; one without a readable version (absent, negative, not whole) reads as 1, as the LAN server reads it. */
function versionDe(stocke: Readonly<Enregistrement> | undefined): number {
  if (!stocke) return 0;
  const v = stocke['version_enregistrement'];
  return typeof v === 'number' && Number.isSafeInteger(v) && v >= 0 ? v : 1;
}

/**
 * Stamps a record: the stored members in their order, overlaid by the given members (new ones
 * appended), then the metadata — id, `op_uuid`, version one above the stored one (and above
 * `versionAuDessusDe`), creation time kept, modification time now. The given version and
 * times are not used. The one rule of a record write: the store, the phone's source and the
 * settling of a conflict all stamp through it.
 */
export function tamponnerEnregistrement(
  stocke: Readonly<Enregistrement> | undefined,
  donne: Readonly<Enregistrement>,
  p: { id: string; op: string; maintenant: string; formation: boolean; versionAuDessusDe?: number },
): Enregistrement {
  const nouveau: Enregistrement = {};
  if (stocke) for (const [k, v] of Object.entries(stocke)) nouveau[k] = v;
  for (const [k, v] of Object.entries(donne)) nouveau[k] = v;
  const estExemple = donne['est_exemple'] !== undefined ? donne['est_exemple'] : (stocke?.['est_exemple'] ?? false);
  nouveau['id'] = p.id;
  nouveau['op_uuid'] = p.op;
  nouveau['version_enregistrement'] = Math.min(Math.max(versionDe(stocke), Math.trunc(p.versionAuDessusDe ?? 0)), VERSION_MAX - 1) + 1;
  nouveau['cree_le'] = typeof stocke?.['cree_le'] === 'string' ? stocke['cree_le'] : p.maintenant;
  nouveau['modifie_le'] = p.maintenant;
  nouveau['est_exemple'] = estExemple;
  nouveau['est_formation'] = p.formation;
  return nouveau;
}

/** The former name of the stamp, kept for the shared case table's readers. */
export const construireEnregistrement = tamponnerEnregistrement;

/** Whether the stored record is still the one a change was based on (see `OptionsEcriture`). */
export function baseTenue(stocke: Readonly<Enregistrement> | undefined, o: Pick<OptionsEcriture, 'versionBase' | 'opPrecedent'>): boolean {
  if (o.versionBase === null && stocke) return false;
  // A stored record without a readable version reads as version 1, as the form reads it.
  if (typeof o.versionBase === 'number' && (!stocke || Math.max(1, versionDe(stocke)) !== Math.trunc(o.versionBase))) return false;
  if (o.opPrecedent === null && stocke) return false;
  if (typeof o.opPrecedent === 'string' && stocke?.['op_uuid'] !== o.opPrecedent) return false;
  return true;
}

export type PlanEcriture =
  | { genre: 'rejeu'; stocke: Enregistrement }
  | { genre: 'conflit' }
  | { genre: 'ecrire'; nouveau: Enregistrement; action: string };

/** What Write record does with the stored record, the same in both stores. */
export function planifierEcriture(
  stocke: Enregistrement | undefined,
  donne: Readonly<Enregistrement>,
  ids: { id: string; op: string },
  options: OptionsEcriture,
  maintenant: string,
): PlanEcriture {
  if (estRejeu(stocke, ids.op)) return { genre: 'rejeu', stocke: stocke! };
  if (!baseTenue(stocke, options)) return { genre: 'conflit' };
  const action = options.action ?? (stocke ? ACTIONS_JOURNAL.MODIFICATION : ACTIONS_JOURNAL.CREATION);
  if (options.recu) {
    const recu: Enregistrement = { ...donne, id: ids.id, op_uuid: ids.op, version_enregistrement: Math.max(1, versionDe(donne)), est_formation: false };
    if (typeof recu['cree_le'] !== 'string') recu['cree_le'] = maintenant;
    if (typeof recu['modifie_le'] !== 'string') recu['modifie_le'] = maintenant;
    if (typeof recu['est_exemple'] !== 'boolean') recu['est_exemple'] = false;
    return { genre: 'ecrire', nouveau: recu, action };
  }
  const nouveau = tamponnerEnregistrement(stocke, donne, {
    ...ids,
    maintenant,
    formation: options.formation ?? false,
    ...(options.versionAuDessusDe !== undefined ? { versionAuDessusDe: options.versionAuDessusDe } : {}),
  });
  return { genre: 'ecrire', nouveau, action };
}

export function optionsEcriture(o: boolean | OptionsEcriture | undefined): OptionsEcriture {
  return typeof o === 'boolean' ? { formation: o } : (o ?? {});
}

/** The stored conflict list without the conflicts of this record; undefined when it held none. */
export function retirerConflitsDe(valeur: unknown, table: string, id: string): unknown[] | undefined {
  if (!Array.isArray(valeur)) return undefined;
  const reste = valeur.filter((c) => !(typeof c === 'object' && c !== null && (c as Record<string, unknown>)['table'] === table && (c as Record<string, unknown>)['id'] === id));
  return reste.length === valeur.length ? undefined : reste;
}

/** The stored tombstone list as checked values: not an array reads as empty, malformed items are dropped. */
export function lireListeTombstones(valeur: unknown): Tombstone[] {
  if (!Array.isArray(valeur)) return [];
  const liste: Tombstone[] = [];
  for (const t of valeur) {
    if (typeof t !== 'object' || t === null) continue;
    const o = t as Record<string, unknown>;
    if (typeof o['table'] !== 'string' || typeof o['id'] !== 'string') continue;
    liste.push({
      table: o['table'],
      id: o['id'],
      deleted_at: typeof o['deleted_at'] === 'string' ? o['deleted_at'] : '',
      deleted_by: typeof o['deleted_by'] === 'string' ? o['deleted_by'] : '',
    });
  }
  return liste;
}

/**
 * Sets each given tombstone under "<table>|<id>": a pair already listed keeps its place and takes
 * the new values, a new pair goes to the end; the last 2000 are kept.
 */
export function fusionnerListeTombstones(stockee: readonly Tombstone[], ajouts: readonly Tombstone[]): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  for (const t of stockee) parCle.set(`${t.table}|${t.id}`, t);
  for (const t of ajouts) {
    parCle.set(`${t.table}|${t.id}`, { table: t.table, id: t.id, deleted_at: t.deleted_at, deleted_by: t.deleted_by });
  }
  const liste = [...parCle.values()];
  return liste.length > MAX_TOMBSTONES ? liste.slice(liste.length - MAX_TOMBSTONES) : liste;
}

/** The list without the tombstones of this record, or undefined when it holds none. */
export function retirerTombstone(liste: readonly Tombstone[], table: string, id: string): Tombstone[] | undefined {
  const reste = liste.filter((t) => !(t.table === table && t.id === id));
  return reste.length === liste.length ? undefined : reste;
}

/** Example records of a module as loaded: members, computed fields, then the metadata. */
export function idExemple(moduleId: string, n: number): string {
  return `ex-${moduleId}-${n}`;
}

/** What a backup plaintext replaces: module tables held as arrays (catalogue order), and the profile if it is an object. */
export function contenuSauvegarde(texteClair: Readonly<Record<string, unknown>>): {
  tables: { table: string; enregistrements: readonly unknown[] }[];
  structure: Record<string, unknown> | undefined;
} {
  const tables: { table: string; enregistrements: readonly unknown[] }[] = [];
  for (const m of CATALOGUE) {
    const v = Object.hasOwn(texteClair, m.table) ? texteClair[m.table] : undefined;
    if (Array.isArray(v)) tables.push({ table: m.table, enregistrements: v });
  }
  const s = texteClair['structure'];
  const structure = typeof s === 'object' && s !== null && !Array.isArray(s) ? (s as Record<string, unknown>) : undefined;
  return { tables, structure };
}

export const detailsRestauration = (tables: number, lignes: number) => `tables=${tables};lignes=${lignes}`;

export const MESSAGE_TABLE_INCONNUE = (table: string) => `Table inconnue dans la base locale : ${table}`;

export function causeDe(erreur: unknown): string {
  if (erreur instanceof Error) return erreur.message || erreur.name;
  if (typeof erreur === 'object' && erreur !== null && 'name' in erreur) return String((erreur as { name: unknown }).name);
  return String(erreur);
}

export interface OptionsDepot {
  /** The clock; tests pass a fixed or stepped one. */
  maintenant?: () => Date;
  /** Source of new identifiers (records, operations, journal entries). */
  nouvelId?: () => string;
}

export function exempleCharge(
  donnees: Readonly<Enregistrement>,
  calcule: (e: Readonly<Enregistrement>) => Enregistrement,
  id: string,
  maintenant: string,
): Enregistrement {
  const e = calcule(donnees);
  e['id'] = id;
  e['op_uuid'] = `op-${id}`;
  e['version_enregistrement'] = 1;
  e['cree_le'] = maintenant;
  e['modifie_le'] = maintenant;
  e['est_exemple'] = true;
  e['est_formation'] = false;
  return e;
}
