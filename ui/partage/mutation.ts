// The one shape of a change to records as it travels: asked by the module screen, queued on a
// phone, sent to the LAN server, handed back to the main device by a pull. Pure.

import type { Enregistrement } from '../records/catalogue';

interface Commun {
  /** Identifies the change everywhere: a change seen twice is applied once. */
  op_uuid: string;
  /** The record's table; for a batch, its first part's (what a server without batches reads). */
  table: string;
  /** The stored version the phone's edit started from (0: a new record). */
  base_version?: number;
  /** The `op_uuid` of the record the change replaced in the server's copy (absent: none). */
  op_precedent?: string;
  /** Who made it: the member's identifier, set by the LAN server. */
  utilisateur?: string;
  /** The account that queued it on a phone: only that account's session sends it. */
  compte?: string;
  /** When it was queued. */
  cree_le?: string;
}

/** A change to one record. */
export type MutationSimple = (Commun & { type: 'upsert'; record: Enregistrement }) | (Commun & { type: 'delete'; id: string });

/**
 * One part of a batch. `affiche`: the record as the phone showed it before the change; it stays
 * on the phone, where a refused batch offers it as the phone's version of the record.
 */
export type PartieLot = MutationSimple & { affiche?: Enregistrement };

/** Several changes applied together or not at all (a payment: the invoice and its cash line). */
export type MutationLot = Commun & { type: 'lot'; mutations: PartieLot[] };

export type Mutation = MutationSimple | MutationLot;

/** Parts of a batch: at least two, and no more than the LAN server takes. */
export const PARTIES_LOT_MIN = 2;
export const PARTIES_LOT_MAX = 8;

const texte = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const estObjet = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The record a change is about. */
export function idMutation(m: MutationSimple): string {
  return m.type === 'upsert' ? String(m.record['id'] ?? '') : m.id;
}

/** The changes to single records a change makes, in order: a batch's parts, else itself. */
export function partiesDe(m: Mutation): PartieLot[] {
  return m.type === 'lot' ? m.mutations : [m];
}

/** A batch of these changes, named by its first part's table. */
export function creerLot(op: string, parties: readonly PartieLot[]): MutationLot {
  return { op_uuid: op, type: 'lot', table: parties[0]?.table ?? '', mutations: [...parties] };
}

function lireCommun(v: Record<string, unknown>, op: string, table: string): Commun {
  const commun: Commun = { op_uuid: op, table };
  const base = v['base_version'];
  if (typeof base === 'number' && Number.isSafeInteger(base) && base >= 0) commun.base_version = base;
  for (const cle of ['op_precedent', 'utilisateur', 'compte', 'cree_le'] as const) {
    const t = texte(v[cle]);
    if (t) commun[cle] = t;
  }
  return commun;
}

function lireSimple(v: unknown): PartieLot | undefined {
  if (!estObjet(v)) return undefined;
  const table = texte(v['table']);
  if (!table) return undefined;
  const record = v['record'];
  const op = (v['type'] === 'upsert' && estObjet(record) ? texte(record['op_uuid']) : undefined) ?? texte(v['op_uuid']);
  if (!op) return undefined;
  const commun = lireCommun(v, op, table);
  const affiche = estObjet(v['affiche']) ? { affiche: v['affiche'] as Enregistrement } : {};
  if (v['type'] === 'upsert' && estObjet(record) && texte(record['id'])) return { ...commun, type: 'upsert', record: record as Enregistrement, ...affiche };
  const id = texte(v['id']);
  if (v['type'] === 'delete' && id) return { ...commun, type: 'delete', id, ...affiche };
  return undefined;
}

/**
 * A change read from outside (storage, the server's reply): undefined when it is not one. An
 * upsert's `op_uuid` is its record's when the record has one. A batch must hold from 2 to 8
 * readable parts, none a batch; its table is its first part's.
 */
export function lireMutation(v: unknown): Mutation | undefined {
  if (!estObjet(v) || v['type'] !== 'lot') {
    const simple = lireSimple(v);
    if (!simple) return undefined;
    const { affiche: _affiche, ...reste } = simple;
    return reste;
  }
  const op = texte(v['op_uuid']);
  const brutes = v['mutations'];
  if (!op || !Array.isArray(brutes) || brutes.length < PARTIES_LOT_MIN || brutes.length > PARTIES_LOT_MAX) return undefined;
  const parties = brutes.map(lireSimple);
  if (parties.some((p) => p === undefined)) return undefined;
  const lues = parties as PartieLot[];
  return { ...lireCommun(v, op, lues[0]!.table), type: 'lot', mutations: lues };
}
