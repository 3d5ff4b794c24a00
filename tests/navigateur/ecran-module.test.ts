import type { BrowserContext, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { compteEquipe, ecrireDansLaBase } from './modeles/magasin';
import { EcranModulePage } from './modeles/module';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, servirDist } from './outils';

// The module screen as a user works with it, on the built interface and the browser's real
// IndexedDB: create, edit, search, filter, sort, select, delete, quick create, refusals, rights,
// drafts, damaged records, and the phone layout.

const banc = bancNavigateur(servirDist);

const ANNEE = new Date().getFullYear();
const sansEspaces = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ');

async function appareil(largeur = 1280, hauteur = 900): Promise<{ contexte: BrowserContext; page: Page; ecran: EcranModulePage }> {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: largeur, height: hauteur } });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  return { contexte, page, ecran: new EcranModulePage(page) };
}

/** The values a user types for a new record of each module (required fields that have no default). */
const SAISIES: Record<string, { texte?: Record<string, string>; nombres?: Record<string, string>; date?: Record<string, string>; choix?: Record<string, string>; attendu: string[] }> = {
  module1: {
    texte: { designation: 'Déménagement studio' },
    nombres: { nb_manoeuvres: '2', cout_revient: '12 000', prix_unitaire: '30,000' },
    attendu: ['Déménagement studio', '12 000 FCFA', '30 000 FCFA', '18 000 FCFA'],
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
    // A deposit: the status says so (a paid status would be questioned at the save).
    choix: { statut: 'Acompte versé' },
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
  for (const [cle, v] of Object.entries(s.choix ?? {})) await ecran.choisir(cle, v);
}

describe('écran module — parcours principal', () => {
  it.each(Object.keys(SAISIES))('%s : créer (code généré, date, montants tapés avec espaces et virgules), retrouver, modifier (la version monte)', async (moduleId) => {
    const { contexte, page, ecran } = await appareil();
    await ecran.ouvrir(moduleId);
    await expect.poll(() => page.getByTestId('liste-vide').innerText()).toContain('Aucun élément enregistré dans');
    await page.getByTestId('btn-creer-premier').click();
    await page.getByTestId('vue-formulaire').waitFor();

    // Invoices and cash pieces show a provisional number: the store gives the next of the series at the save.
    const numerote = moduleId === 'module3' || moduleId === 'module5';
    const provisoire = await ecran.champ(premierChamp(moduleId)).inputValue();
    expect(provisoire).toMatch(new RegExp(`^${PREFIXES[moduleId]}-${ANNEE}-${numerote ? 'provisoire-' : ''}\\d{4}$`));
    const code = numerote ? `${PREFIXES[moduleId]}-${ANNEE}-0001` : provisoire;
    await remplir(ecran, moduleId);
    await ecran.enregistrerEtRevenir();

    expect(await ecran.message().innerText()).toContain('Enregistrement créé avec succès.');
    // The message shows first; the list is drawn again once the table is read back.
    await expect.poll(() => ecran.ligneCompte().innerText()).toBe('1 élément');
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

describe('écran module — liste', () => {
  it('exemples : en-tête, tuiles, recherche sans accents, filtre, tri par date, badges, effacer les filtres', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module2');
    expect(await ecran.ligneCompte().innerText()).toBe('3 éléments (exemples)');
    expect(await ecran.tuiles()).toEqual({ 'Planning Camion (Terminée & Livrée)': '2', 'Total planning camion': '3' });
    // Default sort: mission date, newest first; the first column of an example carries its badge.
    expect(await ecran.colonne(0)).toEqual(['EXEMPLEMSN-KVL-103', 'EXEMPLEMSN-KVL-101', 'EXEMPLEMSN-KVL-102']);
    expect(await ecran.entetes()).toContain('Date mission [Z-A]');

    await ecran.trier('date_mission');
    expect((await ecran.colonne(1))).toEqual(['29/11/2026', '29/11/2026', '30/11/2026']);
    expect(await ecran.entetes()).toContain('Date mission [A-Z]');
    await ecran.trier('nb_manoeuvres');
    expect(await ecran.colonne(5)).toEqual(['2', '3', '4']);

    await ecran.rechercher('ETAGE');
    expect(await ecran.colonne(0)).toEqual(['EXEMPLEMSN-KVL-101']);
    expect(await ecran.ligneCompte().innerText()).toBe('1 élément (exemples)');
    await ecran.rechercher('');
    await ecran.filtrer('Planifiée');
    expect(await ecran.colonne(0)).toEqual(['EXEMPLEMSN-KVL-103']);
    await ecran.rechercher('introuvable');
    await page.getByTestId('aucun-resultat').waitFor();
    await page.getByTestId('btn-effacer-filtres').click();
    expect(await ecran.lignes().count()).toBe(3);
    expect(await page.getByTestId('filtre-statut').inputValue()).toBe('TOUS');

    // The list state is remembered for the module while the page lives.
    await ecran.rechercher('Ridelle');
    await ecran.ouvrir('module4');
    await ecran.ouvrirFiche('MAT-KVL-002');
    expect(await page.getByTestId('vue-fiche').locator('.tavrin-statut').evaluate((b) => `${b.textContent}|${b.className}`)).toBe('Stock bas|tavrin-statut tavrin-statut-orange');
    await ecran.ouvrir('module2');
    expect(await page.getByTestId('recherche-module').inputValue()).toBe('Ridelle');
    expect(await ecran.colonne(0)).toEqual(['EXEMPLEMSN-KVL-102']);
    await contexte.close();
  });

  it('sélectionner, tout sélectionner, supprimer après confirmation ; supprimer depuis la fiche', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module1');
    await page.getByTestId('case-tout').check();
    expect(await page.getByTestId('btn-supprimer-selection').innerText()).toBe('Supprimer (3)');
    await page.getByTestId('case-tout').uncheck();
    expect(await page.getByTestId('barre-selection').count()).toBe(0);

    await ecran.selectionner('FRM-KVL-001');
    await ecran.selectionner('FRM-KVL-003');
    await page.getByTestId('btn-supprimer-selection').click();
    const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
    expect(await dialogue.innerText()).toContain(
      "Voulez-vous supprimer définitivement 2 élément(s) sélectionné(s) ? Cette opération est enregistrée dans le journal d'audit SHA-256.",
    );
    await page.getByTestId('btn-annuler-suppression').click();
    expect(await ecran.lignes().count()).toBe(3);
    await page.getByTestId('btn-supprimer-selection').click();
    await ecran.confirmerSuppression();
    await expect.poll(() => ecran.message().innerText()).toContain('2 élément(s) supprimé(s) définitivement.');
    expect(await ecran.colonne(0)).toEqual(['EXEMPLEFRM-KVL-002']);
    expect(await page.getByTestId('barre-selection').count()).toBe(0);

    await ecran.ouvrirFiche('FRM-KVL-002');
    await page.getByTestId('btn-supprimer-fiche').click();
    expect(await page.getByRole('dialog', { name: 'Confirmer la suppression' }).innerText()).toContain('supprimer définitivement cette fiche (Formule / Prestation) ?');
    await ecran.confirmerSuppression();
    await page.getByTestId('liste-vide').waitFor();
    expect(await ecran.message().innerText()).toContain('1 élément(s) supprimé(s) définitivement.');
    await page.getByTestId('btn-fermer-message').click();
    expect(await ecran.message().count()).toBe(0);
    await contexte.close();
  });
});

describe('écran module — longue liste', () => {
  it('300 fiches : seules les lignes visibles sont dessinées ; Tab parcourt la liste, tout sélectionner prend les 300, le bas de liste s’affiche', async () => {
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
              tx.objectStore('materiel_demenagement').put({
                id: `mat-${String(i).padStart(3, '0')}`,
                code_stock: `MAT-${String(i).padStart(3, '0')}`,
                designation: `Carton numéro ${i}`,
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
    const dessinees = await ecran.lignes().count();
    expect(dessinees).toBeGreaterThan(10);
    expect(dessinees).toBeLessThan(100);
    // Sorted by stock, ascending: the rows are in record order.
    const derniere = ecran.lignes().last();
    const idDerniere = await derniere.getAttribute('data-id');
    await derniere.getByTestId('btn-dupliquer').focus();
    await page.keyboard.press('Tab');
    const suivante = await page.evaluate(() => document.activeElement?.closest('tr')?.getAttribute('data-id') ?? null);
    expect(suivante).toBe(`mat-${String(Number(idDerniere!.slice(4)) + 1).padStart(3, '0')}`);
    for (let i = 0; i < 30; i++) await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.closest('tr')?.getAttribute('data-testid'))).toBe('ligne-module');

    await page.getByTestId('case-tout').check();
    expect(await page.getByTestId('btn-supprimer-selection').innerText()).toBe('Supprimer (300)');
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await ecran.ligne('MAT-299').waitFor();
    expect(await ecran.ligne('MAT-299').locator('input[type="checkbox"]').isChecked()).toBe(true);
    await contexte.close();
  });
});

describe('écran module — alignement et orientation', () => {
  it('double-clic sur une cellule : outil actif ; une colonne alignée à droite, gardée après rechargement ; orientation de la liste', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module2');
    const celluleClient = () => ecran.ligne('MSN-KVL-103').locator('td').nth(3);
    expect(await celluleClient().evaluate((td) => getComputedStyle(td).textAlign)).toBe('left');
    await celluleClient().dblclick();
    await page.getByTestId('barre-alignement').waitFor();
    expect(await page.getByTestId('alignement-cible').innerText()).toBe('Ligne 1 · Client / Commerçant');
    await page.getByTestId('alignement-portee-colonne').click();
    await page.getByTestId('alignement-h-right').click();
    expect(await page.getByTestId('btn-alignement').innerText()).toBe('Alignement (1)');
    // In alignment mode a header click targets the column instead of sorting.
    await ecran.trier('nb_manoeuvres');
    expect(await page.getByTestId('alignement-cible').innerText()).toBe('En-tête · Équipe mobilisée');
    expect(await ecran.entetes()).toContain('Date mission [Z-A]');
    await page.getByTestId('btn-alignement').click();
    expect(await page.getByTestId('barre-alignement').count()).toBe(0);

    await page.getByTestId('orientation-liste-portrait').click();
    await page.reload();
    await new Espace(page).attendreAccueil();
    await ecran.ouvrir('module2');
    expect(await celluleClient().evaluate((td) => getComputedStyle(td).textAlign)).toBe('right');
    expect(await page.getByTestId('entete-nom_client').evaluate((th) => getComputedStyle(th).textAlign)).toBe('right');
    expect(await page.getByTestId('orientation-liste-portrait').getAttribute('aria-pressed')).toBe('true');
    await contexte.close();
  });
});

describe('écran module — formulaire', () => {
  it('création rapide d’une formule depuis une facture : tous les champs obligatoires, puis le tarif de la facture prend son prix', async () => {
    const { contexte, page, ecran } = await appareil();
    await ecran.ouvrir('module3');
    await page.getByTestId('btn-creer-premier').click();
    await ecran.taper('quantite', '2');
    const plus = page.getByTestId('creation-rapide-code_formule');
    expect(await plus.getAttribute('title')).toBe('Créer rapidement : Formule / Prestation');
    await plus.click();
    const dialogue = page.getByRole('dialog', { name: 'Création rapide : Formule / Prestation' });
    await dialogue.waitFor();
    expect(await dialogue.locator('h2').innerText()).toBe('Création rapide — Formule / Prestation');
    expect(await page.getByTestId('rapide-code_formule').inputValue()).toMatch(new RegExp(`^TAR-${ANNEE}-\\d{4}$`));
    await page.getByTestId('rapide-designation').fill('Levage piano droit');
    await page.getByTestId('rapide-nb_manoeuvres').pressSequentially('4');
    await page.getByTestId('rapide-cout_revient').pressSequentially('20 000');
    await page.getByTestId('creation-rapide-creer').click();
    expect(await page.getByTestId('creation-rapide-message').innerText()).toBe('Le champ « Tarif client » est obligatoire.');
    await page.getByTestId('rapide-prix_unitaire').pressSequentially('65 000');
    await page.getByTestId('creation-rapide-creer').click();
    await dialogue.waitFor({ state: 'detached' });

    expect(await ecran.message().innerText()).toContain('Formule / Prestation « Levage piano droit » créé et sélectionné.');
    expect(await ecran.champ('code_formule').inputValue()).toBe('Levage piano droit');
    expect(sansEspaces(await ecran.champ('prix_unitaire').inputValue())).toBe('65 000');
    expect(sansEspaces(await ecran.champ('montant_total').inputValue())).toBe('130 000 FCFA');
    expect(await page.locator('#form-code_formule-suggestions option').evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value))).toEqual([
      expect.stringMatching(new RegExp(`^TAR-${ANNEE}-\\d{4} — Levage piano droit$`)),
    ]);

    await ecran.taper('nom_client', 'M. Bouanga');
    await ecran.taper('montant_verse', '30000');
    await ecran.choisir('statut', 'Acompte versé');
    await ecran.enregistrerEtRevenir();
    await expect.poll(async () => sansEspaces((await ecran.cellules())[0]?.join('|') ?? '')).toContain('Levage piano droit|2|130 000 FCFA');
    await ecran.ouvrirFiche('M. Bouanga');
    expect(sansEspaces(await page.getByTestId('fiche-reste_a_payer').innerText())).toBe('100 000 FCFA');
    await ecran.ouvrir('module1');
    expect(await ecran.lignes().count()).toBe(1);
    await contexte.close();
  });

  it('un enregistrement refusé montre ses messages sous les champs et garde la saisie ; saisie des montants', async () => {
    const { contexte, page, ecran } = await appareil();
    await ecran.ouvrir('module3');
    await ecran.nouveau();
    await ecran.taper('nom_client', 'Client pressé');
    await ecran.taper('prix_unitaire', '12,5');
    expect(await ecran.champ('prix_unitaire').inputValue()).toBe('125');
    await ecran.taper('montant_verse', '95000');
    await ecran.champ('nom_client').focus();
    expect(sansEspaces(await ecran.champ('montant_verse').inputValue())).toBe('95 000');
    await ecran.taper('montant_verse', '-');
    expect(await ecran.champ('montant_verse').inputValue()).toBe('');
    await ecran.champ('quantite').fill('-3');
    await ecran.taperDate('date_facture', '31042026');
    await ecran.champ('nom_client').focus();
    await ecran.enregistrer();

    expect(await ecran.erreur('quantite').innerText()).toBe('Le champ « Voyages / Rotations » ne peut pas être négatif.');
    expect(await ecran.erreur('code_formule').innerText()).toBe('Le champ « Prestation facturée » est obligatoire.');
    expect(await ecran.erreur('montant_verse').innerText()).toBe('Le champ « Encaissé » est obligatoire.');
    expect(await page.getByTestId('saisie-date-form-date_facture-message').innerText()).toBe("La date 31/04/2026 n'existe pas dans le calendrier.");
    expect(await ecran.vue()).toBe('formulaire');
    expect(await ecran.champ('nom_client').inputValue()).toBe('Client pressé');

    // A save the store refuses shows its message and keeps the input.
    await ecran.taper('quantite', '1');
    await ecran.taper('code_formule', 'Course');
    await ecran.taper('montant_verse', '0');
    await ecran.choisir('statut', 'Solde livraison');
    await ecran.taperDate('date_facture', '30042026');
    await page.evaluate(() => {
      IDBObjectStore.prototype.put = function () {
        throw new DOMException('Quota dépassé', 'QuotaExceededError');
      };
    });
    await ecran.enregistrer();
    await expect.poll(() => ecran.message().innerText()).toContain("Échec de l'écriture dans la base locale");
    expect(await ecran.vue()).toBe('formulaire');
    expect(await ecran.champ('nom_client').inputValue()).toBe('Client pressé');
    expect(await page.locator('.tavrin-message-champ').count()).toBe(0);
    await contexte.close();
  });

  it('le brouillon revient après « Abandonner » et après la fermeture de la fenêtre ; il part à l’enregistrement', async () => {
    const { contexte, page, ecran } = await appareil();
    await ecran.ouvrir('module5');
    await ecran.nouveau();
    await ecran.taper('libelle_operation', 'Péage route nationale');
    await ecran.taper('montant_sortie', '2 500');
    await ecran.annuler();
    const dialogue = page.getByRole('dialog', { name: 'Modifications non enregistrées' });
    expect(await dialogue.innerText()).toContain('Souhaitez-vous enregistrer avant de quitter ou abandonner vos modifications ?');
    await page.getByTestId('btn-continuer-saisie-module').click();
    expect(await ecran.champ('libelle_operation').inputValue()).toBe('Péage route nationale');
    await ecran.annuler();
    await page.getByTestId('btn-abandonner').click();
    await ecran.attendreListe();
    expect(await ecran.lignes().count()).toBe(0);

    await ecran.nouveau();
    expect(await ecran.champ('libelle_operation').inputValue()).toBe('Péage route nationale');
    await page.reload();
    await new Espace(page).attendreAccueil();
    await ecran.ouvrir('module5');
    await ecran.nouveau();
    expect(sansEspaces(await ecran.champ('montant_sortie').inputValue())).toBe('2 500');

    // The workspace's guard holds a navigation away from a dirty form.
    await ecran.taper('montant_entree', '0');
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('modal-protection-nav').waitFor();
    await page.getByTestId('btn-continuer-saisie').click();
    expect(await ecran.champ('libelle_operation').inputValue()).toBe('Péage route nationale');
    // Back on a dirty form asks first; "Enregistrer" in that dialog saves and leaves.
    await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    await page.getByTestId('dialogue-non-enregistre').waitFor();
    await page.getByTestId('btn-enregistrer-quitter').click();
    await ecran.attendreListe();
    await expect.poll(() => ecran.lignes().count()).toBe(1);
    await ecran.nouveau();
    expect(await ecran.champ('libelle_operation').inputValue()).toBe('');
    await contexte.close();
  });

  it('un enregistrement abîmé s’affiche au mieux, s’ouvre et se réenregistre', async () => {
    const { contexte, page, ecran } = await appareil();
    await ecrireDansLaBase(page, 'tarifs_demenagement', {
      id: 'abime-1',
      code_formule: 4521,
      designation: { texte: 'Salon' },
      cout_revient: 'beaucoup',
      statut: 7,
      est_formation: false,
    });
    await ecrireDansLaBase(page, 'tarifs_demenagement', { id: 'abime-2', designation: 'Sans code', prix_unitaire: null, est_formation: false, modifie_le: 12 });
    await ecran.ouvrir('module1');
    expect(await ecran.lignes().count()).toBe(2);
    expect(await ecran.colonne(0)).toEqual(['', '4521']);
    await ecran.ouvrirFiche('Salon');
    expect(await page.getByTestId('titre-fiche').innerText()).toBe('Fiche Formule / Prestation — 4521');
    expect(await page.getByTestId('fiche-designation').innerText()).toBe('{"texte":"Salon"}');
    await page.getByTestId('btn-modifier-fiche').click();
    expect(await ecran.champ('code_formule').inputValue()).toBe('4521');
    expect(await ecran.champ('cout_revient').inputValue()).toBe('beaucoup');
    await ecran.taper('designation', 'Salon réparé');
    await ecran.choisir('type_service', 'Transport de meubles & frigo');
    await ecran.choisir('zone_trajet', 'Même quartier (< 5 km)');
    await ecran.taper('nb_manoeuvres', '2');
    await ecran.taper('cout_revient', '1000');
    await ecran.taper('prix_unitaire', '2000');
    await ecran.choisir('statut', 'Tarif actif');
    await ecran.enregistrerEtRevenir();
    expect(await ecran.message().innerText()).toContain('Modifications enregistrées.');
    await expect.poll(() => ecran.ligne('Salon réparé').count()).toBe(1);
    await contexte.close();
  });
});

describe('écran module — droits', () => {
  it('un lecteur voit « Lecture seule » et aucune commande d’écriture ni de suppression ; un opérateur écrit sans supprimer', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecrireDansLaBase(page, 'comptes', compteEquipe('lect', 'lecteur', '333333', 'Léon Lecteur'));
    await ecrireDansLaBase(page, 'comptes', compteEquipe('ope', 'operateur', '111111', 'Olivier Opérateur'));
    await page.reload();
    await new Espace(page).verrouiller();
    const verrou = new EcranVerrou(page);
    await verrou.deverrouiller('333333', 'lect');
    await new Espace(page).attendreAccueil();
    await ecran.ouvrir('module3');
    expect(await ecran.ligneCompte().innerText()).toBe('3 éléments (exemples) · Lecture seule');
    for (const id of ['btn-ajouter', 'btn-modifier', 'btn-doc-csv-import']) expect(await page.getByTestId(id).count()).toBe(0);
    await ecran.selectionner('FAC-KVL-201');
    expect(await page.getByTestId('barre-selection').innerText()).toBe('Exporter PDF sélection');
    await ecran.ouvrirFiche('FAC-KVL-201');
    expect(await page.getByTestId('btn-modifier-fiche').count()).toBe(0);
    expect(await page.getByTestId('btn-supprimer-fiche').count()).toBe(0);

    await new Espace(page).verrouiller();
    await verrou.deverrouiller('111111', 'ope');
    await new Espace(page).attendreAccueil();
    await ecran.ouvrir('module3');
    expect(await ecran.ligneCompte().innerText()).toBe('3 éléments (exemples)');
    expect(await page.getByTestId('btn-ajouter').count()).toBe(1);
    await ecran.selectionner('FAC-KVL-201');
    expect(await page.getByTestId('btn-supprimer-selection').count()).toBe(0);
    // Saving an edited example makes it an ordinary record: the tiles leave the examples out.
    await ecran.modifier('FAC-KVL-202');
    await ecran.enregistrerEtRevenir();
    await expect.poll(() => ecran.ligneCompte().innerText()).toBe('3 éléments');
    expect(await ecran.tuiles()).toMatchObject({ 'Total total ttc': '90 000 FCFA', 'Reste à recouvrer': '30 000 FCFA', 'Total devis & factures': '1' });
    await contexte.close();
  });
});

describe('écran module — téléphone 390 × 844', () => {
  it('trois colonnes et totaux, feuille d’actions, barre contextuelle, outils en tiroir, champs appariés, création et retour', async () => {
    const { contexte, page, ecran } = await appareil(390, 844);
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module1');
    expect(await ecran.entetes()).toEqual(['Code formule ▲', 'Prestation', 'Coût']);
    expect(sansEspaces(await page.getByTestId('ligne-totaux').innerText()).replace(/\s+/g, ' ').trim()).toBe('Total (3) 75 000 FCFA');
    expect((await ecran.cellules())[0]![0]).toBe('EXFRM-KVL-001');

    await page.getByTestId('btn-outils').click();
    expect(await page.getByTestId('btn-outils').innerText()).toBe('Outils ▴');
    expect(await page.getByTestId('outils-liste').isVisible()).toBe(true);
    await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    expect(await page.getByTestId('btn-outils').innerText()).toBe('Outils ▾');
    expect(await page.getByTestId('outils-liste').count()).toBe(0);

    await ecran.ligne('FRM-KVL-002').getByTestId('btn-actions-ligne').click();
    const feuille = page.getByRole('dialog', { name: 'Actions — Transport Meubles, Salon & Congélateur (1 Rotation Camion)' });
    await feuille.waitFor();
    await page.getByTestId('feuille-ouvrir').click();
    await page.getByTestId('vue-fiche').waitFor();
    expect(await page.getByTestId('titre-contexte-module').innerText()).toBe('Fiche · Formule / Prestation');
    expect(await page.getByTestId('btn-doc-pdf-interne').innerText()).toBe('PDF interne');
    expect(await page.getByTestId('barre-navigation-bas').count()).toBe(0);
    await page.getByTestId('btn-fermer-contexte').click();
    await ecran.attendreListe();
    expect(await page.getByTestId('barre-navigation-bas').isVisible()).toBe(true);

    await ecran.lignes().first().locator('td').nth(2).click();
    await page.getByTestId('vue-fiche').waitFor();
    await page.getByTestId('btn-retour-module').click();
    await ecran.attendreListe();

    await ecran.nouveau();
    expect(await page.getByTestId('titre-contexte-module').innerText()).toBe('Nouveau · Formule / Prestation');
    const placements = await page.locator('[data-mob-col]').evaluateAll((c) => c.map((x) => `${x.getAttribute('data-champ')}:${x.getAttribute('data-mob-col')}`));
    // Module 1's labels are all too wide to share a phone row.
    expect(placements.filter((x) => x.endsWith(':half'))).toEqual([]);
    await remplir(ecran, 'module1');
    await ecran.enregistrerEtRevenir();
    expect(await ecran.message().innerText()).toContain('Enregistrement créé avec succès.');
    await expect.poll(async () => sansEspaces(await page.getByTestId('ligne-totaux').innerText()).replace(/\s+/g, ' ').trim()).toBe('Total (4) 87 000 FCFA');

    await ecran.ouvrir('module5');
    await ecran.nouveau();
    const paires = await page.locator('[data-mob-col="half"]').evaluateAll((c) => c.map((x) => x.getAttribute('data-champ')));
    expect(paires).toEqual(['numero_piece', 'date_operation']);
    await contexte.close();
  });
});

function premierChamp(moduleId: string): string {
  return { module1: 'code_formule', module2: 'numero_mission', module3: 'numero_facture', module4: 'code_stock', module5: 'numero_piece' }[moduleId]!;
}


describe('écran module — formules par leur code, marges en montant', () => {
  it('« Prestation facturée » accepte le code de la formule ou la suggestion « code — désignation » et copie le tarif', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module3');
    await ecran.nouveau();
    const suggestions = await page.locator('#form-code_formule-suggestions option').evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value));
    expect(suggestions).toContain('FRM-KVL-001 — Déménagement Complet Appartement 3 Pièces (Camion Plateau + 4 Agents)');

    // Typed as the example invoices and the list hold it.
    await ecran.taper('code_formule', 'FRM-KVL-002');
    await expect.poll(async () => sansEspaces(await ecran.champ('prix_unitaire').inputValue())).toBe('35 000');

    // Chosen from the suggestions: the field keeps the code.
    await ecran.champ('code_formule').fill('FRM-KVL-003 — Manutention & Transport Marchandises Marché Central -> Dépôt');
    await expect.poll(() => ecran.champ('code_formule').inputValue()).toBe('FRM-KVL-003');
    expect(sansEspaces(await ecran.champ('prix_unitaire').inputValue())).toBe('45 000');
    await contexte.close();
  });

  it('la marge nette d’une formule s’affiche en montant, alignée à droite', async () => {
    const { contexte, page, ecran } = await appareil();
    await new Espace(page).chargerExemples();
    await ecran.ouvrir('module1');
    expect((await ecran.colonne(5)).map(sansEspaces)).toEqual(['53 000 FCFA', '20 000 FCFA', '27 000 FCFA']);
    const alignement = await ecran.lignes().first().locator('td').nth(6).evaluate((td) => getComputedStyle(td).textAlign);
    expect(alignement).toBe('right');
    await contexte.close();
  });
});
