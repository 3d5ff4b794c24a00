import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { compteEquipe, ecrireDansLaBase } from './modeles/magasin';
import { EcranModulePage } from './modeles/module';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// The module screen in a clerk's day: deleting after a search, a double click on a header,
// drafts left for the next day and another account, a refused save on a phone, a negotiated
// price, long wrapped cells in a long list, the keyboard, and the date fields' hints.

const banc = bancNavigateur(servirDist);

beforeAll(() => {
  mkdirSync(dossierCaptures, { recursive: true });
});

async function appareil(largeur = 1280, hauteur = 900): Promise<{ contexte: BrowserContext; page: Page; ecran: EcranModulePage }> {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: largeur, height: hauteur } });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  return { contexte, page, ecran: new EcranModulePage(page) };
}

const focusDans = (page: Page, testid: string) =>
  page.evaluate((id) => document.querySelector(`[data-testid="${id}"]`)?.contains(document.activeElement) ?? false, testid);

describe('écran module — sélection et tri', () => {
  it('« Supprimer (n) » et sa confirmation ne comptent que les fiches listées ; les fiches cachées par la recherche restent', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module1');
    await ecran.selectionner('FRM-KVL-001');
    await ecran.selectionner('FRM-KVL-003');
    await ecran.rechercher('Marché Central');
    await expect.poll(() => ecran.lignes().count()).toBe(1);
    expect(await page.getByTestId('btn-supprimer-selection').innerText()).toBe('Supprimer (1)');
    await page.getByTestId('btn-supprimer-selection').click();
    expect(await page.getByRole('dialog', { name: 'Confirmer la suppression' }).innerText()).toContain('supprimer définitivement 1 élément(s) sélectionné(s) ?');
    await ecran.confirmerSuppression();
    await expect.poll(() => ecran.message().innerText()).toContain('1 élément(s) supprimé(s) définitivement.');

    await ecran.rechercher('');
    await expect.poll(() => ecran.colonne(0)).toEqual(['EXEMPLEFRM-KVL-001', 'EXEMPLEFRM-KVL-002']);
    // The hidden record stays selected and is counted again once listed.
    expect(await page.getByTestId('btn-supprimer-selection').innerText()).toBe('Supprimer (1)');
    await contexte.close();
  });

  it('un double-clic sur un en-tête ouvre l’alignement sans trier ni changer la mémoire de la liste', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module1');
    await ecran.trier('designation');
    const ordre = await ecran.colonne(0);
    const entete = page.getByTestId('entete-designation');
    expect(await entete.getAttribute('aria-sort')).toBe('ascending');

    await entete.dblclick();
    await page.getByTestId('barre-alignement').waitFor();
    // Longer than the wait of a single click for a second one.
    await page.waitForTimeout(600);
    expect(await entete.getAttribute('aria-sort')).toBe('ascending');
    expect(await ecran.colonne(0)).toEqual(ordre);

    await ecran.ouvrir('module4');
    await ecran.ouvrir('module1');
    expect(await page.getByTestId('entete-designation').getAttribute('aria-sort')).toBe('ascending');
    expect(await ecran.colonne(0)).toEqual(ordre);
    await contexte.close();
  });

  it('au clavier : en-têtes de tri en boutons avec aria-sort, cibles d’alignement, dialogue qui garde puis rend le focus', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module1');
    await page.getByTestId('recherche-module').focus();
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press('Tab');
      if (await page.evaluate(() => document.activeElement?.getAttribute('data-testid') === 'tri-code_formule')) break;
    }
    expect(await page.evaluate(() => `${document.activeElement?.tagName}|${document.activeElement?.textContent}`)).toMatch(/^BUTTON\|Code formule/);
    await page.getByTestId('entete-designation').click();
    await expect.poll(() => page.getByTestId('entete-designation').getAttribute('aria-sort')).toBe('ascending');
    expect(await page.getByTestId('entete-code_formule').getAttribute('aria-sort')).toBe('none');
    await page.getByTestId('tri-code_formule').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('entete-code_formule').getAttribute('aria-sort')).toBe('ascending');
    expect(await ecran.colonne(0)).toEqual(['EXEMPLEFRM-KVL-001', 'EXEMPLEFRM-KVL-002', 'EXEMPLEFRM-KVL-003']);
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('entete-code_formule').getAttribute('aria-sort')).toBe('descending');

    // Alignment mode: a cell is reached by Tab and chosen with Enter.
    await page.getByTestId('btn-alignement').click();
    await page.getByTestId('barre-alignement').waitFor();
    const cellule = ecran.ligne('FRM-KVL-002').locator('td').nth(2);
    await cellule.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => cellule.getAttribute('class')).toContain('tavrin-align-cible');
    await page.getByTestId('btn-alignement').click();

    // The delete dialog keeps Tab inside and gives the focus back when it closes.
    await ecran.selectionner('FRM-KVL-001');
    await page.getByTestId('btn-supprimer-selection').focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('dialogue-suppression').waitFor();
    // The dialog takes the focus once it has painted; a Tab pressed before would leave from the button.
    await expect.poll(() => focusDans(page, 'dialogue-suppression')).toBe(true);
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      expect(await focusDans(page, 'dialogue-suppression')).toBe(true);
    }
    await page.keyboard.press('Shift+Tab');
    expect(await focusDans(page, 'dialogue-suppression')).toBe(true);
    await page.keyboard.press('Escape');
    await page.getByTestId('dialogue-suppression').waitFor({ state: 'detached' });
    // The focus goes back once the dialog's closing has been drawn, not in the same instant.
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('btn-supprimer-selection');
    await contexte.close();
  });
});

describe('écran module — formulaire', () => {
  it('un brouillon abandonné revient le lendemain sans son code, sa date ni ses calculs ; il s’efface ; un autre compte ne le voit pas', async () => {
    const { contexte, page, ecran } = await appareil();
    await contexte.clock.setFixedTime(new Date(2026, 11, 1, 9, 0, 0));
    await ecran.ouvrir('module3');
    await ecran.nouveau();
    const code = await ecran.champ('numero_facture').inputValue();
    expect(await ecran.champDate('date_facture').inputValue()).toBe('01/12/2026');
    await ecran.taper('nom_client', 'Famille Mabiala');
    await ecran.taper('quantite', '2');
    await ecran.taper('prix_unitaire', '30000');
    await ecran.annuler();
    await page.getByTestId('btn-abandonner').click();
    await ecran.attendreListe();

    // The next day, same account.
    await contexte.clock.setFixedTime(new Date(2026, 11, 2, 8, 30, 7, 321));
    await ecran.nouveau();
    expect(await page.getByTestId('brouillon-restaure').innerText()).toContain('Brouillon restauré');
    expect(await ecran.champ('nom_client').inputValue()).toBe('Famille Mabiala');
    expect(await ecran.champ('numero_facture').inputValue()).not.toBe(code);
    expect(await ecran.champDate('date_facture').inputValue()).toBe('02/12/2026');
    expect((await ecran.champ('montant_total').inputValue()).replace(/[\u00A0\u202F]/g, ' ')).toBe('60 000 FCFA');
    await page.getByTestId('btn-effacer-brouillon').click();
    expect(await ecran.champ('nom_client').inputValue()).toBe('');
    expect(await page.getByTestId('brouillon-restaure').count()).toBe(0);

    // A draft of the owner is never offered to another account on the same computer.
    await ecran.taper('nom_client', 'Client du patron');
    await ecran.annuler();
    await page.getByTestId('btn-abandonner').click();
    await ecrireDansLaBase(page, 'comptes', compteEquipe('ope', 'operateur', '111111', 'Olivier Opérateur'));
    await page.reload();
    await new Espace(page).verrouiller();
    await new EcranVerrou(page).deverrouiller('111111', 'ope');
    await new Espace(page).attendreAccueil();
    await ecran.ouvrir('module3');
    await ecran.nouveau();
    expect(await ecran.champ('nom_client').inputValue()).toBe('');
    expect(await page.getByTestId('brouillon-restaure').count()).toBe(0);
    await contexte.close();
  });

  it('sur téléphone, un enregistrement refusé compte les erreurs sur la ligne de message et met le premier champ fautif en vue avec le focus', async () => {
    const { contexte, page, ecran } = await appareil(360, 740);
    await ecran.ouvrir('module2');
    await ecran.nouveau();
    // Scrolled to the bottom of the long form, as a clerk reaching the button.
    await page.getByTestId('btn-enregistrer').scrollIntoViewIfNeeded();
    await ecran.enregistrer();
    const erreurs = await page.locator('.tavrin-message-champ').count();
    expect(erreurs).toBeGreaterThan(1);
    expect(await ecran.message().innerText()).toContain(`Enregistrement impossible : ${erreurs} champs à corriger.`);
    const premier = await page.locator('[data-champ]:has(.tavrin-message-champ)').first().getAttribute('data-champ');
    await expect
      .poll(() =>
        page.evaluate(() => {
          const actif = document.activeElement;
          const r = actif?.getBoundingClientRect();
          return actif && r ? `${actif.closest('[data-champ]')?.getAttribute('data-champ')}|${r.top >= 0 && r.bottom <= window.innerHeight}` : '';
        }),
      )
      .toBe(`${premier}|true`);
    await page.screenshot({ path: join(dossierCaptures, 'module-refus-telephone.png') });
    await contexte.close();
  });

  it('retaper « Prestation facturée » sur une facture existante garde le tarif négocié ; un tarif vide prend celui de la liste', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module3');
    await ecran.modifier('FAC-KVL-201');
    await ecran.taper('prix_unitaire', '80000');
    await ecran.taper('code_formule', 'FRM-KVL-002');
    expect((await ecran.champ('prix_unitaire').inputValue()).replace(/[\u00A0\u202F]/g, ' ')).toBe('80 000');
    // The clerk empties the price with the keyboard.
    await ecran.champ('prix_unitaire').click();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await ecran.champ('prix_unitaire').blur();
    expect(await ecran.champ('prix_unitaire').inputValue()).toBe('');
    await ecran.taper('code_formule', 'FRM-KVL-003');
    expect((await ecran.champ('prix_unitaire').inputValue()).replace(/[\u00A0\u202F]/g, ' ')).toBe('45 000');
    await contexte.close();
  });

  it('les champs date portent la marque « ? » et l’infobulle de leur libellé', async () => {
    const { contexte, page, ecran } = await appareil();
    await ecran.ouvrir('module2');
    await ecran.nouveau();
    const libelle = page.locator('[data-champ="date_mission"] label').first();
    expect(await libelle.locator('.tavrin-champ-aide').innerText()).toBe('?');
    expect(await libelle.getAttribute('title')).toMatch(/^Date mission — .+/);
    await contexte.close();
  });
});

describe('écran module — longue liste', () => {
  it('300 fiches dont des textes longs : les cellules se lisent entières, chaque rang garde sa hauteur, le bas de liste s’affiche', async () => {
    const { contexte, page, ecran } = await appareil();
    await page.evaluate(
      () =>
        new Promise<void>((resoudre, rejeter) => {
          const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
          ouverture.onerror = () => rejeter(ouverture.error);
          ouverture.onsuccess = () => {
            const base = ouverture.result;
            const tx = base.transaction('materiel_demenagement', 'readwrite');
            for (let i = 0; i < 300; i++) {
              const long = i % 7 === 3;
              tx.objectStore('materiel_demenagement').put({
                id: `mat-${String(i).padStart(3, '0')}`,
                code_stock: `MAT-${String(i).padStart(3, '0')}`,
                designation: long ? `Sangles à cliquet renforcées longueur six mètres pour camion plateau, lot ${i} fin` : `Carton ${i}`,
                quantite_stock: i,
                seuil_alerte: 5,
                prix_unitaire: 1000,
                statut: 'Disponible',
                est_formation: false,
              });
            }
            tx.oncomplete = () => {
              base.close();
              resoudre();
            };
          };
        }),
    );
    await ecran.ouvrir('module4');
    // Written behind the store's back: the list may first show the table the store kept, then what its check reads.
    await expect.poll(() => ecran.ligneCompte().innerText()).toBe('300 éléments');
    expect(await ecran.lignes().count()).toBeLessThan(100);
    const longue = ecran.ligne('MAT-003').locator('td').nth(2);
    expect(await longue.innerText()).toContain('lot 3 fin');
    expect(await longue.locator('[title]').getAttribute('title')).toBe('Sangles à cliquet renforcées longueur six mètres pour camion plateau, lot 3 fin');
    const mesure = (texte: string) => ecran.ligne(texte).evaluate((tr) => tr.getBoundingClientRect().height);
    // The long text wraps: its row is taller than a short one, and nothing is cut.
    expect(await mesure('MAT-003')).toBeGreaterThan(await mesure('MAT-000'));
    expect(await longue.locator('[title]').evaluate((s) => s.getClientRects().length)).toBeGreaterThan(1);
    expect(await longue.evaluate((td) => td.scrollWidth <= td.clientWidth && td.scrollHeight <= td.clientHeight)).toBe(true);

    // The spacers add up to the rows they stand for: at the bottom, the last row ends the table.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await ecran.ligne('MAT-299').waitFor();
    await expect
      .poll(() =>
        page.evaluate(() => {
          const corps = document.querySelector('[data-testid="table-module"] tbody');
          const rangs = corps?.querySelectorAll('tr[data-id]');
          const dernier = rangs?.[rangs.length - 1];
          return dernier && corps ? `${dernier.getAttribute('data-id')}|${Math.round(corps.getBoundingClientRect().bottom - dernier.getBoundingClientRect().bottom)}` : '';
        }),
      )
      .toBe('mat-299|0');
    // Scrolling back up to the top shows the first rows again, at the top of the body.
    await page.evaluate(() => window.scrollTo(0, 0));
    await ecran.ligne('MAT-000').waitFor();
    expect(await page.evaluate(() => document.querySelector('[data-testid="table-module"] tbody tr')?.getAttribute('data-id'))).toBe('mat-000');
    await page.screenshot({ path: join(dossierCaptures, 'module-longue-liste-textes-longs.png') });
    await contexte.close();
  });
});

describe('écran module — deux fenêtres sur la même fiche', () => {
  it('le formulaire ouvert avant une modification faite dans une autre fenêtre ne l’écrase pas : conflit « Cet ordinateur » avec les deux versions', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module3');
    await ecran.modifier('FAC-KVL-202');

    // A second window of the same program saves the same invoice meanwhile.
    const autre = await contexte.newPage();
    await autre.goto(banc.serveur.url);
    await new EcranVerrou(autre).attendre();
    await new EcranVerrou(autre).deverrouiller('246810');
    await new Espace(autre).attendreAccueil();
    const ecranAutre = new EcranModulePage(autre);
    await ecranAutre.ouvrir('module3');
    await ecranAutre.modifier('FAC-KVL-202');
    await ecranAutre.taper('nom_client', 'Client de la deuxième fenêtre');
    await ecranAutre.enregistrerEtRevenir();
    await ecranAutre.ligne('Client de la deuxième fenêtre').waitFor();

    await ecran.taper('nom_client', 'Client de la première fenêtre');
    await ecran.enregistrer();
    const dialogue = page.getByTestId('modal-conflit');
    await dialogue.waitFor();
    expect(await page.getByTestId('badge-conflit').innerText()).toBe('Cet ordinateur');
    const tableau = await page.getByTestId('table-conflit').innerText();
    expect(tableau).toContain('Client de la première fenêtre');
    expect(tableau).toContain('Client de la deuxième fenêtre');
    await page.screenshot({ path: join(dossierCaptures, 'module-conflit-deux-fenetres.png') });

    // Keeping this window's version writes it above the other one.
    await page.getByTestId('btn-garder-local').click();
    await dialogue.waitFor({ state: 'detached' });
    await ecranAutre.ouvrir('module4');
    await ecranAutre.ouvrir('module3');
    await expect.poll(() => ecranAutre.ligne('Client de la première fenêtre').count(), { timeout: 15_000 }).toBe(1);
    expect(await ecranAutre.ligne('Client de la deuxième fenêtre').count()).toBe(0);
    await contexte.close();
  });
});
