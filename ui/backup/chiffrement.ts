// AES-256-GCM of the backup with a key from PBKDF2-HMAC-SHA-256 (the Hash secret machinery:
// WebCrypto where present, the script fallback otherwise). AES-GCM itself needs WebCrypto,
// which a page loaded over plain HTTP lacks: `chiffrementDisponible` tells the screens.

import { hacherSecret, hexVersOctets, octetsVersHex } from '../access/secret';
import {
  ITERATIONS_SAUVEGARDE,
  MESSAGE_PHRASE_COURTE_CHIFFREMENT,
  OCTETS_IV,
  OCTETS_SEL_SAUVEGARDE,
  phraseAssezLongue,
  type FichierSauvegarde,
} from './format-sauvegarde';
import { analyserJson, cederAuNavigateur, decoderUtf8, encoderUtf8, jsonEnMorceaux, portion, type Avancer, type Ceder } from './progressif';

export interface EnvironnementCrypto {
  subtle: SubtleCrypto;
  aleatoire: (octets: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>;
}

export function environnementCrypto(): EnvironnementCrypto | undefined {
  const c = globalThis.crypto;
  if (!c?.subtle || typeof c.getRandomValues !== 'function') return undefined;
  return { subtle: c.subtle, aleatoire: (o) => c.getRandomValues(o) };
}

export const chiffrementDisponible = (): boolean => environnementCrypto() !== undefined;

export const MESSAGE_CHIFFREMENT_INDISPONIBLE =
  "Le chiffrement AES-256-GCM n'est pas disponible sur cette connexion : faites la sauvegarde depuis l'application installée sur l'ordinateur principal.";

export class ErreurSauvegarde extends Error {
  override name = 'ErreurSauvegarde';
}

async function deriverCle(env: EnvironnementCrypto, phrase: string, sel: Uint8Array, iterations: number, usage: KeyUsage): Promise<CryptoKey> {
  const brute = hexVersOctets(await hacherSecret(phrase, octetsVersHex(sel), iterations));
  return env.subtle.importKey('raw', brute, { name: 'AES-GCM' }, false, [usage]);
}

// Where each step ends, as a share of the whole (taken from bench/sauvegarde with 25,000 records).
const PARTS_CHIFFREMENT = [0.25, 0.7, 0.85] as const;
const PARTS_DECHIFFREMENT = [0.25, 0.35, 0.45] as const;

/** Encrypt backup: new salt and nonce, compact JSON text of the plaintext, tag appended. */
export async function chiffrerSauvegarde(
  texteClair: Readonly<Record<string, unknown>>,
  phrase: string,
  env: EnvironnementCrypto | undefined = environnementCrypto(),
  ceder: Ceder = cederAuNavigateur,
  /** Share done: the key, the JSON text, its bytes, the encryption (measured weights). */
  avancer?: Avancer,
): Promise<FichierSauvegarde> {
  if (!phraseAssezLongue(phrase)) throw new ErreurSauvegarde(MESSAGE_PHRASE_COURTE_CHIFFREMENT);
  if (!env) throw new ErreurSauvegarde(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  const sel = env.aleatoire(new Uint8Array(OCTETS_SEL_SAUVEGARDE));
  const iv = env.aleatoire(new Uint8Array(OCTETS_IV));
  const cle = await deriverCle(env, phrase, sel, ITERATIONS_SAUVEGARDE, 'encrypt');
  avancer?.(PARTS_CHIFFREMENT[0]);
  const morceaux = await jsonEnMorceaux(texteClair, ceder, portion(avancer, PARTS_CHIFFREMENT[0], PARTS_CHIFFREMENT[1]));
  const clair = await encoderUtf8(morceaux, ceder, portion(avancer, PARTS_CHIFFREMENT[1], PARTS_CHIFFREMENT[2]));
  const chiffre = await env.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, cle, clair);
  avancer?.(1);
  return { iterations: ITERATIONS_SAUVEGARDE, sel, iv, donnees: new Uint8Array(chiffre) };
}

/** Decrypt backup → the parsed plaintext; rejects on a wrong pass phrase or altered bytes (tag check). */
export async function dechiffrerSauvegarde(
  fichier: FichierSauvegarde,
  phrase: string,
  env: EnvironnementCrypto | undefined = environnementCrypto(),
  ceder: Ceder = cederAuNavigateur,
  /** Share done: the key, the decryption, the text, its JSON (measured weights). */
  avancer?: Avancer,
): Promise<unknown> {
  if (!env) throw new ErreurSauvegarde(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  const cle = await deriverCle(env, phrase, fichier.sel, fichier.iterations, 'decrypt');
  avancer?.(PARTS_DECHIFFREMENT[0]);
  const clair = await env.subtle.decrypt({ name: 'AES-GCM', iv: fichier.iv, tagLength: 128 }, cle, fichier.donnees);
  avancer?.(PARTS_DECHIFFREMENT[1]);
  const texte = await decoderUtf8(new Uint8Array(clair), ceder, portion(avancer, PARTS_DECHIFFREMENT[1], PARTS_DECHIFFREMENT[2]));
  return analyserJson(texte, ceder, { avancer: portion(avancer, PARTS_DECHIFFREMENT[2], 1) });
}
