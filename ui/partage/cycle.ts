// Pull and apply: the changes that team members made through the LAN server reach the main
// store in their name, then a fresh snapshot goes back to the server. Delivery is at least
// once: the server keeps what it handed over until the next pull acknowledges it, which
// happens only once the store has committed it; a change handed twice changes nothing.
//
// A snapshot is built and pushed only when the server's copy may differ from the store: on the
// first run, after any write to the store (the store's write count moved: records written here
// or pulled, accounts, invitations, profile, tombstones), when the server's revision is not the
// one the last push left (a change accepted from a phone, another push, a restart) or the server
// names another run of itself, when the invitation list shown changed, after a push that
// failed, and on the run after one that was handed something (its acknowledgement makes the
// server drop its own copies, so the store's must go back).
//
// The push holds every module table when the server's copy is not known to be the last push
// plus the changes it handed over (first push, after a failure, another run of the server, a
// revision moved by something else); otherwise only what the store wrote since the last push,
// the server keeping the rest: record by record for the tables whose written ids the store
// knows, whole for the others.
//
// On the run after a hand-over the server has just been told to drop its queued copies of the
// changes; the last push was laid under those copies (the server replays its queue over each
// snapshot), so the store's own versions of those records are not on the server yet. They were
// written to the store after the push before the last one, so that run pushes what the store
// wrote since that earlier push.

import { CATALOGUE, trouverModuleParTable, type Enregistrement } from '../records/catalogue';
import { UTILISATEUR_COLLAB_WIFI, type DepotEnregistrements, type Tombstone } from '../records/depot';
import type { ResultatTirage, ResultatMajSnapshot } from '../platform/commandes-natives';
import type { Resultat } from '../platform/resultat';
import { TABLE_COMPTES, validerCompte, type Compte } from '../access/comptes';
import { creerConstructeurInstantane, META_INVITATIONS } from './instantane';

type Depot = Pick<
  DepotEnregistrements,
  | 'ecrireEnregistrement'
  | 'supprimerEnregistrements'
  | 'lireEnregistrement'
  | 'lireTombstones'
  | 'ecrireLigne'
  | 'ecrireMeta'
  | 'lireTable'
  | 'lireMeta'
  | 'lireParametre'
  | 'generationEcritures'
  | 'changementsDepuis'
>;

export interface CommandesPartage {
  tirerMutationsWifi(acquitter?: number): Promise<Resultat<ResultatTirage>>;
  majSnapshotWifi(snapshotJson: string): Promise<Resultat<ResultatMajSnapshot>>;
}

type Mutation =
  | { type: 'upsert'; table: string; op: string; enregistrement: Enregistrement; utilisateur: string }
  | { type: 'delete'; table: string; op: string; id: string; utilisateur: string };

const texte = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

/**
 * A queued change as the main store may take it. Only module tables: accounts, settings and the
 * journal are never written from a phone, whatever table name it sent.
 */
export function lireMutation(brute: Record<string, unknown>): Mutation | undefined {
  const table = texte(brute['table']);
  if (!table || !trouverModuleParTable(table)) return undefined;
  const utilisateur = texte(brute['utilisateur']) ?? UTILISATEUR_COLLAB_WIFI;
  const op = texte(brute['op_uuid']) ?? '';
  const record = brute['record'];
  if (brute['type'] === 'upsert' && typeof record === 'object' && record !== null && !Array.isArray(record)) {
    const enregistrement = record as Enregistrement;
    if (!texte(enregistrement['id'])) return undefined;
    return { type: 'upsert', table, op: texte(enregistrement['op_uuid']) ?? op, enregistrement, utilisateur };
  }
  const id = texte(brute['id']);
  if (brute['type'] === 'delete' && id) return { type: 'delete', table, op, id, utilisateur };
  return undefined;
}

const idDe = (m: Mutation) => (m.type === 'upsert' ? String(m.enregistrement['id']) : m.id);

/**
 * Whether the store already holds the effect of change `i` of a batch applied in order: the
 * stored record carries the operation of this change or of a later one of the batch on the same
 * record, or the record is gone under a tombstone and this change or a later one deletes it.
 */
function dejaApplique(lot: readonly Mutation[], i: number, stocke: Enregistrement | undefined, supprime: boolean): boolean {
  const m = lot[i]!;
  const suivants = lot.slice(i).filter((n) => n.table === m.table && idDe(n) === idDe(m));
  if (stocke) return suivants.some((n) => n.type === 'upsert' && n.op !== '' && n.op === stocke['op_uuid']);
  return supprime && suivants.some((n) => n.type === 'delete');
}

/** Applies a pulled batch in order through Write record / Delete records; returns how many changed the store. */
export async function appliquerMutations(depot: Depot, brutes: readonly Record<string, unknown>[]): Promise<number> {
  const lot = brutes.map(lireMutation).filter((m): m is Mutation => m !== undefined);
  let tombstones: Tombstone[] | undefined;
  let appliquees = 0;
  for (let i = 0; i < lot.length; i++) {
    const m = lot[i]!;
    const id = idDe(m);
    const stocke = await depot.lireEnregistrement(m.table, id);
    tombstones ??= await depot.lireTombstones();
    const supprime = tombstones.some((t) => t.table === m.table && t.id === id);
    if (dejaApplique(lot, i, stocke, supprime)) continue;
    if (m.type === 'upsert') await depot.ecrireEnregistrement(m.table, m.enregistrement, m.utilisateur, false);
    else await depot.supprimerEnregistrements(m.table, [m.id], m.utilisateur);
    tombstones = undefined;
    appliquees++;
  }
  return appliquees;
}

export interface EffetsCycle {
  /** Accounts as stored after an update from the server. */
  surComptes?(comptes: Compte[]): void;
  surInvitations?(invitations: unknown[]): void;
  /** At least one change reached the store. */
  surDonnees?(nombre: number): void;
  surStatut?(etat: { sessions: Record<string, unknown>[]; revision: number }): void;
  /** The invitation list shown, used by the snapshot when none is stored. */
  invitationsAffichees?(): readonly unknown[];
}

export interface CyclePartage {
  /** One run; resolves false when another run was going (nothing done) or this one failed. */
  executer(): Promise<boolean>;
  /** Position acknowledged by the next pull. */
  readonly aAcquitter: number;
}

/** Past this many changed records in a table, it goes whole: one read beats as many lookups. */
const ENREGISTREMENTS_PAR_POUSSEE_MAX = 500;

/** What the server's copy was made from at the last push. */
interface Poussee {
  generation: number;
  revision: number;
  instance: string;
  invitations: string;
  /** Write count of each module table at that push. */
  tables: ReadonlyMap<string, number>;
  /** The same at the push before it, when that one succeeded. */
  precedentes: ReadonlyMap<string, number> | null;
}

export function creerCyclePartage(depot: Depot, commandes: CommandesPartage, effets: EffetsCycle = {}): CyclePartage {
  let enCours = false;
  let aAcquitter = 0;
  let poussee: Poussee | null = null;
  let remisAuTourPrecedent = false;
  const construireInstantane = creerConstructeurInstantane(depot);

  async function une(): Promise<boolean> {
    const tirage = await commandes.tirerMutationsWifi(aAcquitter);
    if (!tirage.ok) return false;
    const r = tirage.valeur;
    const nombre = await appliquerMutations(depot, r.mutations);
    let comptesStockes: Compte[] | undefined;
    if (r.comptes_maj && r.comptes_maj.length > 0) {
      comptesStockes = [];
      for (const brut of r.comptes_maj) {
        const compte = validerCompte(brut);
        if (!compte) continue;
        await depot.ecrireLigne(TABLE_COMPTES, { ...brut });
        comptesStockes.push(compte);
      }
    }
    if (r.invitations_maj) await depot.ecrireMeta(META_INVITATIONS, r.invitations_maj);
    // Everything handed over is in the store: the next pull may let the server forget it.
    aAcquitter = Math.max(aAcquitter, r.position);
    if (comptesStockes && effets.surComptes) {
      const tous = (await depot.lireTable<unknown>(TABLE_COMPTES)).map(validerCompte).filter((c): c is Compte => c !== undefined);
      effets.surComptes(tous.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)));
    }
    if (r.invitations_maj) effets.surInvitations?.(r.invitations_maj);
    if (nombre > 0) effets.surDonnees?.(nombre);
    effets.surStatut?.({ sessions: r.sessions, revision: r.revision });

    const remis = r.mutations.length > 0 || r.comptes_maj !== null || r.invitations_maj !== null;
    const apresRemise = remisAuTourPrecedent;
    remisAuTourPrecedent = remis;
    // Read before the build: a write that lands during it moves the count for the next run.
    const generation = depot.generationEcritures();
    const tables = new Map(CATALOGUE.map((m) => [m.table, depot.generationEcritures(m.table)]));
    const affichees = effets.invitationsAffichees?.() ?? [];
    const invitations = JSON.stringify(affichees);
    const aJour =
      poussee !== null &&
      !remis &&
      !apresRemise &&
      poussee.generation === generation &&
      poussee.revision === r.revision &&
      poussee.instance === r.instance &&
      poussee.invitations === invitations;
    if (aJour) return true;
    const precedente = poussee;
    const base = precedente === null ? null : apresRemise ? precedente.precedentes : precedente.tables;
    let entieres: Set<string> | undefined;
    let parEnregistrement: Map<string, ReadonlySet<string>> | undefined;
    if (base !== null && precedente !== null && precedente.instance === r.instance && (precedente.revision === r.revision || remis)) {
      entieres = new Set();
      parEnregistrement = new Map();
      for (const [table, g] of tables) {
        const avant = base.get(table);
        if (avant === g) continue;
        const ids = avant === undefined ? undefined : depot.changementsDepuis(table, avant);
        if (ids && ids.size <= ENREGISTREMENTS_PAR_POUSSEE_MAX) parEnregistrement.set(table, ids);
        else entieres.add(table);
      }
    }
    poussee = null;
    const instantane = await construireInstantane(affichees, entieres, parEnregistrement);
    const envoi = await commandes.majSnapshotWifi(instantane);
    if (!envoi.ok || !envoi.valeur.ok) return envoi.ok;
    poussee = { generation, revision: envoi.valeur.revision, instance: r.instance, invitations, tables, precedentes: precedente?.tables ?? null };
    return true;
  }

  return {
    get aAcquitter() {
      return aAcquitter;
    },
    async executer() {
      if (enCours) return false;
      enCours = true;
      try {
        return await une();
      } catch {
        // A stopped server or a store failure ends the run; what was not acknowledged comes back.
        return false;
      } finally {
        enCours = false;
      }
    },
  };
}
