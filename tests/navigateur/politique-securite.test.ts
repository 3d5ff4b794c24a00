import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { politiqueSecurite } from '../../identite';
import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { bancNavigateur, dossierCaptures, racineProjet, servirDist } from './outils';

// The content-security policy of identite.json, sent as a header as the desktop window sends it:
// the built interface and the PDF library both work under it, with no violation reported.

const banc = bancNavigateur(() => servirDist({ 'Content-Security-Policy': politiqueSecurite() }));

/** Records the page's policy violations and uncaught errors from its first script on. */
async function surveiller(contexte: BrowserContext): Promise<{ page: Page; violations: string[]; erreurs: string[] }> {
  await contexte.addInitScript(() => {
    const w = window as unknown as { violations: string[] };
    w.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => w.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const page = await contexte.newPage();
  const erreurs: string[] = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  return { page, violations: [], erreurs };
}

const violationsDe = (page: Page) => page.evaluate(() => (window as unknown as { violations: string[] }).violations);

describe('content-security policy', () => {
  it('forbids eval and inline scripts, and the built interface runs under it', async () => {
    expect(politiqueSecurite()).toContain("script-src 'self' 'wasm-unsafe-eval';");
    expect(politiqueSecurite()).not.toMatch(/'unsafe-eval'|script-src[^;]*'unsafe-inline'/);
    const contexte = await banc.chromium.nouveauContexte();
    const { page, erreurs } = await surveiller(contexte);
    await page.goto(banc.serveur.url);
    await new Assistant(page).creerProprietaire();
    await new Espace(page).chargerExemples();
    expect(await violationsDe(page)).toEqual([]);
    // The policy really applies: an inline script added to the page does not run.
    const enLigne = await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'window.enLigne = 1;';
      document.head.append(script);
      return (window as unknown as { enLigne?: number }).enLigne;
    });
    expect(enLigne).toBeUndefined();
    // Reported once per policy: the header's and the page's own meta.
    await expect.poll(() => violationsDe(page)).toEqual(['script-src-elem inline', 'script-src-elem inline']);
    expect(erreurs).toEqual([]);
    await contexte.close();
  });

  it('lets pdfmake build a PDF without eval', async () => {
    const contexte = await banc.chromium.nouveauContexte();
    const origine = 'http://pdf.essai';
    const fichiers: Record<string, { type: string; corps: Buffer | string }> = {
      '/': {
        type: 'text/html; charset=utf-8',
        corps: '<!doctype html><meta charset="utf-8"><script src="/pdfmake.js"></script><script src="/vfs_fonts.js"></script><script src="/essai.js"></script>',
      },
      '/pdfmake.js': { type: 'text/javascript', corps: readFileSync(join(racineProjet, 'node_modules/pdfmake/build/pdfmake.js')) },
      '/vfs_fonts.js': { type: 'text/javascript', corps: readFileSync(join(racineProjet, 'node_modules/pdfmake/build/vfs_fonts.js')) },
      '/essai.js': {
        type: 'text/javascript',
        corps: `window.pdf = pdfMake.createPdf({ content: ['Devis D-2026-001', { table: { body: [['Cartons', '12'], ['Camion plateau', '1']] } }] })
          .getBase64().then((b) => ({ ok: true, b }), (e) => ({ ok: false, message: String(e) }));`,
      },
    };
    await contexte.route(`${origine}/**`, (route) => {
      const fichier = fichiers[new URL(route.request().url()).pathname];
      return fichier
        ? route.fulfill({ status: 200, contentType: fichier.type, headers: { 'Content-Security-Policy': politiqueSecurite() }, body: fichier.corps })
        : route.fulfill({ status: 404, body: '' });
    });
    const { page, erreurs } = await surveiller(contexte);
    await page.goto(`${origine}/`);
    const resultat = await page.evaluate(() => (window as unknown as { pdf: Promise<{ ok: boolean; b?: string; message?: string }> }).pdf);
    expect(resultat.message).toBeUndefined();
    const octets = Buffer.from(resultat.b ?? '', 'base64');
    expect(octets.subarray(0, 5).toString()).toBe('%PDF-');
    mkdirSync(dossierCaptures, { recursive: true });
    const chemin = join(dossierCaptures, 'pdfmake-politique.pdf');
    writeFileSync(chemin, octets);
    expect(execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' })).toContain('Devis D-2026-001');
    expect(await violationsDe(page)).toEqual([]);
    expect(erreurs).toEqual([]);
    await contexte.close();
  });
});
