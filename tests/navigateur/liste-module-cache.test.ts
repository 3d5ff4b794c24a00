import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { bancNavigateur, servirSources } from './outils';

// The module list on Chromium's real IndexedDB when changes are pulled from a phone: the records
// written or deleted are spliced into the list (no whole-table read), in the list's sort order,
// and a record whose date changed takes its new place.

const banc = bancNavigateur(servirSources);
const PAGE = 'tests/navigateur/pages/liste-module-banc.tsx';
const T = 'missions_demenagement';

type Banc = typeof import('./pages/liste-module-banc');

async function appeler<K extends 'monter' | 'tirer' | 'lectures'>(page: Page, nom: K, ...args: Parameters<Banc[K]>): Promise<Awaited<ReturnType<Banc[K]>>> {
  return page.evaluate(
    async ({ chemin, nom, args }) => {
      // Built at run time so that the test runner leaves this import to the page.
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<Record<string, (...a: unknown[]) => unknown>>;
      return (await importer(chemin))[nom]!(...args);
    },
    { chemin: banc.serveur.module(PAGE), nom, args: args as unknown[] },
  ) as Promise<Awaited<ReturnType<Banc[K]>>>;
}

const mission = (i: number, jour: number, autres: Record<string, unknown> = {}) => ({
  id: `mission-${String(i).padStart(4, '0')}`,
  op_uuid: `op-${i}`,
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: `2026-01-01T00:${String(i % 60).padStart(2, '0')}:00.000Z`,
  version_enregistrement: 1,
  est_exemple: false,
  est_formation: false,
  numero_mission: `MIS-${String(i).padStart(4, '0')}`,
  date_mission: `${String(jour).padStart(2, '0')}/11/2026`,
  nom_client: `Client ${i}`,
  trajet_resume: 'Bacongo -> Mfilou',
  ...autres,
});

const premieresLignes = (page: Page, n: number) =>
  page.evaluate((n) => [...document.querySelectorAll('[data-testid="ligne-module"]')].slice(0, n).map((l) => l.querySelectorAll('td')[2]?.textContent ?? ''), n);

describe('liste du module et changements tirés', () => {
  it('les fiches tirées sont insérées à leur place, les supprimées partent, sans relire la table ; une date changée déplace la fiche', async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    // 300 missions (a windowed list), one per day of November at most: the default sort is the date, newest first.
    await appeler(page, 'monter', 'module2', Array.from({ length: 300 }, (_, i) => mission(i, 1 + (i % 28))));
    await expect.poll(() => page.getByTestId('ligne-compte').innerText()).toContain('300 éléments');
    expect(await page.getByTestId('entete-date_mission').getAttribute('aria-sort')).toBe('descending');
    const lues = await appeler(page, 'lectures', T);

    // A phone adds a mission on the 30th, renames one, and deletes another.
    await appeler(page, 'tirer', T, [mission(900, 30, { nom_client: 'Famille Ndalavo', op_uuid: 'op-tel-1' }), { ...mission(5, 6), nom_client: 'Client 5 renommé', op_uuid: 'op-tel-2' }], ['mission-0010']);
    // One added and one deleted leave the count at 300: wait for the new first line itself.
    await expect.poll(() => premieresLignes(page, 1)).toEqual(['30/11/2026']);
    expect(await page.getByTestId('ligne-compte').innerText()).toContain('300 éléments');
    expect(await page.getByTestId('ligne-module').first().innerText()).toContain('Famille Ndalavo');
    await page.getByTestId('recherche-module').fill('MIS-0005');
    await expect.poll(() => page.getByTestId('ligne-module').first().innerText()).toContain('Client 5 renommé');
    await page.getByTestId('recherche-module').fill('MIS-0010');
    await expect.poll(() => page.getByText('Aucun résultat ne correspond à votre recherche ou à vos filtres.').count()).toBe(1);
    await page.getByTestId('recherche-module').fill('');

    // The same mission moved to the 31st by another pull: the date sort puts it first.
    await appeler(page, 'tirer', T, [{ ...mission(5, 6), nom_client: 'Client 5 renommé', date_mission: '31/12/2026', op_uuid: 'op-tel-3' }]);
    await expect.poll(() => premieresLignes(page, 1)).toEqual(['31/12/2026']);
    expect(await page.getByTestId('ligne-module').first().innerText()).toContain('Client 5 renommé');
    // Ascending: the 31st goes to the end, the pulled one of the 30th just before it.
    await page.getByTestId('entete-date_mission').click();
    await expect.poll(() => page.getByTestId('entete-date_mission').getAttribute('aria-sort')).toBe('ascending');
    await expect.poll(() => premieresLignes(page, 1)).toEqual(['01/11/2026']);

    // Nothing was read whole again: the changes were read by id and spliced.
    expect(await appeler(page, 'lectures', T)).toBe(lues);
    await contexte.close();
  });
});
