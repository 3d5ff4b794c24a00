import { pbkdf2Sync } from 'node:crypto';
import { join } from 'node:path';
import type { Page, Response } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { creerCyclePartage, type CyclePartage } from '../../ui/partage/cycle';
import { construireInstantane } from '../../ui/partage/instantane';
import { CATALOGUE } from '../../ui/records/catalogue';
import type { DepotEnregistrements } from '../../ui/records/depot';
import { creerDepotMemoire } from '../../ui/records/depot-memoire';
import { commandesDuHarnais, lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { dossierCaptures, lancerChromium, type Navigateur } from './outils';

// A phone on a store of a few hundred records per module, through the real LAN server of the
// program (build/movara-commandes): after the first whole snapshot, a change made on the owner's
// device or on another phone reaches its list as the few records changed, not the whole store.

const sel = '00112233445566778899aabbccddeeff';
const pinHash = pbkdf2Sync(Buffer.from('482915', 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const TABLE = 'missions_demenagement';
const PAR_MODULE = 400;

interface Recue {
  url: string;
  octets: number;
  corps: Record<string, unknown>;
}

describe('téléphone : les changements arrivent enregistrement par enregistrement', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let depot: DepotEnregistrements;
  let cycle: CyclePartage;
  let page: Page;
  let port = 0;
  const recues: Recue[] = [];

  const connecter = async (appareil: string) => {
    const login = await fetch(`http://127.0.0.1:${port}/api/wifi/login`, {
      method: 'POST',
      body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: pinHash, device_label: appareil }),
    });
    return ((await login.json()) as { token: string }).token;
  };

  beforeAll(async () => {
    harnais = lancerHarnais();
    depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', {
      id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'gestionnaire', sel_hex: sel, pin_hash_hex: pinHash, actif: true, premier_acces: false,
    });
    const maintenant = Date.parse('2026-12-01T08:00:00.000Z');
    for (const { table } of CATALOGUE) {
      for (let i = 0; i < PAR_MODULE; i++) {
        const date = new Date(maintenant - i * 60_000).toISOString();
        await depot.ecrireLigne(table, {
          id: `${table}-${String(i).padStart(6, '0')}`, op_uuid: `op-${table}-${i}`, cree_le: date, modifie_le: date, version_enregistrement: 1,
          est_exemple: false, est_formation: false, numero_mission: `MIS-${i}`, nom_client: `Client numéro ${i} de Brazzaville`,
          observations: 'Deux étages, accès étroit, objets fragiles à emballer avec soin.',
        });
      }
    }
    const commandes = commandesDuHarnais(harnais);
    const demarrage = await commandes.demarrerServeurWifi(0, await construireInstantane(depot));
    if (!demarrage.ok) throw new Error(demarrage.message);
    port = demarrage.valeur.port;
    cycle = creerCyclePartage(depot, commandes);
    expect(await cycle.executer()).toBe(true);

    const token = await connecter('Téléphone Awa');
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    page = await (await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } })).newPage();
    page.on('response', (r: Response) => {
      if (!r.url().includes('/api/wifi/snapshot')) return;
      // A reply still being read when the browser closes at the end is not one the tests look at.
      void r
        .body()
        .then((b) => recues.push({ url: r.url(), octets: b.byteLength, corps: JSON.parse(b.toString('utf8')) as Record<string, unknown> }))
        .catch(() => undefined);
    });
    await page.goto(`http://equipe.lan:${port}/`);
    await page.evaluate((j) => sessionStorage.setItem('tavrin-wifi-secondary-token', j), token);
    await page.reload();
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    await new EcranModulePage(page).ouvrir('module2');
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
  });

  /** The snapshot replies received from now on, and the one among them that brought `quoi`. */
  const suivre = () => {
    const depuis = recues.length;
    return {
      toutes: () => recues.slice(depuis),
      porteuse: (quoi: string) => recues.slice(depuis).find((r) => JSON.stringify(r.corps['enregistrements'] ?? {}).includes(quoi) || JSON.stringify(r.corps['supprimes'] ?? {}).includes(quoi)),
    };
  };

  it('la première fois le magasin entier, demandé pour la suite enregistrement par enregistrement', async () => {
    await expect.poll(() => recues.find((r) => Array.isArray((r.corps['tables'] as Record<string, unknown> | undefined)?.[TABLE])), { timeout: 30_000 }).toBeTruthy();
    const entier = recues.find((r) => r.corps['tables'] !== undefined)!;
    expect(entier.url).toContain('delta=1');
    expect(typeof entier.corps['execution']).toBe('string');
    // A few hundred records per module: the whole store is far above what a change should cost.
    expect(entier.octets).toBeGreaterThan(200 * 1024);
  });

  it("un changement du poste principal arrive dans la liste en quelques octets", async () => {
    const ecran = new EcranModulePage(page);
    const suivi = suivre();
    const [fiche] = await depot.lireTable(TABLE);
    await depot.ecrireEnregistrement(TABLE, { id: fiche!['id'], numero_mission: fiche!['numero_mission'], nom_client: 'Famille Ndalavo (poste principal)' }, 'proprietaire');
    expect(await cycle.executer()).toBe(true);
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await ecran.ligne('Famille Ndalavo (poste principal)').waitFor({ timeout: 30_000 });
    await expect.poll(() => suivi.porteuse('Famille Ndalavo (poste principal)'), { timeout: 10_000 }).toBeTruthy();
    const porteuse = suivi.porteuse('Famille Ndalavo (poste principal)')!;
    expect(porteuse.corps['delta']).toBe(true);
    expect((porteuse.corps['enregistrements'] as Record<string, unknown[]>)[TABLE]).toHaveLength(1);
    for (const r of suivi.toutes()) expect(r.octets).toBeLessThan(10 * 1024);
    await page.screenshot({ path: join(dossierCaptures, 'telephone-delta.png') });
  });

  it("un ajout d'un autre téléphone puis une suppression sur le poste principal arrivent de même", async () => {
    const ecran = new EcranModulePage(page);
    const autre = await connecter('Téléphone Bob');
    let suivi = suivre();
    const ajout = await fetch(`http://127.0.0.1:${port}/api/wifi/mutate`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${autre}` },
      body: JSON.stringify({ type: 'upsert', table: TABLE, op_uuid: 'op-autre-telephone', record: { id: 'fiche-autre-telephone', numero_mission: 'MIS-X', nom_client: 'Famille Okemba (autre téléphone)' } }),
    });
    expect(ajout.status).toBe(200);
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await ecran.ligne('Famille Okemba (autre téléphone)').waitFor({ timeout: 30_000 });
    await expect.poll(() => suivi.porteuse('fiche-autre-telephone'), { timeout: 10_000 }).toBeTruthy();
    expect(suivi.porteuse('fiche-autre-telephone')!.corps['delta']).toBe(true);
    for (const r of suivi.toutes()) expect(r.octets).toBeLessThan(10 * 1024);

    // The owner's device pulls it, then deletes the record changed above.
    expect(await cycle.executer()).toBe(true);
    suivi = suivre();
    const [fiche] = (await depot.lireTable(TABLE)).filter((e) => e['nom_client'] === 'Famille Ndalavo (poste principal)');
    await depot.supprimerEnregistrements(TABLE, [fiche!['id'] as string], 'proprietaire');
    expect(await cycle.executer()).toBe(true);
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await ecran.ligne('Famille Ndalavo (poste principal)').waitFor({ state: 'detached', timeout: 30_000 });
    await expect.poll(() => suivi.porteuse(fiche!['id'] as string), { timeout: 10_000 }).toBeTruthy();
    expect(suivi.porteuse(fiche!['id'] as string)!.corps['supprimes']).toEqual({ [TABLE]: [fiche!['id']] });
    for (const r of suivi.toutes()) expect(r.octets).toBeLessThan(10 * 1024);
    expect(await ecran.ligne('Famille Okemba (autre téléphone)').count()).toBe(1);
  });
});
