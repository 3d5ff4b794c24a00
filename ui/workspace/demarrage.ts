// The start sequence of the interface: which device this is, who is signed in, the profile,
// the invitations and the record counts. No DOM: the page's facts and
// the network come in through small adapters, so the sequence runs under vitest.

import { compteDeSession, lireComptesEtRejets, lireMarqueurSession, RAISONS_VERROU, type Compte } from '../access/comptes';
import { CATALOGUE } from '../records/catalogue';
import { estTableFactures, facturesAEncaisser } from '../modules/encaissement';
import type { DepotEnregistrements } from '../records/depot';
import { CLE_STRUCTURE, fusionnerStructure, structureParDefaut, type Structure } from '../organisation/structure';

export const CHEMIN_REJOINDRE = '/rejoindre-equipe';
export const META_HOTE_WIFI = 'tavrin-wifi-host';
export const CLE_INVITATIONS = 'invitations_equipe';
export const PREFIXE_WHATSAPP_INITIAL = '+242 ';

/** What the LAN server tells a secondary page about itself. */
export interface InfoSecondaire {
  app_nom: string;
  app_version: string;
  structure_nom: string;
  revision: number;
  invite: string;
}

export interface ReponseInfo {
  ok: boolean;
  typeContenu: string;
  json(): Promise<unknown>;
}

export interface FaitsPage {
  noyauPresent: boolean;
  /** location.pathname */
  chemin: string;
  /** location.search */
  recherche: string;
  /** The page holds <meta name="tavrin-wifi-host">. */
  metaHoteWifi: boolean;
  /** GET /api/wifi/info (Accept: application/json, no caching); rejects on a network failure. */
  demanderInfo(): Promise<ReponseInfo>;
}

const texte = (v: unknown, defaut = ''): string => (typeof v === 'string' ? v : defaut);

/** Secondary-device detection: null on the main device, else what the server said (possibly nothing). */
export async function detecterSecondaire(faits: FaitsPage): Promise<InfoSecondaire | null> {
  const invite = (new URLSearchParams(faits.recherche).get('invite') ?? '').trim();
  const cheminRejoindre = faits.chemin.includes(CHEMIN_REJOINDRE);
  const indice = cheminRejoindre || invite !== '';
  if (faits.noyauPresent && !indice) return null;
  if (!faits.metaHoteWifi && !indice) return null;
  const parDefaut: InfoSecondaire = { app_nom: '', app_version: '', structure_nom: '', revision: 0, invite };
  try {
    const reponse = await faits.demanderInfo();
    if (!reponse.ok) return indice ? parDefaut : null;
    if (!reponse.typeContenu.includes('application/json')) return null;
    const corps = await reponse.json();
    if (typeof corps === 'object' && corps !== null && (corps as Record<string, unknown>)['mode_principal'] === true) {
      const c = corps as Record<string, unknown>;
      return {
        app_nom: texte(c['app_nom']),
        app_version: texte(c['app_version']),
        structure_nom: texte(c['structure_nom']),
        revision: typeof c['revision'] === 'number' && Number.isFinite(c['revision']) ? c['revision'] : 0,
        invite,
      };
    }
  } catch {
    // A failed request never stops the start; it only decides between main and secondary.
  }
  return indice ? parDefaut : null;
}

/** Module id → records of its table that are not training records. */
export type Compteurs = Record<string, number>;

export function compterTables(tables: (table: string) => readonly Record<string, unknown>[] | undefined): Compteurs {
  const compteurs: Compteurs = {};
  for (const module of CATALOGUE) {
    compteurs[module.id] = (tables(module.table) ?? []).filter((e) => e['est_formation'] !== true).length;
  }
  return compteurs;
}

/** Invoices with something left to pay and the total left, for the dashboard. */
export interface AEncaisser {
  nombre: number;
  reste: number;
}

export function aEncaisserTables(tables: (table: string) => readonly Record<string, unknown>[] | undefined): AEncaisser {
  const module = CATALOGUE.find((m) => estTableFactures(m.table));
  return module ? facturesAEncaisser(module, tables(module.table) ?? []) : { nombre: 0, reste: 0 };
}

/**
 * Refresh counts on the main device: every module table read whole (small company, small data).
 * One table after the other: each reading is decoded on the page's only thread, and a screen
 * waiting to be drawn gets its turn between two tables rather than after all five.
 */
export async function compterEnregistrements(depot: Pick<DepotEnregistrements, 'lireTable'>): Promise<Compteurs> {
  return (await lireTableauDeBord(depot)).compteurs;
}

/** The record counts and the invoices to be paid, from one reading of the tables. */
export async function lireTableauDeBord(depot: Pick<DepotEnregistrements, 'lireTable'>): Promise<{ compteurs: Compteurs; aEncaisser: AEncaisser }> {
  const parTable = new Map<string, readonly Record<string, unknown>[]>();
  for (const module of CATALOGUE) parTable.set(module.table, await depot.lireTable(module.table));
  return { compteurs: compterTables((t) => parTable.get(t)), aEncaisser: aEncaisserTables((t) => parTable.get(t)) };
}

export const totalEnregistrements = (compteurs: Compteurs): number => Object.values(compteurs).reduce((a, b) => a + b, 0);

export interface EtatDemarrage {
  comptes: Compte[];
  /** Stored account rows left out as unusable (the lock screen says so). */
  comptesEcartes: number;
  /** Signed-in account (behind the lock screen when `verrouille`), or null: the set-up assistant. */
  compte: Compte | null;
  verrouille: boolean;
  raisonVerrou: string;
  structure: Structure;
  invitations: unknown[];
  /** Pre-filled number of a new team member: the country's dialling code and a space. */
  prefixeWhatsapp: string;
}

export interface DependancesDemarrage {
  depot: DepotEnregistrements;
  stockageSession: Pick<Storage, 'getItem'>;
  /** Dialling code of a country, for the team screen's first number. */
  indicatifPays?(code: string): string | undefined;
}

/**
 * Start on the main device: accounts, profile and invitations, all read from the store. Nothing
 * here asks the native core: the first screen never waits on it (the LAN server's status is read
 * by the screen that shows it). The record counts are left to the caller:
 * reading every table takes seconds on a well-filled store, and the lock screen need not wait
 * for them (the dashboard shows them once read). Store failures reject (the page then says so).
 */
export async function demarrerAppareilPrincipal(deps: DependancesDemarrage): Promise<EtatDemarrage> {
  const { depot } = deps;
  const { comptes, ecartes: comptesEcartes } = await lireComptesEtRejets(depot);
  let compte: Compte | null = null;
  let verrouille = false;
  let raisonVerrou = '';
  if (comptes.length > 0) {
    const deSession = compteDeSession(comptes, lireMarqueurSession(deps.stockageSession));
    if (deSession) compte = deSession;
    else {
      compte = comptes[0] ?? null;
      verrouille = true;
      raisonVerrou = RAISONS_VERROU.demarrage;
    }
  }

  let structure = structureParDefaut();
  let prefixeWhatsapp = PREFIXE_WHATSAPP_INITIAL;
  const stockee = await depot.lireParametre(CLE_STRUCTURE);
  if (stockee !== undefined) {
    structure = fusionnerStructure(stockee);
    const indicatif = deps.indicatifPays?.(structure.paysCode);
    if (indicatif) prefixeWhatsapp = `${indicatif} `;
  }

  const invitationsStockees = await depot.lireMeta(CLE_INVITATIONS);
  const invitations = Array.isArray(invitationsStockees) ? invitationsStockees : [];

  return { comptes, comptesEcartes, compte, verrouille, raisonVerrou, structure, invitations, prefixeWhatsapp };
}
