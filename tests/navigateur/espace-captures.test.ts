import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// Screenshots of the assistant, the lock screen, the dashboard (wide and phone) and the settings
// in both themes, for a person to look at; the test checks the theme each one was taken in.

const banc = bancNavigateur(servirDist);

beforeAll(() => mkdirSync(dossierCaptures, { recursive: true }));

it.each(['clair', 'sombre'] as const)('captures des écrans en thème %s', async (theme) => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 860 } });
  const page = await contexte.newPage();
  const capture = (nom: string) => page.screenshot({ path: join(dossierCaptures, `espace-${nom}-${theme}.png`) });
  await page.goto(banc.serveur.url);
  await page.evaluate((t) => localStorage.setItem('tavrin-theme', t), theme);
  await page.reload();

  const assistant = new Assistant(page);
  await assistant.attendre();
  expect(await page.locator('html').getAttribute('data-theme')).toBe(theme);
  await assistant.etape1({ identifiant: 'mireille', pin: '135790' });
  await capture('assistant-etape1');
  await assistant.versEtape2();
  await assistant.etape2({ nom: 'Déménageurs du Pool', signataire: 'Mireille Nkounkou', fonction: 'Gérante' });
  await capture('assistant-etape2');
  await assistant.creer();

  const espace = new Espace(page);
  await espace.attendreAccueil();
  await espace.chargerExemples();
  expect(await espace.theme()).toBe(theme);
  await capture('accueil-large');

  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
  await page.screenshot({ path: join(dossierCaptures, `espace-parametres-${theme}.png`), fullPage: true });

  await espace.verrouiller();
  await capture('verrouillage');

  await new EcranVerrou(page).deverrouiller('135790');
  await espace.attendreAccueil();
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForFunction(() => document.documentElement.classList.contains('tavrin-apk-phone'));
  await page.screenshot({ path: join(dossierCaptures, `espace-accueil-telephone-${theme}.png`), fullPage: true });
  await espace.ouvrirMenuPlus();
  await capture('menu-plus-telephone');
  await page.getByTestId('plus-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
  await capture('parametres-telephone');
  await page.getByTestId('bouton-verrouiller').click();
  await capture('verrouillage-telephone');
  await contexte.close();
});
