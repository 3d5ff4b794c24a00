// Merge of a module table with records coming from another device, and the settling of a
// conflict. Pure: the caller reads and writes the store.

import type { Enregistrement } from '../records/catalogue';
import type { Tombstone } from '../records/depot';
import { ACTIONS_JOURNAL } from '../records/journal';

/** Bookkeeping members of a record: never content, never shown in the conflict table. */
export const MEMBRES_METADONNEES: readonly string[] = Object.freeze([
  'id',
  'op_uuid',
  'cree_le',
  'modifie_le',
  'version_enregistrement',
  'est_exemple',
  'est_formation',
]);

/** Where the other version came from: a packet, a phone through the LAN server, or this computer's own store. */
export type SourceConflit = 'paquet' | 'wifi' | 'local';
export type ChoixConflit = 'local' | 'distant';

export interface Conflit {
  table: string;
  id: string;
  local: Enregistrement;
  distant: Enregistrement;
  source: SourceConflit;
  /** The local side is a deletion (`local` then holds only the id). */
  supprimeLocal?: boolean;
  /** The other side is a deletion (`distant` then holds only the id, or the last known copy). */
  supprimeDistant?: boolean;
  /** The other side's change, when it came from a phone: its `op_uuid`. */
  op?: string;
}

export interface ResultatFusion {
  ajoutes: Enregistrement[];
  remplaces: Enregistrement[];
  conflits: Conflit[];
}

/** The record's version, 1 when missing (or not a number). */
export function versionOuUn(e: Readonly<Enregistrement>): number {
  const v = e['version_enregistrement'];
  return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

/**
 * Two records differ when their JSON texts differ once `modifie_le` and `op_uuid` are empty in
 * each. Each text keeps its record's member order, so the same members in another order differ.
 */
export function enregistrementsDifferents(a: Readonly<Enregistrement>, b: Readonly<Enregistrement>): boolean {
  const texte = (e: Readonly<Enregistrement>) => JSON.stringify({ ...e, modifie_le: '', op_uuid: '' });
  return texte(a) !== texte(b);
}

const texteDate = (v: unknown): string => (typeof v === 'string' ? v : '');

/**
 * Incoming records against the local table: unknown ids are added — unless this device deleted
 * the record at or after the incoming record's last change (its tombstone wins) — a greater
 * version replaces the local record whole, the same version with a different content is a
 * conflict, the rest is ignored. Local records the packet does not mention are left alone.
 */
export function fusionnerTable(
  locaux: readonly Enregistrement[],
  entrants: readonly Enregistrement[],
  table: string,
  tombstonesLocales: readonly Tombstone[] = [],
): ResultatFusion {
  const parId = new Map<string, Enregistrement>();
  for (const e of locaux) if (typeof e['id'] === 'string') parId.set(e['id'], e);
  const supprimes = new Map<string, string>();
  for (const t of tombstonesLocales) if (t.table === table) supprimes.set(t.id, t.deleted_at);
  const resultat: ResultatFusion = { ajoutes: [], remplaces: [], conflits: [] };
  for (const entrant of entrants) {
    const id = entrant['id'];
    if (typeof id !== 'string' || id === '') continue;
    const local = parId.get(id);
    if (!local) {
      const supprimeLe = supprimes.get(id);
      if (supprimeLe !== undefined && supprimeLe >= texteDate(entrant['modifie_le'])) continue;
      resultat.ajoutes.push(entrant);
      continue;
    }
    const vEntrant = versionOuUn(entrant);
    const vLocal = versionOuUn(local);
    if (vEntrant > vLocal) resultat.remplaces.push(entrant);
    else if (vEntrant === vLocal && enregistrementsDifferents(local, entrant)) {
      resultat.conflits.push({ table, id, local, distant: entrant, source: 'paquet' });
    }
  }
  return resultat;
}

/**
 * A packet's deletion of a record edited here after that deletion: a conflict (keep the edit or
 * delete), never a silent delete. Undefined when the deletion is the later of the two.
 */
export function conflitSuppressionPaquet(local: Enregistrement, t: Tombstone): Conflit | undefined {
  if (texteDate(local['modifie_le']) <= t.deleted_at) return undefined;
  return { table: t.table, id: t.id, local, distant: { id: t.id }, source: 'paquet', supprimeDistant: true };
}

/** The version a resolution writes: above both competing versions. */
export function versionResolue(conflit: Conflit): number {
  return Math.max(versionOuUn(conflit.local), versionOuUn(conflit.distant)) + 1;
}

/** The chosen side whole, with the new version, a new operation id and the time of the choice. */
export function enregistrementResolu(conflit: Conflit, choix: ChoixConflit, maintenantIso: string, opUuid: string): Enregistrement {
  const choisi = choix === 'local' ? conflit.local : conflit.distant;
  return { ...choisi, version_enregistrement: versionResolue(conflit), op_uuid: opUuid, modifie_le: maintenantIso };
}

export function actionResolution(choix: ChoixConflit): string {
  return choix === 'local' ? ACTIONS_JOURNAL.CONFLIT_RESOLU_LOCAL : ACTIONS_JOURNAL.CONFLIT_RESOLU_DISTANT;
}

export function messageResolution(conflit: Conflit, choix: ChoixConflit): string {
  const suite = choix === 'local' ? 'version locale conservée' : 'version distante appliquée';
  return `Conflit résolu sur ${conflit.id.slice(0, 10)} (${suite}).`;
}
