import { pbkdf2Sync } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { dossierCaptures, lancerChromium, type Navigateur } from './outils';

// The phone's offline queue against the real LAN server, from a plain-HTTP name: a server
// error keeps the change queued, a shared phone replays each member's changes only for that
// member, two tabs keep both their changes, and a storage that refuses the queue is reported.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const CLE_FILE = 'tavrin-wifi-offline-queue';

const mission = (id: string, nom: string) => ({
  id, op_uuid: `op-${id}`, numero_mission: `MIS-${id}`, date_mission: '12/12/2026', creneau: 'Journée complète', nom_client: nom,
  trajet_resume: 'Poto-Poto -> Bacongo', code_formule: 'FRM-KVL-001', nb_manoeuvres: 3, km_estimes: 12, statut: 'Planifiée', version_enregistrement: 1,
});

const membre = (id: string, identifiant: string, pin: string) => ({
  id, identifiant, nom_complet: identifiant, role: 'operateur', sel_hex: sel, pin_hash_hex: hacher(pin), mot_de_passe_hash_hex: '', actif: true, premier_acces: false,
});

const snapshot = JSON.stringify({
  app_nom: 'TAVRIN Movara', app_version: '1.0.1', identifiant_paquet: 'com.tavrin.movara',
  structure: { nomOrganisme: 'Déménageurs du Pool' },
  comptes: [membre('c-awa', 'awa', '482915'), membre('c-bea', 'bea', '135790')],
  invitations: [],
  tables: {
    tarifs_demenagement: [{ id: 'tar-1', code_formule: 'FRM-KVL-001', designation: 'Studio', version_enregistrement: 1 }],
    missions_demenagement: [mission('m1', 'Famille Ndalavo'), mission('m2', 'Famille Mbemba'), mission('m3', 'Famille Kala')],
  },
  tombstones: [],
});

interface Tirage {
  mutations: { op_uuid: string; utilisateur?: string; record?: Record<string, unknown> }[];
}

describe('file du téléphone contre le vrai serveur', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let contexte: BrowserContext;
  let page: Page;
  let port: number;
  const adresse = () => `http://equipe.lan:${port}`;

  async function seConnecter(p: Page, identifiant: string, pin: string) {
    await p.goto(adresse());
    await p.getByTestId('onglet-connexion').click();
    await p.getByTestId('input-rejoindre-identifiant').fill(identifiant);
    await p.getByTestId('input-rejoindre-pin').fill(pin);
    await p.getByTestId('btn-connexion-equipe').click();
    await p.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    await new EcranModulePage(p).ouvrir('module2');
  }

  async function modifier(p: Page, avant: string, apres: string) {
    const ecran = new EcranModulePage(p);
    await ecran.modifier(avant);
    await ecran.taper('nom_client', apres);
    await ecran.enregistrer();
  }

  const fileStockee = (p: Page) =>
    p.evaluate((cle) => (JSON.parse(localStorage.getItem(cle) ?? '[]') as { compte?: string; record?: { nom_client?: string } }[]).map((m) => [m.compte, m.record?.nom_client]), CLE_FILE);
  const tirer = () => harnais.json<Tirage>('tirer_mutations_wifi');
  const demarrer = () => harnais.json('demarrer_serveur_wifi', { port, snapshotJson: snapshot });

  beforeAll(async () => {
    harnais = lancerHarnais();
    port = (await harnais.json<{ port: number }>('demarrer_serveur_wifi', { port: 0, snapshotJson: snapshot })).port;
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    page = await contexte.newPage();
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
  });

  it("une erreur du poste principal (5xx) garde la modification en file, le bandeau le dit, et elle part une fois au retour", async () => {
    await seConnecter(page, 'awa', '482915');
    await page.route('**/api/wifi/mutate', (route) =>
      route.fulfill({ status: 503, contentType: 'application/json', body: JSON.stringify({ ok: false, erreur: 'File des modifications pleine.' }) }),
    );
    await modifier(page, 'Famille Ndalavo', 'Ndalavo pendant la panne');
    const banniere = page.getByTestId('banniere-wifi-secondaire');
    await expect.poll(() => banniere.innerText()).toContain('1 opération(s) en attente');
    expect(await page.getByTestId('wifi-raison-attente').innerText()).toContain("L'appareil maître n'a pas pu enregistrer pour l'instant");
    expect(await fileStockee(page)).toEqual([['c-awa', 'Ndalavo pendant la panne']]);
    mkdirSync(dossierCaptures, { recursive: true });
    await banniere.screenshot({ path: join(dossierCaptures, 'telephone-attente-erreur-serveur.png') });

    await page.unroute('**/api/wifi/mutate');
    await expect.poll(() => fileStockee(page), { timeout: 15_000 }).toEqual([]);
    const { mutations } = await tirer();
    expect(mutations.map((m) => [m.utilisateur, m.record?.['nom_client']])).toEqual([['awa', 'Ndalavo pendant la panne']]);
  });

  it("téléphone partagé : la modification d'Awa n'est rejouée que pour Awa, jamais au nom de Bea", async () => {
    await harnais.commande('arreter_serveur_wifi');
    await modifier(page, 'Famille Mbemba', 'Mbemba saisi par Awa');
    await expect.poll(() => fileStockee(page)).toEqual([['c-awa', 'Mbemba saisi par Awa']]);
    await page.getByTestId('btn-deconnexion-wifi').click();
    await page.getByTestId('page-rejoindre').waitFor();

    await demarrer();
    await seConnecter(page, 'bea', '135790');
    const banniere = page.getByTestId('banniere-wifi-secondaire');
    await expect.poll(() => banniere.innerText()).toContain("1 opération(s) d'un autre membre");
    await banniere.screenshot({ path: join(dossierCaptures, 'telephone-attente-autre-membre.png') });
    // Bea's screen does not show Awa's waiting change, and a refresh sends nothing.
    await new EcranModulePage(page).ligne('Famille Mbemba').waitFor();
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await expect.poll(() => banniere.getAttribute('data-en-ligne')).toBe('oui');
    expect((await tirer()).mutations).toEqual([]);
    expect(await fileStockee(page)).toEqual([['c-awa', 'Mbemba saisi par Awa']]);

    await page.getByTestId('btn-deconnexion-wifi').click();
    await page.getByTestId('page-rejoindre').waitFor();
    await seConnecter(page, 'awa', '482915');
    await expect.poll(() => fileStockee(page), { timeout: 15_000 }).toEqual([]);
    expect((await tirer()).mutations.map((m) => [m.utilisateur, m.record?.['nom_client']])).toEqual([['awa', 'Mbemba saisi par Awa']]);
  });

  it('deux onglets hors ligne : la file garde les deux modifications, chacune envoyée une fois', async () => {
    const second = await contexte.newPage();
    await seConnecter(second, 'awa', '482915');
    await harnais.commande('arreter_serveur_wifi');
    await modifier(page, 'Famille Kala', 'Kala onglet 1');
    await expect.poll(() => fileStockee(page)).toHaveLength(1);
    await modifier(second, 'Famille Ndalavo', 'Ndalavo onglet 2');
    await expect.poll(() => fileStockee(second)).toEqual([
      ['c-awa', 'Kala onglet 1'],
      ['c-awa', 'Ndalavo onglet 2'],
    ]);
    // The first tab hears the other's write and shows both waiting.
    await expect.poll(() => page.getByTestId('wifi-en-attente').innerText()).toContain('2 opération(s) en attente');

    await demarrer();
    await expect.poll(() => fileStockee(page), { timeout: 15_000 }).toEqual([]);
    const noms = (await tirer()).mutations.map((m) => m.record?.['nom_client']);
    expect([...noms].sort()).toEqual(['Kala onglet 1', 'Ndalavo onglet 2']);
    await second.close();
  });

  it('un conflit reporté reste sur le téléphone : il revient à la connexion suivante avec la version du téléphone', async () => {
    // Meanwhile the owner changed the record the phone is editing.
    const bureau = JSON.parse(snapshot) as { tables: { missions_demenagement: Record<string, unknown>[] } };
    bureau.tables.missions_demenagement = [mission('m1', 'Version du bureau'), { ...mission('m2', 'Famille Mbemba'), version_enregistrement: 5 }];
    const ecran = new EcranModulePage(page);
    await harnais.json('maj_snapshot_wifi', { snapshotJson: snapshot });
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await ecran.modifier('Famille Mbemba');
    await harnais.json('maj_snapshot_wifi', { snapshotJson: JSON.stringify(bureau) });
    await ecran.taper('nom_client', 'Mbemba version du téléphone');
    await ecran.enregistrer();
    const dialogue = page.getByTestId('modal-conflit');
    await dialogue.waitFor();
    await page.getByTestId('btn-reporter-conflit').click();
    await dialogue.waitFor({ state: 'detached' });

    // The tab is reloaded (its session kept): the conflict comes back from the phone's storage.
    await page.reload();
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    await dialogue.waitFor();
    expect(await dialogue.innerText()).toContain('Mbemba version du téléphone');
    await page.getByTestId('btn-garder-local').click();
    await dialogue.waitFor({ state: 'detached' });
    expect((await tirer()).mutations.map((m) => m.record?.['nom_client'])).toEqual(['Mbemba version du téléphone']);
    expect(await page.evaluate(() => localStorage.getItem('tavrin-wifi-conflits'))).toBe('[]');
  });

  it("un stockage qui refuse la file est signalé : la modification n'est pas montrée comme enregistrée", async () => {
    await harnais.json('maj_snapshot_wifi', { snapshotJson: snapshot });
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await new EcranModulePage(page).ouvrir('module2');
    await new EcranModulePage(page).ligne('Famille Kala').waitFor();
    await harnais.commande('arreter_serveur_wifi');
    await page.evaluate((cle) => {
      const ecrire = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k: string, v: string) {
        if (k === cle) throw new DOMException('Quota dépassé', 'QuotaExceededError');
        ecrire.call(this, k, v);
      };
    }, CLE_FILE);
    await modifier(page, 'Famille Kala', 'Kala jamais gardé');
    const ecran = new EcranModulePage(page);
    await expect.poll(() => ecran.message().innerText()).toContain("Ce téléphone n'a pas pu garder la modification");
    expect(await fileStockee(page)).toEqual([]);
    await demarrer();
  });
});
