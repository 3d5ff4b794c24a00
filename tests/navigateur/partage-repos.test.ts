import { pbkdf2Sync } from 'node:crypto';
import type { Page, Response } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { creerCyclePartage, type CyclePartage } from '../../ui/partage/cycle';
import { construireInstantane } from '../../ui/partage/instantane';
import type { DepotEnregistrements } from '../../ui/records/depot';
import { creerDepotMemoire } from '../../ui/records/depot-memoire';
import { commandesDuHarnais, lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { lancerChromium, type Navigateur } from './outils';

// Sharing at rest, through the real LAN server of the program (build/movara-commandes): the
// owner's pull cycle leaves the server alone while nothing changes, a phone at rest gets short
// "unchanged" replies, and a change made on the owner's device still reaches the phone's list.

const sel = '00112233445566778899aabbccddeeff';
const pinHash = pbkdf2Sync(Buffer.from('482915', 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const TABLE = 'missions_demenagement';

describe('partage au repos entre le poste principal et un téléphone', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let depot: DepotEnregistrements;
  let cycle: CyclePartage;
  let page: Page;
  let port = 0;
  const revision = async () => (await harnais.json<{ revision: number }>('etat_serveur_wifi')).revision;

  beforeAll(async () => {
    harnais = lancerHarnais();
    depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', {
      id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'gestionnaire', sel_hex: sel, pin_hash_hex: pinHash, actif: true, premier_acces: false,
    });
    await depot.ecrireEnregistrement(TABLE, { nom_client: 'Famille Ndalavo', numero_mission: 'MIS-1' }, 'proprietaire');
    const commandes = commandesDuHarnais(harnais);
    const demarrage = await commandes.demarrerServeurWifi(0, await construireInstantane(depot));
    if (!demarrage.ok) throw new Error(demarrage.message);
    port = demarrage.valeur.port;
    cycle = creerCyclePartage(depot, commandes);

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
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
  });

  it("ne pousse rien tant que rien ne change, et le téléphone au repos reçoit des réponses courtes", async () => {
    expect(await cycle.executer()).toBe(true);
    const apresPremier = await revision();
    for (let i = 0; i < 3; i++) expect(await cycle.executer()).toBe(true);
    expect(await revision()).toBe(apresPremier);

    const reponses: { url: string; corps: string }[] = [];
    const noter = (r: Response) => {
      if (r.url().includes('/api/wifi/snapshot')) void r.text().then((corps) => reponses.push({ url: r.url(), corps }));
    };
    page.on('response', noter);
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module2');
    await ecran.ligne('Famille Ndalavo').waitFor();
    // Two refreshes at rest (every 4 s): asked with the revision shown, answered "unchanged".
    await expect.poll(() => reponses.filter((r) => r.url.includes(`?revision=${apresPremier}`)).length, { timeout: 20_000 }).toBeGreaterThanOrEqual(2);
    const auRepos = reponses.filter((r) => r.url.includes(`?revision=${apresPremier}`));
    for (const r of auRepos) expect(JSON.parse(r.corps)).toEqual({ inchange: true, ok: true, revision: apresPremier });
    page.off('response', noter);
    expect(await ecran.ligne('Famille Ndalavo').count()).toBe(1);
  });

  it("une modification faite sur le poste principal arrive dans la liste du téléphone", async () => {
    const avant = await revision();
    const [fiche] = await depot.lireTable(TABLE);
    await depot.ecrireEnregistrement(TABLE, { id: fiche!['id'], numero_mission: 'MIS-1', nom_client: 'Famille Ndalavo-Mbemba' }, 'proprietaire');
    expect(await cycle.executer()).toBe(true);
    expect(await revision()).toBeGreaterThan(avant);
    const ecran = new EcranModulePage(page);
    await ecran.ligne('Famille Ndalavo-Mbemba').waitFor({ timeout: 15_000 });
    expect(await ecran.ligne('Famille Ndalavo').count()).toBe(1);
    // Then at rest again.
    const apres = await revision();
    expect(await cycle.executer()).toBe(true);
    expect(await revision()).toBe(apres);
  });

  it("sur un réseau lent, le téléphone ne redemande pas le magasin entier avant d'avoir reçu le précédent", async () => {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Network.enable');
    // Every request takes longer than the 4-second refresh.
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 6000, downloadThroughput: -1, uploadThroughput: -1 });
    const enCours = new Set<string>();
    let chevauchements = 0;
    let finies = 0;
    const debut = (r: { url(): string }) => {
      if (!r.url().includes('/api/wifi/snapshot')) return;
      if (enCours.size > 0) chevauchements++;
      enCours.add(r.url() + Math.random());
    };
    const fin = (r: { url(): string }) => {
      if (!r.url().includes('/api/wifi/snapshot')) return;
      enCours.delete([...enCours].find((u) => u.startsWith(r.url())) ?? '');
      finies++;
    };
    page.on('request', debut);
    page.on('requestfinished', fin);
    page.on('requestfailed', fin);
    // A change on the owner's device: the phone's next refresh brings the whole store back, slowly.
    const [fiche] = await depot.lireTable(TABLE);
    await depot.ecrireEnregistrement(TABLE, { id: fiche!['id'], numero_mission: 'MIS-1', nom_client: 'Famille Ndalavo (réseau lent)' }, 'proprietaire');
    expect(await cycle.executer()).toBe(true);
    const ecran = new EcranModulePage(page);
    await ecran.ligne('Famille Ndalavo (réseau lent)').waitFor({ timeout: 60_000 });
    await expect.poll(() => finies, { timeout: 60_000 }).toBeGreaterThanOrEqual(3);
    page.off('request', debut);
    page.off('requestfinished', fin);
    page.off('requestfailed', fin);
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    expect(chevauchements).toBe(0);
  });
});
