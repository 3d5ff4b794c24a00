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
import { analyserJson, cederAuNavigateur, decoderUtf8, encoderUtf8, jsonEnMorceaux, type Ceder } from './progressif';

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

/** Encrypt backup: new salt and nonce, compact JSON text of the plaintext, tag appended. */
export async function chiffrerSauvegarde(
  texteClair: Readonly<Record<string, unknown>>,
  phrase: string,
  env: EnvironnementCrypto | undefined = environnementCrypto(),
  ceder: Ceder = cederAuNavigateur,
): Promise<FichierSauvegarde> {
  if (!phraseAssezLongue(phrase)) throw new ErreurSauvegarde(MESSAGE_PHRASE_COURTE_CHIFFREMENT);
  if (!env) throw new ErreurSauvegarde(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  const sel = env.aleatoire(new Uint8Array(OCTETS_SEL_SAUVEGARDE));
  const iv = env.aleatoire(new Uint8Array(OCTETS_IV));
  const cle = await deriverCle(env, phrase, sel, ITERATIONS_SAUVEGARDE, 'encrypt');
  const clair = await encoderUtf8(await jsonEnMorceaux(texteClair, ceder), ceder);
  const chiffre = await env.subtle.encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, cle, clair);
  return { iterations: ITERATIONS_SAUVEGARDE, sel, iv, donnees: new Uint8Array(chiffre) };
}

/** Decrypt backup → the parsed plaintext; rejects on a wrong pass phrase or altered bytes (tag check). */
export async function dechiffrerSauvegarde(
  fichier: FichierSauvegarde,
  phrase: string,
  env: EnvironnementCrypto | undefined = environnementCrypto(),
  ceder: Ceder = cederAuNavigateur,
): Promise<unknown> {
  if (!env) throw new ErreurSauvegarde(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  const cle = await deriverCle(env, phrase, fichier.sel, fichier.iterations, 'decrypt');
  const clair = await env.subtle.decrypt({ name: 'AES-GCM', iv: fichier.iv, tagLength: 128 }, cle, fichier.donnees);
  return analyserJson(await decoderUtf8(new Uint8Array(clair), ceder), ceder);
}
