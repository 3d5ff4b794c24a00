// Test bench page: the module screen over the real IndexedDB store, with changes written to the
// store as the owner's pull cycle writes them, and the store's whole-table reads counted.

import { render } from 'preact';

import { CATALOGUE, type Enregistrement } from '../../../ui/records/catalogue';
import type { DepotEnregistrements } from '../../../ui/records/depot';
import { ouvrirDepotIdb } from '../../../ui/records/depot-idb';
import { EcranModule } from '../../../ui/modules/ecrans/ecran-module';

interface Banc {
  depot: DepotEnregistrements;
  lectures: Map<string, number>;
  version: number;
  dessiner(): void;
}

const etat: { banc?: Banc } = {};

/** Mounts module `moduleId` on a store holding `fiches`. */
export async function monter(moduleId: string, fiches: Enregistrement[]): Promise<void> {
  const brut = await ouvrirDepotIdb();
  const config = CATALOGUE.find((m) => m.id === moduleId)!;
  if (fiches.length > 0) await brut.remplacerTablesSauvegarde({ [config.table]: fiches }, 'patron');
  const lectures = new Map<string, number>();
  // Every whole-table read of the screen is counted.
  const depot = new Proxy(brut, {
    get(cible, nom, recepteur) {
      if (nom === 'lireTable')
        return (table: string) => {
          lectures.set(table, (lectures.get(table) ?? 0) + 1);
          return cible.lireTable(table);
        };
      const v = Reflect.get(cible, nom, recepteur) as unknown;
      return typeof v === 'function' ? (v as (...a: unknown[]) => unknown).bind(cible) : v;
    },
  });
  document.body.innerHTML = '<div id="banc"></div>';
  const banc: Banc = {
    depot,
    lectures,
    version: 0,
    dessiner() {
      render(<EcranModule config={config} utilisateur="patron" devise="FCFA" modeFormation={false} depot={depot} telephone={false} versionDonnees={banc.version} />, document.getElementById('banc')!);
    },
  };
  etat.banc = banc;
  banc.dessiner();
}

/**
 * Changes pulled from a phone: written through the store one by one as the pull cycle writes
 * them (`ecrits`, then `supprimes`), then the screen told that the data changed.
 */
export async function tirer(table: string, ecrits: Enregistrement[], supprimes: string[] = []): Promise<void> {
  const banc = etat.banc!;
  for (const e of ecrits) await banc.depot.ecrireEnregistrement(table, e, 'collab_wifi', { noterOp: String(e['op_uuid']) });
  if (supprimes.length > 0) await banc.depot.supprimerEnregistrements(table, supprimes, 'collab_wifi');
  banc.version++;
  banc.dessiner();
}

export const lectures = (table: string): number => etat.banc?.lectures.get(table) ?? 0;
