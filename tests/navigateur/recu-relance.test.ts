// Receipts and reminders on the main device, in Chromium on the built interface with its real
// IndexedDB store (files as downloads, links in a browser window): a payment's cash line gives its
// receipt on A4 and on an 80 mm roll with a code the check screen recognises, and sends it through
// WhatsApp; "Relancer" opens WhatsApp to the invoice's own number with what is left to pay and the
// company's Mobile Money number, and the day of the reminder is stored on the invoice and shown
// under its number in the list and on its sheet.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

const banc = bancNavigateur(servirDist);

const dossier = mkdtempSync(join(tmpdir(), 'movara-recus-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const message = (page: Page) => page.getByTestId('message-module').locator('span').first().innerText();

it('reminds an unpaid invoice through WhatsApp and keeps the day on it', async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  await new Espace(page).chargerExemples();
  await contexte.route('https://wa.me/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>wa</p>' }));

  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('param-momo-mtn').fill('06 555 12 34');
  await page.getByTestId('btn-sauver-structure').click();
  await page.getByTestId('message-parametres').filter({ hasText: 'Identité et préférences documentaires enregistrées.' }).waitFor();

  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module3');
  // Paid in full: nothing to remind.
  expect(await ecran.ligne('FAC-KVL-201').getByTestId('btn-relancer').count()).toBe(0);

  const fenetre = contexte.waitForEvent('page');
  await ecran.ligne('FAC-KVL-202').getByTestId('btn-relancer').click();
  const lien = new URL((await fenetre).url());
  expect(lien.origin + lien.pathname).toBe('https://wa.me/242050000002');
  const texte = lien.searchParams.get('text') ?? '';
  for (const attendu of [
    'Bonjour Éts Maman Ridelle (Marché Total),',
    'la facture FAC-KVL-202 du 29/11/2026',
    '- Total : 90\u00A0000 FCFA',
    '- Déjà payé : 60\u00A0000 FCFA',
    '- Reste à payer : 30\u00A0000 FCFA',
    'Paiement par MTN Mobile Money : 06 555 12 34',
  ])
    expect(texte).toContain(attendu);

  const d = new Date();
  const jour = `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
  const mention = ecran.ligne('FAC-KVL-202').getByTestId('mention-lien');
  await mention.filter({ hasText: `Relancé le ${jour}` }).waitFor();
  expect(await message(page)).toBe(`WhatsApp ouvert avec la relance de la facture FAC-KVL-202 ; relance du ${jour} notée sur la facture.`);
  mkdirSync(dossierCaptures, { recursive: true });
  await page.getByTestId('table-module').screenshot({ path: join(dossierCaptures, 'relance-liste.png') });

  // Stored, not only shown: the sheet reads the record again, one version further.
  await ecran.ouvrirFiche('FAC-KVL-202');
  await page.getByTestId('vue-fiche').getByTestId('mention-lien').filter({ hasText: `Relancé le ${jour}` }).waitFor();
  expect(await page.getByTestId('version-fiche').innerText()).toBe('Version 2');
  expect(await page.getByTestId('btn-relancer').count()).toBe(1);
  await page.getByTestId('vue-fiche').screenshot({ path: join(dossierCaptures, 'relance-fiche.png') });
  await contexte.close();
});

/** A payment's cash line, put straight into the store as a payment writes it. */
async function ajouterPaiement(page: Page): Promise<void> {
  const maintenant = new Date().toISOString();
  const ligne = {
    id: '6f1c2a4e-9b7d-4c3a-8e21-0a5b6c7d8e9f',
    op_uuid: '0c9d8e7f-6a5b-4c3d-8e1f-2a3b4c5d6e7f',
    cree_le: maintenant,
    modifie_le: maintenant,
    version_enregistrement: 1,
    est_exemple: false,
    est_formation: false,
    numero_piece: 'REC-2026-0001',
    date_operation: '13/12/2026',
    type_operation: 'Recette déménagement / transport',
    libelle_operation: 'Encaissement FAC-KVL-202',
    mode_paiement: 'Espèces',
    montant_entree: 20000,
    montant_sortie: 0,
    statut: 'Validé',
    observations: '',
    facture_id: 'exemple-facture',
    numero_facture: 'FAC-KVL-202',
    nom_client: 'Éts Maman Ridelle (Marché Total)',
    telephone: '+242 05 000 00 02',
    total_facture: 90000,
    encaisse_apres: 80000,
    reste_apres: 10000,
  };
  await page.evaluate(
    (ligne) =>
      new Promise<void>((resoudre, rejeter) => {
        const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
        ouverture.onerror = () => rejeter(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const tx = base.transaction(['caisse_demenagement'], 'readwrite');
          tx.objectStore('caisse_demenagement').put(ligne);
          tx.oncomplete = () => {
            base.close();
            resoudre();
          };
          tx.onerror = () => rejeter(tx.error);
        };
      }),
    ligne,
  );
}

async function telecharger(page: Page, testId: string) {
  const [telechargement] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), page.getByTestId(testId).click()]);
  const fichier = join(dossier, telechargement.suggestedFilename());
  await telechargement.saveAs(fichier);
  const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' }).replace(/\u00a0/g, ' ');
  return { nom: telechargement.suggestedFilename(), fichier, plat: texte.replace(/\s+/g, ' ') };
}

it('a payment’s receipt on A4 and 80 mm, sent through WhatsApp, with a code the check screen knows', async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  await new Espace(page).chargerExemples();
  await contexte.route('https://wa.me/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>wa</p>' }));
  await ajouterPaiement(page);

  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module5');
  // A cash line that pays no invoice has no receipt.
  expect(await ecran.ligne('CAI-KVL-302').getByTestId('btn-recu-a4').count()).toBe(0);
  mkdirSync(join(dossierCaptures, 'documents'), { recursive: true });
  await page.getByTestId('table-module').screenshot({ path: join(dossierCaptures, 'recu-liste.png') });
  await ecran.ouvrirFiche('REC-2026-0001');
  await page.getByTestId('vue-fiche').screenshot({ path: join(dossierCaptures, 'recu-fiche.png') });

  const a4 = await telecharger(page, 'btn-recu-a4');
  expect(a4.nom).toMatch(/^recu-REC-2026-0001-A4-\d{13}\.pdf$/);
  for (const attendu of [
    'REÇU DE PAIEMENT N° REC-2026-0001',
    'Reçu de Éts Maman Ridelle (Marché Total) la somme de vingt mille (20 000) francs CFA, en règlement de la facture FAC-KVL-202.',
    'Reste à payer 10 000 FCFA',
  ])
    expect(a4.plat).toContain(attendu);
  const code = /\b13122026-20000-[0-9A-Z]{5}-[0-9A-Z]{5}\b/.exec(a4.plat)?.[0];
  expect(code).toBeDefined();

  const etroit = await telecharger(page, 'btn-recu-80mm');
  expect(etroit.plat).toContain(code!);
  expect(execFileSync('pdfinfo', [etroit.fichier], { encoding: 'utf8' })).toMatch(/Page size:\s+226\.77 x /);
  execFileSync('pdftoppm', ['-png', '-r', '120', '-singlefile', etroit.fichier, join(dossierCaptures, 'documents', 'recu-80mm-navigateur')]);

  const fenetre = contexte.waitForEvent('page');
  await page.getByTestId('btn-recu-whatsapp').click();
  const lien = new URL((await fenetre).url());
  expect(lien.origin + lien.pathname).toBe('https://wa.me/242050000002');
  const texte = lien.searchParams.get('text') ?? '';
  expect(texte).toContain('Reçu de paiement REC-2026-0001');
  expect(texte).toContain(`Code de vérification : ${code}`);

  // On a phone-sized window the row's action sheet offers the same receipt.
  await page.setViewportSize({ width: 390, height: 800 });
  await page.getByTestId('btn-retour-module').click();
  await ecran.attendreListe();
  await ecran.ligne('REC-2026-0001').getByTestId('btn-actions-ligne').click();
  const feuille = page.getByTestId('feuille-actions');
  for (const id of ['feuille-recu-a4', 'feuille-recu-80mm', 'feuille-recu-whatsapp']) await feuille.getByTestId(id).waitFor();
  await feuille.screenshot({ path: join(dossierCaptures, 'recu-feuille-telephone.png') });
  await feuille.getByTestId('feuille-fermer').click();

  await page.setViewportSize({ width: 800, height: 900 });
  await new Espace(page).ouvrirMenuModules();
  await page.getByTestId('menu-verification').click();
  await page.getByTestId('verif-numero').fill('REC-2026-0001');
  await page.getByTestId('verif-code').fill(code!);
  await page.getByTestId('btn-verifier-document').click();
  await page.getByTestId('resultat-verification').filter({ hasText: 'Document authentique et non modifié.' }).waitFor();
  await contexte.close();
});
