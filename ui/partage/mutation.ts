// The one shape of a change to a record as it travels: asked by the module screen, queued on a
// phone, sent to the LAN server, handed back to the main device by a pull. Pure.

import type { Enregistrement } from '../records/catalogue';

interface Commun {
  /** Identifies the change everywhere: a change seen twice is applied once. */
  op_uuid: string;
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

export type Mutation = (Commun & { type: 'upsert'; record: Enregistrement }) | (Commun & { type: 'delete'; id: string });

const texte = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);
const estObjet = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/** The record a change is about. */
export function idMutation(m: Mutation): string {
  return m.type === 'upsert' ? String(m.record['id'] ?? '') : m.id;
}

/**
 * A change read from outside (storage, the server's reply): undefined when it is not one. An
 * upsert's `op_uuid` is its record's when the record has one.
 */
export function lireMutation(v: unknown): Mutation | undefined {
  if (!estObjet(v)) return undefined;
  const table = texte(v['table']);
  if (!table) return undefined;
  const record = v['record'];
  const op = (v['type'] === 'upsert' && estObjet(record) ? texte(record['op_uuid']) : undefined) ?? texte(v['op_uuid']);
  if (!op) return undefined;
  const commun: Commun = { op_uuid: op, table };
  const base = v['base_version'];
  if (typeof base === 'number' && Number.isSafeInteger(base) && base >= 0) commun.base_version = base;
  for (const cle of ['op_precedent', 'utilisateur', 'compte', 'cree_le'] as const) {
    const t = texte(v[cle]);
    if (t) commun[cle] = t;
  }
  if (v['type'] === 'upsert' && estObjet(record) && texte(record['id'])) return { ...commun, type: 'upsert', record: record as Enregistrement };
  const id = texte(v['id']);
  if (v['type'] === 'delete' && id) return { ...commun, type: 'delete', id };
  return undefined;
}
