import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { dossierCaptures, lancerChromium, servirSources, type Navigateur } from './outils';

// The orientation selector, the orientation block of the settings screen and the alignment
// tool, on Chromium's real key-value storage, driven as a user would.

let serveur: Awaited<ReturnType<typeof servirSources>>;
let chromium: Navigateur;
let base = 0;

beforeAll(async () => {
  serveur = await servirSources();
  chromium = await lancerChromium();
  mkdirSync(dossierCaptures, { recursive: true });
});

afterAll(async () => {
  await chromium?.fermer();
  await serveur?.fermer();
});

const GROUPE = 'Orientation du document A4 (impression et PDF)';

async function ouvrirBanc(page: Page, options: { theme?: 'clair' | 'sombre'; vide?: boolean } = {}) {
  const erreurs: string[] = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  await page.goto(`${serveur.url}/${options.vide ? '?vide' : ''}`);
  await page.evaluate(
    async ({ chemin, theme }) => {
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<{ monter(): void }>;
      (await importer(chemin)).monter();
      document.documentElement.dataset.theme = theme;
    },
    { chemin: serveur.module('tests/navigateur/pages/reglages-documents-banc.tsx'), theme: options.theme ?? 'clair' },
  );
  await page.getByTestId('btn-alignement').waitFor();
  expect(erreurs).toEqual([]);
}

const stocke = (page: Page, cle: string) => page.evaluate((c) => JSON.parse(localStorage.getItem(c) ?? 'null') as unknown, cle);
const presse = (page: Page, testId: string) => page.getByTestId(testId).getAttribute('aria-pressed');
const style = (page: Page, testId: string) =>
  page.getByTestId(testId).evaluate((e) => {
    const s = getComputedStyle(e);
    return `${s.textAlign} ${s.verticalAlign} ${s.paddingTop} ${s.paddingLeft}`;
  });

describe('compact orientation selector', () => {
  it('stores the list orientation at once and keeps it over a reload', async () => {
    const page = await (await chromium.nouveauContexte({ viewport: { width: 1100, height: 640 } })).newPage();
    await ouvrirBanc(page);
    const groupe = page.getByRole('group', { name: GROUPE });
    expect(await groupe.innerText()).toBe('Orientation :\nPortrait\nPaysage');
    expect([await presse(page, 'orientation-liste-portrait'), await presse(page, 'orientation-liste-landscape')]).toEqual(['false', 'true']);
    expect(await page.getByTestId('orientation-liste-landscape').getAttribute('title')).toBe('Paysage (A4 horizontal)');

    await groupe.getByRole('button', { name: 'Portrait' }).click();
    expect(await page.getByTestId('orientation-liste-lue').innerText()).toBe('portrait');
    expect(await presse(page, 'orientation-liste-portrait')).toBe('true');
    expect(await stocke(page, 'tavrin-doc-orientation-v1')).toEqual({
      fiche: 'portrait', liste: 'portrait', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait',
    });

    await page.reload();
    await ouvrirBanc(page);
    expect(await presse(page, 'orientation-liste-portrait')).toBe('true');
    await page.close();
  });
});

describe('alignment tool', () => {
  it('targets cells and columns, stores each choice and resets', async () => {
    const page = await (await chromium.nouveauContexte({ viewport: { width: 1100, height: 700 } })).newPage();
    await ouvrirBanc(page);
    const bouton = page.getByTestId('btn-alignement');
    expect(await bouton.innerText()).toBe('Alignement');
    expect(await bouton.getAttribute('title')).toBe("Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau");
    // Before any choice: codes centred, amounts right, text left, normal spacing.
    expect(await style(page, 'cellule-ex-1-code_formule')).toBe('center middle 10px 12px');
    expect(await style(page, 'cellule-ex-1-cout_revient')).toBe('right middle 10px 12px');
    expect(await style(page, 'cellule-ex-1-designation')).toBe('left middle 10px 12px');

    await bouton.click();
    const barre = page.getByRole('toolbar', { name: 'Alignement et espacement des cellules du tableau' });
    expect(await barre.getByTestId('alignement-cible').innerText()).toBe('Ligne 1 · Code formule');
    expect(await presse(page, 'alignement-portee-cellule')).toBe('true');
    expect(await presse(page, 'alignement-h-center')).toBe('true');
    expect(await presse(page, 'alignement-v-middle')).toBe('true');
    expect(await presse(page, 'alignement-marges-normal')).toBe('true');
    expect(await page.getByTestId('cellule-ex-1-code_formule').getAttribute('class')).toBe('tavrin-align-cible');

    await barre.getByRole('group', { name: 'Horizontal' }).getByRole('button', { name: 'Droite' }).click();
    expect(await style(page, 'cellule-ex-1-code_formule')).toBe('right middle 10px 12px');
    expect(await style(page, 'cellule-ex-2-code_formule')).toBe('center middle 10px 12px');
    expect(await bouton.innerText()).toBe('Alignement (1)');

    // A header targets its column: header and every body cell follow.
    await page.getByTestId('entete-designation').click();
    expect(await barre.getByTestId('alignement-cible').innerText()).toBe('En-tête · Prestation / Formule');
    expect(await presse(page, 'alignement-portee-colonne')).toBe('true');
    await page.getByTestId('alignement-h-right').click();
    for (const id of ['entete-designation', 'cellule-ex-1-designation', 'cellule-ex-3-designation'])
      expect(await style(page, id)).toBe('right middle 10px 12px');

    // A body cell goes back to the scope Cellule; its own choice wins over the column's.
    await page.getByTestId('cellule-ex-2-designation').click();
    expect(await barre.getByTestId('alignement-cible').innerText()).toBe('Ligne 2 · Prestation / Formule');
    expect(await presse(page, 'alignement-portee-cellule')).toBe('true');
    expect(await presse(page, 'alignement-h-right')).toBe('true');
    await page.getByTestId('alignement-h-left').click();
    await page.getByTestId('alignement-v-bottom').click();
    await page.getByTestId('alignement-marges-confort').click();
    expect(await style(page, 'cellule-ex-2-designation')).toBe('left bottom 14px 16px');
    expect(await style(page, 'cellule-ex-3-designation')).toBe('right middle 10px 12px');
    expect(await bouton.innerText()).toBe('Alignement (3)');
    expect(await stocke(page, 'tavrin-table-align-v1')).toEqual({
      module1: {
        densiteGlobale: 'normal',
        colonnes: { designation: { h: 'right' } },
        cellules: { 'ex-1::code_formule': { h: 'right' }, 'ex-2::designation': { h: 'left', v: 'bottom', pad: 'confort' } },
      },
    });

    await captures(page, 'alignement-outil');
    await page.setViewportSize({ width: 390, height: 844 });
    await captures(page, 'alignement-outil-390');
    await page.setViewportSize({ width: 1100, height: 700 });

    // Kept over a reload; the tool itself starts off.
    await page.reload();
    await ouvrirBanc(page);
    expect(await bouton.innerText()).toBe('Alignement (3)');
    expect(await style(page, 'cellule-ex-2-designation')).toBe('left bottom 14px 16px');
    expect(await page.getByTestId('barre-alignement').count()).toBe(0);

    // Double click selects and turns the tool on; "Réinitialiser" goes back to the defaults.
    await page.getByTestId('entete-cout_revient').dblclick();
    expect(await barre.getByTestId('alignement-cible').innerText()).toBe('En-tête · Coût gasoil & équipe');
    expect(await presse(page, 'alignement-portee-colonne')).toBe('true');
    await page.getByTestId('alignement-reinitialiser').click();
    expect(await bouton.innerText()).toBe('Alignement');
    expect(await style(page, 'cellule-ex-2-designation')).toBe('left middle 10px 12px');
    expect(await stocke(page, 'tavrin-table-align-v1')).toEqual({});
    await bouton.click();
    expect(await page.getByTestId('barre-alignement').count()).toBe(0);
    await page.close();
  });

  it('without a target only the spacing acts, on the whole table', async () => {
    const page = await (await chromium.nouveauContexte({ viewport: { width: 1100, height: 400 } })).newPage();
    await ouvrirBanc(page, { vide: true });
    await page.getByTestId('btn-alignement').click();
    expect(await page.getByTestId('alignement-cible').innerText()).toBe('Cliquez sur une cellule du tableau');
    for (const id of ['alignement-h-left', 'alignement-v-top']) expect(await page.getByTestId(id).isDisabled()).toBe(true);
    expect(await presse(page, 'alignement-h-left')).toBe('true');
    await page.getByTestId('alignement-marges-confort').click();
    expect(await presse(page, 'alignement-marges-confort')).toBe('true');
    expect(await page.getByTestId('btn-alignement').innerText()).toBe('Alignement (1)');
    expect(await stocke(page, 'tavrin-table-align-v1')).toEqual({ module1: { densiteGlobale: 'confort', colonnes: {}, cellules: {} } });
    await captures(page, 'alignement-sans-cible');
    await page.close();
  });
});

/** The page in the light theme, then in the dark one. */
async function captures(page: Page, nom: string) {
  for (const theme of ['clair', 'sombre'] as const) {
    await page.evaluate((t) => (document.documentElement.dataset.theme = t), theme);
    await page.screenshot({ path: join(dossierCaptures, `${nom}-${theme}.png`) });
  }
  await page.evaluate(() => (document.documentElement.dataset.theme = 'clair'));
}

// ---------------------------------------------------------------------------
// Settings screen, through the access bench (real IndexedDB for the profile)
// ---------------------------------------------------------------------------

function adresseParametres(theme: string) {
  const q = new URLSearchParams({ vue: 'parametres', base: `orientation-${process.pid}-${++base}`, theme });
  return `${serveur.url}${serveur.module('tests/navigateur/pages/acces/index.html')}?${q}`;
}

async function ouvrirParametres(contexte: BrowserContext, theme = 'clair'): Promise<Page> {
  const page = await contexte.newPage();
  await page.goto(adresseParametres(theme));
  await page.waitForFunction(() => document.documentElement.dataset['banc'] === 'pret', null, { timeout: 30_000 });
  return page;
}

const message = (page: Page, texte: string) =>
  page.waitForFunction((t) => document.querySelector('[data-testid="message-parametres"]')?.textContent?.includes(t) === true, texte, { timeout: 10_000 });

describe('orientation block of the settings screen', () => {
  it('stores each kind with its message and goes back to the recommendations', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await ouvrirParametres(contexte);
    const bloc = page.getByTestId('param-orientation');
    expect(await bloc.getByRole('heading').innerText()).toBe('Orientation par défaut des impressions et exports PDF');
    expect(await bloc.innerText()).toContain(
      "Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.",
    );
    const lignes = [
      ['Fiches individuelles', 'fiche', 'Portrait', 'Paysage'],
      ['États récapitulatifs & tableaux', 'liste', 'Paysage', 'Portrait'],
      ['Fiches vierges terrain (PDF)', 'vierge', 'Paysage', 'Portrait'],
    ] as const;
    for (const [titre, type, recommande] of lignes) {
      const ligne = bloc.getByRole('group', { name: titre });
      expect(await ligne.getByTestId(`orientation-${type}-recommande`).innerText()).toBe(`(Recommandé : ${recommande})`);
      expect(await ligne.getByRole('button', { name: recommande, pressed: true }).count()).toBe(1);
    }

    await bloc.getByRole('group', { name: 'Fiches individuelles' }).getByRole('button', { name: 'Paysage' }).click();
    await message(page, 'Orientation des fiches individuelles enregistrée : Paysage.');
    await bloc.getByRole('group', { name: 'États récapitulatifs & tableaux' }).getByRole('button', { name: 'Portrait' }).click();
    await message(page, 'Orientation des états récapitulatifs enregistrée : Portrait.');
    await bloc.getByRole('group', { name: 'Fiches vierges terrain (PDF)' }).getByRole('button', { name: 'Portrait' }).click();
    await message(page, 'Orientation des fiches vierges enregistrée : Portrait.');
    expect(await stocke(page, 'tavrin-doc-orientation-v1')).toEqual({
      fiche: 'landscape', liste: 'portrait', vierge: 'portrait', contrat: 'portrait', derniere: 'portrait',
    });
    await bloc.scrollIntoViewIfNeeded();
    await bloc.screenshot({ path: join(dossierCaptures, 'orientation-parametres-choix-clair.png') });

    // Read again when the screen opens.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset['banc'] === 'pret');
    expect(await presse(page, 'orientation-fiche-landscape')).toBe('true');

    await page.getByRole('button', { name: 'Rétablir les recommandations (Portrait / Paysage)' }).click();
    await message(page, 'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).');
    for (const [, type, recommande, autre] of lignes) {
      const o = recommande === 'Paysage' ? 'landscape' : 'portrait';
      const a = autre === 'Paysage' ? 'landscape' : 'portrait';
      expect([await presse(page, `orientation-${type}-${o}`), await presse(page, `orientation-${type}-${a}`)]).toEqual(['true', 'false']);
    }
    expect(await page.evaluate(() => localStorage.getItem('tavrin-doc-orientation-v1'))).toBeNull();
    await contexte.close();
  });

  it('keeps working when the storage refuses to write', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await ouvrirParametres(contexte);
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException('plein', 'QuotaExceededError');
      };
    });
    await page.getByTestId('orientation-fiche-landscape').click();
    await message(page, 'Orientation des fiches individuelles enregistrée : Paysage.');
    expect(await presse(page, 'orientation-fiche-landscape')).toBe('true');
    expect(await page.evaluate(() => localStorage.getItem('tavrin-doc-orientation-v1'))).toBeNull();
    await contexte.close();
  });

  it.each([
    ['clair', 1280],
    ['sombre', 1280],
    ['clair', 390],
    ['sombre', 390],
  ])('captures: theme %s, %i px wide', async (theme, largeur) => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: largeur, height: largeur > 600 ? 900 : 844 } });
    const page = await ouvrirParametres(contexte, theme);
    const bloc = page.getByTestId('param-orientation');
    await bloc.scrollIntoViewIfNeeded();
    await bloc.screenshot({ path: join(dossierCaptures, `orientation-parametres-${theme}-${largeur}.png`) });
    await contexte.close();
  });
});
