import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { dossierCaptures, lancerChromium, servirDist, type Navigateur, type Serveur } from './outils';

let serveur: Serveur;
let chromium: Navigateur;

beforeAll(async () => {
  serveur = await servirDist();
  chromium = await lancerChromium();
});

afterAll(async () => {
  await chromium?.fermer();
  await serveur?.fermer();
});

it('affiche les cinq modules hors du programme de bureau, sans pont natif', async () => {
  const contexte = await chromium.nouveauContexte({ viewport: { width: 390, height: 844 } });
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await page.getByTestId('apercu-module5').waitFor();
  expect(await page.locator('html').getAttribute('data-tavrin-noyau')).toBe('absent');
  expect(await page.getByTestId('apercu-module3').innerText()).toContain('220\u00a0000\u00a0FCFA');
  mkdirSync(dossierCaptures, { recursive: true });
  await page.screenshot({ path: join(dossierCaptures, 'apercu-telephone.png'), fullPage: true });
  await contexte.close();
});
