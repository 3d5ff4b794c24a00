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

// A phone that creates three invoices while the LAN server is away: they carry provisional
// numbers, the queue is replayed to the real LAN server on its return, the main device's store
// (the interface's own apply and snapshot code, on an IndexedDB in this process) gives the
// definitive numbers, and the phone shows them after its next refresh.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const CLE_FILE = 'tavrin-wifi-offline-queue';
const F = 'factures_demenagement';
const annee = new Date().getFullYear();

const awa = {
  id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur', sel_hex: sel, pin_hash_hex: hacher('482915'), mot_de_passe_hash_hex: '', actif: true, premier_acces: false,
};

describe('factures créées sur un téléphone hors ligne', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let contexte: BrowserContext;
  let page: Page;
  let port: number;
  let principal: DepotEnregistrements;
  const instantane = async () => construireInstantane(principal);

  beforeAll(async () => {
    principal = await ouvrirDepotIdb({ fabrique: new IDBFactory() });
    await principal.ecrireLigne('comptes', awa);
    await principal.ecrireParametre('structure', { nomOrganisme: 'Déménageurs du Pool', numerotationContinue: true });
    await principal.ecrireEnregistrement('tarifs_demenagement', { code_formule: 'FRM-KVL-001', designation: 'Studio', prix_unitaire: 35000, statut: 'Tarif actif' }, 'patron');
    // The owner's own first invoice of the year.
    await principal.ecrireEnregistrement(F, { numero_facture: '', date_facture: `02/01/${annee}`, nom_client: 'Bureau', statut: 'Payée & Soldée' }, 'patron');
    harnais = lancerHarnais();
    port = (await harnais.json<{ port: number }>('demarrer_serveur_wifi', { port: 0, snapshotJson: await instantane() })).port;
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    page = await contexte.newPage();
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
    principal?.fermer();
  });

  it('trois factures hors ligne : numéros provisoires, puis FAC-…-0002 à 0004 une fois appliquées par l’appareil maître', async () => {
    await page.goto(`http://equipe.lan:${port}`);
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill('awa');
    await page.getByTestId('input-rejoindre-pin').fill('482915');
    await page.getByTestId('btn-connexion-equipe').click();
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module3');
    await expect.poll(() => ecran.lignes().count()).toBe(1);

    await harnais.commande('arreter_serveur_wifi');
    for (const client of ['Client Un', 'Client Deux', 'Client Trois']) {
      await ecran.nouveau();
      await ecran.taper('nom_client', client);
      await ecran.taper('code_formule', 'FRM-KVL-001');
      await ecran.taper('quantite', '1');
      await ecran.taper('prix_unitaire', '35000');
      await ecran.taper('montant_verse', '35000');
      await ecran.enregistrerEtRevenir();
    }
    const file = () => page.evaluate((cle) => (JSON.parse(localStorage.getItem(cle) ?? '[]') as unknown[]).length, CLE_FILE);
    await expect.poll(file).toBe(3);
    await expect.poll(async () => (await ecran.colonne(0)).filter((n) => n.includes('provisoire')).length).toBe(3);
    mkdirSync(dossierCaptures, { recursive: true });
    await page.screenshot({ path: join(dossierCaptures, 'telephone-factures-provisoires.png') });

    // The server comes back: the phone replays its queue, the main device pulls and applies it.
    await harnais.json('demarrer_serveur_wifi', { port, snapshotJson: await instantane() });
    await expect.poll(file, { timeout: 20_000 }).toBe(0);
    const { mutations } = await harnais.json<{ mutations: Record<string, unknown>[] }>('tirer_mutations_wifi');
    expect(mutations).toHaveLength(3);
    expect(await appliquerMutations(principal, mutations)).toEqual({ appliquees: 3, conflits: [] });
    const numeros = (await principal.lireTable(F)).map((e) => String(e['numero_facture'])).sort();
    expect(numeros).toEqual([1, 2, 3, 4].map((n) => `FAC-${annee}-000${n}`));
    await harnais.json('maj_snapshot_wifi', { snapshotJson: await instantane() });

    // The phone's next refresh shows the definitive numbers.
    await expect.poll(async () => (await ecran.colonne(0)).sort(), { timeout: 20_000 }).toEqual(numeros);
    await page.screenshot({ path: join(dossierCaptures, 'telephone-factures-numerotees.png') });
  });
});
