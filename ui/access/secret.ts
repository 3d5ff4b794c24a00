import { pbkdf2Async } from '@noble/hashes/pbkdf2.js';
import { sha256 } from '@noble/hashes/sha2.js';

import { nouvelUuid as uuidDuMagasin } from '../records/identifiants';
import { deriverDansTravailleur } from './derivation-travailleur';

export { prechaufferDerivation } from './derivation-travailleur';

// Hash secret: PBKDF2-HMAC-SHA-256 of a PIN or password exactly as typed (UTF-8), salted with the
// account's 16-byte salt. The main device, the LAN server's comparisons and a phone on plain HTTP
// must all give the same 64 digits. Where the page is a secure context, WebCrypto; where
// `crypto.subtle` is missing (a phone's browser loading the interface over the LAN), the core's own
// C++ derivation compiled to WebAssembly, in a worker so that the page keeps drawing; and where that
// cannot load (no WebAssembly, no module workers), the script fallback of @noble/hashes.

export const ITERATIONS_PBKDF2 = 600_000;
export const OCTETS_SEL = 16;
export const OCTETS_EMPREINTE = 32;

/** Largest time the fallback keeps the page busy before yielding, so the interface keeps drawing. */
const TRANCHE_MS = 12;

function aleatoire(): Crypto {
  const c = globalThis.crypto;
  // Never fall back to Math.random for salts or identifiers.
  if (!c || typeof c.getRandomValues !== 'function') throw new Error('Source aléatoire cryptographique indisponible.');
  return c;
}

export function octetsVersHex(octets: Uint8Array): string {
  let hex = '';
  for (const o of octets) hex += o.toString(16).padStart(2, '0');
  return hex;
}

/** Two hexadecimal digits per byte; anything else is a broken salt. */
export function hexVersOctets(hex: string): Uint8Array<ArrayBuffer> {
  if (typeof hex !== 'string' || hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) {
    throw new Error('Sel hexadécimal invalide.');
  }
  const octets = new Uint8Array(hex.length / 2);
  for (let i = 0; i < octets.length; i++) octets[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return octets;
}

function verifierIterations(iterations: number): void {
  if (!Number.isInteger(iterations) || iterations < 1) throw new Error("Nombre d'itérations invalide.");
}

async function deriverWebCrypto(
  subtle: SubtleCrypto,
  motDePasse: Uint8Array<ArrayBuffer>,
  sel: Uint8Array<ArrayBuffer>,
  iterations: number,
  longueur: number,
): Promise<Uint8Array> {
  const cle = await subtle.importKey('raw', motDePasse, 'PBKDF2', false, ['deriveBits']);
  return new Uint8Array(await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations }, cle, longueur * 8));
}

/** The platform's PBKDF2 (secure contexts only). */
export async function hacherSecretWebCrypto(
  subtle: SubtleCrypto,
  secret: string,
  selHex: string,
  iterations: number = ITERATIONS_PBKDF2,
): Promise<string> {
  verifierIterations(iterations);
  const sel = hexVersOctets(selHex);
  return octetsVersHex(await deriverWebCrypto(subtle, new TextEncoder().encode(secret), sel, iterations, OCTETS_EMPREINTE));
}

/** The script fallback (@noble/hashes): same digits, computed in slices that yield to the page between them. */
export async function hacherSecretSecours(
  secret: string,
  selHex: string,
  iterations: number = ITERATIONS_PBKDF2,
): Promise<string> {
  verifierIterations(iterations);
  const sel = hexVersOctets(selHex);
  const octets = await pbkdf2Async(sha256, new TextEncoder().encode(secret), sel, {
    c: iterations,
    dkLen: OCTETS_EMPREINTE,
    asyncTick: TRANCHE_MS,
  });
  return octetsVersHex(octets);
}

/** Which implementation derived a key: the platform's, the WebAssembly worker or the script fallback. */
export type VoieDerivation = 'webcrypto' | 'wasm' | 'script';

/**
 * PBKDF2-HMAC-SHA-256 of raw password bytes, `longueur` bytes long (the backup key takes its 32
 * bytes from here). WebCrypto when the page has it; else the WebAssembly worker; else, or when one
 * of them refuses, the script fallback. Every path gives the same bytes.
 */
export async function deriverCle(
  motDePasse: Uint8Array<ArrayBuffer>,
  sel: Uint8Array<ArrayBuffer>,
  iterations: number = ITERATIONS_PBKDF2,
  longueur: number = OCTETS_EMPREINTE,
): Promise<{ octets: Uint8Array; voie: VoieDerivation }> {
  verifierIterations(iterations);
  if (!Number.isInteger(longueur) || longueur < 1) throw new Error('Longueur de clé invalide.');
  const subtle = globalThis.crypto?.subtle;
  if (subtle) {
    try {
      return { octets: await deriverWebCrypto(subtle, motDePasse, sel, iterations, longueur), voie: 'webcrypto' };
    } catch {
      // Some engines expose `subtle` without PBKDF2: the other paths give the same bytes.
    }
  }
  try {
    return { octets: await deriverDansTravailleur(motDePasse, sel, iterations, longueur), voie: 'wasm' };
  } catch {
    // No worker, no WebAssembly, or the module did not load.
  }
  const octets = await pbkdf2Async(sha256, motDePasse, sel, { c: iterations, dkLen: longueur, asyncTick: TRANCHE_MS });
  return { octets, voie: 'script' };
}

/** Hash secret with the path taken, for the pages and benchmarks that show it. */
export async function hacherSecretDetaille(
  secret: string,
  selHex: string,
  iterations: number = ITERATIONS_PBKDF2,
): Promise<{ empreinte: string; voie: VoieDerivation }> {
  verifierIterations(iterations);
  const sel = hexVersOctets(selHex);
  const motDePasse = new TextEncoder().encode(secret);
  try {
    const { octets, voie } = await deriverCle(motDePasse, sel, iterations, OCTETS_EMPREINTE);
    return { empreinte: octetsVersHex(octets), voie };
  } finally {
    motDePasse.fill(0);
  }
}

/** The WebAssembly worker alone (benchmarks and tests); rejects when it cannot serve. */
export async function hacherSecretTravailleur(secret: string, selHex: string, iterations: number = ITERATIONS_PBKDF2): Promise<string> {
  verifierIterations(iterations);
  const sel = hexVersOctets(selHex);
  return octetsVersHex(await deriverDansTravailleur(new TextEncoder().encode(secret), sel, iterations, OCTETS_EMPREINTE));
}

/**
 * Hash secret → 64 lower-case hexadecimal digits. The secret is not trimmed nor normalised.
 */
export async function hacherSecret(secret: string, selHex: string, iterations: number = ITERATIONS_PBKDF2): Promise<string> {
  return (await hacherSecretDetaille(secret, selHex, iterations)).empreinte;
}

/** New salt: 16 bytes from the cryptographic random source, as 32 lower-case hexadecimal digits. */
export function nouveauSel(): string {
  return octetsVersHex(aleatoire().getRandomValues(new Uint8Array(OCTETS_SEL)));
}

/** Random version-4 UUID in lower case; built from getRandomValues where randomUUID is missing (plain HTTP). */
export function nouvelUuid(): string {
  return uuidDuMagasin(aleatoire());
}

/** Constant-time comparison of two hexadecimal hashes (letter case ignored). */
export function empreintesEgales(a: string, b: string): boolean {
  if (typeof a !== 'string' || typeof b !== 'string' || a.length !== b.length) return false;
  const x = a.toLowerCase();
  const y = b.toLowerCase();
  let diff = 0;
  for (let i = 0; i < x.length; i++) diff |= x.charCodeAt(i) ^ y.charCodeAt(i);
  return diff === 0;
}
