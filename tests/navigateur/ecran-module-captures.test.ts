import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// Screenshots of the module screen's list, form and sheet, wide and on a phone, in both themes,
// for a person to look at.

const banc = bancNavigateur(servirDist);

beforeAll(async () => {
  mkdirSync(dossierCaptures, { recursive: true });
});

it.each(['clair', 'sombre'] as const)('captures de l’écran module en thème %s', async (theme) => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 860 } });
  const page = await contexte.newPage();
  const capture = (nom: string) => page.screenshot({ path: join(dossierCaptures, `module-${nom}-${theme}.png`), fullPage: true });
  await page.goto(banc.serveur.url);
  await page.evaluate((t) => localStorage.setItem('tavrin-theme', t), theme);
  await page.reload();
  await new Assistant(page).creerProprietaire('135790', 'mireille');
  await new Espace(page).chargerExemples();
  expect(await page.locator('html').getAttribute('data-theme')).toBe(theme);

  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module3');
  await ecran.selectionner('FAC-KVL-202');
  await capture('liste-large');
  await ecran.modifier('FAC-KVL-202');
  await ecran.taper('nom_client', '');
  await ecran.enregistrer();
  await capture('formulaire-large');
  await page.getByTestId('btn-annuler-formulaire').click();
  await page.getByTestId('btn-abandonner').click();
  await ecran.attendreListe();
  await ecran.ouvrirFiche('FAC-KVL-203');
  await capture('fiche-large');
  await page.getByTestId('btn-retour-liste').click();
  await ecran.attendreListe();

  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForFunction(() => document.documentElement.classList.contains('tavrin-apk-phone'));
  await capture('liste-telephone');
  await ecran.ligne('FAC-KVL-201').getByTestId('btn-actions-ligne').click();
  await page.screenshot({ path: join(dossierCaptures, `module-feuille-actions-telephone-${theme}.png`) });
  await page.getByTestId('feuille-ouvrir').click();
  await page.getByTestId('vue-fiche').waitFor();
  await capture('fiche-telephone');
  await page.getByTestId('btn-fermer-contexte').click();
  await ecran.nouveau();
  await capture('formulaire-telephone');
  await page.getByTestId('creation-rapide-code_formule').click();
  await page.screenshot({ path: join(dossierCaptures, `module-creation-rapide-telephone-${theme}.png`) });
  await contexte.close();
});

it('sur un téléphone de 360 px, la liste de chaque module tient dans l’écran, bouton d’actions compris', async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 360, height: 740 } });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('135790', 'mireille');
  await new Espace(page).chargerExemples();
  const ecran = new EcranModulePage(page);
  for (const module of ['module1', 'module2', 'module3', 'module4', 'module5']) {
    await ecran.ouvrir(module);
    const largeurs = await page.getByTestId('table-module').evaluate((table) => ({
      table: table.scrollWidth,
      cadre: (table.parentElement as HTMLElement).clientWidth,
      page: document.documentElement.scrollWidth,
    }));
    expect({ module, ...largeurs }).toEqual({ module, table: largeurs.cadre, cadre: largeurs.cadre, page: 360 });
    const bouton = await page.getByTestId('btn-actions-ligne').first().boundingBox();
    expect(bouton && bouton.x + bouton.width).toBeLessThanOrEqual(360);
  }
  await page.screenshot({ path: join(dossierCaptures, 'module-liste-telephone-360.png'), fullPage: true });
  await contexte.close();
});
