import { pbkdf2Sync } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { FORME_UUID_V4 } from '../records/identifiants';
import { deriverCle, hacherSecret, hacherSecretDetaille, hacherSecretSecours, hacherSecretWebCrypto, ITERATIONS_PBKDF2, nouveauSel, nouvelUuid } from './secret';

const subtle = globalThis.crypto.subtle;
const reference = (secret: string, selHex: string, iterations: number) =>
  pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(selHex, 'hex'), iterations, 32, 'sha256').toString('hex');

afterEach(() => vi.unstubAllGlobals());

describe('Hash secret', () => {
  // Published PBKDF2-HMAC-SHA-256 vectors (password "password", salt "salt", 32 bytes).
  it.each([
    [1, '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b'],
    [2, 'ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43'],
    [4096, 'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a'],
  ])('gives the published digits for %i iterations on both paths', async (iterations, attendu) => {
    expect(await hacherSecretWebCrypto(subtle, 'password', '73616c74', iterations)).toBe(attendu);
    expect(await hacherSecretSecours('password', '73616c74', iterations)).toBe(attendu);
  });

  it('agrees with Node on a PIN at 600000 iterations, and the default is 600000', { timeout: 60_000 }, async () => {
    const sel = '0f1e2d3c4b5a69788796a5b4c3d2e1f0';
    const attendu = reference('482915', sel, 600_000);
    expect(ITERATIONS_PBKDF2).toBe(600_000);
    const [web, secours, defaut] = await Promise.all([
      hacherSecretWebCrypto(subtle, '482915', sel),
      hacherSecretSecours('482915', sel),
      hacherSecret('482915', sel),
    ]);
    expect(web).toBe(attendu);
    expect(secours).toBe(attendu);
    expect(defaut).toMatch(/^[0-9a-f]{64}$/);
    expect(defaut).toBe(attendu);
  });

  // Secrets as typed: no trimming, no case folding, no Unicode normalisation; salts in either case.
  it.each([
    ['mot de passe ', 'A1B2C3D4E5F60718293A4B5C6D7E8F90'],
    [' mot de passe', 'a1b2c3d4e5f60718293a4b5c6d7e8f90'],
    ['Élodie-2026', '00000000000000000000000000000000'],
    ['E\u0301lodie-2026', '00000000000000000000000000000000'],
    ['', 'ffffffffffffffffffffffffffffffff'],
    ['🔒 caisse', '0123456789abcdef0123456789abcdef'],
    // Keys of 64 bytes and longer (hashed first), and salts long enough to spill U1 over two blocks.
    ['x'.repeat(64), '00'.repeat(16)],
    ['é'.repeat(40), '00'.repeat(16)],
    ['123456', 'ab'.repeat(52)],
    ['123456', 'ab'.repeat(60)],
    ['123456', ''],
  ])('hashes %j with salt %s like Node on both paths', async (secret, sel) => {
    const attendu = reference(secret, sel, 1000);
    expect(await hacherSecretWebCrypto(subtle, secret, sel, 1000)).toBe(attendu);
    expect(await hacherSecretSecours(secret, sel, 1000)).toBe(attendu);
  });

  it('never matches with another iteration count or another salt', async () => {
    const a = await hacherSecret('123456', 'aa'.repeat(16), 1000);
    expect(await hacherSecret('123456', 'aa'.repeat(16), 1001)).not.toBe(a);
    expect(await hacherSecret('123456', 'ab'.repeat(16), 1000)).not.toBe(a);
  });

  it('uses the script fallback where crypto.subtle is missing (plain HTTP) or refuses PBKDF2', async () => {
    const attendu = reference('654321', '11'.repeat(16), 2000);
    vi.stubGlobal('crypto', { getRandomValues: (t: Uint8Array<ArrayBuffer>) => globalThis.crypto.getRandomValues(t) });
    expect(globalThis.crypto.subtle).toBeUndefined();
    expect(await hacherSecret('654321', '11'.repeat(16), 2000)).toBe(attendu);
    vi.unstubAllGlobals();

    const refuse = { importKey: () => Promise.reject(new DOMException('PBKDF2', 'NotSupportedError')) };
    vi.stubGlobal('crypto', { subtle: refuse, getRandomValues: (t: Uint8Array) => t });
    expect(await hacherSecret('654321', '11'.repeat(16), 2000)).toBe(attendu);
  });

  it('says which path derived, and gives raw key bytes of any length alike on each', async () => {
    const mdp = new TextEncoder().encode('phrase de sauvegarde');
    const sel = new Uint8Array(16).fill(7);
    const attendu = pbkdf2Sync(mdp, sel, 3000, 64, 'sha256');
    expect(await hacherSecretDetaille('654321', '11'.repeat(16), 2000)).toEqual({ empreinte: reference('654321', '11'.repeat(16), 2000), voie: 'webcrypto' });
    const web = await deriverCle(mdp, sel, 3000, 64);
    expect(web.voie).toBe('webcrypto');
    expect(Buffer.from(web.octets).equals(attendu)).toBe(true);
    // Node has no web workers: without WebCrypto the script derives.
    vi.stubGlobal('crypto', { getRandomValues: (t: Uint8Array<ArrayBuffer>) => t });
    const script = await deriverCle(mdp, sel, 3000, 64);
    expect(script.voie).toBe('script');
    expect(Buffer.from(script.octets).equals(attendu)).toBe(true);
    await expect(deriverCle(mdp, sel, 3000, 0)).rejects.toThrow('Longueur de clé invalide.');
  });

  it.each([['abc'], ['zz'.repeat(16)], ['12 34']])('refuses the malformed salt %j', async (sel) => {
    await expect(hacherSecret('123456', sel, 10)).rejects.toThrow('Sel hexadécimal invalide.');
  });
});

describe('random values', () => {
  it('makes 16-byte salts as 32 lower-case hex digits, never twice the same', () => {
    const sels = new Set(Array.from({ length: 50 }, nouveauSel));
    expect(sels.size).toBe(50);
    for (const s of sels) expect(s).toMatch(/^[0-9a-f]{32}$/);
  });

  it('makes v4 UUIDs from getRandomValues where randomUUID is missing', () => {
    const vrai = globalThis.crypto;
    vi.stubGlobal('crypto', { getRandomValues: (t: Uint8Array<ArrayBuffer>) => vrai.getRandomValues(t) });
    const ids = Array.from({ length: 20 }, nouvelUuid);
    for (const id of ids) expect(id).toMatch(FORME_UUID_V4);
    expect(new Set(ids).size).toBe(20);
  });

  it('refuses to make a salt without a cryptographic random source', () => {
    vi.stubGlobal('crypto', undefined);
    expect(() => nouveauSel()).toThrow();
  });
});
