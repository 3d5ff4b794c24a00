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
import { ConflitEcriture, UTILISATEUR_COLLAB_WIFI, type DepotEnregistrements } from '../records/depot';
import { FactureNonSupprimable, STATUT_ANNULEE } from '../records/numerotation';
import { baseTenue, CLE_OPS_APPLIQUEES, estRejeu, noterOpAppliquee } from '../records/regles-depot';
import type { ResultatTirage, ResultatMajSnapshot } from '../platform/commandes-natives';
import type { Resultat } from '../platform/resultat';
import { TABLE_COMPTES, validerCompte, type Compte } from '../access/comptes';
import { garderConflits } from './conflits';
import type { Conflit } from './fusion';
import { creerConstructeurInstantane, META_INVITATIONS } from './instantane';
import { idMutation, lireMutation, partiesDe, type Mutation, type MutationLot, type MutationSimple } from './mutation';

type Depot = Pick<
  DepotEnregistrements,
  | 'ecrireEnregistrement'
  | 'ecrireLot'
  | 'supprimerEnregistrements'
  | 'lireEnregistrement'
  | 'lireTombstones'
  | 'ecrireLigne'
  | 'modifierLigne'
  | 'ecrireMeta'
  | 'lireTable'
  | 'lireMeta'
  | 'lireParametre'
  | 'generationEcritures'
  | 'changementsDepuis'
>;

/** What a pull acknowledges: changes, credential updates and invitation updates, each by its own position. */
export interface Acquittements {
  acquitter: number;
  acquitter_comptes: number;
  acquitter_invitations: number;
}

export interface CommandesPartage {
  tirerMutationsWifi(acquittements?: Acquittements): Promise<Resultat<ResultatTirage>>;
  majSnapshotWifi(snapshotJson: string): Promise<Resultat<ResultatMajSnapshot>>;
}

const texte = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined);

/**
 * A queued change as the main store may take it. Only module tables: accounts, settings and the
 * journal are never written from a phone, whatever table name it sent.
 */
export function lireMutationTiree(brute: Record<string, unknown>): (Mutation & { utilisateur: string }) | undefined {
  const m = lireMutation(brute);
  if (!m || partiesDe(m).some((p) => !trouverModuleParTable(p.table))) return undefined;
  return { ...m, utilisateur: m.utilisateur ?? UTILISATEUR_COLLAB_WIFI };
}

/** The conflict a pulled change meets when the stored record is not the one it replaced. */
function conflitTire(m: MutationSimple, stocke: Enregistrement | undefined): Conflit {
  const id = idMutation(m);
  return {
    table: m.table,
    id,
    local: stocke ?? { id },
    distant: m.type === 'upsert' ? m.record : { id },
    source: 'wifi',
    op: m.op_uuid,
    ...(stocke ? {} : { supprimeLocal: true }),
    ...(m.type === 'delete' ? { supprimeDistant: true } : {}),
  };
}

/**
 * What the stored record must still be for a pulled edit: the record the change replaced in the
 * server's copy (`op_precedent`). A server that does not name it hands the version it stamped,
 * one above the copy it replaced: the stored version must be that copy's (a new record: none).
 */
function baseTiree(m: MutationSimple & { type: 'upsert' }): { opPrecedent: string | null } | { versionBase: number } {
  if (m.op_precedent !== undefined) return { opPrecedent: m.op_precedent };
  if ((m.base_version ?? 0) > 0) return { versionBase: m.base_version! };
  const v = m.record['version_enregistrement'];
  return typeof v === 'number' && Number.isSafeInteger(v) && v > 1 ? { versionBase: v - 1 } : { opPrecedent: null };
}

export interface IssueApplication {
  /** Changes that reached the store. */
  appliquees: number;
  /** Changes that met a newer local version: kept as conflicts, nothing written. */
  conflits: Conflit[];
}

/** The applied list and what this run adds to it, shared by the changes of one pull. */
interface Suivi {
  issue: IssueApplication;
  appliquees: Set<string>;
  /** Handled without a write that noted them (conflicts, deletions found done, batches): noted at the end. */
  traitees: string[];
}

/** One record's change, through Write record or Delete records. */
async function appliquerSimple(depot: Depot, m: MutationSimple, utilisateur: string, suivi: Suivi): Promise<void> {
  const { issue, appliquees, traitees } = suivi;
  const id = idMutation(m);
  try {
    if (m.type === 'upsert') {
      const stocke = await depot.ecrireEnregistrement(m.table, { ...m.record, op_uuid: m.op_uuid }, utilisateur, { ...baseTiree(m), noterOp: m.op_uuid });
      // A record already carrying this change's operation came back unchanged.
      if (stocke['op_uuid'] === m.op_uuid) issue.appliquees++;
    } else {
      const stocke = await depot.lireEnregistrement(m.table, id);
      // Deleted here too: nothing left to do.
      if (!stocke) {
        traitees.push(m.op_uuid);
        return;
      }
      const options = m.op_precedent === undefined ? {} : { opPrecedents: { [id]: m.op_precedent } };
      try {
        await depot.supprimerEnregistrements(m.table, [id], utilisateur, { ...options, noterOp: m.op_uuid });
      } catch (refus) {
        if (!(refus instanceof FactureNonSupprimable)) throw refus;
        // Continuous numbering: an invoice deleted on a phone is cancelled here, and comes back
        // to the phone cancelled with the next snapshot.
        await depot.ecrireEnregistrement(m.table, { id, op_uuid: m.op_uuid, statut: STATUT_ANNULEE }, utilisateur, { ...(m.op_precedent === undefined ? {} : { opPrecedent: m.op_precedent }), noterOp: m.op_uuid });
      }
      issue.appliquees++;
    }
    appliquees.add(m.op_uuid);
  } catch (erreur) {
    if (!(erreur instanceof ConflitEcriture)) throw erreur;
    issue.conflits.push(conflitTire(m, erreur.stocke));
    traitees.push(m.op_uuid);
    appliquees.add(m.op_uuid);
  }
}

/** Whether the stored record is still the one this part was made over (or already carries it). */
function partieTenue(m: MutationSimple, stocke: Enregistrement | undefined): boolean {
  if (m.type === 'upsert') return estRejeu(stocke, m.op_uuid) || baseTenue(stocke, baseTiree(m));
  return stocke === undefined || m.op_precedent === undefined || stocke['op_uuid'] === m.op_precedent;
}

/**
 * A batch: every part written in one transaction (`ecrireLot`), each over the record it
 * replaced in the server's copy, or none. A part that meets a newer local version keeps the
 * whole batch as conflicts, one per part, and nothing is written. A batch holding a deletion
 * (the store's batch write takes records only) is checked whole first, then applied part by
 * part.
 */
async function appliquerLot(depot: Depot, m: MutationLot & { utilisateur: string }, suivi: Suivi): Promise<void> {
  const { issue, appliquees, traitees } = suivi;
  const parties = m.mutations;
  const enConflit = async (table?: string, id?: string, stocke?: Enregistrement) => {
    for (const p of parties) {
      const sien = p.table === table && idMutation(p) === id;
      issue.conflits.push(conflitTire(p, sien ? stocke : await depot.lireEnregistrement<Enregistrement>(p.table, idMutation(p))));
    }
  };
  const upserts = parties.filter((p): p is MutationSimple & { type: 'upsert' } => p.type === 'upsert');
  if (upserts.length === parties.length) {
    try {
      const ecrits = await depot.ecrireLot(
        upserts.map((p) => ({ table: p.table, enregistrement: { ...p.record, op_uuid: p.op_uuid }, options: { ...baseTiree(p), noterOp: p.op_uuid } })),
        m.utilisateur,
      );
      issue.appliquees += ecrits.filter((e, i) => e['op_uuid'] === upserts[i]!.op_uuid).length;
    } catch (erreur) {
      if (!(erreur instanceof ConflitEcriture)) throw erreur;
      await enConflit(erreur.table, erreur.id, erreur.stocke);
    }
  } else {
    let tenu = true;
    for (const p of parties) tenu &&= partieTenue(p, await depot.lireEnregistrement<Enregistrement>(p.table, idMutation(p)));
    if (tenu) for (const p of parties) await appliquerSimple(depot, p, m.utilisateur, suivi);
    else await enConflit();
  }
  for (const p of parties) appliquees.add(p.op_uuid);
  appliquees.add(m.op_uuid);
  traitees.push(m.op_uuid);
}

/**
 * Applies a pulled batch in order through Write record / Delete records. A change is written
 * only over the record it replaced in the server's copy (`op_precedent`, see `baseTiree`; a
 * deletion from a server that does not name it is applied as it comes), the check made inside
 * the write's transaction; a change already applied (its `op_uuid` stored on
 * the record or in the applied list) is skipped; any other is a conflict, kept in the store's
 * pending list and never written over the local version. A batch of changes is applied whole
 * or kept whole as conflicts (`appliquerLot`); it is skipped when it, or every part of it, is
 * in the applied list.
 */
export async function appliquerMutations(depot: Depot, brutes: readonly Record<string, unknown>[]): Promise<IssueApplication> {
  const tirees = brutes.map(lireMutationTiree).filter((m): m is Mutation & { utilisateur: string } => m !== undefined);
  const suivi: Suivi = { issue: { appliquees: 0, conflits: [] }, appliquees: new Set(), traitees: [] };
  if (tirees.length === 0) return suivi.issue;
  suivi.appliquees = new Set(lireOps(await depot.lireMeta(CLE_OPS_APPLIQUEES)));
  for (const m of tirees) {
    if (suivi.appliquees.has(m.op_uuid)) continue;
    if (m.type !== 'lot') await appliquerSimple(depot, m, m.utilisateur, suivi);
    else if (!m.mutations.every((p) => suivi.appliquees.has(p.op_uuid))) await appliquerLot(depot, m, suivi);
  }
  // Conflicts first: once their changes are listed as handled they are never looked at again.
  await garderConflits(depot, suivi.issue.conflits);
  if (suivi.traitees.length > 0) {
    let liste: unknown = await depot.lireMeta(CLE_OPS_APPLIQUEES);
    for (const op of suivi.traitees) liste = noterOpAppliquee(liste, op);
    await depot.ecrireMeta(CLE_OPS_APPLIQUEES, liste);
  }
  return suivi.issue;
}

function lireOps(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
}

/** The credential members the LAN server may change (first access); `actif` and `role` stay the main device's. */
const MEMBRES_IDENTIFIANTS = ['sel_hex', 'pin_hash_hex', 'mot_de_passe_hash_hex', 'premier_acces'] as const;

/** Each listed account's credentials set on the stored row (re-read in the write's transaction); unknown accounts ignored. */
export async function appliquerComptes(depot: Pick<Depot, 'modifierLigne'>, comptes: readonly Record<string, unknown>[]): Promise<number> {
  let n = 0;
  for (const brut of comptes) {
    const id = texte(brut['id']);
    if (!id) continue;
    const membres: Record<string, unknown> = {};
    for (const cle of MEMBRES_IDENTIFIANTS) {
      const v = brut[cle];
      if (cle === 'premier_acces' ? typeof v === 'boolean' : typeof v === 'string') membres[cle] = v;
    }
    if (Object.keys(membres).length === 0) continue;
    if (await depot.modifierLigne(TABLE_COMPTES, id, membres)) n++;
  }
  return n;
}

/**
 * The stored invitation list with the server's changes: a stored invitation with a listed code
 * takes the server's members (state, consumption); the others stay; unknown codes are ignored.
 */
export function fusionnerInvitations(stockees: unknown, serveur: readonly Record<string, unknown>[]): unknown[] {
  const liste = Array.isArray(stockees) ? stockees : [];
  const parCode = new Map<string, Record<string, unknown>>();
  for (const i of serveur) {
    const code = texte(i['code']);
    if (code) parCode.set(code, i);
  }
  return liste.map((i) => {
    if (typeof i !== 'object' || i === null) return i;
    const code = texte((i as Record<string, unknown>)['code']);
    const maj = code ? parCode.get(code) : undefined;
    return maj ? { ...(i as Record<string, unknown>), ...maj, code } : i;
  });
}

export interface EffetsCycle {
  /** Pulled changes that met a newer local version: already kept in the store's pending list. */
  surConflits?(conflits: Conflit[]): void;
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
  /** A run after the one going (if any): a write made during that run is pushed by this one. */
  apresCourant(): Promise<boolean>;
  /**
   * Before sharing stops: runs until a pull hands nothing more, so that the server has been
   * told everything it handed over is stored (at most a few runs).
   */
  terminer(): Promise<void>;
  /**
   * The window is closing: one pull carrying the acknowledgements, sent without waiting for
   * its answer (what it hands over is not acknowledged and comes back at the next start).
   */
  acquitterSansAttendre(): void;
  /** Position acknowledged by the next pull. */
  readonly aAcquitter: number;
  readonly acquittements: Acquittements;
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
  let enCours: Promise<boolean> | null = null;
  let aAcquitter = 0;
  let aAcquitterComptes = 0;
  let aAcquitterInvitations = 0;
  const acquittements = (): Acquittements => ({ acquitter: aAcquitter, acquitter_comptes: aAcquitterComptes, acquitter_invitations: aAcquitterInvitations });
  let poussee: Poussee | null = null;
  let remisAuTourPrecedent = false;
  const construireInstantane = creerConstructeurInstantane(depot);

  async function une(): Promise<boolean> {
    const tirage = await commandes.tirerMutationsWifi(acquittements());
    if (!tirage.ok) return false;
    const r = tirage.valeur;
    const issue = await appliquerMutations(depot, r.mutations);
    const comptesMaj = r.comptes_maj && r.comptes_maj.length > 0 ? await appliquerComptes(depot, r.comptes_maj) : 0;
    let invitationsFusionnees: unknown[] | undefined;
    if (r.invitations_maj) {
      invitationsFusionnees = fusionnerInvitations(await depot.lireMeta(META_INVITATIONS), r.invitations_maj);
      await depot.ecrireMeta(META_INVITATIONS, invitationsFusionnees);
    }
    // Everything handed over is in the store: the next pull may let the server forget it.
    aAcquitter = Math.max(aAcquitter, r.position);
    if (r.comptes_maj !== null) aAcquitterComptes = Math.max(aAcquitterComptes, r.position_comptes ?? 0);
    if (r.invitations_maj !== null) aAcquitterInvitations = Math.max(aAcquitterInvitations, r.position_invitations ?? 0);
    if (comptesMaj > 0 && effets.surComptes) {
      const tous = (await depot.lireTable<unknown>(TABLE_COMPTES)).map(validerCompte).filter((c): c is Compte => c !== undefined);
      effets.surComptes(tous.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)));
    }
    if (invitationsFusionnees) effets.surInvitations?.(invitationsFusionnees);
    if (issue.conflits.length > 0) effets.surConflits?.(issue.conflits);
    if (issue.appliquees > 0) effets.surDonnees?.(issue.appliquees);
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

  async function executer(): Promise<boolean> {
    if (enCours) return false;
    const run = (async () => {
      try {
        return await une();
      } catch {
        // A stopped server or a store failure ends the run; what was not acknowledged comes back.
        return false;
      }
    })();
    enCours = run;
    try {
      return await run;
    } finally {
      enCours = null;
    }
  }

  return {
    get aAcquitter() {
      return aAcquitter;
    },
    get acquittements() {
      return acquittements();
    },
    executer,
    async apresCourant() {
      if (enCours) await enCours;
      return executer();
    },
    async terminer() {
      if (enCours) await enCours;
      for (let tour = 0; tour < 5; tour++) {
        const avant = JSON.stringify(acquittements());
        if (!(await executer())) return;
        // Nothing new handed over: the last pull carried every acknowledgement.
        if (JSON.stringify(acquittements()) === avant) return;
      }
    },
    acquitterSansAttendre() {
      if (aAcquitter === 0 && aAcquitterComptes === 0 && aAcquitterInvitations === 0) return;
      void commandes.tirerMutationsWifi(acquittements()).catch(() => undefined);
    },
  };
}
