import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { Formation } from './modeles/formation';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// Training on the built interface in Chromium: quizzes marked and kept in the real IndexedDB,
// certificates and the diploma downloaded as PDF files and read back, the help and About screens.

const banc = bancNavigateur(servirDist);
const dossier = mkdtempSync(join(tmpdir(), 'movara-formation-'));

beforeAll(async () => {
  mkdirSync(dossierCaptures, { recursive: true });
});

afterAll(() => {
  rmSync(dossier, { recursive: true, force: true });
});

const capture = (page: Page, nom: string, fullPage = true) => page.screenshot({ path: join(dossierCaptures, `formation-${nom}.png`), fullPage });
const texteTelecharge = async (telechargement: { saveAs(chemin: string): Promise<void>; suggestedFilename(): string }) => {
  const fichier = join(dossier, telechargement.suggestedFilename());
  await telechargement.saveAs(fichier);
  // The file as the browser's writer made it, drawn for a look.
  execFileSync('pdftoppm', ['-png', '-r', '60', '-singlefile', fichier, join(dossierCaptures, `formation-pdf-${telechargement.suggestedFilename().split('-')[0]}`)]);
  return execFileSync('pdftotext', [fichier, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
};

async function proprietaire(largeur = 1280, hauteur = 900): Promise<Page> {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: largeur, height: hauteur }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  return page;
}

describe('formation', () => {
  it("réussit un module, télécharge son certificat, puis les cinq modules et ouvre le diplôme", async () => {
    const page = await proprietaire();
    const formation = new Formation(page);
    await formation.ouvrir();
    expect(await formation.progression()).toBe('Apprenant : patron · Progression : 0 module(s) réussi(s) sur 5 (seuil de réussite : 14/20).');
    expect(await formation.badge('module1')).toBe('À commencer');
    expect(await formation.detail('module1')).toBe("Exercice guidé sur « Formule / Prestation » · Fiches d'entraînement créées : 0 · Note : À évaluer");

    // Incomplete: refused, the quiz stays open.
    await formation.evaluer('module1', 4, 4);
    expect(await formation.message()).toBe("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.");
    expect(await formation.quizOuvert()).toBe(true);
    await page.getByRole('button', { name: 'Annuler' }).click();

    // Three right: 12/20, failed.
    await formation.evaluer('module1', 3);
    expect(await formation.message()).toBe('Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.');
    expect(await formation.badge('module1')).toBe('À reprendre');
    expect(await page.getByTestId('certificat-module1').count()).toBe(0);

    // Four right: 16/20, passed; the progress survives a reload.
    await formation.evaluer('module1', 4);
    expect(await formation.message()).toBe(
      'Évaluation réussie pour « Grille tarifs, formules déménagement et manutention » : 16/20 (4/5 bonnes réponses). Certificat officiel débloqué !',
    );
    expect(await formation.quizOuvert()).toBe(false);
    await page.reload();
    await new Espace(page).attendreAccueil();
    await formation.ouvrir();
    expect(await formation.badge('module1')).toBe('Réussi');
    expect(await formation.detail('module1')).toContain('Note : 16/20');
    expect(await formation.progression()).toContain('Progression : 1 module(s) réussi(s) sur 5');

    // A lower score later keeps the best mark.
    await formation.evaluer('module1', 1);
    expect(await formation.message()).toBe('Note obtenue : 4/20 (1/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.');
    expect(await formation.detail('module1')).toContain('Note : 16/20');
    expect(await formation.badge('module1')).toBe('Réussi');

    // Back closes the preview and stays on the screen.
    await page.getByTestId('certificat-module1').click();
    await formation.apercu().waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    await formation.apercu().waitFor({ state: 'detached' });
    expect(await formation.racine().count()).toBe(1);

    await page.getByTestId('certificat-module1').click();
    await formation.apercu().waitFor();
    expect(await formation.apercu().locator('h2').innerText()).toBe('Certificat de réussite TAVRIN');
    await capture(page, 'certificat-apercu', false);
    const certificat = await formation.telecharger();
    expect(certificat.suggestedFilename()).toMatch(/^Certificat-TAVRIN-CERT-KVL-MODULE1-\d{4}\.pdf$/);
    expect(await formation.message()).toBe(`Fichier « ${certificat.suggestedFilename()} » téléchargé.`);
    const reference = certificat.suggestedFilename().replace(/^Certificat-TAVRIN-/, '').replace(/\.pdf$/, '');
    const texteCertificat = await texteTelecharge(certificat);
    const aujourdhui = await page.evaluate(() => new Date().toLocaleDateString('fr-FR'));
    expect(texteCertificat).toContain(
      "TAVRIN certifie que patron a réussi avec succès le module « Grille tarifs, formules déménagement et manutention » de la formation officielle à l'utilisation de TAVRIN Movara, avec la note vérifiée de 16/20 (seuil requis : 14/20).",
    );
    expect(texteCertificat).toContain(`Réf. : ${reference}`);
    expect(texteCertificat).toContain(`Fait à Brazzaville, le ${aujourdhui}`);

    // The second issue carries the same reference, hence the same file name.
    await page.getByTestId('certificat-module1').click();
    expect((await formation.telecharger()).suggestedFilename()).toBe(certificat.suggestedFilename());

    for (const id of ['module2', 'module3', 'module4', 'module5']) await formation.evaluer(id, 5);
    expect(await formation.progression()).toContain('Progression : 5 module(s) réussi(s) sur 5');
    await page.getByTestId('carte-diplome').waitFor();
    await capture(page, 'ecran-tous-reussis');

    await page.getByTestId('ouvrir-diplome').click();
    await formation.apercu().waitFor();
    expect(await formation.apercu().locator('h2').innerText()).toBe('Diplôme officiel TAVRIN');
    expect(await formation.apercu().innerText()).toContain("TAVRIN certifie que patron a réussi l'intégralité des 5 modules de formation à l'utilisation de TAVRIN Movara.");
    await capture(page, 'diplome-apercu', false);
    const diplome = await formation.telecharger();
    expect(diplome.suggestedFilename()).toMatch(/^Diplome-TAVRIN-DIPL-KVL-\d{4}\.pdf$/);
    const texteDiplome = await texteTelecharge(diplome);
    expect(texteDiplome).toContain('DIPLÔME OFFICIEL TAVRIN DE FIN DE FORMATION');
    expect(texteDiplome).toContain('Intégralité des 5 modules métier');
  });

  it("fiche créée en mode formation : comptée pour son module, jamais dans le total ; échec d'écriture de la note signalé", async () => {
    const page = await proprietaire();
    const espace = new Espace(page);
    const formation = new Formation(page);
    const ecran = new EcranModulePage(page);
    await formation.ouvrir();

    // Practice from the card: training mode, the module's list of training records.
    await page.getByTestId('entrainer-module5').click();
    await page.getByTestId('banniere-formation').waitFor();
    await ecran.attendreListe();
    expect(await page.getByTestId('nav-module5').getAttribute('aria-current')).toBe('page');
    await ecran.nouveau();
    await ecran.choisir('type_operation', 'Carburant gasoil camion');
    await ecran.taper('libelle_operation', 'Plein gasoil exercice');
    await ecran.choisir('mode_paiement', 'Espèces');
    await ecran.taper('montant_entree', '0');
    await ecran.taper('montant_sortie', '25000');
    await ecran.enregistrerEtRevenir();
    await expect.poll(() => ecran.lignes().count()).toBe(1);

    await formation.ouvrir();
    expect(await formation.detail('module5')).toContain("Fiches d'entraînement créées : 1");
    expect(await formation.detail('module1')).toContain("Fiches d'entraînement créées : 0");
    await page.getByTestId('nav-accueil').click();
    await espace.attendreAccueil();
    await page.getByTestId('compteur-module5').filter({ hasText: '0' }).waitFor();
    expect(await espace.total()).toBe(0);

    // Back in operational mode the training record is not listed.
    await page.getByTestId('banniere-formation').getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
    await ecran.ouvrir('module5');
    expect(await ecran.lignes().count()).toBe(0);

    // The store refuses the progress row: the message card says so and nothing changes.
    await formation.ouvrir();
    await page.evaluate(() => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (this: IDBObjectStore, ...args: Parameters<typeof put>) {
        if (this.name === 'formation') throw new DOMException('Quota dépassé', 'QuotaExceededError');
        return put.apply(this, args);
      };
    });
    await formation.evaluer('module2', 5);
    expect(await formation.message()).toMatch(/^Note non enregistrée : .*Quota dépassé.*réessayez l'évaluation\.$/);
    expect(await formation.badge('module2')).toBe('À commencer');
    expect(await formation.quizOuvert()).toBe(true);

    // "S'entraîner sur ce formulaire" sets training mode and stays on the module screen.
    await ecran.ouvrir('module1');
    await ecran.nouveau();
    await page.getByTestId('btn-entrainer-formulaire').click();
    await page.getByTestId('banniere-formation').waitFor();
    expect(await ecran.racine().count()).toBe(1);
    expect(await page.getByTestId('nav-module1').getAttribute('aria-current')).toBe('page');
  });

  it("aide : « Prise en main », une page par module, « Ouvrir <nom> », retour sur « Prise en main » ; À propos", async () => {
    const page = await proprietaire();
    await page.getByTestId('nav-aide').click();
    await page.getByTestId('ecran-aide').waitFor();
    expect(await page.locator('.tavrin-aide-carte h2').allInnerTexts()).toEqual(['1. Travail 100 % hors ligne et données locales', '2. Sauvegardes chiffrées et sécurité']);
    await capture(page, 'aide-prise-en-main');

    await page.getByTestId('aide-page-module4').click();
    expect((await page.getByTestId('aide-etape-2').innerText()).replace(/\s+/g, ' ')).toMatch(/^Renseignez les champs obligatoires : Code matériel, .*État matériel\.$/);
    expect(await page.getByTestId('aide-page-module4').getAttribute('aria-selected')).toBe('true');
    await capture(page, 'aide-module4');
    await page.getByTestId('aide-ouvrir-module').click();
    await new EcranModulePage(page).attendreListe();
    expect(await page.getByTestId('nav-module4').getAttribute('aria-current')).toBe('page');

    await page.getByTestId('nav-aide').click();
    expect(await page.getByTestId('aide-page-prise-en-main').getAttribute('aria-selected')).toBe('true');
    await page.getByTestId('aide-ouvrir-formation').click();
    await page.getByTestId('ecran-formation').waitFor();

    await page.getByTestId('nav-apropos').click();
    const apropos = page.getByTestId('ecran-apropos');
    await apropos.waitFor();
    const texte = (await apropos.innerText()).replace(/\s+/g, ' ');
    expect(texte).toContain('À propos — TAVRIN Movara');
    expect(texte).toContain('Version publique 1.0.1');
    expect(texte).toContain('Version publique : 1.0.1');
    expect(texte).toContain('Assistance officielle TAVRIN (WhatsApp) :');
    expect(await page.locator('meta[name="description"]').getAttribute('content')).toBe(
      'Pilotez hors ligne votre activité de déménagement et camion plateau : tarifs déménagements et manutention marché, planning des tournées et équipe, devis et factures clients, matériel/cartons et caisse carburant.',
    );
    // Every image of the screen is drawn.
    const images = await apropos.locator('img').evaluateAll((imgs) => imgs.map((i) => (i as HTMLImageElement).naturalWidth));
    expect(images.every((l) => l > 0)).toBe(true);
    await capture(page, 'apropos');
    await page.getByTestId('bouton-theme').click();
    await capture(page, 'apropos-sombre');
    await page.getByTestId('nav-formation').click();
    await capture(page, 'formation-sombre');
  });

  it('téléphone : formation, aperçu du certificat et aide à 390 px, sans défilement horizontal', async () => {
    const page = await proprietaire(390, 844);
    await new Espace(page).ouvrirMenuPlus();
    await page.getByTestId('plus-formation').click();
    await page.getByTestId('ecran-formation').waitFor();
    await new Formation(page).evaluer('module1', 4);
    await capture(page, 'telephone');
    const debordement = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    expect(await debordement()).toBeLessThanOrEqual(0);

    await page.getByTestId('certificat-module1').click();
    await new Formation(page).apercu().waitFor();
    await capture(page, 'telephone-certificat', false);
    await page.getByTestId('fermer-apercu-titre').click();

    await page.getByTestId('btn-retour-contextuel').click();
    await new Espace(page).ouvrirMenuPlus();
    await page.getByTestId('plus-aide').click();
    await page.getByTestId('aide-page-module3').click();
    await capture(page, 'telephone-aide');
    expect(await debordement()).toBeLessThanOrEqual(0);
  });
});
