import { createHash, pbkdf2Sync, randomBytes, randomInt } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';

import { construireWasm } from '../../scripts/construire-wasm.mjs';
import { instancierDerivation, TOURS_PAR_APPEL, urlModuleDerivation, type DerivationWasm } from './derivation-wasm';

// The WebAssembly build of the core's crypto, run by Node's engine: published vectors and a
// differential table against Node's own PBKDF2.

let derivation: DerivationWasm;
const hex = (o: Uint8Array) => Buffer.from(o).toString('hex');
const octets = (texte: string) => new Uint8Array(Buffer.from(texte, 'utf8'));

beforeAll(async () => {
  construireWasm();
  derivation = await instancierDerivation(readFileSync(fileURLToPath(urlModuleDerivation())));
});

describe('WebAssembly derivation', () => {
  it.each([
    ['password', 'salt', 1, 32, '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b'],
    ['password', 'salt', 4096, 32, 'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a'],
    ['passwordPASSWORDpassword', 'saltSALTsaltSALTsaltSALTsaltSALTsalt', 4096, 40, '348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9'],
    ['pass\0word', 'sa\0lt', 4096, 16, '89b69d0516f829893c696226650a8687'],
    ['Password', 'NaCl', 80000, 64, '4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d'],
  ])('gives the published PBKDF2 digits for %j / %j, %i iterations', (mdp, sel, iterations, longueur, attendu) => {
    expect(hex(derivation.pbkdf2(octets(mdp), octets(sel), iterations, longueur))).toBe(attendu);
  });

  it('gives the published SHA-256 digests, around the padding boundaries too', () => {
    expect(hex(derivation.sha256(octets('')))).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(hex(derivation.sha256(octets('abc')))).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(hex(derivation.sha256(octets('abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq')))).toBe(
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
    );
    // A million bytes: the working zone grows the module's memory.
    expect(hex(derivation.sha256(octets('a'.repeat(1_000_000))))).toBe('cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0');
    for (const n of [55, 56, 63, 64, 65, 119, 120]) {
      const donnees = randomBytes(n);
      expect(hex(derivation.sha256(donnees)), `${n} octets`).toBe(createHash('sha256').update(donnees).digest('hex'));
    }
  });

  it('agrees with Node on random passwords and salts, empty and long, multi-byte UTF-8, small counts', () => {
    const textes = ['', '482915', 'é'.repeat(40), '🔒 caisse Ñ', 'E\u0301lodie', 'x'.repeat(64), 'y'.repeat(65), 'p'.repeat(300)];
    const cas: { mdp: Uint8Array; sel: Uint8Array; iterations: number; longueur: number }[] = [];
    for (const t of textes) cas.push({ mdp: octets(t), sel: randomBytes(16), iterations: randomInt(1, 50), longueur: 32 });
    for (const tailleSel of [0, 1, 16, 51, 52, 55, 56, 64, 120, 1000]) {
      cas.push({ mdp: randomBytes(randomInt(0, 100)), sel: randomBytes(tailleSel), iterations: randomInt(1, 50), longueur: 32 });
    }
    for (let i = 0; i < 30; i++) {
      cas.push({ mdp: randomBytes(randomInt(0, 200)), sel: randomBytes(randomInt(0, 200)), iterations: randomInt(1, 300), longueur: randomInt(1, 100) });
    }
    for (const c of cas) {
      const attendu = pbkdf2Sync(c.mdp, c.sel, c.iterations, c.longueur, 'sha256').toString('hex');
      expect(hex(derivation.pbkdf2(c.mdp, c.sel, c.iterations, c.longueur)), `${hex(c.mdp)} / ${hex(c.sel)} / ${c.iterations} / ${c.longueur}`).toBe(attendu);
    }
  });

  it('gives the same bytes when the iterations end on a slice boundary, just after one, or span several blocks', () => {
    for (const [iterations, longueur] of [
      [TOURS_PAR_APPEL, 32],
      [TOURS_PAR_APPEL + 1, 32],
      [2 * TOURS_PAR_APPEL + 2, 70],
    ] as const) {
      const mdp = randomBytes(12);
      const sel = randomBytes(16);
      expect(hex(derivation.pbkdf2(mdp, sel, iterations, longueur)), `${iterations} / ${longueur}`).toBe(pbkdf2Sync(mdp, sel, iterations, longueur, 'sha256').toString('hex'));
    }
  });

  it('refuses a zero count or length, and leaves the caller\'s bytes as they were', () => {
    const mdp = octets('phrase-secrete-tres-reconnaissable');
    derivation.pbkdf2(mdp, octets('sel'), 3, 32);
    expect(mdp).toEqual(octets('phrase-secrete-tres-reconnaissable'));
    expect(() => derivation.pbkdf2(mdp, octets('sel'), 0, 32)).toThrow("Nombre d'itérations invalide.");
    expect(() => derivation.pbkdf2(mdp, octets('sel'), 1, 0)).toThrow('Longueur de clé invalide.');
  });
});
