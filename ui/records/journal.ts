// The chained audit journal: chain text, SHA-256 digests, time stamps that keep the append
// order, and the walk that verifies the chain. Pure: storage lives in the store implementations.

import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';

import type { EntreeJournal, VerificationJournal } from './depot';

export const HASH_INITIAL = '0'.repeat(64);

/** Every action code an entry may carry, and the Parts of the system that write it. */
export const ACTIONS_JOURNAL = Object.freeze({
  CREATION: 'CREATION',
  MODIFICATION: 'MODIFICATION',
  SUPPRESSION_GROUPEE: 'SUPPRESSION_GROUPEE',
  GENERATION_EXEMPLES: 'GENERATION_EXEMPLES',
  EFFACEMENT_EXEMPLES: 'EFFACEMENT_EXEMPLES',
  RESTAURATION_SAUVEGARDE: 'RESTAURATION_SAUVEGARDE',
  SYNC_TOMBSTONES: 'SYNC_TOMBSTONES',
  CONFLIT_RESOLU_LOCAL: 'CONFLIT_RESOLU_LOCAL',
  CONFLIT_RESOLU_DISTANT: 'CONFLIT_RESOLU_DISTANT',
  INITIALISATION: 'INITIALISATION',
  MAJ_PARAMETRES: 'MAJ_PARAMETRES',
  CLOTURE_CAISSE: 'CLOTURE_CAISSE',
  DEMARRAGE_WIFI_LOCAL: 'DEMARRAGE_WIFI_LOCAL',
  ARRET_WIFI_LOCAL: 'ARRET_WIFI_LOCAL',
  AJOUT_COLLABORATEUR: 'AJOUT_COLLABORATEUR',
  REVOCATION_COLLAB: 'REVOCATION_COLLAB',
  REACTIVATION_COLLAB: 'REACTIVATION_COLLAB',
  REVOCATION_APPAREIL_WIFI: 'REVOCATION_APPAREIL_WIFI',
  INVITATION_VALIDEE: 'INVITATION_VALIDEE',
} as const);

type MembresChaines = Pick<EntreeJournal, 'hash_precedent' | 'horodatage' | 'utilisateur' | 'action' | 'cible' | 'details'>;

/** The six texts joined by "|", without escaping. */
export function texteChaine(e: MembresChaines): string {
  return [e.hash_precedent, e.horodatage, e.utilisateur, e.action, e.cible, e.details].join('|');
}

/** SHA-256 computed in script: usable inside an IndexedDB transaction and without WebCrypto. */
export function hacherSync(texte: string): string {
  return bytesToHex(sha256(utf8ToBytes(texte)));
}

type SubtleMinimal = Pick<SubtleCrypto, 'digest'>;

function subtleDisponible(): SubtleMinimal | undefined {
  // Absent outside a secure context (a phone on plain HTTP).
  const c = globalThis.crypto as (Crypto & { subtle?: SubtleCrypto }) | undefined;
  return c?.subtle && typeof c.subtle.digest === 'function' ? c.subtle : undefined;
}

/** SHA-256 through WebCrypto where present, else in script. Both give the same digest. */
export async function hacher(texte: string, subtle: SubtleMinimal | undefined = subtleDisponible()): Promise<string> {
  if (!subtle) return hacherSync(texte);
  const octets = new Uint8Array(await subtle.digest('SHA-256', utf8ToBytes(texte)));
  return bytesToHex(octets);
}

/** Chain order: time stamp, then id (the order of the store's `horodatage` index). */
export function comparerOrdreChaine(a: Pick<EntreeJournal, 'horodatage' | 'id'>, b: Pick<EntreeJournal, 'horodatage' | 'id'>): number {
  if (a.horodatage !== b.horodatage) return a.horodatage < b.horodatage ? -1 : 1;
  if (a.id !== b.id) return a.id < b.id ? -1 : 1;
  return 0;
}

/**
 * Time stamp of a new entry: now, but strictly later than the previous entry's (1 ms after it
 * when the clock has not moved on or went back). Two entries sharing a time stamp would be
 * chain-ordered by their random ids, not by append order, and the chain would read as broken.
 */
export function horodatageSuivant(maintenant: Date, precedent: string | undefined): string {
  let ms = maintenant.getTime();
  if (precedent !== undefined) {
    const avant = Date.parse(precedent);
    if (Number.isFinite(avant) && ms <= avant) ms = avant + 1;
  }
  return new Date(ms).toISOString();
}

/** An entry before it is chained: the members that go into its chain text, and its id. */
export type NouvelleEntree = Omit<EntreeJournal, 'hash_precedent' | 'hash_courant'>;

/** The entry that follows `precedente` (undefined for the first one), members in their stored order. */
export function entreeChainee(
  nouvelle: NouvelleEntree,
  precedente: Pick<EntreeJournal, 'hash_courant'> | undefined,
  hash: (texte: string) => string,
): EntreeJournal {
  const hash_precedent = precedente?.hash_courant ?? HASH_INITIAL;
  const sansHash = { ...nouvelle, hash_precedent };
  return {
    id: nouvelle.id,
    horodatage: nouvelle.horodatage,
    utilisateur: nouvelle.utilisateur,
    action: nouvelle.action,
    cible: nouvelle.cible,
    details: nouvelle.details,
    hash_precedent,
    hash_courant: hash(texteChaine(sansHash)),
  };
}

function enTexte(v: unknown): string {
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
}

/** Walks entries given in chain order against their digests (already computed, same order). */
function parcourir(entrees: readonly EntreeJournal[], digests: readonly string[]): VerificationJournal {
  let attendu = HASH_INITIAL;
  for (let i = 0; i < entrees.length; i++) {
    const e = entrees[i]!;
    if (e.hash_precedent !== attendu || digests[i] !== e.hash_courant) {
      return { intact: false, total: entrees.length, anomalieIndex: i, entree: e };
    }
    attendu = e.hash_courant;
  }
  return { intact: true, total: entrees.length };
}

function texteStocke(e: EntreeJournal): string {
  return texteChaine({
    hash_precedent: enTexte(e.hash_precedent),
    horodatage: enTexte(e.horodatage),
    utilisateur: enTexte(e.utilisateur),
    action: enTexte(e.action),
    cible: enTexte(e.cible),
    details: enTexte(e.details),
  });
}

export function verifierChaineSync(entreesOrdonnees: readonly EntreeJournal[]): VerificationJournal {
  return parcourir(entreesOrdonnees, entreesOrdonnees.map((e) => hacherSync(texteStocke(e))));
}

/** Same walk; the digests are independent of each other, so WebCrypto computes them all at once. */
export async function verifierChaine(
  entreesOrdonnees: readonly EntreeJournal[],
  subtle: SubtleMinimal | undefined = subtleDisponible(),
): Promise<VerificationJournal> {
  if (!subtle) return verifierChaineSync(entreesOrdonnees);
  const digests = await Promise.all(entreesOrdonnees.map((e) => hacher(texteStocke(e), subtle)));
  return parcourir(entreesOrdonnees, digests);
}
