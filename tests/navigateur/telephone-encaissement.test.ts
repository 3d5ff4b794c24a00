import { pbkdf2Sync } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { appliquerMutations } from '../../ui/partage/cycle';
import { construireInstantane } from '../../ui/partage/instantane';
import { ouvrirDepotIdb } from '../../ui/records/depot-idb';
import type { DepotEnregistrements } from '../../ui/records/depot';
import { lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { dossierCaptures, lancerChromium, type Navigateur } from './outils';

// Payments taken on phones, against the real LAN server (the command harness) and the phone's
// real page: an invoice and its cash line travel as one batch, queued while the network is away,
// and reach the main device's store (the interface's own apply code, on an IndexedDB in this
// process) together; two phones paying the same invoice from the same version end with one
// payment and a conflict on the second phone, never a second cash line.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const CLE_FILE = 'tavrin-wifi-offline-queue';
const F = 'factures_demenagement';
const C = 'caisse_demenagement';
const annee = new Date().getFullYear();

const awa = {
  id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur', sel_hex: sel, pin_hash_hex: hacher('482915'), mot_de_passe_hash_hex: '', actif: true, premier_acces: false,
};

describe('paiements pris sur des téléphones', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  const contextes: BrowserContext[] = [];
  let port: number;
  let principal: DepotEnregistrements;
  const instantane = async () => construireInstantane(principal);

  /** The main device pulls what the server queued and applies it, then pushes its store back. */
  async function tirerEtAppliquer() {
    const { mutations } = await harnais.json<{ mutations: Record<string, unknown>[] }>('tirer_mutations_wifi');
    const issue = await appliquerMutations(principal, mutations);
    await harnais.json('maj_snapshot_wifi', { snapshotJson: await instantane() });
    return { mutations, issue };
  }

  async function telephone(): Promise<{ page: Page; ecran: EcranModulePage }> {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    contextes.push(contexte);
    const page = await contexte.newPage();
    await page.goto(`http://equipe.lan:${port}`);
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill('awa');
    await page.getByTestId('input-rejoindre-pin').fill('482915');
    await page.getByTestId('btn-connexion-equipe').click();
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module3');
    await expect.poll(() => ecran.lignes().count()).toBe(2);
    return { page, ecran };
  }

  const lignesDe = async (facture: string) => (await principal.lireTable(C)).filter((e) => e['facture_id'] === facture);

  beforeAll(async () => {
    principal = await ouvrirDepotIdb({ fabrique: new IDBFactory() });
    await principal.ecrireLigne('comptes', awa);
    await principal.ecrireParametre('structure', { nomOrganisme: 'Déménageurs du Pool' });
    for (const [id, client] of [['f1', 'Client Un'], ['f2', 'Client Deux']]) {
      await principal.ecrireEnregistrement(
        F,
        { id, numero_facture: '', date_facture: `02/01/${annee}`, nom_client: client, code_formule: 'FRM-KVL-001', quantite: 1, prix_unitaire: 35000, montant_verse: 10000, statut: 'Acompte versé' },
        'patron',
      );
    }
    harnais = lancerHarnais();
    port = (await harnais.json<{ port: number }>('demarrer_serveur_wifi', { port: 0, snapshotJson: await instantane() })).port;
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
    principal?.fermer();
  });

  it('hors ligne : le paiement attend en un seul lot, puis la facture et sa ligne de caisse arrivent ensemble', async () => {
    const { page, ecran } = await telephone();
    await harnais.commande('arreter_serveur_wifi');
    await ecran.ligne('Client Un').getByTestId('btn-encaisser').click();
    await page.getByTestId('encaisser-valider').click();
    await page.getByTestId('dialogue-encaisser').waitFor({ state: 'detached' });
    const file = () => page.evaluate((cle) => JSON.parse(localStorage.getItem(cle) ?? '[]') as { type: string; mutations?: unknown[] }[], CLE_FILE);
    await expect.poll(async () => (await file()).map((m) => [m.type, m.mutations?.length])).toEqual([['lot', 2]]);
    mkdirSync(dossierCaptures, { recursive: true });
    await page.screenshot({ path: join(dossierCaptures, 'telephone-encaissement-hors-ligne.png') });

    // The server comes back: the phone sends its batch, the main device applies it in one transaction.
    await harnais.json('demarrer_serveur_wifi', { port, snapshotJson: await instantane() });
    await expect.poll(async () => (await file()).length, { timeout: 20_000 }).toBe(0);
    const { mutations, issue } = await tirerEtAppliquer();
    expect(mutations.map((m) => m['type'])).toEqual(['lot']);
    expect(issue).toEqual({ appliquees: 2, conflits: [] });
    const facture = await principal.lireEnregistrement(F, 'f1');
    const lignes = await lignesDe('f1');
    expect(lignes).toHaveLength(1);
    expect(lignes[0]).toMatchObject({ numero_piece: `REC-${annee}-0001`, montant_entree: 25000, reste_apres: 0 });
    expect(facture).toMatchObject({ montant_verse: 35000, statut: 'Payée & Soldée' });
    const journal = (await principal.dernieresEntreesJournal(5)).map((e) => `${e.action} ${e.utilisateur} ${e.cible}`);
    expect(journal).toEqual(expect.arrayContaining([`MODIFICATION awa ${F}:f1`, `CREATION awa ${C}:${String(lignes[0]!['id'])}`]));
  });

  it('deux téléphones encaissent la même facture depuis la même version : le second est refusé, aucune seconde ligne de caisse', async () => {
    const premier = contextes.length > 0 ? { page: contextes[0]!.pages()[0]!, ecran: new EcranModulePage(contextes[0]!.pages()[0]!) } : await telephone();
    const second = await telephone();
    // The second phone opens the dialog first, over the invoice as both phones show it.
    await second.ecran.ligne('Client Deux').getByTestId('btn-encaisser').click();
    await second.page.getByTestId('dialogue-encaisser').waitFor();
    await premier.ecran.ligne('Client Deux').getByTestId('btn-encaisser').click();
    await premier.page.getByTestId('encaisser-valider').click();
    await premier.page.getByTestId('dialogue-encaisser').waitFor({ state: 'detached' });

    await second.page.getByTestId('encaisser-valider').click();
    await expect.poll(() => second.ecran.message().innerText(), { timeout: 20_000 }).toContain("rien n'a été encaissé");
    // No conflict to settle: keeping this phone's copy would undo the first payment on the invoice.
    expect(await second.page.getByTestId('modal-conflit').count()).toBe(0);
    await second.page.screenshot({ path: join(dossierCaptures, 'telephone-encaissement-conflit.png') });
    // Nothing of the refused payment waits on the second phone.
    expect(await second.page.evaluate((cle) => localStorage.getItem(cle) ?? '[]', CLE_FILE)).toBe('[]');

    const { mutations, issue } = await tirerEtAppliquer();
    expect(mutations).toHaveLength(1);
    expect(issue).toEqual({ appliquees: 2, conflits: [] });
    expect(await lignesDe('f2')).toHaveLength(1);
    expect(await principal.lireEnregistrement(F, 'f2')).toMatchObject({ montant_verse: 35000 });
  });
});
