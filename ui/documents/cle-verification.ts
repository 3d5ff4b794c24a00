// The keys of verification codes, kept in the store's settings table: made on first need on the
// main device, carried by encrypted backups, never put in packets or LAN snapshots (those only
// take the module tables and the profile). The first key signs; every key still verifies, so a
// backup restored on a device that already made its own key keeps both kinds of documents valid.

import { bytesToHex, hexToBytes } from '@noble/hashes/utils.js';

import type { DepotEnregistrements } from '../records/depot';
import { donneesDe, OCTETS_CLE, SOURCES_VERIFIABLES, verifierCode, type DonneesVerifiees, type Verdict } from './verification';

export const PARAMETRE_CLES_VERIFICATION = 'cles_verification';

type DepotCles = Pick<DepotEnregistrements, 'lireParametre' | 'ecrireParametre'>;

const estCleHex = (v: unknown): v is string => typeof v === 'string' && new RegExp(`^[0-9a-f]{${OCTETS_CLE * 2}}$`).test(v);

/** Keys of a stored value or of a backup member: 64 lower-case hex digits each, duplicates dropped. */
export function lireClesHex(valeur: unknown): string[] {
  if (!Array.isArray(valeur)) return [];
  return [...new Set(valeur.filter(estCleHex))];
}

export async function lireClesStockees(depot: Pick<DepotEnregistrements, 'lireParametre'>): Promise<string[]> {
  return lireClesHex(await depot.lireParametre(PARAMETRE_CLES_VERIFICATION));
}

export async function clesVerification(depot: Pick<DepotEnregistrements, 'lireParametre'>): Promise<Uint8Array[]> {
  return (await lireClesStockees(depot)).map((h) => hexToBytes(h));
}

/** The signing key, made from the platform's secure random source when none is stored yet. */
export async function cleSignature(
  depot: DepotCles,
  aleatoire: (o: Uint8Array<ArrayBuffer>) => Uint8Array = (o) => globalThis.crypto.getRandomValues(o),
): Promise<Uint8Array> {
  const cles = await lireClesStockees(depot);
  if (cles[0] !== undefined) return hexToBytes(cles[0]);
  const nouvelle = bytesToHex(aleatoire(new Uint8Array(OCTETS_CLE)));
  await depot.ecrireParametre(PARAMETRE_CLES_VERIFICATION, [nouvelle]);
  // Another window may have made one at the same moment: the stored first key is the one that signs.
  const stockees = await lireClesStockees(depot);
  return hexToBytes(stockees[0] ?? nouvelle);
}

/** Keys from a restored backup join the stored ones (the device's own signing key stays first). */
export async function ajouterCles(depot: DepotCles, venues: readonly string[]): Promise<number> {
  const stockees = await lireClesStockees(depot);
  const nouvelles = lireClesHex(venues).filter((c) => !stockees.includes(c));
  if (nouvelles.length > 0) await depot.ecrireParametre(PARAMETRE_CLES_VERIFICATION, [...stockees, ...nouvelles]);
  return nouvelles.length;
}

/** Checks a number and a printed code against the stored documents (training records left out). */
export async function verifierDansDepot(depot: Pick<DepotEnregistrements, 'lireParametre' | 'lireTable'>, numero: string, code: string): Promise<Verdict> {
  const documents: DonneesVerifiees[] = [];
  for (const source of SOURCES_VERIFIABLES) {
    for (const e of await depot.lireTable(source.table)) if (e['est_formation'] !== true) documents.push(donneesDe(source, e));
  }
  return verifierCode(numero, code, documents, await clesVerification(depot));
}
