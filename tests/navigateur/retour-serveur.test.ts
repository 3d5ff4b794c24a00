import { pbkdf2Sync } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { lancerChromium, type Navigateur } from './outils';

// A phone keeps its page open while the owner's program is killed and started again (the real
// LAN server of the command harness, SIGKILL, same data folder). The program listens again on
// the port it had, so the page finds it by itself; when another program holds that port
// meanwhile, the program moves on and the page keeps its offline queue until the program is
// back at the page's address.

const sel = '00112233445566778899aabbccddeeff';
const pinHash = pbkdf2Sync(Buffer.from('482915', 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');

function snapshot(nomClient: string, version: number) {
  return JSON.stringify({
    app_nom: 'TAVRIN Movara', app_version: '1.0.1', identifiant_paquet: 'com.tavrin.movara',
    structure: { nomOrganisme: 'Déménageurs du Pool' },
    comptes: [{ id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'operateur', sel_hex: sel, pin_hash_hex: pinHash, actif: true, premier_acces: false }],
    invitations: [],
    tables: {
      tarifs_demenagement: [{ id: 'tar-1', code_formule: 'FRM-KVL-001', designation: 'Studio', version_enregistrement: 1 }],
      missions_demenagement: [
        {
          id: 'mis-1', numero_mission: 'MIS-2026-0001', date_mission: '12/12/2026', creneau: 'Journée complète', nom_client: nomClient,
          trajet_resume: 'Poto-Poto -> Bacongo', code_formule: 'FRM-KVL-001', nb_manoeuvres: 3, km_estimes: 12, statut: 'Planifiée', version_enregistrement: version,
        },
      ],
    },
    tombstones: [],
  });
}

interface Statut {
  actif: boolean;
  port: number;
}
interface Tirage {
  mutations: { record?: Record<string, unknown> }[];
}

/** Another program on the phones' port: an ordinary web server that knows nothing of the LAN interface. */
async function autreProgramme(port: number): Promise<{ requetes: string[]; fermer(): Promise<void> }> {
  const requetes: string[] = [];
  const serveur: Server = createServer((requete, reponse) => {
    requetes.push(`${requete.method} ${requete.url}`);
    reponse.writeHead(404, { 'Content-Type': 'text/html' }).end('<h1>Autre programme</h1>');
  });
  await new Promise<void>((resoudre, rejeter) => {
    serveur.once('error', rejeter);
    serveur.listen(port, '0.0.0.0', resoudre);
  });
  return { requetes, fermer: () => new Promise((r) => serveur.close(() => r())) };
}

describe('le téléphone quand le programme revient après un arrêt brutal', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let page: Page;
  let port = 0;

  const banniere = () => page.getByTestId('banniere-wifi-secondaire');
  const file = () => page.evaluate(() => JSON.parse(localStorage.getItem('tavrin-wifi-offline-queue') ?? '[]') as { record?: Record<string, unknown> }[]);

  /** Edits the mission's client while the program is down: queued on the phone. */
  async function modifierHorsLigne(avant: string, apres: string): Promise<void> {
    const ecran = new EcranModulePage(page);
    await ecran.modifier(avant);
    await ecran.taper('nom_client', apres);
    await ecran.enregistrerEtRevenir();
    await expect.poll(() => banniere().innerText()).toContain('1 opération(s) en attente');
    expect(await banniere().getAttribute('data-en-ligne')).toBe('non');
  }

  beforeAll(async () => {
    harnais = lancerHarnais();
    port = (await harnais.json<Statut>('demarrer_serveur_wifi', { port: 0, snapshotJson: snapshot('Famille Ndalavo', 1) })).port;
    const login = await fetch(`http://127.0.0.1:${port}/api/wifi/login`, {
      method: 'POST',
      body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: pinHash, device_label: 'Téléphone Awa' }),
    });
    const { token } = (await login.json()) as { token: string };
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    page = await (await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } })).newPage();
    await page.goto(`http://equipe.lan:${port}/`);
    await page.evaluate((j) => sessionStorage.setItem('tavrin-wifi-secondary-token', j), token);
    await page.reload();
    await banniere().waitFor({ timeout: 60_000 });
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module2');
    await ecran.ligne('Famille Ndalavo').waitFor();
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
  });

  it('sur le port qu’il avait : la page ouverte se reconnecte seule et envoie la saisie faite pendant la coupure', async () => {
    await harnais.tuer();
    await modifierHorsLigne('Famille Ndalavo', 'Saisie pendant la coupure');

    // Started again as a user starts it (no port imposed), asked for the usual port.
    harnais = lancerHarnais({ suite: harnais, portWifi: null });
    const statut = await harnais.json<Statut>('demarrer_serveur_wifi', { port: 0, snapshotJson: snapshot('Famille Ndalavo', 1) });
    expect(statut).toMatchObject({ actif: true, port });
    await expect.poll(() => banniere().getAttribute('data-en-ligne'), { timeout: 30_000 }).toBe('oui');
    await expect.poll(() => banniere().innerText()).not.toContain('en attente');
    expect(await file()).toEqual([]);
    const tirage = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(tirage.mutations.map((m) => m.record?.['nom_client'])).toEqual(['Saisie pendant la coupure']);
  });

  it('sur un autre port, le sien tenu par un autre programme : la file reste, le bandeau dit hors ligne, puis tout arrive au retour', async () => {
    await harnais.tuer();
    await modifierHorsLigne('Saisie pendant la coupure', 'Saisie pendant le déplacement');

    const autre = await autreProgramme(port);
    try {
      harnais = lancerHarnais({ suite: harnais, portWifi: null });
      const ailleurs = await harnais.json<Statut>('demarrer_serveur_wifi', { port: 0, snapshotJson: snapshot('Saisie pendant la coupure', 2) });
      expect(ailleurs.actif).toBe(true);
      expect(ailleurs.port).not.toBe(port);
      // The page tries its queue twice against the other program (every 4 s): it keeps it.
      await expect.poll(() => autre.requetes.filter((r) => r === 'POST /api/wifi/mutate').length, { timeout: 30_000 }).toBeGreaterThanOrEqual(2);
      expect((await file()).map((m) => m.record?.['nom_client'])).toEqual(['Saisie pendant le déplacement']);
      expect(await banniere().getAttribute('data-en-ligne')).toBe('non');
      expect(await banniere().innerText()).toContain('1 opération(s) en attente');
      expect(await new EcranModulePage(page).ligne('Saisie pendant le déplacement').count()).toBe(1);
      expect((await harnais.json<Tirage>('tirer_mutations_wifi')).mutations).toEqual([]);
    } finally {
      await autre.fermer();
    }

    // The program brought back to the phones' address: the change arrives, once.
    await harnais.tuer();
    harnais = lancerHarnais({ suite: harnais, portWifi: port });
    expect(await harnais.json<Statut>('demarrer_serveur_wifi', { port: 0, snapshotJson: snapshot('Saisie pendant la coupure', 2) })).toMatchObject({ actif: true, port });
    await expect.poll(() => banniere().getAttribute('data-en-ligne'), { timeout: 30_000 }).toBe('oui');
    await expect.poll(() => banniere().innerText()).not.toContain('en attente');
    // One more refresh cycle after the replay's own: nothing is sent twice.
    for (let i = 0; i < 2; i++) await page.waitForResponse((r) => r.url().includes('/api/wifi/snapshot'), { timeout: 30_000 });
    const tirage = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(tirage.mutations.map((m) => m.record?.['nom_client'])).toEqual(['Saisie pendant le déplacement']);
  });
});
