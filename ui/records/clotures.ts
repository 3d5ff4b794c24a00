// Daily cash closes as the store keeps them: one list in the settings table, one close per day,
// in day order, carried by encrypted backups (never by packets or LAN snapshots). Stored values
// are checked when read; a damaged close is left out rather than trusted.

import type { DepotEnregistrements, EntreeJournal } from './depot';
import { verifierDate } from './formats';
import { ACTIONS_JOURNAL } from './journal';

export const PARAMETRE_CLOTURES = 'clotures_caisse';
export const TABLE_CAISSE = 'caisse_demenagement';

/** Entries and outgoings of one payment mode or one type of operation. */
export interface TotalCloture {
  libelle: string;
  entrees: number;
  sorties: number;
}

export interface ClotureCaisse {
  /** The closed day, "JJ/MM/AAAA". */
  jour: string;
  solde_ouverture: number;
  /** The day of the close the opening comes from; empty when no earlier close existed. */
  ouverture_depuis: string;
  /** Net of the lines between that close and this day (days left unclosed), counted in the opening. */
  report_non_clotures: number;
  total_entrees: number;
  total_sorties: number;
  solde_cloture: number;
  nombre_lignes: number;
  par_mode: TotalCloture[];
  par_type: TotalCloture[];
  cloture_par: string;
  /** ISO time of the close. */
  cloture_le: string;
}

const estNombre = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const estTexte = (v: unknown): v is string => typeof v === 'string';

function lireTotaux(v: unknown): TotalCloture[] | undefined {
  if (!Array.isArray(v)) return undefined;
  const totaux: TotalCloture[] = [];
  for (const t of v) {
    if (typeof t !== 'object' || t === null) return undefined;
    const o = t as Record<string, unknown>;
    if (!estTexte(o['libelle']) || !estNombre(o['entrees']) || !estNombre(o['sorties'])) return undefined;
    totaux.push({ libelle: o['libelle'], entrees: o['entrees'], sorties: o['sorties'] });
  }
  return totaux;
}

/** One stored close, checked; undefined when any member is missing or of the wrong kind. */
export function lireCloture(v: unknown): ClotureCaisse | undefined {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return undefined;
  const o = v as Record<string, unknown>;
  const jour = o['jour'];
  if (!estTexte(jour) || !verifierDate(jour).valide) return undefined;
  const nombres = ['solde_ouverture', 'report_non_clotures', 'total_entrees', 'total_sorties', 'solde_cloture', 'nombre_lignes'] as const;
  if (!nombres.every((n) => estNombre(o[n]))) return undefined;
  const textes = ['ouverture_depuis', 'cloture_par', 'cloture_le'] as const;
  if (!textes.every((n) => estTexte(o[n]))) return undefined;
  const parMode = lireTotaux(o['par_mode']);
  const parType = lireTotaux(o['par_type']);
  if (!parMode || !parType) return undefined;
  return {
    jour,
    solde_ouverture: o['solde_ouverture'] as number,
    ouverture_depuis: o['ouverture_depuis'] as string,
    report_non_clotures: o['report_non_clotures'] as number,
    total_entrees: o['total_entrees'] as number,
    total_sorties: o['total_sorties'] as number,
    solde_cloture: o['solde_cloture'] as number,
    nombre_lignes: o['nombre_lignes'] as number,
    par_mode: parMode,
    par_type: parType,
    cloture_par: o['cloture_par'] as string,
    cloture_le: o['cloture_le'] as string,
  };
}

/** Sort key "AAAA-MM-JJ" of a checked close's day. */
export const cleJour = (jour: string) => jour.split('/').reverse().join('-');

/** A stored list (or a backup member): valid closes only, the last one kept for a day, in day order. */
export function lireClotures(valeur: unknown): ClotureCaisse[] {
  if (!Array.isArray(valeur)) return [];
  const parJour = new Map<string, ClotureCaisse>();
  for (const v of valeur) {
    const c = lireCloture(v);
    if (c) parJour.set(cleJour(c.jour), c);
  }
  return [...parJour.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, c]) => c);
}

type DepotClotures = Pick<DepotEnregistrements, 'lireParametre' | 'ecrireParametre' | 'ecrireParametreJournalise'>;

export async function lireCloturesStockees(depot: Pick<DepotEnregistrements, 'lireParametre'>): Promise<ClotureCaisse[]> {
  return lireClotures(await depot.lireParametre(PARAMETRE_CLOTURES));
}

/**
 * Stores a close in place of any close of the same day, with its "CLOTURE_CAISSE" journal entry
 * in the same transaction. `remplacee` says whether the day had been closed before.
 */
export async function enregistrerCloture(
  depot: DepotClotures,
  cloture: ClotureCaisse,
  utilisateur: string,
): Promise<{ clotures: ClotureCaisse[]; remplacee: boolean; entree: EntreeJournal }> {
  const avant = await lireCloturesStockees(depot);
  const remplacee = avant.some((c) => c.jour === cloture.jour);
  const clotures = lireClotures([...avant.filter((c) => c.jour !== cloture.jour), cloture]);
  const entree = await depot.ecrireParametreJournalise(
    PARAMETRE_CLOTURES,
    clotures,
    {
      action: ACTIONS_JOURNAL.CLOTURE_CAISSE,
      cible: `${TABLE_CAISSE}:${cloture.jour}`,
      details: `solde=${cloture.solde_cloture};entrees=${cloture.total_entrees};sorties=${cloture.total_sorties}${remplacee ? ';remplace=1' : ''}`,
    },
    utilisateur,
  );
  return { clotures, remplacee, entree };
}

/** After a restore: the backup's closes take the place of the device's (a restore replaces). */
export async function remplacerClotures(depot: Pick<DepotEnregistrements, 'ecrireParametre'>, clotures: readonly ClotureCaisse[]): Promise<void> {
  await depot.ecrireParametre(PARAMETRE_CLOTURES, lireClotures(clotures));
}
