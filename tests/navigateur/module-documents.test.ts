// The document buttons of the module screen in the built interface, in a browser (a secondary
// device: files arrive as downloads): A4 viewer, blank form, selection and record sheet PDFs.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

const banc = bancNavigateur(servirDist);
let dossier: string;

beforeAll(async () => {
  dossier = mkdtempSync(join(tmpdir(), 'movara-telechargements-'));
});

afterAll(() => {
  rmSync(dossier, { recursive: true, force: true });
});

/** Clicks a button that downloads a PDF; returns its name and its text as pdftotext reads it. */
async function telecharger(page: Page, testId: string) {
  const [telechargement] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), page.getByTestId(testId).click()]);
  const fichier = join(dossier, telechargement.suggestedFilename());
  await telechargement.saveAs(fichier);
  return { nom: telechargement.suggestedFilename(), texte: execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' }) };
}

it('viewer, blank form, selection and record sheet from the module screen', async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  await new Espace(page).chargerExemples();
  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module3');

  // The A4 viewer of the list; the Back event closes it.
  await page.getByTestId('btn-doc-apercu-liste').click();
  const visualiseur = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : État — Devis clients, factures courses et encaissements' });
  await visualiseur.waitFor();
  expect(await page.getByTestId('visualiseur-pages').innerText()).toBe('Page 1 / 1');
  expect(await page.getByTestId('visualiseur-totaux').innerText()).toContain('TOTAL (3)');
  mkdirSync(join(dossierCaptures, 'documents'), { recursive: true });
  await page.screenshot({ path: join(dossierCaptures, 'documents', 'module3-apercu.png') });
  await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back-module', { cancelable: true })));
  await visualiseur.waitFor({ state: 'detached' });

  const vierge = await telecharger(page, 'btn-doc-fiche-vierge');
  expect(vierge.nom).toBe('fiche-vierge-module3-landscape.pdf');
  expect(vierge.texte).toContain('Repère');
  expect(await ecran.message().innerText()).toContain('Fichier « fiche-vierge-module3-landscape.pdf » téléchargé. (Paysage (A4 horizontal))');

  await ecran.selectionner('FAC-KVL-201');
  await ecran.selectionner('FAC-KVL-202');
  const selection = await telecharger(page, 'btn-doc-pdf-selection');
  expect(selection.nom).toMatch(/^module3-landscape-\d{13}\.pdf$/);
  expect(selection.texte).toContain('DEVIS CLIENTS, FACTURES COURSES ET ENCAISSEMENTS — SÉLECTION');
  expect(selection.texte).toContain('TOTAL (2)');
  expect(selection.texte).toContain('A4 Paysage · Page 1 sur 1');

  await ecran.ouvrirFiche('FAC-KVL-202');
  const fiche = await telecharger(page, 'btn-doc-exporter-pdf');
  expect(fiche.nom).toMatch(/^module3-portrait-\d{13}\.pdf$/);
  expect(fiche.texte).toContain('Réf. : FAC-KVL-202');
  expect(fiche.texte).toContain('Signature et cachet');
  expect(await ecran.message().innerText()).toContain('téléchargé. (Portrait (A4 vertical))');

  // Printing: the document is laid out in numbered sheets in a zone of the page, which alone
  // prints; printing again replaces it.
  const zone = () =>
    page.evaluate(() => {
      const zones = document.querySelectorAll('#tavrin-impression');
      const racine = zones[0]?.shadowRoot;
      return {
        zones: zones.length,
        ancienne: zones[0]?.hasAttribute('data-ancienne') ?? false,
        feuilles: racine?.querySelectorAll('.feuille').length ?? 0,
        texte: racine?.textContent ?? '',
      };
    });
  await page.getByTestId('btn-doc-imprimer-fiche').click();
  await ecran.message().filter({ hasText: "Aperçu d'impression A4 envoyé vers l'imprimante. (Portrait (A4 vertical))" }).waitFor();
  const imprime = await zone();
  expect(imprime).toMatchObject({ zones: 1, feuilles: 1 });
  expect(imprime.texte).toContain('Réf. : FAC-KVL-202');
  expect(imprime.texte).toContain('Signature et cachet');
  expect(imprime.texte).toContain('A4 Portrait · Page 1 / 1');
  await page.evaluate(() => document.querySelector('#tavrin-impression')?.setAttribute('data-ancienne', ''));
  await page.getByTestId('btn-doc-imprimer-fiche').click();
  await expect.poll(zone).toMatchObject({ zones: 1, ancienne: false, feuilles: 1 });
  await contexte.close();
});
