import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto'; // idb's wrapper checks values against the global IDB classes
import { describe, expect, it } from 'vitest';

import { suiteContratDepot } from './contrat-depot';
import { suiteContratNumerotation } from './contrat-numerotation';
import { ErreurDepot } from './depot';
import { ouvrirDepotIdb } from './depot-idb';
import { NOM_BASE, SCHEMA } from './regles-depot';

suiteContratDepot('IndexedDB (fake-indexeddb)', (options) => ouvrirDepotIdb({ ...options, fabrique: new IDBFactory() }));
suiteContratNumerotation('IndexedDB (fake-indexeddb)', (options) => ouvrirDepotIdb({ ...options, fabrique: new IDBFactory() }));

describe('ouverture de la base', () => {
  it('crée chaque table avec sa clé et ses index', async () => {
    const fabrique = new IDBFactory();
    (await ouvrirDepotIdb({ fabrique })).fermer();
    const base = await new Promise<IDBDatabase>((r) => {
      const req = fabrique.open(NOM_BASE);
      req.onsuccess = () => r(req.result);
    });
    expect(NOM_BASE).toBe('tavrin_com_tavrin_movara');
    expect(base.version).toBe(1);
    const tx = base.transaction([...base.objectStoreNames], 'readonly');
    const lu = [...base.objectStoreNames].sort().map((nom) => {
      const s = tx.objectStore(nom);
      return { nom, clePrimaire: s.keyPath, index: [...s.indexNames].sort() };
    });
    expect(lu).toEqual(SCHEMA.map((t) => ({ nom: t.nom, clePrimaire: t.clePrimaire, index: [...t.index].sort() })).sort((a, b) => a.nom.localeCompare(b.nom)));
    expect(SCHEMA.find((t) => t.nom === 'factures_demenagement')!.index).toEqual([
      'cree_le', 'est_exemple', 'est_formation', 'numero_facture', 'date_facture', 'nom_client', 'code_formule',
    ]);
    base.close();
  });

  it("une base qui ne s'ouvre pas donne un message clair", async () => {
    const fabrique = new IDBFactory();
    await new Promise<void>((r) => {
      const req = fabrique.open(NOM_BASE, 5); // a later version of the program left it
      req.onsuccess = () => {
        req.result.close();
        r();
      };
    });
    const echec = ouvrirDepotIdb({ fabrique });
    await expect(echec).rejects.toBeInstanceOf(ErreurDepot);
    await expect(echec).rejects.toThrow(/^Impossible d'ouvrir la base locale : ./);
    // A browser that refuses storage altogether (private window, storage disabled).
    const refus = { open: () => { throw new DOMException('Accès au stockage refusé', 'SecurityError'); } } as unknown as IDBFactory;
    await expect(ouvrirDepotIdb({ fabrique: refus })).rejects.toThrow("Impossible d'ouvrir la base locale : Accès au stockage refusé");
  });
});

describe("compteur d'écritures", () => {
  it('compte par table, et les écritures d’une autre fenêtre sur la même base', async () => {
    const fabrique = new IDBFactory();
    const nomBase = `base-compteur-${Math.random()}`;
    const ici = await ouvrirDepotIdb({ fabrique, nomBase });
    const ailleurs = await ouvrirDepotIdb({ fabrique, nomBase });
    const missions = 'missions_demenagement';
    const caisse = 'caisse_demenagement';
    const avant = { missions: ici.generationEcritures(missions), caisse: ici.generationEcritures(caisse) };
    await ici.ecrireEnregistrement(missions, { id: 'm1' }, 'patron');
    expect(ici.generationEcritures(missions)).toBeGreaterThan(avant.missions);
    expect(ici.generationEcritures(caisse)).toBe(avant.caisse);

    const vu = { tout: ici.generationEcritures(), caisse: ici.generationEcritures(caisse), missions: ici.generationEcritures(missions) };
    await ailleurs.ecrireEnregistrement(caisse, { id: 'k1' }, 'patron');
    await expect.poll(() => ici.generationEcritures()).toBeGreaterThan(vu.tout);
    expect(ici.generationEcritures(caisse)).toBeGreaterThan(vu.caisse);
    expect(ici.generationEcritures(missions)).toBe(vu.missions);
    ici.fermer();
    ailleurs.fermer();
  });
});
