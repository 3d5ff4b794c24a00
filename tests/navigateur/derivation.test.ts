import { pbkdf2Sync } from 'node:crypto';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { lancerChromium, servirSources, type Navigateur } from './outils';

// Hash secret in Chromium: WebCrypto on a secure page; from a plain-HTTP LAN name (no
// crypto.subtle, as on a phone) the core's derivation in WebAssembly in a worker, and the script
// fallback when the module cannot be had. The same 64 digits everywhere.

let serveur: Awaited<ReturnType<typeof servirSources>>;
let chromium: Navigateur;

const SEL = '0f1e2d3c4b5a69788796a5b4c3d2e1f0';
const attendu = pbkdf2Sync(Buffer.from('482915'), Buffer.from(SEL, 'hex'), 600_000, 32, 'sha256').toString('hex');

beforeAll(async () => {
  serveur = await servirSources(['equipe.lan']);
  chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
});

afterAll(async () => {
  await chromium?.fermer();
  await serveur?.fermer();
});

async function ouvrir(hote: string, avant?: (contexte: BrowserContext) => Promise<void>) {
  const contexte = await chromium.nouveauContexte();
  await avant?.(contexte);
  const page = await contexte.newPage();
  const travailleurs: string[] = [];
  page.on('worker', (w) => travailleurs.push(w.url()));
  const port = new URL(serveur.url).port;
  await page.goto(`http://${hote}:${port}${serveur.module('tests/navigateur/pages/derivation/index.html')}`);
  return { page, contexte, travailleurs };
}

// Vitest rewrites `import()` in this file: the pages import the modules through a Function.

/** Hash secret in the page, with the path it took. */
function hacher(page: Page, secret: string, sel: string, iterations?: number) {
  return page.evaluate(
    async ({ module, secret, sel, iterations }) => {
      const m = (await new Function('c', 'return import(c)')(module)) as typeof import('../../ui/access/secret');
      return { ...(await m.hacherSecretDetaille(secret, sel, iterations)), subtle: typeof globalThis.crypto?.subtle };
    },
    { module: serveur.module('ui/access/secret.ts'), secret, sel, iterations },
  );
}

describe('Hash secret in Chromium', () => {
  it('takes WebCrypto on a secure page', async () => {
    const { page, contexte } = await ouvrir('127.0.0.1');
    expect(await hacher(page, '482915', SEL)).toEqual({ empreinte: attendu, voie: 'webcrypto', subtle: 'object' });
    await contexte.close();
  });

  it('takes the WebAssembly worker on a plain-HTTP LAN page and gives the same digits, raw key bytes included', async () => {
    const { page, contexte, travailleurs } = await ouvrir('equipe.lan');
    expect(await page.evaluate(() => window.isSecureContext)).toBe(false);
    expect(await hacher(page, '482915', SEL)).toEqual({ empreinte: attendu, voie: 'wasm', subtle: 'undefined' });
    expect(travailleurs).toHaveLength(1);
    expect(travailleurs[0]).toContain('derivation.worker');

    // Multi-byte secrets and an empty salt, and the 32 raw bytes a backup key takes, in the warm worker.
    const cas = [
      ['Élodie 🔒 caisse', '', 1000],
      ['', 'ab'.repeat(60), 1000],
    ] as const;
    for (const [secret, sel, n] of cas) {
      const reference = pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), n, 32, 'sha256').toString('hex');
      expect(await hacher(page, secret, sel, n)).toMatchObject({ empreinte: reference, voie: 'wasm' });
    }
    const cle = await page.evaluate(async (module) => {
      const m = (await new Function('c', 'return import(c)')(module)) as typeof import('../../ui/access/secret');
      const { octets, voie } = await m.deriverCle(new TextEncoder().encode('phrase de sauvegarde'), new Uint8Array(16).fill(7), 2000, 32);
      return { octets: Array.from(octets), voie };
    }, serveur.module('ui/access/secret.ts'));
    expect(cle).toEqual({
      octets: [...pbkdf2Sync('phrase de sauvegarde', Buffer.alloc(16, 7), 2000, 32, 'sha256')],
      voie: 'wasm',
    });
    expect(travailleurs).toHaveLength(1);
    await contexte.close();
  });

  it('falls back to the script when the module cannot be fetched, and stops trying', async () => {
    let demandes = 0;
    const { page, contexte } = await ouvrir('equipe.lan', (p) =>
      p.route('**/*.wasm', async (route) => {
        demandes++;
        await route.fulfill({ status: 404, body: 'Not Found' });
      }).then(() => undefined),
    );
    expect(await hacher(page, '482915', SEL)).toEqual({ empreinte: attendu, voie: 'script', subtle: 'undefined' });
    expect(await hacher(page, '111111', SEL, 1000)).toMatchObject({ voie: 'script' });
    expect(demandes).toBe(1);
    await contexte.close();
  });

  it('gives up a worker whose module never arrives (a stalled Wi-Fi) and still answers', { timeout: 180_000 }, async () => {
    const { page, contexte } = await ouvrir('equipe.lan', (c) => c.route('**/*.wasm', () => undefined).then(() => undefined));
    expect(await hacher(page, '482915', SEL, 1000)).toMatchObject({
      empreinte: pbkdf2Sync(Buffer.from('482915'), Buffer.from(SEL, 'hex'), 1000, 32, 'sha256').toString('hex'),
      voie: 'script',
    });
    await contexte.close();
  });

  it("takes the WebAssembly worker under a page policy without 'unsafe-eval'", async () => {
    const contexte = await chromium.nouveauContexte();
    const page = await contexte.newPage();
    const refus: string[] = [];
    page.on('console', (m) => m.text().includes('Content Security Policy') && refus.push(m.text()));
    const port = new URL(serveur.url).port;
    const q = new URLSearchParams({ module: serveur.module('ui/access/secret.ts') });
    await page.goto(`http://equipe.lan:${port}${serveur.module('tests/navigateur/pages/derivation/sans-eval.html')}?${q}`);
    await page.waitForFunction(() => document.documentElement.dataset['pret'] === '1');
    const r = await page.evaluate(
      ([s, n]) => (window as unknown as { hacher(a: string, b: string, c: number): Promise<unknown> }).hacher('482915', s, n),
      [SEL, 1000] as const,
    );
    expect(r).toEqual({ empreinte: pbkdf2Sync(Buffer.from('482915'), Buffer.from(SEL, 'hex'), 1000, 32, 'sha256').toString('hex'), voie: 'wasm' });
    expect(refus).toEqual([]);
    // The policy is in force: the page itself may not compile WebAssembly.
    const dansLaPage = await page.evaluate(() =>
      WebAssembly.compile(new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0])).then(
        () => 'compilé',
        () => 'refusé',
      ),
    );
    expect(dansLaPage).toBe('refusé');
    await contexte.close();
  });

  it('runs the published vectors on the WebAssembly build in the page', async () => {
    const { page, contexte } = await ouvrir('equipe.lan');
    const resultats = await page.evaluate(async (module) => {
      const m = (await new Function('c', 'return import(c)')(module)) as typeof import('../../ui/access/derivation-wasm');
      const d = await m.instancierDerivation(await (await fetch(m.urlModuleDerivation())).arrayBuffer());
      const hex = (o: Uint8Array) => Array.from(o, (x) => x.toString(16).padStart(2, '0')).join('');
      const t = (s: string) => new TextEncoder().encode(s);
      return [
        hex(d.pbkdf2(t('password'), t('salt'), 1, 32)),
        hex(d.pbkdf2(t('password'), t('salt'), 4096, 32)),
        hex(d.pbkdf2(t('passwordPASSWORDpassword'), t('saltSALTsaltSALTsaltSALTsaltSALTsalt'), 4096, 40)),
        hex(d.sha256(t(''))),
        hex(d.sha256(t('abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq'))),
      ];
    }, serveur.module('ui/access/derivation-wasm.ts'));
    expect(resultats).toEqual([
      '120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b',
      'c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a',
      '348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9',
      'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855',
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
    ]);
    await contexte.close();
  });
});
