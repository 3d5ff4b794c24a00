// The cash book as the owner uses it at the end of a day, on the built interface and Chromium's
// real IndexedDB: the period choice narrows the count and the tiles and is still there after a
// reload; the daily close is taken, its A4 document saved and read back with pdftotext, and a
// line of the closed day asks before it is changed.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { ecrireDansLaBase } from './modeles/magasin';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

const banc = bancNavigateur(servirDist);
let dossier: string;

beforeAll(() => {
  dossier = mkdtempSync(join(tmpdir(), 'movara-caisse-'));
  mkdirSync(join(dossierCaptures, 'documents'), { recursive: true });
});

afterAll(() => {
  rmSync(dossier, { recursive: true, force: true });
});

const deux = (n: number) => String(n).padStart(2, '0');
const jj = (d: Date) => `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
const plat = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ').replace(/\s+/g, ' ');

const AUJOURDHUI = new Date();
const MOIS_DERNIER = new Date(AUJOURDHUI.getFullYear(), AUJOURDHUI.getMonth() - 1, 15, 12);

function ligne(id: string, date: Date, entree: number, sortie: number, mode: string, type: string) {
  return {
    id,
    op_uuid: `op-${id}`,
    cree_le: '2026-01-01T00:00:00.000Z',
    modifie_le: `2026-01-01T00:00:0${id.slice(-1)}.000Z`,
    version_enregistrement: 1,
    est_exemple: false,
    est_formation: false,
    numero_piece: `CAI-${id.toUpperCase()}`,
    date_operation: jj(date),
    type_operation: type,
    libelle_operation: `Opération ${id}`,
    mode_paiement: mode,
    montant_entree: entree,
    montant_sortie: sortie,
    statut: 'Validé',
    observations: '',
  };
}

async function telecharger(page: Page) {
  const [telechargement] = await Promise.all([page.waitForEvent('download', { timeout: 90_000 }), page.getByTestId('visualiseur-enregistrer').click()]);
  const fichier = join(dossier, telechargement.suggestedFilename());
  await telechargement.saveAs(fichier);
  return { nom: telechargement.suggestedFilename(), fichier, texte: plat(execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' })) };
}

it('période « Ce mois » retenue après rechargement ; clôture du jour, son PDF, et la ligne d’un jour clôturé', { timeout: 240_000 }, async () => {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  const ecran = new EcranModulePage(page);
  await ecran.ouvrir('module5');
  await ecrireDansLaBase(page, 'caisse_demenagement', ligne('l1', AUJOURDHUI, 50000, 0, 'MTN Mobile Money', 'Recette déménagement / transport'));
  await ecrireDansLaBase(page, 'caisse_demenagement', ligne('l2', AUJOURDHUI, 0, 20000, 'Espèces', 'Carburant gasoil camion'));
  await ecrireDansLaBase(page, 'caisse_demenagement', ligne('l3', MOIS_DERNIER, 100000, 0, 'Espèces', 'Recette manutention marché'));
  await ecran.ouvrir('module1');
  await ecran.ouvrir('module5');

  await expect.poll(() => ecran.ligneCompte().innerText()).toBe('3 éléments');
  expect(await ecran.tuiles()).toMatchObject({ 'Total entrée caisse': '150 000 FCFA', 'Total sorties': '20 000 FCFA', 'Solde de la période': '130 000 FCFA' });
  expect(await ecran.entetes()).toEqual(expect.arrayContaining(['Entrée caisse', 'Sortie caisse']));

  await page.getByTestId('choix-periode').selectOption('mois');
  await expect.poll(() => ecran.ligneCompte().innerText()).toBe('2 éléments');
  expect(await ecran.tuiles()).toMatchObject({ 'Total entrée caisse': '50 000 FCFA', 'Total sorties': '20 000 FCFA', 'Solde de la période': '30 000 FCFA' });
  await page.screenshot({ path: join(dossierCaptures, 'caisse-periode-ce-mois.png') });

  await page.reload();
  await new Espace(page).attendreAccueil();
  await ecran.ouvrir('module5');
  await expect.poll(() => ecran.ligneCompte().innerText()).toBe('2 éléments');
  expect(await page.getByTestId('choix-periode').inputValue()).toBe('mois');

  // The list's document says its period.
  await page.getByTestId('btn-doc-apercu-liste').click();
  const premier = `01/${deux(AUJOURDHUI.getMonth() + 1)}/${AUJOURDHUI.getFullYear()}`;
  await expect.poll(() => page.getByTestId('visualiseur-a4').innerText()).toContain(`DU ${premier} AU`);
  await page.getByRole('button', { name: 'Fermer le visualiseur documentaire' }).click();

  // The day's close: no earlier close, so the opening is every line before today.
  await page.getByTestId('btn-cloture-jour').click();
  await page.getByTestId('dialogue-cloture').waitFor();
  expect(plat(await page.getByTestId('cloture-ouverture').innerText())).toBe('100 000 FCFA');
  expect(plat(await page.getByTestId('cloture-solde').innerText())).toBe('130 000 FCFA');
  await page.getByTestId('btn-cloturer-journee').click();
  await expect.poll(async () => plat(await page.getByTestId('message-cloture').innerText())).toBe(`Journée du ${jj(AUJOURDHUI)} clôturée : solde de clôture 130 000 FCFA.`);
  expect(await page.getByTestId('etat-cloture').innerText()).toContain('Journée clôturée le');

  await page.getByTestId('btn-apercu-cloture').click();
  await page.getByTestId('visualiseur-a4').waitFor();
  const pdf = await telecharger(page);
  expect(pdf.nom).toMatch(/^cloture-caisse-\d{4}-\d{2}-\d{2}-\d+\.pdf$/);
  for (const attendu of [
    `CLÔTURE DE CAISSE — JOURNÉE DU ${jj(AUJOURDHUI)}`,
    "Solde d'ouverture 100 000 FCFA",
    `Aucune clôture précédente : solde calculé sur toutes les opérations antérieures au ${jj(AUJOURDHUI)}.`,
    'PAR MODE DE PAIEMENT',
    'Espèces 0 FCFA 20 000 FCFA -20 000 FCFA',
    'MTN Mobile Money 50 000 FCFA 0 FCFA 50 000 FCFA',
    'Carburant gasoil camion 0 FCFA 20 000 FCFA -20 000 FCFA',
    'Total de la journée (2 opération(s)) 50 000 FCFA 20 000 FCFA 30 000 FCFA',
    'Clôturée par patron le',
    'Solde de clôture 130 000 FCFA',
    'Signature et cachet',
  ])
    expect(pdf.texte).toContain(attendu);
  execFileSync('pdftoppm', ['-png', '-r', '80', '-singlefile', pdf.fichier, join(dossierCaptures, 'documents', 'cloture-caisse')]);
  await page.getByRole('button', { name: 'Fermer le visualiseur documentaire' }).click();
  await page.getByTestId('btn-fermer-cloture').click();

  // A line of the closed day asks first; once confirmed it is written and the close says it no longer matches.
  await ecran.ligne('CAI-L2').getByTestId('btn-modifier').click();
  await page.getByTestId('vue-formulaire').waitFor();
  await ecran.taper('montant_sortie', '25000');
  await page.getByTestId('btn-enregistrer').click();
  await page.getByTestId('dialogue-jour-cloture').waitFor();
  expect(await page.getByTestId('message-jour-cloture').innerText()).toMatch(new RegExp(`^Cette journée est clôturée \\(${jj(AUJOURDHUI).replace(/\//g, '\\/')}, le .* par patron\\)\\. Modifier quand même \\?$`));
  await page.getByTestId('btn-confirmer-jour-cloture').click();
  await expect.poll(() => ecran.message().innerText()).toContain('Modifications enregistrées.');
  await expect.poll(async () => plat(await ecran.ligne('CAI-L2').innerText())).toContain('25 000 FCFA');

  await page.getByTestId('btn-cloture-jour').click();
  await expect.poll(async () => plat(await page.getByTestId('ecart-cloture').first().innerText())).toBe(
    "Les opérations de cette journée ont changé depuis la clôture : aujourd'hui 2 opération(s), entrées 50 000 FCFA, sorties 25 000 FCFA.",
  );
  await page.screenshot({ path: join(dossierCaptures, 'caisse-cloture-ecart.png') });

  // Closing the day again asks first, then replaces the close.
  await page.getByTestId('btn-cloturer-journee').click();
  expect(await page.getByTestId('confirmation-recloture').innerText()).toContain(`La journée du ${jj(AUJOURDHUI)} a déjà été clôturée le`);
  await page.getByTestId('btn-cloturer-journee').click();
  await expect.poll(async () => plat(await page.getByTestId('message-cloture').innerText())).toBe(`Clôture du ${jj(AUJOURDHUI)} remplacée : solde de clôture 125 000 FCFA.`);
  expect(await page.getByTestId('ecart-cloture').count()).toBe(0);
  await page.getByTestId('btn-fermer-cloture').click();

  // A range typed the wrong way round is read the right way round; a range with no line offers
  // "Effacer les filtres", which brings every date back.
  await page.getByTestId('choix-periode').selectOption('plage');
  await page.getByTestId('saisie-date-periode_du').fill(jj(AUJOURDHUI));
  await page.getByTestId('saisie-date-periode_au').fill(jj(MOIS_DERNIER));
  await page.getByTestId('btn-appliquer-periode').click();
  await expect.poll(() => ecran.ligneCompte().innerText()).toBe('3 éléments');
  await page.screenshot({ path: join(dossierCaptures, 'caisse-periode-plage.png') });
  await page.getByTestId('saisie-date-periode_du').fill('01/01/2001');
  await page.getByTestId('saisie-date-periode_au').fill('31/12/2001');
  await page.getByTestId('btn-appliquer-periode').click();
  await page.getByTestId('btn-effacer-filtres').click();
  await expect.poll(() => ecran.ligneCompte().innerText()).toBe('3 éléments');
  expect(await page.getByTestId('choix-periode').inputValue()).toBe('toutes');
  await page.getByTestId('choix-periode').selectOption('mois');

  // The phone layout keeps the period and totals the listed lines.
  await page.setViewportSize({ width: 390, height: 844 });
  await expect.poll(async () => plat(await page.getByTestId('ligne-totaux').innerText())).toContain('Total (2)');
  expect(await page.getByTestId('choix-periode').inputValue()).toBe('mois');
  await page.screenshot({ path: join(dossierCaptures, 'caisse-periode-telephone.png') });
  await contexte.close();
});
