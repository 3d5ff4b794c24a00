import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';

import { bancNavigateur, dossierCaptures, servirSources } from './outils';

const banc = bancNavigateur(servirSources);

async function ouvrirBanc(page: Page, theme: 'clair' | 'sombre' = 'clair') {
  await page.goto(banc.serveur.url);
  await page.evaluate(
    async ({ chemin, theme }) => {
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<{ monter(): void }>;
      (await importer(chemin)).monter();
      document.documentElement.dataset.theme = theme;
    },
    { chemin: banc.serveur.module('tests/navigateur/pages/saisie-date-banc.tsx'), theme },
  );
  await page.getByTestId('saisie-date-date_mission').waitFor();
}

const message = (page: Page, cle: string) => page.getByTestId(`saisie-date-${cle}-message`);

it('saisie masquée, contrôle progressif, messages, sélection par double clic', async () => {
  const page = await (await banc.chromium.nouveauContexte({ viewport: { width: 420, height: 700 } })).newPage();
  await ouvrirBanc(page);
  const entree = page.getByTestId('saisie-date-date_mission');
  expect(await entree.getAttribute('placeholder')).toBe('JJ/MM/AAAA');
  expect(await entree.getAttribute('inputmode')).toBe('numeric');
  expect(await page.locator('label[for="saisie-date-date_mission"]').innerText()).toBe('Date de la mission *');

  await entree.pressSequentially('2911');
  expect(await entree.inputValue()).toBe('29/11');
  expect(await message(page, 'date_mission').count()).toBe(0);
  await entree.pressSequentially('2027');
  expect(await page.getByTestId('valeur-date_mission').innerText()).toBe('29/11/2027');

  await entree.fill('');
  await entree.pressSequentially('32');
  expect(await message(page, 'date_mission').innerText()).toBe('Le jour doit être compris entre 01 et 31.');

  await entree.fill('');
  await entree.pressSequentially('31042026');
  expect(await entree.inputValue()).toBe('31/04/2026');
  expect(await message(page, 'date_mission').innerText()).toBe("La date 31/04/2026 n'existe pas dans le calendrier.");

  // Leaving the entry: empty and required, then an incomplete date.
  await entree.fill('');
  await page.getByTestId('dehors').click();
  expect(await message(page, 'date_mission').innerText()).toBe('La date est obligatoire (format JJ/MM/AAAA).');
  await entree.pressSequentially('2911');
  await page.getByTestId('dehors').click();
  expect(await message(page, 'date_mission').innerText()).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');

  // A pasted ISO date.
  await entree.fill('2026-11-29T10:00');
  expect(await entree.inputValue()).toBe('29/11/2026');

  // Double click selects the part under the caret.
  const boite = (await entree.boundingBox())!;
  for (const [x, attendu] of [[18, '29'], [40, '11'], [75, '2026']] as const) {
    await page.mouse.dblclick(boite.x + x, boite.y + boite.height / 2);
    const choisi = await entree.evaluate((e: HTMLInputElement) => e.value.slice(e.selectionStart ?? 0, e.selectionEnd ?? 0));
    expect(choisi).toBe(attendu);
  }

  // The form's own message shows while the input has none of its own.
  expect(await message(page, 'date_facture').innerText()).toBe('Enregistrement refusé : vérifiez la date.');
});

it('calendrier : ouverture sur la valeur, décennies bornées, jour choisi, fermetures, captures', async () => {
  mkdirSync(dossierCaptures, { recursive: true });
  for (const theme of ['clair', 'sombre'] as const) {
    const page = await (await banc.chromium.nouveauContexte({ viewport: { width: 420, height: 640 } })).newPage();
    await ouvrirBanc(page, theme);
    const bouton = page.getByTestId('saisie-date-date_facture-calendrier');
    expect(await bouton.getAttribute('title')).toBe('Choisir dans le calendrier (sélection directe année / décennie)');
    expect(await bouton.getAttribute('aria-label')).toBe('Ouvrir le calendrier pour Date de facture');
    await bouton.click();
    const panneau = page.getByTestId('calendrier-date_facture');
    await panneau.waitFor();
    expect(await page.getByTestId('calendrier-mois').inputValue()).toBe('11');
    expect(await page.getByTestId('calendrier-annee').inputValue()).toBe('2026');
    expect(await panneau.locator('.tavrin-choisi').innerText()).toBe('29');
    await page.screenshot({ path: join(dossierCaptures, `saisie-date-calendrier-${theme}.png`) });
    if (theme === 'sombre') {
      await page.close();
      continue;
    }
    const entetes = await panneau.locator('[role=columnheader]').allInnerTexts();
    expect(entetes).toEqual(['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di']);
    // 1 November 2026 is a Sunday: six empty cells first.
    expect(await panneau.locator('.tavrin-calendrier-vide').count()).toBe(6);
    const annees = await page.getByTestId('calendrier-annee').locator('option').allInnerTexts();
    expect([annees.length, annees[0], annees.at(-1)]).toEqual([131, '1920', '2050']);

    await page.getByTestId('calendrier-plus-10').click();
    await page.getByTestId('calendrier-plus-10').click();
    await page.getByTestId('calendrier-plus-10').click();
    expect(await page.getByTestId('calendrier-annee').inputValue()).toBe('2050');
    for (let i = 0; i < 15; i++) await page.getByTestId('calendrier-moins-10').click();
    expect(await page.getByTestId('calendrier-annee').inputValue()).toBe('1920');
    await page.getByTestId('calendrier-annee').selectOption('2028');
    await page.getByTestId('calendrier-mois').selectOption('2');
    expect(await panneau.locator('.tavrin-calendrier-jour').count()).toBe(29);
    await page.getByTestId('calendrier-jour-29').click();
    expect(await panneau.count()).toBe(0);
    expect(await page.getByTestId('valeur-date_facture').innerText()).toBe('29/02/2028');

    // Escape, a press outside, Back, "Fermer"; "Aujourd'hui" writes today and clears the message.
    await bouton.click();
    await page.keyboard.press('Escape');
    expect(await panneau.count()).toBe(0);
    await bouton.click();
    await page.getByTestId('saisie-date-date_facture').click(); // inside the field: stays open
    expect(await panneau.count()).toBe(1);
    await page.mouse.click(410, 630); // empty page corner, the panel covers the other controls
    expect(await panneau.count()).toBe(0);
    await bouton.click();
    expect(await page.evaluate(() => (window as unknown as { retourCalendrier(): boolean }).retourCalendrier())).toBe(true);
    expect(await panneau.count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { retourCalendrier(): boolean }).retourCalendrier())).toBe(false);
    await bouton.click();
    await page.getByTestId('calendrier-fermer').click();
    expect(await panneau.count()).toBe(0);

    const mission = page.getByTestId('saisie-date-date_mission');
    await mission.pressSequentially('3204');
    expect(await message(page, 'date_mission').count()).toBe(1);
    await page.getByTestId('saisie-date-date_mission-calendrier').click();
    // Not a valid date: the panel opens on the current month.
    expect(await page.getByTestId('calendrier-mois').inputValue()).toBe('3');
    expect(await page.getByTestId('calendrier-systeme').getAttribute('title')).toBe('Sélecteur système');
    await page.getByTestId('calendrier-aujourdhui').click();
    expect(await mission.inputValue()).toBe('10/03/2026');
    expect(await message(page, 'date_mission').count()).toBe(0);
    // A date chosen in the platform's picker arrives in ISO form.
    await page.locator('.tavrin-selecteur-systeme').first().fill('2030-07-14');
    expect(await mission.inputValue()).toBe('14/07/2030');
    await page.close();
  }
});
