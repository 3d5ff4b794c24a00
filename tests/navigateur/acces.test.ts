import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { dossierCaptures, lancerChromium, servirSources, type Navigateur } from './outils';

// The lock screen, the set-up assistant and the settings screen mounted alone on the real
// IndexedDB of Chromium (tests/navigateur/pages/acces), driven as a user would.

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

type Banc = {
  termine?: { compte: Record<string, unknown>; structure: Record<string, unknown> };
  deverrouille: string[];
  pannes: Set<string>;
  depot: { lireTable(t: string): Promise<Record<string, unknown>[]>; lireParametre(c: string): Promise<unknown>; dernieresEntreesJournal(n: number): Promise<{ action: string; details: string; utilisateur: string }[]> };
};

function adresse(vue: string, options: Record<string, string> = {}) {
  const q = new URLSearchParams({ vue, base: options['base'] ?? `banc-${process.pid}-${++base}`, ...options });
  return `${serveur.url}${serveur.module('tests/navigateur/pages/acces/index.html')}?${q}`;
}

async function ouvrir(contexte: BrowserContext, url: string): Promise<Page> {
  const page = await contexte.newPage();
  const erreurs: string[] = [];
  page.on('pageerror', (e) => erreurs.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset['banc'] === 'pret', null, { timeout: 30_000 }).catch(() => {
    throw new Error(`banc non prêt : ${erreurs.join(' | ')}`);
  });
  return page;
}

/** Waits until the settings message card shows this text (actions report asynchronously). */
const attendreMessage = (page: Page, texte: string) =>
  page.waitForFunction((t) => document.querySelector('[data-testid="message-parametres"]')?.textContent?.includes(t) === true, texte, { timeout: 10_000 });

const capture = (page: Page, nom: string) => page.screenshot({ path: join(dossierCaptures, `${nom}.png`), fullPage: true });

describe('lock screen', () => {
  it('lists the active accounts, refuses five digits before hashing and empties a wrong PIN', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await ouvrir(contexte, adresse('verrou', { equipe: '1' }));
    const carte = page.getByTestId('ecran-connexion');
    await expect(carte.innerText()).resolves.toContain('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
    const options = await page.getByTestId('login-identifiant').locator('option').allInnerTexts();
    expect(options.sort()).toEqual(['Mireille Kanza (mireille)', 'Paul Ngoma (Patron)']);
    await expect(page.getByTestId('etat-pin').innerText()).resolves.toBe('Saisissez vos 6 chiffres');

    await page.getByTestId('login-identifiant').selectOption('Patron');
    await page.getByTestId('login-pin').pressSequentially('48a29-1');
    await expect(page.getByTestId('login-pin').inputValue()).resolves.toBe('48291');
    expect(await page.locator('.tavrin-pin-point-plein').count()).toBe(5);
    await expect(page.getByTestId('etat-pin').innerText()).resolves.toBe('5 / 6 chiffres saisis');
    await page.getByTestId('bouton-deverrouiller').click();
    await expect(page.getByTestId('erreur-connexion').innerText()).resolves.toBe('Saisissez votre code PIN personnel à 6 chiffres.');
    await expect(page.getByTestId('login-pin').inputValue()).resolves.toBe('48291');
    await capture(page, 'acces-verrouillage-cinq-chiffres');

    await page.getByTestId('login-pin').pressSequentially('6');
    expect(await page.getByTestId('erreur-connexion').count()).toBe(0);
    await expect(page.getByTestId('etat-pin').innerText()).resolves.toBe('PIN complet — prêt à déverrouiller');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.getByTestId('erreur-connexion').waitFor();
    await expect(page.getByTestId('erreur-connexion').innerText()).resolves.toBe('Code PIN incorrect. Veuillez réessayer.');
    await expect(page.getByTestId('login-pin').inputValue()).resolves.toBe('');
    await expect(page.getByTestId('login-identifiant').inputValue()).resolves.toBe('Patron');

    await page.getByTestId('login-pin').fill('482915');
    await page.getByTestId('bouton-deverrouiller').click();
    await page.waitForFunction(() => (window as unknown as { banc: Banc }).banc.deverrouille.length === 1);
    expect(await page.evaluate(() => (window as unknown as { banc: Banc }).banc.deverrouille)).toEqual(['Patron']);
    const marqueur = await page.evaluate(() => sessionStorage.getItem('tavrin-session-uid'));
    expect(marqueur).toMatch(/^[0-9a-f-]{36}$/);
    await contexte.close();
  });

  it('shows "Vérification..." on a disabled button while hashing, and refuses a revoked account', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 390, height: 844 } });
    const page = await ouvrir(contexte, adresse('verrou', { equipe: '1' }));
    await page.evaluate(() => {
      const s = document.querySelector<HTMLSelectElement>('[data-testid="login-identifiant"]')!;
      // The revoked account is not offered; a stale choice must still be refused by the check.
      s.add(new Option('Ancien (ancien)', 'ancien'));
    });
    await page.getByTestId('login-identifiant').selectOption('ancien');
    await page.getByTestId('login-pin').fill('222222');
    await page.getByTestId('bouton-deverrouiller').click();
    await expect(page.getByTestId('erreur-connexion').innerText()).resolves.toBe('Ce compte a été révoqué par le Propriétaire.');

    await page.getByTestId('login-identifiant').selectOption('mireille');
    await page.getByTestId('login-pin').fill('111111');
    const etats = page.evaluate(
      () =>
        new Promise<string[]>((resoudre) => {
          const vus: string[] = [];
          const bouton = document.querySelector<HTMLButtonElement>('[data-testid="bouton-deverrouiller"]')!;
          const obs = new MutationObserver(() => {
            vus.push(`${bouton.disabled}|${bouton.innerText.trim()}|${document.querySelector('[data-testid="etat-pin"]')!.textContent}`);
            if (!bouton.disabled) {
              obs.disconnect();
              resoudre(vus);
            }
          });
          obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        }),
    );
    await page.getByTestId('bouton-deverrouiller').click();
    expect(await etats).toContain('true|Vérification...|Vérification sécurisée…');
    await page.waitForFunction(() => (window as unknown as { banc: Banc }).banc.deverrouille.includes('mireille'));
    await contexte.close();
  });
});

describe('set-up assistant', () => {
  it('keeps a draft without the PIN across a reload, then creates the owner and the profile', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const url = adresse('assistant');
    const page = await ouvrir(contexte, url);
    await expect(page.getByTestId('champ-identifiant').inputValue()).resolves.toBe('proprietaire');
    await page.getByTestId('champ-identifiant').fill('Patron');
    await page.getByTestId('champ-pin').pressSequentially('48 29x15');
    await expect(page.getByTestId('champ-pin').inputValue()).resolves.toBe('482915');
    await page.getByTestId('champ-pays').selectOption('CD');
    await capture(page, 'acces-assistant-etape1-clair');
    await page.getByTestId('bouton-configurer-structure').click();
    await page.getByTestId('champ-nom-structure').fill('Kinshasa Déménagements');
    await page.getByTestId('champ-signataire-nom').fill('Paul Ngoma');
    await capture(page, 'acces-assistant-etape2-clair');

    const brouillon = await page.evaluate(() => localStorage.getItem('tavrin-assistant-draft-v1'));
    expect(brouillon).not.toContain('482915');
    expect(JSON.parse(brouillon!)).toMatchObject({ etape: 2, identifiant: 'Patron', paysCode: 'CD', nomOrganisme: 'Kinshasa Déménagements' });

    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset['banc'] === 'pret');
    await expect(page.getByTestId('champ-nom-structure').inputValue()).resolves.toBe('Kinshasa Déménagements');
    await expect(page.getByTestId('champ-signataire-fonction').inputValue()).resolves.toBe('Le Directeur');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await expect(page.getByTestId('message-assistant').innerText()).resolves.toBe('Le code PIN doit comporter exactement 6 chiffres.');
    await page.getByTestId('bouton-precedent').click();
    await expect(page.getByTestId('champ-pin').inputValue()).resolves.toBe('');
    await page.getByTestId('champ-pin').fill('482915');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByTestId('espace-ouvert').waitFor();

    const etat = await page.evaluate(async () => {
      const b = (window as unknown as { banc: Banc }).banc;
      return {
        termine: b.termine,
        comptes: await b.depot.lireTable('comptes'),
        structure: await b.depot.lireParametre('structure'),
        journal: await b.depot.dernieresEntreesJournal(5),
        brouillon: localStorage.getItem('tavrin-assistant-draft-v1'),
        marqueur: sessionStorage.getItem('tavrin-session-uid'),
      };
    });
    expect(etat.comptes).toHaveLength(1);
    expect(etat.comptes[0]).toMatchObject({ identifiant: 'Patron', nom_complet: 'Paul Ngoma', role: 'proprietaire', actif: true });
    expect(etat.structure).toMatchObject({ nomOrganisme: 'Kinshasa Déménagements', paysCode: 'CD', devise: 'CDF', signataireFonction: 'Le Directeur', villeSignature: 'Brazzaville' });
    expect(etat.termine?.structure).toEqual(etat.structure);
    expect(etat.journal[0]).toMatchObject({ action: 'INITIALISATION', details: 'Kinshasa Déménagements', utilisateur: 'Patron' });
    expect(etat.brouillon).toBeNull();
    expect(etat.marqueur).toBe(etat.comptes[0]!['id']);
    await contexte.close();
  });

  it('says so in French and stays on screen when the store refuses the account, then succeeds on retry', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 390, height: 844 } });
    const page = await ouvrir(contexte, adresse('assistant'));
    await page.getByTestId('champ-identifiant').fill('  ');
    await page.getByTestId('bouton-creer-proprietaire').click();
    await expect(page.getByTestId('message-assistant').innerText()).resolves.toBe("L'identifiant Propriétaire est obligatoire.");
    await page.getByTestId('champ-identifiant').fill('patron');
    await page.getByTestId('champ-pin').fill('123456');
    await page.evaluate(() => (window as unknown as { banc: Banc }).banc.pannes.add('ecrireParametre'));
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByText("n'a pas pu être enregistré").waitFor();
    await expect(page.getByTestId('message-assistant').innerText()).resolves.toContain('QuotaExceededError');
    await expect(page.getByTestId('champ-pin').inputValue()).resolves.toBe('123456');
    await capture(page, 'acces-assistant-echec-390');
    expect(await page.evaluate(() => (window as unknown as { banc: Banc }).banc.depot.lireTable('comptes'))).toEqual([]);

    await page.evaluate(() => (window as unknown as { banc: Banc }).banc.pannes.clear());
    await page.getByTestId('bouton-creer-proprietaire').click();
    await page.getByTestId('espace-ouvert').waitFor();
    const structure = await page.evaluate(() => (window as unknown as { banc: Banc }).banc.depot.lireParametre('structure'));
    expect(structure).toMatchObject({ nomOrganisme: 'Mon Entreprise', villeSignature: 'Brazzaville', signataireFonction: 'Le Directeur', paysCode: 'CG' });
    await contexte.close();
  });
});

const PNG_1PX = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

describe('settings screen', () => {
  it('saves the identity with its journal entry, imports a signature and goes back to handwriting', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await ouvrir(contexte, adresse('parametres'));
    await page.getByTestId('param-mentions').fill('Mes lignes à moi');
    await page.getByTestId('param-pays').selectOption('CD');
    await expect(page.getByTestId('param-mentions').inputValue()).resolves.toBe('République démocratique du Congo\nDevise : CDF (CDF)');
    await page.getByTestId('param-nom-org').fill('');
    await page.getByTestId('btn-sauver-structure').click();
    await attendreMessage(page, 'Identité et préférences documentaires enregistrées.');
    const apres = await page.evaluate(async () => {
      const b = (window as unknown as { banc: Banc }).banc;
      return { s: await b.depot.lireParametre('structure'), j: (await b.depot.dernieresEntreesJournal(1))[0] };
    });
    expect(apres.s).toMatchObject({ nomOrganisme: '', devise: 'CDF', paysCode: 'CD' });
    expect(apres.j).toMatchObject({ action: 'MAJ_PARAMETRES', details: '', utilisateur: 'Patron' });

    await page.getByTestId('fichier-signature').setInputFiles({ name: 'signature.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1PX, 'base64') });
    await attendreMessage(page, 'Visuel importé et activé pour vos documents A4.');
    await expect(page.getByTestId('case-signature').isChecked()).resolves.toBe(true);
    await page.getByTestId('apercu-signature').waitFor();
    await expect(page.getByTestId('fichier-signature').inputValue()).resolves.toBe('');

    // Refused by content: a PDF renamed .png, then PNG bytes the browser cannot decode.
    const refuses = [
      { name: 'cachet.png', mimeType: 'image/png', buffer: Buffer.from('%PDF-1.7\n1 0 obj\n<<>>\nendobj\n') },
      { name: 'cachet.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1PX, 'base64').subarray(0, 30) },
    ];
    for (const fichier of refuses) {
      await page.getByTestId('fichier-cachet').setInputFiles(fichier);
      await attendreMessage(page, 'Impossible de charger ce fichier image.');
      expect(await page.getByTestId('apercu-cachet').count()).toBe(0);
      await page.getByRole('button', { name: 'Fermer' }).click();
    }

    await page.getByTestId('btn-retour-manuscrit').click();
    await attendreMessage(page, 'Retour au manuscrit activé');
    await expect(page.getByTestId('case-signature').isChecked()).resolves.toBe(false);
    await page.getByTestId('apercu-signature').waitFor();
    const s = (await page.evaluate(() => (window as unknown as { banc: Banc }).banc.depot.lireParametre('structure'))) as Record<string, unknown>;
    expect(s).toMatchObject({ apposerSignature: false, apposerCachet: false, signatureDataUrl: `data:image/png;base64,${PNG_1PX}` });
    expect(s['cachetDataUrl']).toBeUndefined();

    await page.getByRole('button', { name: 'Fermer' }).click();
    expect(await page.getByTestId('message-parametres').count()).toBe(0);
    await contexte.close();
  });

  it('moves the display sliders, generates and erases examples, and reports a failed save', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await ouvrir(contexte, adresse('parametres'));
    await page.getByTestId('slider-hauteur-champs').fill('52');
    await page.getByText('Hauteur (52 px)').waitFor();
    expect(await page.evaluate(() => document.documentElement.style.getPropertyValue('--tavrin-field-height'))).toBe('52px');
    await page.getByTestId('btn-generer-exemples').click();
    await attendreMessage(page, '15 exemples créés.');
    await page.getByTestId('btn-effacer-exemples').click();
    await page.getByText('15 exemples supprimés (vos fiches réelles sont préservées).').waitFor();

    await page.evaluate(() => (window as unknown as { banc: Banc }).banc.pannes.add('ecrireParametre'));
    await page.getByTestId('case-logo').check();
    await page.getByText("Le profil n'a pas pu être enregistré").waitFor();
    await contexte.close();
  });
});

describe('captures', () => {
  it.each([
    ['clair', 1280],
    ['sombre', 1280],
    ['clair', 390],
    ['sombre', 390],
  ])('of the assistant, the lock screen and the settings, theme %s, %i px wide', async (theme, largeur) => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: largeur, height: largeur > 600 ? 900 : 844 } });
    const suffixe = `${theme}-${largeur}`;
    const assistant = await ouvrir(contexte, adresse('assistant', { theme }));
    await assistant.getByTestId('champ-pin').fill('4829');
    await capture(assistant, `acces-assistant-etape1-${suffixe}`);
    await assistant.getByTestId('bouton-configurer-structure').click();
    await assistant.getByTestId('champ-nom-structure').fill('Ngoma Déménagements & Plateaux');
    await capture(assistant, `acces-assistant-etape2-${suffixe}`);

    const verrou = await ouvrir(contexte, adresse('verrou', { theme, equipe: '1' }));
    await verrou.getByTestId('login-pin').fill('482');
    await capture(verrou, `acces-verrouillage-${suffixe}`);

    const parametres = await ouvrir(contexte, adresse('parametres', { theme }));
    await parametres.getByTestId('fichier-logo').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from(PNG_1PX, 'base64') });
    await parametres.getByTestId('message-parametres').waitFor();
    await capture(parametres, `acces-parametres-${suffixe}`);
    await contexte.close();
  });
});
