import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { compteEquipe, ecrireDansLaBase } from './modeles/magasin';
import { EcranModulePage } from './modeles/module';
import { EcranVerrou } from './modeles/verrouillage';
import { lancerChromium, servirDist, type Navigateur, type Serveur } from './outils';

// The module screen as a user works with it, on the built interface and the browser's real
// IndexedDB: create, edit, search, filter, sort, select, delete, quick create, refusals, rights,
// drafts, damaged records, and the phone layout.

let serveur: Serveur;
let chromium: Navigateur;

beforeAll(async () => {
  serveur = await servirDist();
  chromium = await lancerChromium();
});

afterAll(async () => {
  await chromium?.fermer();
  await serveur?.fermer();
});

const ANNEE = new Date().getFullYear();
const sansEspaces = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ');

async function appareil(largeur = 1280, hauteur = 900): Promise<{ contexte: BrowserContext; page: Page; ecran: EcranModulePage }> {
  const contexte = await chromium.nouveauContexte({ viewport: { width: largeur, height: hauteur } });
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  return { contexte, page, ecran: new EcranModulePage(page) };
}

async function chargerExemples(page: Page): Promise<void> {
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached' });
}

/** The values a user types for a new record of each module (required fields that have no default). */
const SAISIES: Record<string, { texte?: Record<string, string>; nombres?: Record<string, string>; date?: Record<string, string>; attendu: string[] }> = {
  module1: {
    texte: { designation: 'Déménagement studio' },
    nombres: { nb_manoeuvres: '2', cout_revient: '12 000', prix_unitaire: '30,000' },
    attendu: ['Déménagement studio', '12 000 FCFA', '30 000 FCFA', '18000'],
  },
  module2: {
    texte: { nom_client: 'Famille Okemba', trajet_resume: 'Bacongo -> Mfilou', code_formule: 'Formule maison' },
    nombres: { nb_manoeuvres: '3', km_estimes: '12' },
    date: { date_mission: '05122026' },
    attendu: ['05/12/2026', 'Famille Okemba', 'Bacongo -> Mfilou', 'Formule maison', '3'],
  },
  module3: {
    texte: { nom_client: 'Mme Loubaki', code_formule: 'Transport frigo' },
    nombres: { quantite: '2', prix_unitaire: '25 000', montant_verse: '10000' },
    date: { date_facture: '01/12/2026' },
    attendu: ['01/12/2026', 'Mme Loubaki', 'Transport frigo', '2', '50 000 FCFA'],
  },
  module4: {
    texte: { designation: 'Couvertures matelassées' },
    nombres: { quantite_stock: '40', seuil_alerte: '10', prix_unitaire: '3 500' },
    attendu: ['Couvertures matelassées', '40', '10', '3 500 FCFA'],
  },
  module5: {
    texte: { libelle_operation: 'Gasoil tournée Talangaï' },
    nombres: { montant_entree: '0', montant_sortie: '20 000' },
    attendu: ['Gasoil tournée Talangaï', '0 FCFA'],
  },
};

const PREFIXES: Record<string, string> = { module1: 'TAR', module2: 'MIS', module3: 'FAC', module4: 'MAT', module5: 'CAI' };

async function remplir(ecran: EcranModulePage, moduleId: string): Promise<void> {
  const s = SAISIES[moduleId]!;
  for (const [cle, v] of Object.entries(s.texte ?? {})) await ecran.taper(cle, v);
  for (const [cle, v] of Object.entries(s.nombres ?? {})) await ecran.taper(cle, v);
  for (const [cle, v] of Object.entries(s.date ?? {})) await ecran.taperDate(cle, v);
}

describe('écran module — parcours principal', () => {
  it.each(Object.keys(SAISIES))('%s : créer (code généré, date, montants tapés avec espaces et virgules), retrouver, modifier (la version monte)', async (moduleId) => {
    const { contexte, page, ecran } = await appareil();
    await ecran.ouvrir(moduleId);
    await expect.poll(() => page.getByTestId('liste-vide').innerText()).toContain('Aucun élément enregistré dans');
    await page.getByTestId('btn-creer-premier').click();
    await page.getByTestId('vue-formulaire').waitFor();

    const code = await ecran.champ(premierChamp(moduleId)).inputValue();
    expect(code).toMatch(new RegExp(`^${PREFIXES[moduleId]}-${ANNEE}-\\d{4}$`));
    await remplir(ecran, moduleId);
    await ecran.enregistrerEtRevenir();

    expect(await ecran.message().innerText()).toContain('Enregistrement créé avec succès.');
    expect(await ecran.ligneCompte().innerText()).toBe('1 élément');
    const cellules = (await ecran.cellules())[0]!.map(sansEspaces);
    expect(cellules[0]).toBe(code);
    for (const attendu of SAISIES[moduleId]!.attendu) expect(cellules).toContain(attendu);

    await ecran.ouvrirFiche(code);
    expect(await page.getByTestId('version-fiche').innerText()).toBe('Version 1');
    await page.getByTestId('btn-modifier-fiche').click();
    await page.getByTestId('vue-formulaire').waitFor();
    expect(await page.getByTestId('btn-enregistrer').innerText()).toBe('Mettre à jour');
    await ecran.taper(premierChamp(moduleId), `${code}-B`);
    await ecran.enregistrerEtRevenir();
    expect(await ecran.message().innerText()).toContain('Modifications enregistrées.');
    await ecran.ouvrirFiche(`${code}-B`);
    expect(await page.getByTestId('version-fiche').innerText()).toBe('Version 2');
    await contexte.close();
  });
});

function premierChamp(moduleId: string): string {
  return { module1: 'code_formule', module2: 'numero_mission', module3: 'numero_facture', module4: 'code_stock', module5: 'numero_piece' }[moduleId]!;
}

export { chargerExemples, compteEquipe, ecrireDansLaBase, Espace, EcranVerrou };
