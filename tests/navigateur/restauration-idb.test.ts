import { afterAll, beforeAll, expect, it } from 'vitest';

import { lancerChromium, servirSources, type Navigateur } from './outils';

// Replace tables from a backup on Chromium's real IndexedDB: one transaction, so a record that
// cannot be stored in the third table leaves the first two as they were.

let serveur: Awaited<ReturnType<typeof servirSources>>;
let chromium: Navigateur;

beforeAll(async () => {
  serveur = await servirSources();
  chromium = await lancerChromium();
});

afterAll(async () => {
  await chromium?.fermer();
  await serveur?.fermer();
});

it('une restauration qui échoue au milieu laisse la base exactement comme avant ; une qui réussit remplace tout', async () => {
  const page = await (await chromium.nouveauContexte()).newPage();
  await page.goto(serveur.url);
  const r = await page.evaluate(
    async ({ chemins }) => {
      const importer = new Function('c', 'return import(c)') as (c: string) => Promise<Record<string, unknown>>;
      const { ouvrirDepotIdb } = (await importer(chemins.depot)) as typeof import('../../ui/records/depot-idb');
      const { CATALOGUE } = (await importer(chemins.catalogue)) as typeof import('../../ui/records/catalogue');
      const depot = await ouvrirDepotIdb();
      await depot.chargerExemples('chef');
      await depot.supprimerEnregistrements(CATALOGUE[4]!.table, ['ex-module5-1'], 'chef');
      await depot.ecrireParametre('structure', { nomOrganisme: 'Avant' });
      const etat = async () => ({
        tables: await Promise.all(CATALOGUE.map((m) => depot.lireTable(m.table))),
        structure: await depot.lireParametre('structure'),
        tombstones: await depot.lireTombstones(),
        journal: await depot.dernieresEntreesJournal(1000),
      });
      const avant = await etat();
      const fiche = (id: string) => ({ id, op_uuid: `op-${id}`, cree_le: '2025-01-01T00:00:00.000Z', modifie_le: '2025-01-01T00:00:00.000Z', version_enregistrement: 6, est_exemple: false, est_formation: true });
      const [M1, M2, M3] = CATALOGUE.map((m) => m.table);
      const plusieurs = Array.from({ length: 1200 }, (_, i) => fiche(`b${i}`));
      let erreur = '';
      await depot
        .remplacerTablesSauvegarde({ structure: { nomOrganisme: 'Après' }, [M1!]: [fiche('a')], [M2!]: plusieurs, [M3!]: [...plusieurs, { ...fiche('c'), rappel: () => 1 }] }, 'patron')
        .catch((e: Error) => (erreur = `${e.name}: ${e.message}`));
      const apresEchec = await etat();
      const reussite = await depot.remplacerTablesSauvegarde({ structure: { nomOrganisme: 'Après' }, [M1!]: [fiche('a')], [M2!]: plusieurs, [M3!]: [] }, 'patron');
      const apres = await etat();
      depot.fermer();
      return { erreur, inchange: JSON.stringify(apresEchec) === JSON.stringify(avant), avant, reussite, apres };
    },
    { chemins: { depot: serveur.module('ui/records/depot-idb.ts'), catalogue: serveur.module('ui/records/catalogue.ts') } },
  );
  expect(r.erreur).toMatch(/^ErreurDepot: Échec de l'écriture dans la base locale : /);
  expect(r.inchange).toBe(true);
  expect(r.reussite).toEqual({ tablesRestaurees: 3, lignesRestaurees: 1201, structure: { nomOrganisme: 'Après' } });
  expect(r.apres.tables.map((t) => t.length)).toEqual([1, 1200, 0, r.avant.tables[3]!.length, r.avant.tables[4]!.length]);
  expect(r.apres.tables[1]![0]).toEqual({ id: 'b0', op_uuid: 'op-b0', cree_le: '2025-01-01T00:00:00.000Z', modifie_le: '2025-01-01T00:00:00.000Z', version_enregistrement: 6, est_exemple: false, est_formation: true });
  expect(r.apres.tombstones).toEqual(r.avant.tombstones);
  expect(r.apres.journal.length).toBe(r.avant.journal.length + 1);
  expect(r.apres.journal[0]).toMatchObject({ action: 'RESTAURATION_SAUVEGARDE', details: 'tables=3;lignes=1201', utilisateur: 'patron' });
});
