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

describe('tables gardées en mémoire', () => {
  const T = 'missions_demenagement';
  /** The table as IndexedDB holds it now, read past the store. */
  async function brut(fabrique: IDBFactory, nomBase: string, table = T) {
    const base = await new Promise<IDBDatabase>((r) => {
      const req = fabrique.open(nomBase);
      req.onsuccess = () => r(req.result);
    });
    const lignes = await new Promise<Record<string, unknown>[]>((r) => {
      const req = base.transaction([table], 'readonly').objectStore(table).getAll();
      req.onsuccess = () => r(req.result as Record<string, unknown>[]);
    });
    base.close();
    return lignes;
  }
  const resume = (lignes: readonly Record<string, unknown>[]) => lignes.map((e) => `${String(e['id'])}@${String(e['version_enregistrement'])}:${String(e['nom_client'] ?? '')}`);

  it('read once, then patched by its own writes; a refused write changes nothing; records are shared and frozen', async () => {
    const fabrique = new IDBFactory();
    const nomBase = `cache-${Math.random()}`;
    const depot = await ouvrirDepotIdb({ fabrique, nomBase });
    await depot.ecrireEnregistrement(T, { id: 'b', nom_client: 'Bemba' }, 'patron');
    await depot.ecrireEnregistrement(T, { id: 'd', nom_client: 'Dzon' }, 'patron');
    const premiere = await depot.lireTable(T);
    const seconde = await depot.lireTable(T);
    expect(seconde).not.toBe(premiere);
    expect(seconde[0]).toBe(premiere[0]);
    expect(Object.isFrozen(premiere[0])).toBe(true);

    const ecrit = await depot.ecrireEnregistrement(T, { id: 'b', nom_client: 'Bemba Awa' }, 'patron', { versionBase: 1 });
    expect(Object.isFrozen(ecrit)).toBe(false); // the caller's own copy
    await depot.ecrireEnregistrement(T, { id: 'a', nom_client: 'Anga' }, 'patron');
    await depot.ecrireEnregistrement(T, { id: 'c', nom_client: 'Celo' }, 'patron');
    await depot.supprimerEnregistrements(T, ['d'], 'patron');
    await expect(depot.ecrireEnregistrement(T, { id: 'a', nom_client: 'périmé' }, 'patron', { versionBase: 7 })).rejects.toThrow(/modifiée entre-temps/);
    await expect(depot.ecrireEnregistrement(T, { id: 'c', rappel: () => 1 }, 'patron')).rejects.toThrow(/Échec de l'écriture/);
    const lu = await depot.lireTable(T);
    expect(resume(lu)).toEqual(['a@1:Anga', 'b@2:Bemba Awa', 'c@1:Celo']);
    expect(resume(lu)).toEqual(resume(await brut(fabrique, nomBase)));
    expect(lu[2]).not.toBe(ecrit);
    depot.fermer();
  });

  it('reads the table whole when rows came or went past the store, or when a change past it is announced', async () => {
    const fabrique = new IDBFactory();
    const nomBase = `cache-${Math.random()}`;
    const depot = await ouvrirDepotIdb({ fabrique, nomBase });
    await depot.ecrireEnregistrement(T, { id: 'a', nom_client: 'Anga' }, 'patron');
    expect(resume(await depot.lireTable(T))).toEqual(['a@1:Anga']);
    const ecrireBrut = async (ligne: Record<string, unknown>) => {
      const base = await new Promise<IDBDatabase>((r) => {
        const req = fabrique.open(nomBase);
        req.onsuccess = () => r(req.result);
      });
      await new Promise<void>((r) => {
        const tx = base.transaction([T], 'readwrite');
        tx.objectStore(T).put(ligne);
        tx.oncomplete = () => r();
      });
      base.close();
    };
    // A row added past the store: the count differs, the table is read again.
    await ecrireBrut({ id: 'b', nom_client: 'Bemba', version_enregistrement: 1 });
    expect(resume(await depot.lireTable(T))).toEqual(['a@1:Anga', 'b@1:Bemba']);
    // A row changed past the store keeps the count: announced on the write channel, it is read again.
    await ecrireBrut({ id: 'b', nom_client: 'Bemba Awa', version_enregistrement: 2 });
    const avant = depot.generationEcritures(T);
    const canal = new BroadcastChannel(`${nomBase}:ecritures`);
    canal.postMessage({ tables: [T] });
    canal.close();
    await expect.poll(() => depot.generationEcritures(T)).toBeGreaterThan(avant);
    expect(resume(await depot.lireTable(T))).toEqual(['a@1:Anga', 'b@2:Bemba Awa']);
    depot.fermer();
  });

  it('a batch over two tables patches both kept tables here and is read again in another window', async () => {
    const fabrique = new IDBFactory();
    const nomBase = `cache-${Math.random()}`;
    const ici = await ouvrirDepotIdb({ fabrique, nomBase });
    const ailleurs = await ouvrirDepotIdb({ fabrique, nomBase });
    const C = 'caisse_demenagement';
    for (const depot of [ici, ailleurs]) for (const table of [T, C]) await depot.lireTable(table);
    const lot = (nom: string) => [
      { table: T, enregistrement: { id: 'a', nom_client: nom } },
      { table: C, enregistrement: { id: 'k', nom_client: nom } },
    ];
    await ici.ecrireLot(lot('Anga'), 'patron');
    const avant = { t: ailleurs.generationEcritures(T), c: ailleurs.generationEcritures(C) };
    await expect.poll(() => ailleurs.generationEcritures(C)).toBeGreaterThan(avant.c);
    expect(ailleurs.generationEcritures(T)).toBeGreaterThan(avant.t);
    for (const [table, attendu] of [[T, ['a@1:Anga']], [C, ['k@1:Anga']]] as const) {
      expect(resume(await ailleurs.lireTable(table)), table).toEqual(attendu);
      expect(resume(await ici.lireTable(table)), table).toEqual(resume(await brut(fabrique, nomBase, table)));
    }
    // A refused batch leaves both kept tables as they were.
    await expect(ici.ecrireLot([lot('Bemba')[1]!, { ...lot('Bemba')[0]!, options: { versionBase: 9 } }], 'patron')).rejects.toThrow(/modifiée entre-temps/);
    expect([...resume(await ici.lireTable(T)), ...resume(await ici.lireTable(C))]).toEqual(['a@1:Anga', 'k@1:Anga']);
    ici.fermer();
    ailleurs.fermer();
  });

  it("follows another window's writes, deletions, rows written as they are, restores and samples", async () => {
    const fabrique = new IDBFactory();
    const nomBase = `cache-${Math.random()}`;
    const ici = await ouvrirDepotIdb({ fabrique, nomBase });
    const ailleurs = await ouvrirDepotIdb({ fabrique, nomBase });
    await ici.ecrireEnregistrement(T, { id: 'a', nom_client: 'Anga' }, 'patron');
    await ici.ecrireEnregistrement(T, { id: 'b', nom_client: 'Bemba' }, 'patron');
    const gardes = await ici.lireTable(T);
    const etapes: [string, () => Promise<unknown>][] = [
      ['écriture', () => ailleurs.ecrireEnregistrement(T, { id: 'a', nom_client: 'Anga Marie' }, 'patron')],
      ['création', () => ailleurs.ecrireEnregistrement(T, { id: '0', nom_client: 'Zéro' }, 'patron')],
      ['suppression', () => ailleurs.supprimerEnregistrements(T, ['b'], 'patron')],
      ['ligne brute', () => ailleurs.ecrireLigne(T, { id: 'e', nom_client: 'Brut', version_enregistrement: 9 })],
      ['marques de suppression', () => ailleurs.appliquerTombstones([{ table: T, id: 'e', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'x' }], 'patron')],
      ['exemples chargés', () => ailleurs.chargerExemples('patron')],
      ['exemples effacés', () => ailleurs.effacerExemples('patron')],
      ['restauration', () => ailleurs.remplacerTablesSauvegarde({ [T]: [{ id: 'r', nom_client: 'Restauré', version_enregistrement: 3 }] }, 'patron')],
      ['restauration ici', () => ici.remplacerTablesSauvegarde({ [T]: [{ id: 's', nom_client: 'Ici', version_enregistrement: 4 }] }, 'patron')],
      ['exemples ici', () => ici.chargerExemples('patron')],
    ];
    for (const [nom, etape] of etapes) {
      const avant = ici.generationEcritures(T);
      await etape();
      await expect.poll(() => ici.generationEcritures(T), { message: nom }).toBeGreaterThan(avant);
      expect(resume(await ici.lireTable(T)), nom).toEqual(resume(await brut(fabrique, nomBase)));
    }
    // Records of the first read were never changed under their reader.
    expect(resume(gardes)).toEqual(['a@1:Anga', 'b@1:Bemba']);
    ici.fermer();
    ailleurs.fermer();
  });
});

describe('restauration tout ou rien', () => {
  it('une restauration qui échoue laisse la table comme avant, ici et dans une autre fenêtre qui ne l’avait pas lue, et ne touche pas au journal', async () => {
    const fabrique = new IDBFactory();
    const nomBase = `restauration-${Math.random()}`;
    const T = 'factures_demenagement';
    const fiche = (i: number) => ({ id: `f-${String(i).padStart(5, '0')}`, op_uuid: `op-${i}`, modifie_le: '2026-01-01T00:00:00.000Z', version_enregistrement: 1, nom_client: `Client ${i}` });
    const ici = await ouvrirDepotIdb({ fabrique, nomBase });
    await ici.remplacerTablesSauvegarde({ [T]: Array.from({ length: 1234 }, (_, i) => fiche(i)) }, 'patron');
    const avant = await ici.lireTable(T);
    const journal = await ici.dernieresEntreesJournal(10);
    // Another window, which has read nothing yet: the current content comes from IndexedDB, in pages.
    const ailleurs = await ouvrirDepotIdb({ fabrique, nomBase });
    const nouvelles: unknown[] = Array.from({ length: 4000 }, (_, i) => fiche(10_000 + i));
    nouvelles[3100] = { id: 'sans-copie', rappel: () => 1 };
    await expect(ailleurs.remplacerTablesSauvegarde({ [T]: nouvelles }, 'patron')).rejects.toBeInstanceOf(ErreurDepot);
    expect(await ailleurs.lireTable(T)).toEqual(avant);
    await expect.poll(async () => (await ici.lireTable(T)).length).toBe(1234);
    expect(await ici.lireTable(T)).toEqual(avant);
    expect(await ailleurs.dernieresEntreesJournal(10)).toEqual(journal);
    ici.fermer();
    ailleurs.fermer();
  }, 60_000);
});
