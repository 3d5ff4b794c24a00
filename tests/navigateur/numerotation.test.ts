import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist, servirSources } from './outils';

// Invoice numbering on Chromium's real IndexedDB: two windows of the program taking numbers at
// the same time, then a quote turned into its invoice, duplicated and cancelled on the screen.

const sources = bancNavigateur(servirSources);
const programme = bancNavigateur(servirDist);

beforeAll(() => {
  mkdirSync(dossierCaptures, { recursive: true });
});

const MODULE_DEPOT = 'ui/records/depot-idb.ts';
const F = 'factures_demenagement';

/** `n` invoices and `n` quotes written at once from this window, each through its own transaction. */
function creerEnRafale(page: Page, chemin: string, fenetre: string, n: number) {
  return page.evaluate(
    async ({ chemin, F, fenetre, n }) => {
      // Built at run time so that the test runner leaves this import to the page.
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<typeof import('../../ui/records/depot-idb')>;
      const { ouvrirDepotIdb } = await importer(chemin);
      const depot = await ouvrirDepotIdb();
      const travaux = [];
      for (let i = 0; i < n; i++) {
        const base = { date_facture: '10/03/2026', nom_client: `${fenetre} ${i}` };
        travaux.push(depot.ecrireEnregistrement(F, { ...base, numero_facture: 'FAC-2026-provisoire-0001', statut: 'Acompte versé' }, fenetre));
        travaux.push(depot.ecrireEnregistrement(F, { ...base, numero_facture: 'FAC-2026-provisoire-0001', statut: 'Devis envoyé' }, fenetre));
      }
      const ecrits = await Promise.all(travaux);
      depot.fermer();
      return ecrits.map((e) => String(e['numero_facture']));
    },
    { chemin, F, fenetre, n },
  );
}

function lireNumeros(page: Page, chemin: string) {
  return page.evaluate(
    async ({ chemin, F }) => {
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<typeof import('../../ui/records/depot-idb')>;
      const { ouvrirDepotIdb } = await importer(chemin);
      const depot = await ouvrirDepotIdb();
      const numeros = (await depot.lireTable(F)).map((e) => String(e['numero_facture']));
      const compteurs = await depot.lireMeta('compteurs_numerotation');
      depot.fermer();
      return { numeros, compteurs };
    },
    { chemin, F },
  );
}

const serie = (prefixe: string, n: number) => Array.from({ length: n }, (_, i) => `${prefixe}-2026-${String(i + 1).padStart(4, '0')}`);

describe('numérotation sur IndexedDB de Chromium', () => {
  it('deux fenêtres qui enregistrent en même temps : aucun numéro en double, aucun trou', async () => {
    const contexte = await sources.chromium.nouveauContexte();
    const [a, b] = [await contexte.newPage(), await contexte.newPage()];
    await Promise.all([a.goto(sources.serveur.url), b.goto(sources.serveur.url)]);
    const chemin = sources.serveur.module(MODULE_DEPOT);
    const [deA, deB] = await Promise.all([creerEnRafale(a, chemin, 'A', 25), creerEnRafale(b, chemin, 'B', 25)]);
    expect(new Set([...deA, ...deB]).size).toBe(100);
    const { numeros, compteurs } = await lireNumeros(a, chemin);
    expect(numeros.sort()).toEqual([...serie('DEV', 50), ...serie('FAC', 50)].sort());
    expect(compteurs).toEqual({ 'FAC-2026': 50, 'DEV-2026': 50 });
    await contexte.close();
  });
});

describe('devis, facture, copie et annulation à l’écran', () => {
  it('un devis envoyé devient sa facture numérotée ; le devis affiche « Facturé : FAC-… » ; la copie prend le numéro suivant ; la facture s’annule sans se supprimer', async () => {
    const contexte = await programme.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await contexte.newPage();
    await page.goto(programme.serveur.url);
    await new Assistant(page).creerProprietaire('246810', 'patron');
    const ecran = new EcranModulePage(page);
    // The row whose number (first column) is this one; a quote's row also names its invoice.
    const ligne = (numero: string) => ecran.lignes().filter({ has: page.locator('td:nth-child(2)', { hasText: new RegExp(`^${numero}`) }) });
    const annee = new Date().getFullYear();
    await ecran.ouvrir('module3');

    await page.getByTestId('btn-creer-premier').click();
    expect(await ecran.champ('numero_facture').inputValue()).toMatch(new RegExp(`^FAC-${annee}-provisoire-\\d{4}$`));
    await ecran.taper('nom_client', 'Famille Okemba');
    await ecran.taper('code_formule', 'FRM-KVL-001');
    await ecran.taper('quantite', '2');
    await ecran.taper('prix_unitaire', '75000');
    await ecran.taper('montant_verse', '0');
    await ecran.choisir('statut', 'Devis envoyé');
    await ecran.enregistrerEtRevenir();
    await expect.poll(() => ecran.message().innerText()).toContain(`Enregistrement créé avec succès. Numéro attribué : DEV-${annee}-0001.`);

    await ecran.ouvrirFiche('Famille Okemba');
    await page.getByTestId('btn-transformer-facture').click();
    await expect.poll(() => page.getByTestId('titre-fiche').innerText()).toBe(`Fiche Devis / Facture — FAC-${annee}-0001`);
    expect(await page.getByTestId('mention-lien').innerText()).toBe(`Devis d'origine : DEV-${annee}-0001`);
    expect(await ecran.message().innerText()).toContain(`Facture FAC-${annee}-0001 créée depuis le devis DEV-${annee}-0001.`);
    expect(await page.getByTestId('fiche-statut').innerText()).toBe('Solde livraison');
    expect((await page.getByTestId('fiche-montant_total').innerText()).replace(/\s/g, '')).toBe('150000FCFA');
    // A new set-up numbers invoices continuously: no deletion, a cancellation.
    expect(await page.getByTestId('btn-supprimer-fiche').count()).toBe(0);
    await page.screenshot({ path: join(dossierCaptures, 'facture-depuis-devis.png') });

    await page.getByTestId('btn-retour-liste').click();
    await ecran.attendreListe();
    const ligneDevis = ligne(`DEV-${annee}-0001`);
    await expect.poll(() => ligneDevis.getByTestId('mention-lien').innerText()).toBe(`Facturé : FAC-${annee}-0001`);
    await page.screenshot({ path: join(dossierCaptures, 'liste-devis-facture.png') });
    // Turning it again is refused: the quote is already invoiced.
    await ligne(`DEV-${annee}-0001`).getByTestId('btn-ouvrir').click();
    await page.getByTestId('vue-fiche').waitFor();
    await page.getByTestId('btn-transformer-facture').click();
    await expect.poll(() => ecran.message().innerText()).toContain(`Ce devis est déjà facturé : FAC-${annee}-0001.`);
    await page.getByTestId('btn-retour-liste').click();

    // A second quote from a copy of the first.
    await ecran.attendreListe();
    await ligne(`DEV-${annee}-0001`).getByTestId('btn-dupliquer').click();
    await page.getByTestId('vue-formulaire').waitFor();
    expect(await ecran.champ('nom_client').inputValue()).toBe('Famille Okemba');
    expect(await ecran.champ('numero_facture').inputValue()).toMatch(/provisoire/);
    await ecran.enregistrerEtRevenir();
    await expect.poll(() => ecran.message().innerText()).toContain(`Numéro attribué : DEV-${annee}-0002.`);

    // The invoice is cancelled: still listed, out of the money tiles.
    await ligne(`FAC-${annee}-0001`).getByTestId('btn-ouvrir').click();
    await page.getByTestId('vue-fiche').waitFor();
    await page.getByTestId('btn-annuler-facture').click();
    await expect.poll(() => page.getByTestId('fiche-statut').innerText()).toBe('Annulée');
    expect(await page.getByTestId('btn-annuler-facture').count()).toBe(0);
    await page.getByTestId('btn-retour-liste').click();
    await ecran.attendreListe();
    await expect.poll(() => ecran.lignes().count()).toBe(3);
    const tuiles = await ecran.tuiles();
    expect(tuiles['Total total ttc']?.replace(/\s/g, '')).toBe('300000FCFA');

    // Setting off: the invoice can be deleted again, as before the setting existed.
    await page.getByTestId('bouton-parametres').click();
    const caseNumerotation = page.getByTestId('case-numerotation-continue');
    expect(await caseNumerotation.isChecked()).toBe(true);
    await caseNumerotation.uncheck();
    await expect.poll(() => page.getByTestId('message-parametres').locator('span').innerText()).toContain('Numérotation continue des factures désactivée');
    await page.getByTestId('param-numerotation').screenshot({ path: join(dossierCaptures, 'reglage-numerotation.png') });
    await ecran.ouvrir('module3');
    await ligne(`FAC-${annee}-0001`).getByTestId('btn-ouvrir').click();
    await page.getByTestId('vue-fiche').waitFor();
    expect(await page.getByTestId('btn-annuler-facture').count()).toBe(0);
    await page.getByTestId('btn-supprimer-fiche').click();
    await ecran.confirmerSuppression();
    await expect.poll(() => ecran.message().innerText()).toContain('1 élément(s) supprimé(s) définitivement.');
    await expect.poll(() => ecran.lignes().count()).toBe(2);
    await contexte.close();
  });
});
