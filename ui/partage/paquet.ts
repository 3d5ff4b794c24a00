// The sync packet: what an export writes, and what an import may read of a chosen file. Pure.

import { CATALOGUE, type Enregistrement } from '../records/catalogue';
import type { Tombstone } from '../records/depot';
import { lireListeTombstones } from '../records/regles-depot';
import { verifierEnregistrements } from './validation';

export const MESSAGE_PAQUET_INVALIDE = 'Fichier de synchronisation invalide.';
export const TYPE_PAQUET = 'application/json';

export interface PaquetSync {
  version_format: 1;
  appareil_emetteur: string;
  genere_le: string;
  tables: Record<string, Enregistrement[]>;
  tombstones: Tombstone[];
}

export function nomFichierPaquet(ms: number): string {
  return `sync-kvl-${ms}.json`;
}

/** Every module table in catalogue order, training records left out; the whole tombstone list. */
export function construirePaquet(
  appareil: string,
  genereLe: string,
  tables: ReadonlyMap<string, readonly Enregistrement[]>,
  tombstones: readonly Tombstone[],
): PaquetSync {
  const parTable: Record<string, Enregistrement[]> = {};
  for (const m of CATALOGUE) parTable[m.table] = (tables.get(m.table) ?? []).filter((e) => e['est_formation'] !== true);
  return { version_format: 1, appareil_emetteur: appareil, genere_le: genereLe, tables: parTable, tombstones: [...tombstones] };
}

export function texteMessageExport(tombstones: number, messageEnregistrement: string): string {
  return `Paquet de synchronisation exporté (incluant ${tombstones} suppression(s)). ${messageEnregistrement}`;
}

export function texteMessageImport(n: { ajoutes: number; remplaces: number; supprimes: number; conflits: number }): string {
  return `Synchronisation : ${n.ajoutes} ajouté(s), ${n.remplaces} mis à jour, ${n.supprimes} supprimé(s), ${n.conflits} conflit(s) à arbitrer.`;
}

export interface PaquetLu {
  tombstones: Tombstone[];
  /** Module tables present as arrays, in catalogue order, with their checked records. */
  tables: { table: string; enregistrements: Enregistrement[] }[];
  ecartes: number;
}

/**
 * Reads only `tables` and `tombstones`. Not JSON, or not an object: undefined. Tables missing or
 * not arrays are skipped; records that are not plain records are counted and left out.
 */
export function lirePaquet(texte: string): PaquetLu | undefined {
  let valeur: unknown;
  try {
    valeur = JSON.parse(texte);
  } catch {
    return undefined;
  }
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return undefined;
  const p = valeur as Record<string, unknown>;
  const tablesRecues = typeof p['tables'] === 'object' && p['tables'] !== null && !Array.isArray(p['tables']) ? (p['tables'] as Record<string, unknown>) : {};
  const lu: PaquetLu = { tombstones: lireListeTombstones(p['tombstones']), tables: [], ecartes: 0 };
  for (const m of CATALOGUE) {
    const verifies = Object.hasOwn(tablesRecues, m.table) ? verifierEnregistrements(tablesRecues[m.table]) : undefined;
    if (!verifies) continue;
    lu.tables.push({ table: m.table, enregistrements: verifies.valides });
    lu.ecartes += verifies.ecartes;
  }
  return lu;
}
