// The PDF worker warmed after unlocking, in the built interface in Chromium: nothing starts on the
// lock screen; once the workspace shows and the page is idle, the worker loads the writer and the
// upright fonts and lays out its warm-up lists, without any document asked; the first document
// then runs in that same worker and fetches nothing more.
import type { Worker } from 'playwright-core';
import { expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranModulePage } from './modeles/module';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, servirDist } from './outils';

const banc = bancNavigateur(servirDist);
const PIN = '135790';
const estTravailleurPdf = (w: Worker) => /travailleur-pdf/.test(w.url());
const polices = (w: Worker) =>
  w.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => /^Roboto-[A-Za-z]+/.exec(e.name.split('/').pop() ?? '')?.[0])
      .filter((n) => n !== undefined)
      .sort(),
  );

it('after unlocking, the idle page warms the PDF worker; the first document finds it ready', async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 860 }, acceptDownloads: true });
  const premiere = await contexte.newPage();
  await premiere.goto(banc.serveur.url);
  await new Assistant(premiere).creerProprietaire(PIN, 'patron');
  await premiere.close();

  // A new window opens on the lock screen: no PDF worker there.
  const page = await contexte.newPage();
  const travailleurs: Worker[] = [];
  page.on('worker', (w) => void (estTravailleurPdf(w) && travailleurs.push(w)));
  await page.goto(banc.serveur.url);
  const verrou = new EcranVerrou(page);
  await verrou.attendre();
  expect(travailleurs).toHaveLength(0);

  const demarre = page.waitForEvent('worker', { predicate: estTravailleurPdf, timeout: 60_000 });
  await verrou.deverrouiller(PIN);
  await new Espace(page).attendreAccueil();
  const travailleur = await demarre;
  // Warm without any document asked: the mark the worker sets once its warm-up lists are laid out.
  await expect
    .poll(() => travailleur.evaluate(() => performance.getEntriesByName('tavrin-pdf-prechauffe').length), { timeout: 60_000 })
    .toBe(1);
  expect(await polices(travailleur)).toEqual(['Roboto-Medium', 'Roboto-Regular']);

  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module1');
  const [telechargement] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), page.getByTestId('btn-doc-fiche-vierge').click()]);
  expect(telechargement.suggestedFilename()).toMatch(/^fiche-vierge-module1-/);
  expect(travailleurs).toHaveLength(1);
  expect(await polices(travailleur)).toEqual(['Roboto-Medium', 'Roboto-Regular']);
  await contexte.close();
});
