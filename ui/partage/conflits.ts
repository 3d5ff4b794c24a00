// Pending conflicts of the main device, kept in the store's `meta` until the user settles them:
// "Reporter", Back, a restart or a closed window never lose either version.

import type { DepotEnregistrements } from '../records/depot';
import { CLE_CONFLITS } from '../records/regles-depot';
import type { Conflit } from './fusion';

type Depot = Pick<DepotEnregistrements, 'lireMeta' | 'ecrireMeta'>;

const estObjet = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);
const SOURCES = new Set(['paquet', 'wifi', 'local']);

/** The stored list as checked conflicts: malformed items are dropped. */
export function lireListeConflits(valeur: unknown): Conflit[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter(
    (c): c is Conflit =>
      estObjet(c) &&
      typeof c['table'] === 'string' &&
      typeof c['id'] === 'string' &&
      estObjet(c['local']) &&
      estObjet(c['distant']) &&
      SOURCES.has(String(c['source'])),
  );
}

const cle = (c: Pick<Conflit, 'table' | 'id'>) => `${c.table}|${c.id}`;

/** One pending conflict per record: a newer one takes the place of the older. */
export function ajouterAListe(liste: readonly Conflit[], nouveaux: readonly Conflit[]): Conflit[] {
  const parCle = new Map(liste.map((c) => [cle(c), c]));
  for (const c of nouveaux) {
    parCle.delete(cle(c));
    parCle.set(cle(c), c);
  }
  return [...parCle.values()];
}

export async function lireConflitsStockes(depot: Depot): Promise<Conflit[]> {
  return lireListeConflits(await depot.lireMeta(CLE_CONFLITS));
}

/** Stores the conflicts before anything shows them; rejects when the store fails. */
export async function garderConflits(depot: Depot, nouveaux: readonly Conflit[]): Promise<void> {
  if (nouveaux.length === 0) return;
  await depot.ecrireMeta(CLE_CONFLITS, ajouterAListe(await lireConflitsStockes(depot), nouveaux));
}

/** Drops a conflict settled without a write (the stored version kept as it is). */
export async function oublierConflitStocke(depot: Depot, conflit: Pick<Conflit, 'table' | 'id'>): Promise<void> {
  const liste = await lireConflitsStockes(depot);
  const reste = liste.filter((c) => cle(c) !== cle(conflit));
  if (reste.length !== liste.length) await depot.ecrireMeta(CLE_CONFLITS, reste);
}
