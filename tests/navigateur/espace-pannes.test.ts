import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// The built interface when what it stands on fails: a desktop core that never answers, a
// browser that blocks storage, a store that refuses writes, account rows that cannot be used.

const banc = bancNavigateur(servirDist);

beforeAll(() => mkdirSync(dossierCaptures, { recursive: true }));

async function ouvrir(contexte: BrowserContext): Promise<{ page: Page; erreurs: string[] }> {
  const page = await contexte.newPage();
  const erreurs: string[] = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  await page.goto(banc.serveur.url);
  return { page, erreurs };
}

describe('the interface when what it stands on fails', () => {
  it('shows the set-up assistant at once when the desktop core is there but never answers', async () => {
    const contexte = await banc.chromium.nouveauContexte();
    await contexte.addInitScript(() => {
      document.addEventListener('tavrin-noyau-ping', () => document.dispatchEvent(new CustomEvent('tavrin-noyau-present')));
      // Commands ('tavrin-commande') are never answered.
    });
    const debut = Date.now();
    const { page, erreurs } = await ouvrir(contexte);
    await new Assistant(page).racine().waitFor({ timeout: 10_000 });
    expect(Date.now() - debut).toBeLessThan(10_000);
    expect(await page.evaluate(() => document.documentElement.dataset['tavrinNoyau'])).toBe('present');
    expect(erreurs).toEqual([]);
    await contexte.close();
  });

  it('starts, sets up and switches theme in a browser that throws on any read of its storages', async () => {
    const contexte = await banc.chromium.nouveauContexte();
    await contexte.addInitScript(() => {
      for (const nom of ['localStorage', 'sessionStorage']) {
        Object.defineProperty(window, nom, {
          configurable: true,
          get() {
            throw new DOMException(`Failed to read the '${nom}' property from 'Window': Access is denied for this document.`, 'SecurityError');
          },
        });
      }
    });
    const { page, erreurs } = await ouvrir(contexte);
    await new Assistant(page).creerProprietaire('246810', 'Patron');
    const espace = new Espace(page);
    const avant = await espace.theme();
    await espace.changerTheme();
    expect(await espace.theme()).not.toBe(avant);
    await espace.verrouiller();
    await new EcranVerrou(page).deverrouiller('246810');
    await espace.attendreAccueil();
    expect(erreurs).toEqual([]);
    await contexte.close();
  });

  it('says why the examples could not be loaded from the dashboard', async () => {
    const contexte = await banc.chromium.nouveauContexte();
    await contexte.addInitScript(() => {
      // Once armed, every write of IndexedDB fails as a full disk would.
      const w = window as unknown as { panneEcriture: boolean };
      w.panneEcriture = false;
      for (const methode of ['put', 'add'] as const) {
        const originale = IDBObjectStore.prototype[methode];
        IDBObjectStore.prototype[methode] = function (this: IDBObjectStore, ...args: Parameters<IDBObjectStore['put']>) {
          if (w.panneEcriture) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
          return originale.apply(this, args);
        };
      }
    });
    const { page } = await ouvrir(contexte);
    await new Assistant(page).creerProprietaire();
    await page.evaluate(() => ((window as unknown as { panneEcriture: boolean }).panneEcriture = true));
    await page.getByTestId('charger-exemples-accueil').click();
    await expect.poll(() => page.getByTestId('erreur-exemples').innerText()).toMatch(/^Les exemples n’ont pas pu être créés \(.+\)\.$/);
    expect(await new Espace(page).total()).toBe(0);
    await page.screenshot({ path: join(dossierCaptures, 'espace-erreur-exemples.png') });
    await contexte.close();
  });

  it('leaves an unusable account row out, says so, and the owner whose name is a number still unlocks', async () => {
    const contexte = await banc.chromium.nouveauContexte();
    const { page, erreurs } = await ouvrir(contexte);
    await new Assistant(page).creerProprietaire('246810', 'Patron');
    await page.evaluate(async () => {
      const base = await new Promise<IDBDatabase>((r, e) => {
        const req = indexedDB.open('tavrin_com_tavrin_movara');
        req.onsuccess = () => r(req.result);
        req.onerror = () => e(req.error);
      });
      const tx = base.transaction('comptes', 'readwrite');
      const magasin = tx.objectStore('comptes');
      const lus = await new Promise<Record<string, unknown>[]>((r) => {
        const req = magasin.getAll();
        req.onsuccess = () => r(req.result as Record<string, unknown>[]);
      });
      magasin.put({ ...lus[0], nom_complet: 42 });
      magasin.put({ id: 'zz-casse', identifiant: { nom: 'x' }, actif: true });
      await new Promise((r) => (tx.oncomplete = r));
      base.close();
      sessionStorage.clear();
    });
    await page.reload();
    const verrou = new EcranVerrou(page);
    await verrou.attendre();
    expect(await page.getByTestId('comptes-ecartes').innerText()).toBe('Un compte enregistré sur cet appareil est illisible et a été laissé de côté.');
    await page.screenshot({ path: join(dossierCaptures, 'espace-compte-ecarte.png') });
    await verrou.deverrouiller('246810', 'Patron');
    await new Espace(page).attendreAccueil();
    expect((await page.getByTestId('accueil-session').innerText()).replace(/\s+/g, ' ')).toContain('Patron (Propriétaire)');
    expect(erreurs).toEqual([]);
    await contexte.close();
  });
});
