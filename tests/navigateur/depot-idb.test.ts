import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer as creerServeurVite } from 'vite';
import { describe, expect, it } from 'vitest';

import { bancNavigateur, dossierCaptures, lancerChromium, racineProjet, servirSources } from './outils';

// The record store on Chromium's real IndexedDB, through the sources served by Vite.

const banc = bancNavigateur(servirSources);

const MODULE_DEPOT = 'ui/records/depot-idb.ts';
const T = 'missions_demenagement';

async function operations(page: Page, chemin: string) {
  return page.evaluate(
    async ({ chemin, T }) => {
      // Built at run time so that the test runner leaves this import to the page.
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<typeof import('../../ui/records/depot-idb')>;
      const { ouvrirDepotIdb } = await importer(chemin);
      const depot = await ouvrirDepotIdb();
      const cree = await depot.ecrireEnregistrement(T, { numero_mission: 'M-1', nom_client: 'Mabiala' }, 'chef');
      const id = cree['id'] as string;
      await depot.ecrireEnregistrement(T, { id, trajet_resume: 'Poto-Poto → Bacongo', nom_client: 'Mabiala Jean' }, 'chef');
      await depot.ecrireEnregistrement(T, { id: 'a-supprimer' }, 'chef');
      await depot.supprimerEnregistrements(T, ['a-supprimer', 'absent'], 'gerant');
      const exemples = await depot.chargerExemples('chef');
      const travaux = [];
      for (let i = 0; i < 20; i++) travaux.push(depot.ajouterJournal('MAJ_PARAMETRES', 'structure', `n${i}`, 'chef'), depot.ecrireEnregistrement(T, { id, rang: i }, 'chef'));
      await Promise.all(travaux);
      // A write that fails inside its transaction (a value IndexedDB cannot store) changes nothing.
      let refus = '';
      await depot.ecrireEnregistrement(T, { id, rappel: () => 1 }, 'chef').catch((e: Error) => (refus = `${e.name}: ${e.message}`));
      depot.fermer();
      return { id, exemples, refus, secure: window.isSecureContext, randomUUID: typeof crypto.randomUUID, subtle: typeof crypto.subtle };
    },
    { chemin, T },
  );
}

async function relire(page: Page, chemin: string, id: string) {
  return page.evaluate(
    async ({ chemin, T, id }) => {
      // Built at run time so that the test runner leaves this import to the page.
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<typeof import('../../ui/records/depot-idb')>;
      const { ouvrirDepotIdb } = await importer(chemin);
      const depot = await ouvrirDepotIdb();
      const enregistrement = await depot.lireEnregistrement(T, id);
      const resultat = {
        membres: Object.keys(enregistrement ?? {}),
        version: enregistrement?.['version_enregistrement'],
        rang: enregistrement?.['rang'],
        mission: (await depot.lireTable(T)).length,
        tombstones: (await depot.lireTombstones()).map((t) => `${t.id} ${t.deleted_by}`),
        actions: (await depot.dernieresEntreesJournal(100)).map((e) => e.action).reverse(),
        verification: await depot.verifierJournal(),
        bases: (await indexedDB.databases()).map((b) => `${b.name} v${b.version}`),
      };
      depot.fermer();
      return resultat;
    },
    { chemin, T, id },
  );
}

describe('dépôt sur IndexedDB de Chromium', () => {
  it('écrit, supprime, charge les exemples et journalise ; tout est là après rechargement', async () => {
    const contexte = await banc.chromium.nouveauContexte();
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    const fait = await operations(page, banc.serveur.module(MODULE_DEPOT));
    expect(fait.exemples).toBe(15);
    expect(fait.refus).toMatch(/^ErreurDepot: Échec de l'écriture dans la base locale : /);
    expect(fait.secure).toBe(true);

    await page.reload();
    const lu = await relire(page, banc.serveur.module(MODULE_DEPOT), fait.id);
    expect(lu.bases).toEqual(['tavrin_com_tavrin_movara v1']);
    expect(lu.membres).toEqual([
      'numero_mission', 'nom_client', 'id', 'op_uuid', 'version_enregistrement', 'cree_le', 'modifie_le', 'est_exemple', 'est_formation', 'trajet_resume', 'rang',
    ]);
    expect(lu.version).toBe(22);
    expect(typeof lu.rang).toBe('number');
    expect(lu.mission).toBe(1 + 3);
    expect(lu.tombstones).toEqual(['a-supprimer gerant', 'absent gerant']);
    expect(lu.actions.slice(0, 5)).toEqual(['CREATION', 'MODIFICATION', 'CREATION', 'SUPPRESSION_GROUPEE', 'GENERATION_EXEMPLES']);
    expect(lu.actions.length).toBe(45);
    expect(lu.verification).toEqual({ intact: true, total: 45 });
    await contexte.close();
  });

  it("fonctionne depuis une adresse du réseau local en HTTP simple (téléphone : ni randomUUID ni crypto.subtle)", async () => {
    // Our own dev server that accepts the LAN name; Chromium maps the name to loopback.
    const vite = await creerServeurVite({
      configFile: join(racineProjet, 'vite.config.ts'),
      server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, allowedHosts: true },
      logLevel: 'error',
    });
    await vite.listen();
    const adresse = vite.httpServer?.address();
    const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
    const telephone = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    try {
      const page = await (await telephone.nouveauContexte()).newPage();
      await page.goto(`http://equipe.lan:${port}/`);
      const chemin = `/@fs${join(racineProjet, MODULE_DEPOT)}`;
      const fait = await operations(page, chemin);
      expect(fait).toMatchObject({ secure: false, randomUUID: 'undefined', subtle: 'undefined', exemples: 15 });
      expect(fait.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      await page.reload();
      const lu = await relire(page, chemin, fait.id);
      expect(lu.verification).toEqual({ intact: true, total: 45 });
    } finally {
      await telephone.fermer();
      await vite.close();
    }
  });
});

describe('tables gardées en mémoire, deux fenêtres sur la même base', () => {
  type Etape = 'ecriture' | 'creation' | 'suppression' | 'ligne' | 'tombstone' | 'exemples' | 'effacement' | 'restauration';

  /** In the page: opens the store once (kept on the window) and runs one step or a check. */
  async function dans(page: Page, chemin: string, action: 'ouvrir' | 'verifier' | Etape, T: string) {
    return page.evaluate(
      async ({ chemin, action, T }) => {
        const importer = new Function('c', 'return import(c)') as (c: string) => Promise<typeof import('../../ui/records/depot-idb')>;
        const w = window as unknown as { __depot?: import('../../ui/records/depot').DepotEnregistrements };
        if (action === 'ouvrir') {
          w.__depot = await (await importer(chemin)).ouvrirDepotIdb();
          return null;
        }
        const depot = w.__depot!;
        const resume = (l: Record<string, unknown>[]) => l.map((e) => `${String(e['id'])}@${String(e['version_enregistrement'])}:${String(e['nom_client'] ?? '')}`);
        if (action === 'verifier') {
          const brut = await new Promise<Record<string, unknown>[]>((ok, ko) => {
            const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
            ouverture.onerror = () => ko(ouverture.error);
            ouverture.onsuccess = () => {
              const requete = ouverture.result.transaction([T], 'readonly').objectStore(T).getAll();
              requete.onsuccess = () => {
                ouverture.result.close();
                ok(requete.result as Record<string, unknown>[]);
              };
            };
          });
          return { generation: depot.generationEcritures(T), garde: resume(await depot.lireTable(T)), brut: resume(brut) };
        }
        const etapes: Record<string, () => Promise<unknown>> = {
          ecriture: () => depot.ecrireEnregistrement(T, { id: 'a', nom_client: 'Anga Marie' }, 'chef'),
          creation: () => depot.ecrireEnregistrement(T, { id: '0', nom_client: 'Zéro' }, 'chef'),
          suppression: () => depot.supprimerEnregistrements(T, ['b'], 'chef'),
          ligne: () => depot.ecrireLigne(T, { id: 'e', nom_client: 'Brut', version_enregistrement: 9 }),
          tombstone: () => depot.appliquerTombstones([{ table: T, id: 'e', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'x' }], 'chef'),
          exemples: () => depot.chargerExemples('chef'),
          effacement: () => depot.effacerExemples('chef'),
          restauration: () => depot.remplacerTablesSauvegarde({ [T]: [{ id: 'r', nom_client: 'Restauré', version_enregistrement: 3 }] }, 'chef'),
        };
        await etapes[action]!();
        return null;
      },
      { chemin, action, T },
    );
  }

  it("une fenêtre qui garde la table voit chaque écriture de l'autre, fiche par fiche ou table entière", async () => {
    const contexte = await banc.chromium.nouveauContexte();
    const [ici, ailleurs] = [await contexte.newPage(), await contexte.newPage()];
    const chemin = banc.serveur.module(MODULE_DEPOT);
    for (const page of [ici, ailleurs]) {
      await page.goto(banc.serveur.url);
      await dans(page, chemin, 'ouvrir', T);
    }
    await dans(ici, chemin, 'creation', T);
    await dans(ici, chemin, 'ecriture', T);
    await ici.evaluate(async (T) => {
      const depot = (window as unknown as { __depot: import('../../ui/records/depot').DepotEnregistrements }).__depot;
      await depot.ecrireEnregistrement(T, { id: 'b', nom_client: 'Bemba' }, 'chef');
    }, T);
    const etapes: Etape[] = ['ecriture', 'creation', 'suppression', 'ligne', 'tombstone', 'exemples', 'effacement', 'restauration'];
    for (const etape of etapes) {
      const avant = (await dans(ici, chemin, 'verifier', T))!;
      expect(avant.garde, `avant ${etape}`).toEqual(avant.brut);
      await dans(ailleurs, chemin, etape, T);
      // The other window's message arrives after its commit: wait for the count to move.
      await expect.poll(async () => (await dans(ici, chemin, 'verifier', T))!.generation, { message: etape }).toBeGreaterThan(avant.generation);
      const apres = (await dans(ici, chemin, 'verifier', T))!;
      expect(apres.garde, etape).toEqual(apres.brut);
    }
    expect((await dans(ici, chemin, 'verifier', T))!.garde).toEqual(['r@3:Restauré']);
    await contexte.close();
  });
});

describe('écran du journal', () => {
  it('montre les 80 dernières entrées et le résultat de la vérification, intacte puis altérée', async () => {
    const page = await (await banc.chromium.nouveauContexte({ viewport: { width: 900, height: 700 } })).newPage();
    await page.goto(banc.serveur.url);
    const importer = async (chemin: string, fonction: string) =>
      page.evaluate(
        async ({ chemin, fonction }) => {
          const charger = new Function('c', 'return import(c)') as (c: string) => Promise<Record<string, (...a: unknown[]) => unknown>>;
          const m = await charger(chemin);
          if (fonction === 'remplir') {
            const depot = (await m['ouvrirDepotIdb']!()) as import('../../ui/records/depot').DepotEnregistrements;
            await depot.chargerExemples('chef');
            for (let i = 0; i < 84; i++) await depot.ajouterJournal('MAJ_PARAMETRES', 'structure', `Déménageurs du Pool ${i}`, 'chef');
            depot.fermer();
          } else if (fonction === 'alterer') {
            const depot = (await m['ouvrirDepotIdb']!()) as import('../../ui/records/depot').DepotEnregistrements;
            const [e] = (await depot.dernieresEntreesJournal(85)).slice(-4, -3);
            await depot.ecrireLigne('journal', { ...e!, utilisateur: 'intrus' });
            depot.fermer();
          } else if (fonction === 'mutiler') {
            // The newest entry loses its digest and gets a time stamp that is not text (an array
            // still sorts last in the time-stamp index, so the screen lists it first).
            const depot = (await m['ouvrirDepotIdb']!()) as import('../../ui/records/depot').DepotEnregistrements;
            const [e] = await depot.dernieresEntreesJournal(1);
            const mutilee: Record<string, unknown> = { ...e!, horodatage: ['2099'], utilisateur: { nom: 'intrus' } };
            delete mutilee['hash_courant'];
            await depot.ecrireLigne('journal', mutilee);
            depot.fermer();
          } else await m['monter']!();
        },
        { chemin, fonction },
      );
    await importer(banc.serveur.module(MODULE_DEPOT), 'remplir');
    await importer(banc.serveur.module('tests/navigateur/pages/journal-banc.tsx'), 'monter');
    await page.getByTestId('journal-table').locator('tbody tr').first().waitFor();
    expect(await page.locator('h1').innerText()).toBe("Journal d'audit chaîné (SHA-256)");
    const lignes = page.getByTestId('journal-table').locator('tbody tr');
    expect(await lignes.count()).toBe(80);
    const premiere = await lignes.first().locator('td').allInnerTexts();
    expect(premiere[0]).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    expect(premiere.slice(1, 4)).toEqual(['chef', 'MAJ_PARAMETRES', 'structure']);
    expect(premiere[4]).toMatch(/^[0-9a-f]{12}$/);
    expect(await page.getByTestId('journal-table').locator('thead th').allInnerTexts()).toEqual(['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte']);

    await page.getByTestId('journal-verifier').click();
    await expect.poll(() => page.getByTestId('journal-resultat').innerText()).toBe('Chaîne SHA-256 intacte (85 entrées).');
    mkdirSync(dossierCaptures, { recursive: true });
    await page.screenshot({ path: join(dossierCaptures, 'journal-ecran.png') });

    await importer(banc.serveur.module(MODULE_DEPOT), 'alterer');
    await page.getByTestId('journal-verifier').click();
    await expect.poll(() => page.getByTestId('journal-resultat').innerText()).toBe("Anomalie détectée à l'index 3.");

    await importer(banc.serveur.module(MODULE_DEPOT), 'mutiler');
    await importer(banc.serveur.module('tests/navigateur/pages/journal-banc.tsx'), 'monter');
    await expect.poll(() => lignes.count()).toBe(80);
    expect(await lignes.first().locator('td').allInnerTexts()).toEqual(['["2099"]', '{"nom":"intrus"}', 'MAJ_PARAMETRES', 'structure', '']);
    await page.getByTestId('journal-verifier').click();
    await expect.poll(() => page.getByTestId('journal-resultat').innerText()).toMatch(/^Anomalie détectée à l'index \d+\.$/);
    await page.close();
  });
});
