// "Relancer" on the main device, in Chromium on the built interface with its real IndexedDB store:
// the reminder opens WhatsApp to the invoice's own number with what is left to pay and the
// company's Mobile Money number, and the day of the reminder is stored on the invoice and shown
// under its number in the list and on its sheet.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

const banc = bancNavigateur(servirDist);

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
