import { randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import type { Enregistrement } from '../../ui/records/catalogue';
import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { ecrireDansLaBase } from './modeles/magasin';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist, servirSources } from './outils';

// Taking payments on Chromium's real IndexedDB: two windows paying at once (receipt numbers
// never given twice, a payment over a stale copy refused), then the "Encaisser" dialog, the
// status warning and the dashboard as a clerk uses them.

const sources = bancNavigateur(servirSources);
const programme = bancNavigateur(servirDist);

beforeAll(() => {
  mkdirSync(dossierCaptures, { recursive: true });
});

const F = 'factures_demenagement';
const C = 'caisse_demenagement';
const ANNEE = new Date().getFullYear();
const sansEspaces = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ');

type Chemins = { depot: string; regles: string; catalogue: string };

/** In the page: the invoices written through the page's store (numbered, journaled). */
function creerFactures(page: Page, chemins: Chemins, n: number): Promise<Enregistrement[]> {
  return page.evaluate(
    async ({ chemins, n, F }) => {
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<typeof import('../../ui/records/depot-idb')>;
      const depot = await (await importer(chemins.depot)).ouvrirDepotIdb();
      const ecrites = [];
      for (let i = 0; i < n; i++) {
        ecrites.push(
          await depot.ecrireEnregistrement(F, { numero_facture: '', date_facture: '10/03/2026', nom_client: `Client ${i}`, quantite: 1, prix_unitaire: 50_000, montant_verse: 0, mode_paiement: 'Espèces', statut: 'Solde livraison' }, 'patron'),
        );
      }
      depot.fermer();
      return ecrites;
    },
    { chemins, n, F },
  );
}

/** In the page: the payments taken at once, each from the copy given; a receipt number or the refusal's name each. */
function payer(page: Page, chemins: Chemins, factures: Enregistrement[], fenetre: string): Promise<string[]> {
  return page.evaluate(
    async ({ chemins, factures, fenetre }) => {
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<unknown>;
      const { ouvrirDepotIdb } = (await importer(chemins.depot)) as typeof import('../../ui/records/depot-idb');
      const { encaisserSurDepot } = (await importer(chemins.regles)) as typeof import('../../ui/modules/encaissement');
      const { trouverModuleParId } = (await importer(chemins.catalogue)) as typeof import('../../ui/records/catalogue');
      const depot = await ouvrirDepotIdb();
      const module = trouverModuleParId('module3');
      const issues = await Promise.all(
        factures.map((f) =>
          encaisserSurDepot(depot, module, f, { montant: 20_000, mode: 'Wave', date: '11/03/2026' }, { utilisateur: fenetre, formation: false, maintenant: new Date() }).then(
            (e) => String(e.ligne['numero_piece']),
            (e: unknown) => (e instanceof Error ? e.name : 'erreur'),
          ),
        ),
      );
      depot.fermer();
      return issues;
    },
    { chemins, factures, fenetre },
  );
}

/** A table as IndexedDB holds it, read past the program's store. */
function lireTable(page: Page, table: string): Promise<Enregistrement[]> {
  return page.evaluate(
    (table) =>
      new Promise<Enregistrement[]>((resoudre, rejeter) => {
        const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
        ouverture.onerror = () => rejeter(ouverture.error);
        ouverture.onsuccess = () => {
          const requete = ouverture.result.transaction(table, 'readonly').objectStore(table).getAll();
          requete.onsuccess = () => {
            ouverture.result.close();
            resoudre(requete.result as Enregistrement[]);
          };
        };
      }),
    table,
  );
}

describe('paiements sur IndexedDB de Chromium', () => {
  it('deux fenêtres qui encaissent en même temps : reçus REC à la suite sans doublon ; la même facture payée des deux côtés ne l’est qu’une fois', async () => {
    const contexte = await sources.chromium.nouveauContexte();
    const [a, b] = [await contexte.newPage(), await contexte.newPage()];
    await Promise.all([a.goto(sources.serveur.url), b.goto(sources.serveur.url)]);
    const chemins = { depot: sources.serveur.module('ui/records/depot-idb.ts'), regles: sources.serveur.module('ui/modules/encaissement.ts'), catalogue: sources.serveur.module('ui/records/catalogue.ts') };
    const factures = await creerFactures(a, chemins, 13);
    // The last invoice is paid from both windows, each from the copy it showed (version 1).
    const commune = factures[12]!;
    const [deA, deB] = await Promise.all([payer(a, chemins, [...factures.slice(0, 6), commune], 'A'), payer(b, chemins, [...factures.slice(6, 12), commune], 'B')]);

    const recus = [...deA, ...deB].filter((r) => r.startsWith('REC-'));
    expect([deA.at(-1), deB.at(-1)].sort()).toEqual(['ConflitEcriture', expect.stringMatching(/^REC-/) as unknown]);
    expect(recus.sort()).toEqual(Array.from({ length: 13 }, (_, i) => `REC-2026-${String(i + 1).padStart(4, '0')}`));
    const lignes = await lireTable(a, C);
    expect(lignes).toHaveLength(13);
    expect(lignes.filter((l) => l['facture_id'] === commune['id'])).toHaveLength(1);
    const payee = (await lireTable(a, F)).find((f) => f['id'] === commune['id'])!;
    // Left to pay on delivery: the status stays so.
    expect(payee).toMatchObject({ montant_verse: 20_000, reste_a_payer: 30_000, statut: 'Solde livraison', version_enregistrement: 2 });
    await contexte.close();
  });
});

describe('« Encaisser » à l’écran', () => {
  it('du tableau de bord à la facture soldée : dialogue, trop-perçu à confirmer, reçus REC, ligne de caisse ; puis l’avertissement d’état', async () => {
    const contexte = await programme.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await contexte.newPage();
    await page.goto(programme.serveur.url);
    await new Assistant(page).creerProprietaire('246810', 'patron');
    const maintenant = new Date().toISOString();
    const facture = (id: string, numero: string, verse: number, statut: string) => ({
      id, op_uuid: randomUUID(), numero_facture: numero, date_facture: '01/03/2026', nom_client: 'Éts Maman Ridelle', telephone: '+242 05 000 00 02', code_formule: 'FRM-KVL-003',
      quantite: 2, prix_unitaire: 45_000, montant_total: 90_000, montant_verse: verse, reste_a_payer: Math.max(0, 90_000 - verse), mode_paiement: 'Espèces', statut, observations: '',
      version_enregistrement: 1, cree_le: maintenant, modifie_le: maintenant, est_exemple: false, est_formation: false,
    });
    await ecrireDansLaBase(page, F, facture('f-a', 'FAC-2026-0004', 60_000, 'Acompte versé'));
    await ecrireDansLaBase(page, F, facture('f-b', 'FAC-2026-0005', 0, 'Solde livraison'));
    await ecrireDansLaBase(page, F, facture('f-c', 'FAC-2026-0006', 90_000, 'Payée & Soldée'));
    await ecrireDansLaBase(page, F, facture('f-d', 'DEV-2026-0001', 0, 'Devis envoyé'));
    await page.reload();
    await new Espace(page).attendreAccueil();
    await expect.poll(async () => sansEspaces(await page.getByTestId('kpi-a-encaisser').innerText())).toBe('2 factures à encaisser · 120 000 FCFA');

    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module3');
    const boutons = async () => (await ecran.lignes().evaluateAll((ls) => ls.filter((l) => l.querySelector('[data-testid="btn-encaisser"]')).map((l) => l.querySelector('td:nth-child(2)')?.textContent ?? ''))).sort();
    expect(await boutons()).toEqual(['FAC-2026-0004', 'FAC-2026-0005']);

    await ecran.ligne('FAC-2026-0004').getByTestId('btn-encaisser').click();
    const dialogue = page.getByTestId('dialogue-encaisser');
    await dialogue.waitFor();
    expect(await dialogue.locator('h2').innerText()).toBe('Encaisser — FAC-2026-0004');
    const montant = (cle: string) => dialogue.getByTestId(`encaisser-${cle}`).innerText().then(sansEspaces);
    expect([await montant('total'), await montant('verse'), await montant('reste-avant'), await montant('reste-apres')]).toEqual(['90 000 FCFA', '60 000 FCFA', '30 000 FCFA', '0 FCFA']);
    expect(await page.getByTestId('encaisser-mode').inputValue()).toBe('Espèces');
    expect(await page.getByTestId('saisie-date-encaisser-date').inputValue()).toMatch(new RegExp(`^\\d{2}/\\d{2}/${ANNEE}$`));

    // More than what is left asks for a confirmation that names the excess; another amount asks again.
    const taperMontant = async (texte: string) => {
      const champ = page.getByTestId('encaisser-montant');
      await champ.click();
      await champ.fill('');
      await champ.pressSequentially(texte);
    };
    await taperMontant('40 000');
    await page.getByTestId('encaisser-valider').click();
    await expect.poll(async () => sansEspaces(await page.getByTestId('encaisser-confirmation').innerText())).toContain('dépasse le reste à payer (30 000 FCFA) de 10 000 FCFA');
    expect(sansEspaces(await page.getByTestId('encaisser-valider').innerText())).toBe("Confirmer l'encaissement de 40 000 FCFA");
    await taperMontant('10000');
    await expect.poll(() => page.getByTestId('encaisser-confirmation').count()).toBe(0);
    expect(await montant('reste-apres')).toBe('20 000 FCFA');
    await page.getByTestId('encaisser-mode').selectOption('Wave');
    await page.screenshot({ path: join(dossierCaptures, 'encaisser-dialogue.png') });
    await page.getByTestId('encaisser-valider').click();
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(async () => sansEspaces(await ecran.message().innerText())).toContain(`Paiement de 10 000 FCFA enregistré pour FAC-2026-0004 : reçu REC-${ANNEE}-0001.`);
    // The receipt is offered at once: print it or send it now, or close.
    const recu = page.getByTestId('dialogue-recu-paiement');
    await expect.poll(async () => sansEspaces(await recu.innerText())).toContain(`Reçu de paiement REC-${ANNEE}-0001`);
    expect(await recu.getByRole('button').allInnerTexts()).toEqual(['Reçu A4', 'Reçu 80 mm', 'Envoyer le reçu', 'Fermer']);
    await page.screenshot({ path: join(dossierCaptures, 'encaisser-recu-propose.png') });
    await page.getByTestId('btn-fermer-recu-paiement').click();
    await recu.waitFor({ state: 'detached' });

    // The rest, from the sheet: the default is what is left; the invoice is then paid.
    await ecran.ouvrirFiche('FAC-2026-0004');
    await page.getByTestId('btn-encaisser-fiche').click();
    await dialogue.waitFor();
    expect(sansEspaces(await page.getByTestId('encaisser-montant').inputValue())).toMatch(/^20 ?000$/);
    expect(await page.getByTestId('encaisser-mode').inputValue()).toBe('Wave');
    await page.getByTestId('encaisser-valider').click();
    await expect.poll(async () => sansEspaces(await ecran.message().innerText())).toContain(`Paiement de 20 000 FCFA enregistré pour FAC-2026-0004 : reçu REC-${ANNEE}-0002.`);
    await page.getByTestId('btn-fermer-recu-paiement').click();
    await recu.waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('fiche-statut').innerText()).toBe('Payée & Soldée');
    expect(sansEspaces(await page.getByTestId('fiche-reste_a_payer').innerText())).toBe('0 FCFA');
    expect(await page.getByTestId('btn-encaisser-fiche').count()).toBe(0);
    await page.screenshot({ path: join(dossierCaptures, 'encaisser-fiche-soldee.png') });

    const lignes = (await lireTable(page, C)).sort((x, y) => String(x['numero_piece']).localeCompare(String(y['numero_piece'])));
    expect(lignes.map((l) => [l['numero_piece'], l['montant_entree'], l['mode_paiement'], l['libelle_operation'], l['facture_id'], l['encaisse_apres'], l['reste_apres'], l['version_enregistrement']])).toEqual([
      [`REC-${ANNEE}-0001`, 10_000, 'Wave', 'Encaissement FAC-2026-0004', 'f-a', 70_000, 20_000, 1],
      [`REC-${ANNEE}-0002`, 20_000, 'Wave', 'Encaissement FAC-2026-0004', 'f-a', 90_000, 0, 1],
    ]);
    expect((await lireTable(page, F)).find((f) => f['id'] === 'f-a')).toMatchObject({ montant_verse: 90_000, reste_a_payer: 0, statut: 'Payée & Soldée', mode_paiement: 'Wave', version_enregistrement: 3 });
    await page.getByTestId('nav-accueil').click();
    await expect.poll(async () => sansEspaces(await page.getByTestId('kpi-a-encaisser').innerText())).toBe('1 facture à encaisser · 90 000 FCFA');
    await page.screenshot({ path: join(dossierCaptures, 'encaisser-tableau-de-bord.png') });

    // A new invoice left on the default paid status with a deposit: the save asks first.
    await ecran.ouvrir('module3');
    await ecran.nouveau();
    await ecran.taper('nom_client', 'Famille Okemba');
    await ecran.taper('code_formule', 'Transport frigo');
    await ecran.taper('quantite', '1');
    await ecran.taper('prix_unitaire', '50000');
    await ecran.taper('montant_verse', '20000');
    await ecran.enregistrer();
    const avertissement = page.getByTestId('dialogue-statut-facture');
    await avertissement.waitFor();
    expect(sansEspaces(await page.getByTestId('statut-facture-message').innerText())).toBe("La facture est « Payée & Soldée » alors qu'il reste 30 000 FCFA à payer.");
    await page.screenshot({ path: join(dossierCaptures, 'encaisser-avertissement-etat.png') });
    await page.getByTestId('statut-facture-revenir').click();
    await avertissement.waitFor({ state: 'detached' });
    expect(await ecran.vue()).toBe('formulaire');
    await ecran.enregistrer();
    expect(await page.getByTestId('statut-facture-corriger').innerText()).toBe('Enregistrer avec « Acompte versé »');
    await page.getByTestId('statut-facture-corriger').click();
    await ecran.attendreListe();
    await expect.poll(async () => (await lireTable(page, F)).find((f) => f['nom_client'] === 'Famille Okemba')?.['statut']).toBe('Acompte versé');
    await contexte.close();
  });

  it('un paiement daté d’une journée de caisse clôturée demande d’abord : « Annuler » n’écrit rien, « Confirmer quand même » écrit', async () => {
    const contexte = await programme.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await contexte.newPage();
    await page.goto(programme.serveur.url);
    await new Assistant(page).creerProprietaire('246810', 'patron');
    const maintenant = new Date().toISOString();
    await ecrireDansLaBase(page, F, {
      id: 'f-e', op_uuid: randomUUID(), numero_facture: 'FAC-2026-0009', date_facture: '01/03/2026', nom_client: 'M. Firmin Ossapo', code_formule: 'FRM-KVL-002',
      quantite: 1, prix_unitaire: 35_000, montant_total: 35_000, montant_verse: 15_000, reste_a_payer: 20_000, mode_paiement: 'Espèces', statut: 'Solde livraison',
      version_enregistrement: 1, cree_le: maintenant, modifie_le: maintenant, est_exemple: false, est_formation: false,
    });
    await page.reload();
    await new Espace(page).attendreAccueil();
    const ecran = new EcranModulePage(page);

    // Today's cash day is closed first.
    await ecran.ouvrir('module5');
    await page.getByTestId('btn-cloture-jour').click();
    await page.getByTestId('dialogue-cloture').waitFor();
    await page.getByTestId('btn-cloturer-journee').click();
    await page.getByTestId('etat-cloture').waitFor();
    await page.getByTestId('btn-fermer-cloture').click();

    await ecran.ouvrir('module3');
    const payer = async () => {
      await ecran.ligne('FAC-2026-0009').getByTestId('btn-encaisser').click();
      await page.getByTestId('encaisser-valider').click();
      await page.getByTestId('dialogue-jour-cloture').waitFor();
    };
    await payer();
    expect(await page.getByTestId('message-jour-cloture').innerText()).toMatch(/^Cette journée est clôturée \(.* par patron\)\. Modifier quand même \?$/);
    await page.getByTestId('btn-annuler-jour-cloture').click();
    await page.getByTestId('encaisser-annuler').click();
    await page.getByTestId('dialogue-encaisser').waitFor({ state: 'detached' });
    expect(await lireTable(page, C)).toEqual([]);

    await payer();
    await page.getByTestId('btn-confirmer-jour-cloture').click();
    await expect.poll(async () => sansEspaces(await ecran.message().innerText())).toContain(`Paiement de 20 000 FCFA enregistré pour FAC-2026-0009 : reçu REC-${ANNEE}-0001.`);
    expect((await lireTable(page, C)).map((l) => [l['numero_piece'], l['montant_entree']])).toEqual([[`REC-${ANNEE}-0001`, 20_000]]);
    await contexte.close();
  });
});
