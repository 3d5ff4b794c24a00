import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { compteEquipe, ecrireDansLaBase } from './modeles/magasin';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, servirDist } from './outils';

// The navigation frame at each window width, the rights of each role in every navigation, and
// the theme remembered per account, on the built interface in Chromium.

const banc = bancNavigateur(servirDist);

const PIN_PROPRIETAIRE = '246810';
const EQUIPE = {
  operateur: compteEquipe('ope', 'operateur', '111111', 'Olivier Opérateur'),
  gestionnaire: compteEquipe('gest', 'gestionnaire', '222222', 'Gisèle Gestion'),
  lecteur: compteEquipe('lect', 'lecteur', '333333', 'Léon Lecteur'),
};
const PINS: Record<string, string> = { ope: '111111', gest: '222222', lect: '333333' };

/** A device with its owner and three team members; the page stands on the owner's dashboard. */
async function appareilAvecEquipe(largeur: number, hauteur = 860): Promise<{ contexte: BrowserContext; page: Page }> {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: largeur, height: hauteur } });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire(PIN_PROPRIETAIRE, 'patron');
  for (const compte of Object.values(EQUIPE)) await ecrireDansLaBase(page, 'comptes', compte);
  await page.reload();
  await new Espace(page).attendreAccueil();
  return { contexte, page };
}

async function changerDeCompte(page: Page, identifiant: string, pin: string): Promise<void> {
  await new Espace(page).verrouiller();
  await new EcranVerrou(page).deverrouiller(pin, identifiant);
  await new Espace(page).attendreAccueil();
}

describe('cadre de navigation', () => {
  it('à 639 px : barre du bas et barre contextuelle, pas de barre latérale ; à 640 px : l\'inverse ; à 1024 px : noms complets et « Masquer menu »', async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 639, height: 800 } });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    await new Assistant(page).creerProprietaire(PIN_PROPRIETAIRE);
    const espace = new Espace(page);

    expect(await page.locator('html').getAttribute('class')).toContain('tavrin-apk-phone');
    expect(await espace.barreLaterale().count()).toBe(0);
    expect(await espace.barreBas().isVisible()).toBe(true);
    expect(await espace.libelles(espace.barreBas())).toEqual(['Tarifs & Formules', 'Planning Camion', 'Devis & Factures', 'Plus']);
    expect(await page.getByTestId('bouton-theme').count()).toBe(0);
    await espace.ouvrirMenuPlus();
    await page.getByTestId('plus-aide').click();
    await espace.barreContextuelle().waitFor();
    expect(await espace.barreContextuelle().innerText()).toContain('Aide interactive');
    expect(await espace.barreBas().count()).toBe(0);
    expect(await espace.menuPlus().count()).toBe(0);
    await page.getByTestId('btn-retour-contextuel').click();
    await espace.attendreAccueil();

    // A field with the focus stands for the on-screen keyboard: the bottom bar steps aside.
    await page.evaluate(() => {
      const champ = document.createElement('input');
      champ.id = 'champ-essai';
      document.querySelector('[data-testid="accueil"]')?.append(champ);
    });
    await page.locator('#champ-essai').focus();
    await expect.poll(() => page.locator('html').getAttribute('class')).toContain('tavrin-kb-open');
    expect(await espace.barreBas().count()).toBe(0);
    await page.locator('#champ-essai').blur();
    await expect.poll(() => page.locator('html').getAttribute('class')).not.toContain('tavrin-kb-open');
    expect(await espace.barreBas().isVisible()).toBe(true);

    // The window's Back event: modules menu open → it closes; then the module → the dashboard.
    await page.getByTestId('bas-module2').click();
    await page.getByTestId('ecran-module').waitFor();
    await espace.ouvrirMenuModules();
    await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    await espace.menuModules().waitFor({ state: 'detached' });
    expect(await page.getByTestId('ecran-module').count()).toBe(1);
    await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    await espace.attendreAccueil();
    await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    expect(await espace.accueil().count()).toBe(1);

    await page.setViewportSize({ width: 640, height: 800 });
    await expect.poll(() => espace.barreLaterale().count()).toBe(1);
    expect(await page.locator('html').getAttribute('class')).not.toContain('tavrin-apk-phone');
    expect(await espace.barreBas().count()).toBe(0);
    expect(await page.getByTestId('btn-retour-header').count()).toBe(0);
    await page.getByTestId('nav-aide').click();
    await page.getByTestId('ecran-aide').waitFor();
    expect(await espace.barreContextuelle().count()).toBe(0);
    expect(await page.getByTestId('nav-module1').innerText()).toBe('Tarifs & Formules');
    await page.getByTestId('btn-retour-header').click();
    await espace.attendreAccueil();
    await espace.ouvrirMenuModules();
    expect(await page.getByTestId('bouton-menu-mobile').getAttribute('aria-expanded')).toBe('true');

    await page.setViewportSize({ width: 1024, height: 800 });
    await expect.poll(() => page.getByTestId('nav-module1').innerText()).toBe('Grille tarifs, formules déménagement et manutention');
    expect(await page.getByTestId('bouton-menu-mobile').count()).toBe(0);
    await page.getByText('Masquer menu').click();
    expect(await espace.barreLaterale().count()).toBe(0);
    await page.getByText('Afficher menu').click();
    expect(await espace.barreLaterale().count()).toBe(1);
    await contexte.close();
  });

  it('ajuste le titre du téléphone sur une ligne, entre 10 et 16,5 px', async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 320, height: 640 } });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    await new Assistant(page).creerProprietaire(PIN_PROPRIETAIRE);
    const titre = page.getByTestId('titre-app-header');
    const mesure = () =>
      titre.evaluate((e) => ({
        taille: parseFloat(getComputedStyle(e).fontSize),
        uneLigne: e.getClientRects().length === 1 && e.scrollWidth <= e.clientWidth + 1,
      }));
    const m = await mesure();
    expect(m.uneLigne).toBe(true);
    expect(m.taille).toBeGreaterThanOrEqual(10);
    expect(m.taille).toBeLessThanOrEqual(16.5);
    await contexte.close();
  });
});

describe('droits des rôles et thème par compte', () => {
  it("n'offre à chaque rôle que ce qu'il peut ouvrir, dans la barre latérale, l'en-tête et les menus", async () => {
    const { contexte, page } = await appareilAvecEquipe(1280);
    const espace = new Espace(page);
    const outils = async () => (await espace.libelles(espace.barreLaterale())).slice(6);

    expect(await outils()).toEqual(['Équipe', 'Audit', 'Formation', 'Aide', 'À propos']);
    expect(await page.getByTestId('bouton-parametres').count()).toBe(1);

    await changerDeCompte(page, 'gest', PINS.gest!);
    expect(await outils()).toEqual(['Audit', 'Formation', 'Aide', 'À propos']);
    expect(await page.getByTestId('bouton-parametres').count()).toBe(0);

    await changerDeCompte(page, 'ope', PINS.ope!);
    expect(await outils()).toEqual(['Formation', 'Aide', 'À propos']);
    expect(await page.getByTestId('bouton-parametres').count()).toBe(0);
    expect((await page.getByTestId('accueil-session').innerText()).replace(/\s+/g, ' ')).toContain('Session : Olivier Opérateur (Opérateur)');
    expect(await page.getByTestId('charger-exemples-accueil').count()).toBe(1);

    await page.setViewportSize({ width: 800, height: 860 });
    await espace.ouvrirMenuModules();
    const menu = await espace.libelles(espace.menuModules());
    expect(menu).toContain('Formation');
    for (const interdit of ['Paramètres', 'Équipe & Wi-Fi', 'Journal SHA-256']) expect(menu).not.toContain(interdit);

    await page.setViewportSize({ width: 390, height: 844 });
    await page.getByTestId('bouton-menu-mobile').click();
    await espace.ouvrirMenuPlus();
    const plus = await espace.libelles(espace.menuPlus());
    expect(plus).toEqual(['Stocks cartons, sangles, matériel et entretien camion', 'Caisse journalière, carburant, manœuvres et bénéfice', 'Tableau de bord', 'Vérifier un document', 'Formation', 'Aide', 'À propos', 'Mode sombre', 'Verrouiller']);

    await page.setViewportSize({ width: 1280, height: 860 });
    await changerDeCompte(page, 'lect', PINS.lect!);
    expect(await outils()).toEqual(['Formation', 'Aide', 'À propos']);
    expect(await page.getByTestId('charger-exemples-accueil').count()).toBe(0);
    await contexte.close();
  });

  it('rend à chaque compte son thème après verrouillage, et le dernier thème de l\'appareil à un compte sans choix', async () => {
    const { contexte, page } = await appareilAvecEquipe(1280);
    const espace = new Espace(page);
    await page.evaluate((id) => localStorage.setItem(`tavrin-theme-${id}`, 'clair'), EQUIPE.operateur.id);

    expect(await espace.theme()).toBe('clair');
    await espace.changerTheme();
    expect(await espace.theme()).toBe('sombre');

    await changerDeCompte(page, 'ope', PINS.ope!);
    expect(await espace.theme()).toBe('clair');
    // The operator's choice is now the device's last one; the reader has none of its own.
    await changerDeCompte(page, 'lect', PINS.lect!);
    expect(await espace.theme()).toBe('clair');
    await changerDeCompte(page, 'patron', PIN_PROPRIETAIRE);
    expect(await espace.theme()).toBe('sombre');
    await changerDeCompte(page, 'gest', PINS.gest!);
    expect(await espace.theme()).toBe('sombre');
    await page.reload();
    await espace.attendreAccueil();
    expect(await espace.theme()).toBe('sombre');
    await contexte.close();
  });
});
