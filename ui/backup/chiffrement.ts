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
import { chiffrementHorsPage, TravailleurIndisponible, type ChiffrementHorsPage } from './travailleur-chiffrement';
import { analyserJson, cederAuNavigateur, decoderUtf8, encoderUtf8, jsonEnMorceaux, portion, type Avancer, type Ceder } from './progressif';

export interface EnvironnementCrypto {
  subtle: SubtleCrypto;
  aleatoire: (octets: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>;
  /** The key and AES-GCM off the page's thread, where a worker can run them. */
  horsPage?: ChiffrementHorsPage | undefined;
}

export function environnementCrypto(): EnvironnementCrypto | undefined {
  const c = globalThis.crypto;
  if (!c?.subtle || typeof c.getRandomValues !== 'function') return undefined;
  return { subtle: c.subtle, aleatoire: (o) => c.getRandomValues(o), horsPage: chiffrementHorsPage() };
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

/**
 * The pass phrase's key, then AES-256-GCM of `donnees` (handed over: not to be read afterwards).
 * In the worker where there is one; on the page where it cannot start.
 */
async function aesGcm(
  env: EnvironnementCrypto,
  operation: 'chiffrer' | 'dechiffrer',
  phrase: string,
  sel: Uint8Array<ArrayBuffer>,
  iv: Uint8Array<ArrayBuffer>,
  iterations: number,
  donnees: Uint8Array<ArrayBuffer>,
): Promise<Uint8Array<ArrayBuffer>> {
  if (env.horsPage) {
    try {
      return await env.horsPage({ operation, phrase, sel, iv, iterations }, donnees);
    } catch (e) {
      if (!(e instanceof TravailleurIndisponible)) throw e;
    }
  }
  const cle = await deriverCle(env, phrase, sel, iterations, operation === 'chiffrer' ? 'encrypt' : 'decrypt');
  const algorithme = { name: 'AES-GCM', iv, tagLength: 128 };
  return new Uint8Array(operation === 'chiffrer' ? await env.subtle.encrypt(algorithme, cle, donnees) : await env.subtle.decrypt(algorithme, cle, donnees));
}

// Where each step ends, as a share of the whole (from a profile of bench/sauvegarde at 25,000
// records). Export: the JSON text, its bytes, then the key and AES-GCM; restore: the key and
// AES-GCM, the text, then its JSON.
const PARTS_CHIFFREMENT = [0.6, 0.75] as const;
const PARTS_DECHIFFREMENT = [0.3, 0.4] as const;

/** Encrypt backup: new salt and nonce, compact JSON text of the plaintext, tag appended. */
export async function chiffrerSauvegarde(
  texteClair: Readonly<Record<string, unknown>>,
  phrase: string,
  env: EnvironnementCrypto | undefined = environnementCrypto(),
  ceder: Ceder = cederAuNavigateur,
  /** Share done: the JSON text, its bytes, the key and the encryption. */
  avancer?: Avancer,
): Promise<FichierSauvegarde> {
  if (!phraseAssezLongue(phrase)) throw new ErreurSauvegarde(MESSAGE_PHRASE_COURTE_CHIFFREMENT);
  if (!env) throw new ErreurSauvegarde(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  const sel = env.aleatoire(new Uint8Array(OCTETS_SEL_SAUVEGARDE));
  const iv = env.aleatoire(new Uint8Array(OCTETS_IV));
  const morceaux = await jsonEnMorceaux(texteClair, ceder, portion(avancer, 0, PARTS_CHIFFREMENT[0]));
  const clair = await encoderUtf8(morceaux, ceder, portion(avancer, PARTS_CHIFFREMENT[0], PARTS_CHIFFREMENT[1]));
  const donnees = await aesGcm(env, 'chiffrer', phrase, sel, iv, ITERATIONS_SAUVEGARDE, clair);
  avancer?.(1);
  return { iterations: ITERATIONS_SAUVEGARDE, sel, iv, donnees };
}

/**
 * Decrypt backup → the parsed plaintext; rejects on a wrong pass phrase or altered bytes (tag
 * check). The file's `donnees` are handed over to the decryption: not to be read afterwards.
 */
export async function dechiffrerSauvegarde(
  fichier: FichierSauvegarde,
  phrase: string,
  env: EnvironnementCrypto | undefined = environnementCrypto(),
  ceder: Ceder = cederAuNavigateur,
  /** Share done: the key and the decryption, the text, its JSON. */
  avancer?: Avancer,
): Promise<unknown> {
  if (!env) throw new ErreurSauvegarde(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  const clair = await aesGcm(env, 'dechiffrer', phrase, fichier.sel, fichier.iv, fichier.iterations, fichier.donnees);
  avancer?.(PARTS_DECHIFFREMENT[0]);
  const texte = await decoderUtf8(clair, ceder, portion(avancer, PARTS_DECHIFFREMENT[0], PARTS_DECHIFFREMENT[1]));
  return analyserJson(texte, ceder, { avancer: portion(avancer, PARTS_DECHIFFREMENT[1], 1) });
}
