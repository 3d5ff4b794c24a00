// From the settings to an invoice PDF and back: the legal identity and VAT typed in the settings
// screen, the invoice of a module 3 record downloaded and read with pdftotext, then its printed
// code checked on "Vérifier un document" for a genuine, an edited and an unknown invoice. The
// built interface in Chromium, with its real IndexedDB store (the main device, files as downloads).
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

beforeAll(() => {
  dossier = mkdtempSync(join(tmpdir(), 'movara-factures-'));
});

afterAll(() => {
  rmSync(dossier, { recursive: true, force: true });
});

async function telecharger(page: Page, testId: string) {
  const [telechargement] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), page.getByTestId(testId).click()]);
  const fichier = join(dossier, telechargement.suggestedFilename());
  await telechargement.saveAs(fichier);
  const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' }).replace(/\u00a0/g, ' ');
  return { nom: telechargement.suggestedFilename(), fichier, plat: texte.replace(/\s+/g, ' ') };
}

async function verifier(page: Page, numero: string, code: string): Promise<string> {
  await page.setViewportSize({ width: 800, height: 900 });
  await new Espace(page).ouvrirMenuModules();
  await page.getByTestId('menu-verification').click();
  await page.getByTestId('ecran-verification').waitFor();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.getByTestId('verif-numero').fill(numero);
  await page.getByTestId('verif-code').fill(code);
  await page.getByTestId('btn-verifier-document').click();
  const resultat = page.getByTestId('resultat-verification');
  await resultat.waitFor();
  return resultat.innerText();
}

it('identity in the settings, invoice PDF with words and code, and the check of a genuine, an edited and an unknown invoice', async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  await new Espace(page).chargerExemples();

  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
  await page.getByTestId('param-rccm').fill('CG-BZV-01-2024-B12-00345');
  await page.getByTestId('param-niu').fill('M2024110000123');
  await page.getByTestId('param-momo-mtn').fill('06 555 12 34');
  await page.getByTestId('param-tva').check();
  await page.getByTestId('param-taux-tva').fill('18');
  await page.getByTestId('param-taux-tva').press('Tab');
  await page.getByTestId('btn-sauver-structure').click();
  await page.getByTestId('message-parametres').filter({ hasText: 'Identité et préférences documentaires enregistrées.' }).waitFor();
  mkdirSync(join(dossierCaptures, 'documents'), { recursive: true });
  await page.getByTestId('param-identite-legale').screenshot({ path: join(dossierCaptures, 'documents', 'parametres-identite-legale.png') });

  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module3');
  await ecran.ouvrirFiche('FAC-KVL-201');
  const facture = await telecharger(page, 'btn-doc-facture-a4');
  expect(facture.nom).toMatch(/^facture-FAC-KVL-201-\d{13}\.pdf$/);
  for (const attendu of [
    'FACTURE N° FAC-KVL-201',
    'RCCM : CG-BZV-01-2024-B12-00345 · NIU : M2024110000123',
    'MTN Mobile Money : 06 555 12 34',
    'Total HT 80 508 FCFA',
    'TVA (18 %) 14 492 FCFA',
    'Total TTC 95 000 FCFA',
    'Déjà versé 95 000 FCFA',
    'Reste à payer 0 FCFA',
    'Arrêtée la présente facture à la somme de quatre-vingt-quinze mille (95 000) francs CFA.',
  ]) expect(facture.plat).toContain(attendu);
  const code = /\b29112026-95000-[0-9A-Z]{5}-[0-9A-Z]{5}\b/.exec(facture.plat)?.[0];
  expect(code).toBeDefined();
  execFileSync('pdftoppm', ['-png', '-r', '110', '-singlefile', facture.fichier, join(dossierCaptures, 'documents', 'facture-navigateur')]);
  // The QR on the page holds the same code.
  expect(execFileSync('zbarimg', ['--raw', '-q', join(dossierCaptures, 'documents', 'facture-navigateur.png')], { encoding: 'utf8' }).trim()).toBe(
    `TAVRIN|FAC-KVL-201|29/11/2026|95000|${code}`,
  );

  expect(await verifier(page, 'FAC-KVL-201', code!)).toBe('Document authentique et non modifié.');
  await page.screenshot({ path: join(dossierCaptures, 'documents', 'verification-authentique.png') });
  expect(await verifier(page, 'FAC-KVL-999', code!)).toContain('Document inconnu');

  // The record changes after the invoice was printed: the same code now says so.
  await ecran.ouvrir('module3');
  await ecran.modifier('FAC-KVL-201');
  await ecran.taper('prix_unitaire', '90000');
  await ecran.enregistrerEtRevenir();
  expect(await verifier(page, 'fac-kvl-201', code!.toLowerCase())).toContain('Document modifié depuis son émission');
  await contexte.close();
});
