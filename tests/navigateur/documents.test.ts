// Documents in Chromium, built by Vite as the application is and served with the window's
// content-security policy tightened to script-src 'self' 'wasm-unsafe-eval' (no eval): the PDF
// worker, the A4 viewer's pages, the print template's page numbers.
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import preact from '@preact/preset-vite';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { dossierCaptures, lancerChromium, racineProjet, type Navigateur } from './outils';

const POLITIQUE =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data: blob:; connect-src 'self'; frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'";
const TYPES: Record<string, string> = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

let dossier: string;
let serveur: Server;
let url: string;
let chromium: Navigateur;
const captures = join(dossierCaptures, 'documents');

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'movara-banc-documents-'));
  await build({
    configFile: false,
    root: join(racineProjet, 'tests/navigateur/pages/documents'),
    base: './',
    logLevel: 'error',
    plugins: [preact()],
    worker: { format: 'es' },
    build: { outDir: dossier, emptyOutDir: true, assetsDir: 'app', target: 'es2020', chunkSizeWarningLimit: 4096 },
  });
  serveur = createServer((requete, reponse) => {
    const chemin = decodeURIComponent(new URL(requete.url ?? '/', 'http://x').pathname);
    const fichier = normalize(join(dossier, chemin === '/' ? 'index.html' : chemin));
    if (!fichier.startsWith(dossier) || !existsSync(fichier) || statSync(fichier).isDirectory()) {
      reponse.writeHead(404).end();
      return;
    }
    reponse.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream', 'Content-Security-Policy': POLITIQUE });
    createReadStream(fichier).pipe(reponse);
  });
  await new Promise<void>((r) => serveur.listen(0, '127.0.0.1', r));
  const adresse = serveur.address();
  url = `http://127.0.0.1:${typeof adresse === 'object' && adresse ? adresse.port : 0}/`;
  chromium = await lancerChromium();
  mkdirSync(captures, { recursive: true });
});

afterAll(async () => {
  await chromium?.fermer();
  await new Promise((r) => serveur?.close(r));
  if (dossier) rmSync(dossier, { recursive: true, force: true });
});

/** A page of the bench that records every policy refusal, of the page and of its workers. */
async function ouvrir(requete = '', taille = { width: 1280, height: 900 }) {
  const page = await (await chromium.nouveauContexte({ viewport: taille })).newPage();
  const refus: string[] = [];
  const noter = (texte: string) => {
    if (/Content Security Policy|unsafe-eval|EvalError/i.test(texte)) refus.push(texte);
  };
  page.on('console', (m) => noter(m.text()));
  page.on('pageerror', (e) => noter(String(e)));
  page.on('worker', (w) => w.on('console', (m) => noter(m.text())));
  await page.goto(`${url}index.html${requete}`);
  await page.waitForFunction(() => 'banc' in window);
  return { page, refus };
}

type Banc = { banc: Record<string, (...a: unknown[]) => Promise<{ base64: string; progression?: number; gelMs: number }>> };

function lirePdf(nom: string, base64: string) {
  const fichier = join(dossier, `${nom}.pdf`);
  writeFileSync(fichier, Buffer.from(base64, 'base64'));
  return execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' });
}

describe('PDF in the browser', () => {
  it('a 60-row list through the worker, under a policy without eval, with progress', async () => {
    const { page, refus } = await ouvrir();
    const r = await page.evaluate(() => (window as unknown as Banc).banc.service!(60, 'landscape'));
    const texte = lirePdf('service-60', r.base64);
    expect(texte).toContain('ÉTAT — DEVIS CLIENTS');
    expect(texte).toMatch(/A4 Paysage · Page 1 sur \d/);
    expect(texte).toContain('TOTAL (60)');
    expect(r.progression).toBeGreaterThan(0);
    expect(page.workers()).toHaveLength(1);
    // Same-thread rendering (the fallback, and certificates) under the same policy.
    const surPlace = await page.evaluate(() => (window as unknown as Banc).banc.local!(3, 'portrait'));
    expect(lirePdf('local-3', surPlace.base64)).toContain('TOTAL (3)');
    expect(refus).toEqual([]);
  });
});

describe('profile images', () => {
  it('reduced at import to twice their print size, JPEG kept JPEG, WebP made PNG; a small PNG left as it is', async () => {
    const { page } = await ouvrir();
    const reduire = (largeur: number, hauteur: number, type: string, role: string) =>
      page.evaluate(([l, h, t, r]) => (window as unknown as { banc: { reduire: (...a: unknown[]) => Promise<unknown> } }).banc.reduire(l, h, t, r), [largeur, hauteur, type, role] as const);
    // A 4000 × 3000 photo of a logo prints at most 120 × 54 pt: kept at 144 × 108 pixels.
    expect(await reduire(4000, 3000, 'image/jpeg', 'logo')).toEqual({ avant: { largeur: 4000, hauteur: 3000 }, apres: { largeur: 144, hauteur: 108 }, format: 'jpeg', inchangee: false });
    expect(await reduire(1200, 1200, 'image/png', 'cachet')).toMatchObject({ apres: { largeur: 144, hauteur: 144 }, format: 'png' });
    expect(await reduire(600, 600, 'image/webp', 'cachet')).toMatchObject({ apres: { largeur: 144, hauteur: 144 }, format: 'png' });
    expect(await reduire(100, 50, 'image/png', 'signature')).toMatchObject({ apres: { largeur: 100, hauteur: 50 }, inchangee: true });
    await page.context().close();
  });
});

describe('A4 viewer', () => {
  const lignes = (page: Page) => page.locator('[data-testid="visualiseur-table"] tbody tr:not([data-testid="visualiseur-totaux"])').count();
  const pages = (page: Page) => page.getByTestId('visualiseur-pages').innerText();
  const suivante = (page: Page) => page.getByRole('button', { name: 'Suiv.' }).click();

  it('the signatory line needs a name: a title alone prints nothing', async () => {
    const signataire = async (requete: string) => {
      const { page } = await ouvrir(requete);
      const bloc = page.getByTestId('visualiseur-signature');
      await bloc.waitFor();
      const texte = await bloc.innerText();
      await page.context().close();
      return texte;
    };
    expect(await signataire('?vue=visualiseur&n=3&titre=Dr')).not.toContain('Dr');
    expect(await signataire(`?vue=visualiseur&n=3&titre=Dr&nom=${encodeURIComponent('Aimé Moukouamou')}`)).toContain('Dr Aimé Moukouamou');
  });

  it('35 records: 16/16/3 in portrait, 10/10/10/5 in landscape; totals and signature on the last page only', async () => {
    const { page } = await ouvrir('?vue=visualiseur&n=35');
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await page.getByTestId('visualiseur-a4').waitFor();
    expect(await page.getByRole('dialog').getAttribute('aria-label')).toBe(
      'Visualiseur PDF A4 : État — Devis clients, factures courses et encaissements',
    );
    // Lists open in landscape by default.
    const tailles: number[] = [];
    for (let i = 0; i < 4; i++) {
      tailles.push(await lignes(page));
      if (i < 3) {
        expect(await page.getByTestId('visualiseur-totaux').count()).toBe(0);
        await suivante(page);
      }
    }
    expect(tailles).toEqual([10, 10, 10, 5]);
    expect(await pages(page)).toBe('Page 4 / 4');
    expect(await page.getByRole('button', { name: 'Suiv.' }).isDisabled()).toBe(true);
    expect(await page.getByTestId('visualiseur-totaux').innerText()).toContain('TOTAL (35)');
    expect(await page.getByTestId('visualiseur-signature').innerText()).toContain('Signature et cachet');
    await page.screenshot({ path: join(captures, 'visualiseur-paysage-page4.png') });

    await page.getByTestId('visualiseur-portrait').click();
    expect(await pages(page)).toBe('Page 1 / 3');
    expect(await page.evaluate(() => localStorage.getItem('tavrin-doc-orientation-v1'))).toContain('"liste":"portrait"');
    const portrait = [await lignes(page)];
    await suivante(page);
    portrait.push(await lignes(page));
    expect(await page.getByTestId('visualiseur-signature').count()).toBe(0);
    await suivante(page);
    portrait.push(await lignes(page));
    expect(portrait).toEqual([16, 16, 3]);
    expect(await page.getByTestId('visualiseur-signature').count()).toBe(1);
    await page.screenshot({ path: join(captures, 'visualiseur-portrait-page3.png') });
  });

  it('zoom: fits the width, steps by 12 %, fits again after an orientation change; status line', async () => {
    const { page } = await ouvrir('?vue=visualiseur&n=5', { width: 700, height: 800 });
    const zoom = () => page.getByTestId('visualiseur-zoom').innerText();
    const depart = await zoom();
    expect(Number.parseInt(depart)).toBeLessThan(100);
    await page.getByRole('button', { name: 'Zoom avant' }).click();
    expect(Number.parseInt(await zoom())).toBe(Number.parseInt(depart) + 12);
    await page.getByTestId('visualiseur-portrait').click();
    await page.getByTestId('visualiseur-landscape').click();
    expect(await zoom()).toBe(depart);
    await page.getByRole('button', { name: 'Enregistrer PDF' }).click();
    await page.getByTestId('visualiseur-statut').filter({ hasText: 'PDF de' }).waitFor();
    await page.getByRole('button', { name: 'Partager' }).click();
    // The status line still shows the save until the file is ready.
    await expect.poll(() => page.getByTestId('visualiseur-statut').innerText()).toBe('Fichier prêt à partager : /Documents/module3-landscape.pdf');
    await page.screenshot({ path: join(captures, 'visualiseur-etroit.png') });
    await page.keyboard.press('Escape');
    await page.getByTestId('visualiseur-a4').waitFor({ state: 'detached' });
  });
});

describe('print template', () => {
  it('printed by Chromium: one sheet per page, header row on every page, rows whole, pages numbered n / N', async () => {
    for (const [orientation, libelle] of [['portrait', 'A4 Portrait'], ['landscape', 'A4 Paysage']] as const) {
      const { page } = await ouvrir();
      const pages = await page.evaluate(
        (o) => (window as unknown as { banc: { imprimable(n: number, o: string): Promise<number> } }).banc.imprimable(60, o),
        orientation,
      );
      expect(pages).toBeGreaterThan(1);
      const fichier = join(captures, `impression-60-${orientation}.pdf`);
      await page.pdf({ path: fichier, preferCSSPageSize: true, printBackground: true });
      const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' });
      const feuilles = texte.split('\f').filter((f) => f.trim() !== '');
      // The sheets the adapter laid out are the pages the engine printed, nothing of the screen.
      expect(feuilles.length).toBe(pages);
      feuilles.forEach((f, i) => {
        expect(f).toContain(`${libelle} · Page ${i + 1} / ${pages}`);
        // Every piece of the table under its header row (the signature may stand alone last).
        if (/FAC-\d{5}/.test(f)) expect(f).toContain('N° devis /');
      });
      expect(feuilles[0]).toContain('N° devis /');
      const numeros = [...texte.matchAll(/FAC-(\d{5})/g)].map((m) => Number(m[1]) - 10000);
      expect(numeros).toEqual(Array.from({ length: 60 }, (_, i) => i));
      expect(texte.match(/TOTAL \(60\)/g)).toHaveLength(1);
      expect(feuilles.at(-1)).toContain('Signature et cachet');
      execFileSync('pdftoppm', ['-png', '-r', '50', '-f', '1', '-l', '2', fichier, join(captures, `impression-60-${orientation}`)]);
    }
  });

  it('a cell longer than a page prints whole, down to its last word', async () => {
    const { page } = await ouvrir();
    await page.evaluate(() => (window as unknown as { banc: { imprimableLong(mots: number): Promise<number> } }).banc.imprimableLong(3000));
    const fichier = join(captures, 'impression-cellule-longue.pdf');
    await page.pdf({ path: fichier, preferCSSPageSize: true, printBackground: true });
    const texte = execFileSync('pdftotext', [fichier, '-'], { encoding: 'utf8' });
    expect(texte).toContain('mot1 ');
    expect(texte).toContain('mot3000');
    expect(texte).toContain('TOTAL (3)');
  });

  it('printed by the desktop window when it can: sent, cancelled, failed; by the page itself otherwise', async () => {
    const { page } = await ouvrir();
    type Issue = { ok: boolean; message: string; miseEnPage: unknown; impressions: number; zone: boolean };
    const imprimer = (reponse: unknown) =>
      page.evaluate((r) => (window as unknown as { banc: { imprimer(n: number, r: unknown): Promise<Issue> } }).banc.imprimer(5, r), reponse);
    const cas: [reponse: unknown, attendu: Partial<Issue>][] = [
      [{ ok: true, valeur: true }, { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante.", impressions: 0, zone: false }],
      [{ ok: true, valeur: false }, { ok: true, message: 'Impression annulée.', impressions: 0, zone: false }],
      [{ ok: false, message: 'imprimante hors ligne' }, { ok: false, message: 'Impression impossible : imprimante hors ligne', impressions: 0, zone: false }],
      // A window without its own print (WebView2), or no window at all: the page prints and keeps
      // what it prints a while, for engines that draw after print() has returned.
      [{ ok: false, message: 'Commande inconnue : imprimer_page', commandeInconnue: true }, { ok: true, impressions: 1, zone: true }],
      [null, { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante.", impressions: 1, zone: true, miseEnPage: null }],
    ];
    for (const [reponse, attendu] of cas) {
      const issue = await imprimer(reponse);
      expect(issue, JSON.stringify(reponse)).toMatchObject(attendu);
      if (reponse) expect(issue.miseEnPage).toEqual({ orientation: 'landscape', margeMm: 10 });
    }
  });
});
