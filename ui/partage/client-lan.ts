// The secondary device's side of the LAN server: its requests with checked replies, the session
// token in the tab's session storage, the offline queue in local storage, the classification of a
// mutation's answer and the replay of the queue. No Preact, no DOM: the transport and the storages
// are passed in.

import type { Conflit } from './fusion';
import type { Enregistrement } from '../records/catalogue';
import { idMutation, lireMutation, partiesDe, type Mutation, type MutationLot, type MutationSimple, type PartieLot } from './mutation';

export const CLE_JETON = 'tavrin-wifi-secondary-token';
export const CLE_FILE = 'tavrin-wifi-offline-queue';
/** Conflicts met by this phone, kept until the member settles them. */
export const CLE_CONFLITS = 'tavrin-wifi-conflits';
export const INTERVALLE_RAFRAICHISSEMENT_MS = 4000;

export const MESSAGES_CLIENT = Object.freeze({
  sessionInactive: 'Session Wi-Fi non active.',
  sessionRevoquee: 'Session révoquée ou expirée.',
  sessionExpireeSnapshot: 'Session expirée ou révoquée par le Propriétaire.',
  roleRefuse: 'Action refusée pour votre rôle.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  horsLigne: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  indisponible: "L'appareil maître n'a pas pu enregistrer pour l'instant : modification gardée en attente, nouvel essai automatique.",
  stockagePlein: "Ce téléphone n'a pas pu garder la modification (mémoire du navigateur pleine ou refusée) : elle n'est pas enregistrée, réessayez.",
  refuse: "Action refusée par l'appareil maître.",
  deconnexion: "Vous avez été déconnecté de l'équipe.",
  inactivite: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  arrierePlan: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
  // A batch is a payment: the invoice and its cash line, taken together or not at all.
  lotConflit: 'Paiement non enregistré : la facture a été modifiée sur un autre appareil. Rouvrez-la puis encaissez de nouveau.',
  lotRefuse: (cause: string) => `Paiement non enregistré : ${cause}`,
  lotIncomplet: (cause: string) =>
    `Paiement enregistré en partie : la facture est à jour, mais la ligne de caisse a été refusée par l'appareil maître (${cause}). Saisissez-la dans « Caisse & Bénéfice ».`,
});

/** What a LAN server that does not know batches answers to one. */
export const ERREUR_TYPE_INCONNU = 'Type de mutation inconnu.';

/** Where the sign-out came from, each with its own text on the join page. */
export type CauseDeconnexion = 'bouton' | 'inactivite' | 'arrierePlan';

export function raisonDeconnexion(cause: CauseDeconnexion): string {
  if (cause === 'inactivite') return MESSAGES_CLIENT.inactivite;
  if (cause === 'arrierePlan') return MESSAGES_CLIENT.arrierePlan;
  return MESSAGES_CLIENT.deconnexion;
}

export type Objet = Record<string, unknown>;

/** An answered request: its HTTP status and its body (an empty object when it is not a JSON object). */
export interface Reponse {
  statut: number;
  corps: Objet;
}

export interface Requete {
  methode: 'GET' | 'POST';
  corps?: Objet;
  jeton?: string;
}

/** Null means no answer at all (network failure). */
export type Transport = (chemin: string, requete: Requete) => Promise<Reponse | null>;

export const estObjet = (v: unknown): v is Objet => v !== null && typeof v === 'object' && !Array.isArray(v);
export const texte = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The browser's fetch as a transport: JSON bodies, bearer token, GET without caching. */
export function transportFetch(f: typeof fetch, base = ''): Transport {
  return async (chemin, requete) => {
    const entetes: Record<string, string> = {};
    if (requete.corps !== undefined) entetes['Content-Type'] = 'application/json';
    if (requete.jeton) entetes['Authorization'] = `Bearer ${requete.jeton}`;
    if (requete.methode === 'GET') {
      entetes['Accept'] = 'application/json';
      entetes['Cache-Control'] = 'no-cache';
    }
    let reponse: Response;
    try {
      reponse = await f(base + chemin, {
        method: requete.methode,
        headers: entetes,
        cache: 'no-store',
        ...(requete.corps !== undefined ? { body: JSON.stringify(requete.corps) } : {}),
      });
    } catch {
      return null;
    }
    let corps: unknown;
    try {
      corps = await reponse.json();
    } catch {
      corps = {};
    }
    return { statut: reponse.status, corps: estObjet(corps) ? corps : {} };
  };
}

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

export type Stockage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export function lireJeton(stockage: Stockage | null | undefined): string {
  try {
    return stockage?.getItem(CLE_JETON) ?? '';
  } catch {
    return '';
  }
}

export function ecrireJeton(stockage: Stockage | null | undefined, jeton: string): void {
  try {
    if (jeton) stockage?.setItem(CLE_JETON, jeton);
    else stockage?.removeItem(CLE_JETON);
  } catch {
    // A failed write is ignored: the token stays in memory.
  }
}

/** A queued change: the one mutation shape, with the account that queued it and when. */
export type MutationFile = Mutation & { cree_le: string };

/** The stored queue, oldest first; a missing or unreadable value is an empty queue. */
export function lireFile(stockage: Stockage | null | undefined): MutationFile[] {
  try {
    const brut = stockage?.getItem(CLE_FILE);
    if (!brut) return [];
    const valeur: unknown = JSON.parse(brut);
    if (!Array.isArray(valeur)) return [];
    return valeur.map(lireMutation).filter((m): m is Mutation => m !== undefined).map((m) => ({ ...m, cree_le: m.cree_le ?? '' }));
  } catch {
    return [];
  }
}

/** Writes the queue; false when the storage refused it (full, disabled): the caller must say so. */
export function ecrireFile(stockage: Stockage | null | undefined, file: readonly MutationFile[]): boolean {
  if (!stockage) return false;
  try {
    stockage.setItem(CLE_FILE, JSON.stringify(file));
    return true;
  } catch {
    return false;
  }
}

/**
 * Another tab may have written the queue since this one read it: the stored queue is read
 * again, the changes this tab settled are taken out, its new ones appended (by `op_uuid`, once).
 */
export function fusionnerFile(stockee: readonly MutationFile[], retirees: ReadonlySet<string>, ajoutees: readonly MutationFile[]): MutationFile[] {
  let file = stockee.filter((m) => !retirees.has(m.op_uuid));
  for (const m of ajoutees) file = ajouterAFile(file, m);
  return file;
}

/** Adds a mutation after removing any queued one with the same `op_uuid`. */
export function ajouterAFile(file: readonly MutationFile[], mutation: MutationFile): MutationFile[] {
  return [...file.filter((m) => m.op_uuid !== mutation.op_uuid), mutation];
}

/** Drops every queued upsert of this record, and every batch that holds one (after a conflict was settled). */
export function retirerUpsertsDe(file: readonly MutationFile[], table: string, id: string): MutationFile[] {
  return file.filter((m) => !partiesDe(m).some((p) => p.type === 'upsert' && p.table === table && texte(p.record?.['id']) === id));
}

/** A conflict kept on the phone, with the account it belongs to. */
export type ConflitStocke = Conflit & { compte: string };

function conflitValide(v: unknown): v is ConflitStocke {
  if (!estObjet(v)) return false;
  return texte(v['table']) !== '' && texte(v['id']) !== '' && estObjet(v['local']) && estObjet(v['distant']) && typeof v['compte'] === 'string';
}

export function lireConflits(stockage: Stockage | null | undefined): ConflitStocke[] {
  try {
    const brut = stockage?.getItem(CLE_CONFLITS);
    const valeur: unknown = brut ? JSON.parse(brut) : [];
    return Array.isArray(valeur) ? valeur.filter(conflitValide) : [];
  } catch {
    return [];
  }
}

/** Keeps one conflict per account and record, the newest; false when the storage refused it. */
export function garderConflits(stockage: Stockage | null | undefined, compte: string, conflits: readonly Conflit[]): boolean {
  if (conflits.length === 0) return true;
  const cle = (c: { compte: string; table: string; id: string }) => `${c.compte}|${c.table}|${c.id}`;
  const parCle = new Map(lireConflits(stockage).map((c) => [cle(c), c]));
  for (const c of conflits) parCle.set(cle({ ...c, compte }), { ...c, compte });
  try {
    stockage?.setItem(CLE_CONFLITS, JSON.stringify([...parCle.values()]));
    return stockage !== null && stockage !== undefined;
  } catch {
    return false;
  }
}

export function oublierConflit(stockage: Stockage | null | undefined, compte: string, table: string, id: string): boolean {
  const reste = lireConflits(stockage).filter((c) => !(c.compte === compte && c.table === table && c.id === id));
  try {
    stockage?.setItem(CLE_CONFLITS, JSON.stringify(reste));
    return true;
  } catch {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Shown tables
// ---------------------------------------------------------------------------

export type Tables = Record<string, Enregistrement[]>;

/**
 * Lays the queue over tables, oldest first: an upsert replaces its record or goes first; a delete
 * removes. The lists given are never changed: a table the queue touches is copied, the others
 * are the given lists themselves (a screen showing them need not read them again).
 */
export function superposerFile(tables: Readonly<Record<string, readonly Enregistrement[] | undefined>>, file: readonly MutationFile[]): Tables {
  const resultat: Tables = {};
  for (const [nom, liste] of Object.entries(tables)) resultat[nom] = (liste ?? []) as Enregistrement[];
  const copiees = new Set<string>();
  for (const m of file.flatMap((f) => partiesDe(f))) {
    if (!copiees.has(m.table)) {
      copiees.add(m.table);
      resultat[m.table] = [...(resultat[m.table] ?? [])];
    }
    const liste = resultat[m.table]!;
    if (m.type === 'upsert' && m.record) {
      const id = m.record['id'];
      const i = liste.findIndex((e) => e['id'] === id);
      if (i >= 0) liste[i] = m.record;
      else liste.unshift(m.record);
    } else if (m.type === 'delete') {
      for (let i = liste.length - 1; i >= 0; i--) if (liste[i]!['id'] === m.id) liste.splice(i, 1);
    }
    resultat[m.table] = liste;
  }
  return resultat;
}

/** The module tables of a snapshot reply: each a list (empty when missing), then the queue laid over. */
export function tablesDuSnapshot(tablesReponse: Objet, nomsTables: readonly string[], file: readonly MutationFile[]): Tables {
  const base: Tables = {};
  for (const nom of nomsTables) {
    const liste = tablesReponse[nom];
    base[nom] = Array.isArray(liste) ? liste.filter(estObjet).map((e) => ({ ...e }) as Enregistrement) : [];
  }
  return superposerFile(base, file);
}

/**
 * The records a server changed since the revision asked (`delta` reply), checked: each table's
 * written records (objects with a text `id`) and removed ids. Null when the reply is not one,
 * or not from the revision asked.
 */
export interface Modifications {
  depuis: number;
  revision: number;
  execution: string;
  ecrits: Record<string, Enregistrement[]>;
  supprimes: Record<string, string[]>;
}

export function lireModifications(corps: Objet, depuis: number | null): Modifications | null {
  if (corps['ok'] !== true || corps['delta'] !== true || depuis === null || corps['depuis'] !== depuis) return null;
  const revision = revisionDuSnapshot(corps);
  if (revision === null || revision <= depuis) return null;
  const enregistrements = corps['enregistrements'] ?? {};
  const partis = corps['supprimes'] ?? {};
  if (!estObjet(enregistrements) || !estObjet(partis)) return null;
  const ecrits: Record<string, Enregistrement[]> = {};
  for (const [table, liste] of Object.entries(enregistrements)) {
    if (!Array.isArray(liste)) return null;
    ecrits[table] = liste.filter((e): e is Objet => estObjet(e) && texte(e['id']) !== '').map((e) => ({ ...e }) as Enregistrement);
  }
  const supprimes: Record<string, string[]> = {};
  for (const [table, ids] of Object.entries(partis)) {
    if (!Array.isArray(ids)) return null;
    supprimes[table] = ids.filter((id): id is string => typeof id === 'string' && id !== '');
  }
  return { depuis, revision, execution: texte(corps['execution']), ecrits, supprimes };
}

/**
 * A server's changes laid over its copy of the tables: a written record replaces the one with
 * its id or goes last (where the server keeps a new one); a removed id leaves. Only the module
 * tables; a table without changes keeps its list, and nothing changed gives the same object.
 */
export function appliquerModifications(tables: Tables, modifications: Modifications, nomsTables: readonly string[]): Tables {
  let resultat = tables;
  for (const nom of nomsTables) {
    const ecrits = modifications.ecrits[nom] ?? [];
    const partis = new Set(modifications.supprimes[nom] ?? []);
    if (ecrits.length === 0 && partis.size === 0) continue;
    const liste = [...(tables[nom] ?? [])];
    const positions = new Map<unknown, number>();
    liste.forEach((e, i) => {
      if (!positions.has(e['id'])) positions.set(e['id'], i);
    });
    for (const e of ecrits) {
      const i = positions.get(e['id']);
      if (i === undefined) {
        positions.set(e['id'], liste.length);
        liste.push(e);
      } else {
        liste[i] = e;
      }
    }
    if (resultat === tables) resultat = { ...tables };
    resultat[nom] = partis.size === 0 ? liste : liste.filter((e) => !(typeof e['id'] === 'string' && partis.has(e['id'])));
  }
  return resultat;
}

// ---------------------------------------------------------------------------
// Snapshot requests
// ---------------------------------------------------------------------------

/**
 * The snapshot address. The device says it takes changes record by record (`delta=1`); with the
 * revision it shows and the server run it came from, the server may answer the records changed
 * since, or a short "unchanged" reply; otherwise (or from a server that knows neither), the
 * whole snapshot.
 */
export function cheminSnapshot(revision: number | null, execution = ''): string {
  if (revision === null) return '/api/wifi/snapshot?delta=1';
  const run = execution !== '' ? `&execution=${encodeURIComponent(execution)}` : '';
  return `/api/wifi/snapshot?revision=${revision}&delta=1${run}`;
}

/** Revision of a whole snapshot reply (null when it has none to ask with later). */
export function revisionDuSnapshot(corps: Objet): number | null {
  const r = corps['revision'];
  return typeof r === 'number' && Number.isSafeInteger(r) && r >= 0 ? r : null;
}

/** The server's "unchanged" reply for exactly the revision asked. */
export function estInchange(corps: Objet, revision: number | null): boolean {
  return revision !== null && corps['ok'] === true && corps['inchange'] === true && corps['revision'] === revision;
}

// ---------------------------------------------------------------------------
// Device label
// ---------------------------------------------------------------------------

export function libelleAppareil(userAgent: string): string {
  const ua = userAgent ?? '';
  if (/android/i.test(ua)) return 'Téléphone / Tablette Android';
  if (/iPhone|iPad|iOS/.test(ua)) return 'iPhone / iPad';
  if (ua.includes('Windows')) return 'Ordinateur Windows';
  if (ua.includes('Mac')) return 'Ordinateur Mac';
  return 'Navigateur collaborateur';
}

// ---------------------------------------------------------------------------
// Requests of the join page
// ---------------------------------------------------------------------------

export function reclamerCode(transport: Transport, code: string, appareil: string): Promise<Reponse | null> {
  return transport('/api/wifi/rejoindre', { methode: 'POST', corps: { code: code.trim(), device_label: appareil } });
}

export function chercherSel(transport: Transport, identifiant: string): Promise<Reponse | null> {
  return transport(`/api/wifi/salt?identifiant=${encodeURIComponent(identifiant.trim().toLowerCase())}`, { methode: 'GET' });
}

export interface DemandeConnexion {
  identifiant: string;
  sel: string;
  pin: string;
  motDePasse: string;
  codeInvite: string;
  nouveauPin: string;
  nouveauMotDePasse: string;
  appareil: string;
}

export interface OutilsHachage {
  hacher(secret: string, selHex: string): Promise<string>;
  nouveauSel(): string;
}

/** The sign-in body: only hashes leave the device; the new ones use a fresh salt. */
export async function corpsConnexion(d: DemandeConnexion, outils: OutilsHachage): Promise<Objet> {
  const pinHash = await outils.hacher(d.pin, d.sel);
  const mdpHash = d.motDePasse !== '' ? await outils.hacher(d.motDePasse, d.sel) : '';
  let nouveauSel = '';
  let nouveauPinHash = '';
  let nouveauMdpHash = '';
  if (/^\d{6}$/.test(d.nouveauPin)) {
    nouveauSel = outils.nouveauSel();
    nouveauPinHash = await outils.hacher(d.nouveauPin, nouveauSel);
    if (d.nouveauMotDePasse.length >= 6) nouveauMdpHash = await outils.hacher(d.nouveauMotDePasse, nouveauSel);
  }
  return {
    identifiant: d.identifiant.trim().toLowerCase(),
    pin_hash_hex: pinHash,
    mot_de_passe_hash_hex: mdpHash,
    code_invite: d.codeInvite.trim(),
    nouveau_sel_hex: nouveauSel,
    nouveau_pin_hash_hex: nouveauPinHash,
    nouveau_mdp_hash_hex: nouveauMdpHash,
    device_label: d.appareil,
  };
}

export async function seConnecter(transport: Transport, d: DemandeConnexion, outils: OutilsHachage): Promise<Reponse | null> {
  return transport('/api/wifi/login', { methode: 'POST', corps: await corpsConnexion(d, outils) });
}

// ---------------------------------------------------------------------------
// Mutations
// ---------------------------------------------------------------------------

export type Classement =
  | { genre: 'ok'; record?: Enregistrement; records?: (Enregistrement | null)[] }
  | { genre: 'deconnexion'; message: string }
  /** `partiel`: a batch sent part by part of which the first parts were taken. */
  | { genre: 'refus'; message: string; partiel?: true }
  | { genre: 'conflit'; conflit: Conflit | null; message: string }
  | { genre: 'horsLigne'; message: string };

/**
 * What the answer to a sent mutation means for the device. No answer and a server error (5xx,
 * "réessayez") both keep the change queued: the main device did not store it.
 */
export function classerReponse(reponse: Reponse | null, mutation: Mutation): Classement {
  if (reponse === null) return { genre: 'horsLigne', message: MESSAGES_CLIENT.horsLigne };
  const erreur = texte(reponse.corps['erreur']);
  if (reponse.statut >= 500) return { genre: 'horsLigne', message: erreur ? `${erreur} ${MESSAGES_CLIENT.indisponible}` : MESSAGES_CLIENT.indisponible };
  if (reponse.statut === 401) return { genre: 'deconnexion', message: erreur || MESSAGES_CLIENT.sessionRevoquee };
  if (reponse.statut === 403) return { genre: 'refus', message: erreur || MESSAGES_CLIENT.roleRefuse };
  if (reponse.statut === 409 && mutation.type === 'lot') return conflitDeLot(reponse, mutation);
  if (reponse.statut === 409 && mutation.type !== 'lot') {
    const courant = reponse.corps['current'];
    const distant = estObjet(courant) ? (courant as Enregistrement) : undefined;
    const id = idMutation(mutation);
    const conflit: Conflit | null =
      mutation.type === 'upsert' && distant
        ? { table: mutation.table, id, local: mutation.record, distant, source: 'wifi' }
        : mutation.type === 'delete' && distant
          ? { table: mutation.table, id, local: { id }, distant, source: 'wifi', supprimeLocal: true }
          : null;
    return { genre: 'conflit', conflit, message: MESSAGES_CLIENT.conflit };
  }
  if (reponse.corps['ok'] === true) {
    const records = reponse.corps['records'];
    if (mutation.type === 'lot') return { genre: 'ok', ...(Array.isArray(records) ? { records: records.map((e) => (estObjet(e) ? (e as Enregistrement) : null)) } : {}) };
    const record = reponse.corps['record'];
    return estObjet(record) ? { genre: 'ok', record: record as Enregistrement } : { genre: 'ok' };
  }
  // Not the LAN server's JSON (it always says `ok`): another program answers at this address,
  // the main device having come back on another port. The change stays queued, as offline.
  if (typeof reponse.corps['ok'] !== 'boolean') return { genre: 'horsLigne', message: MESSAGES_CLIENT.horsLigne };
  return { genre: 'refus', message: erreur || MESSAGES_CLIENT.refuse };
}

/**
 * A batch refused for a version: the record the server names (the invoice) is the conflict,
 * with the phone's copy from before the change as its version (never the changed one: keeping
 * it would record half of the batch); the whole batch is dropped.
 */
function conflitDeLot(reponse: Reponse, lot: MutationLot): Classement {
  const courant = reponse.corps['current'];
  const distant = estObjet(courant) ? (courant as Enregistrement) : undefined;
  const partie = distant ? lot.mutations.find((p) => idMutation(p) === texte(distant['id'])) : undefined;
  const conflit: Conflit | null =
    partie && distant ? { table: partie.table, id: idMutation(partie), local: partie.affiche ?? { ...distant }, distant, source: 'wifi' } : null;
  return { genre: 'conflit', conflit, message: MESSAGES_CLIENT.lotConflit };
}

/** The body of a change: the account and a batch's shown copies stay on the phone; the server takes the author from the session. */
function corpsMutation(mutation: Mutation | PartieLot, force: boolean): Objet {
  if (mutation.type === 'lot') {
    const { compte: _compte, mutations, ...reste } = mutation;
    return { ...reste, mutations: mutations.map((p) => corpsMutation(p, false)), force };
  }
  const { compte: _compte, affiche: _affiche, ...corps } = mutation as PartieLot;
  return { ...corps, force };
}

export function envoyerMutation(transport: Transport, jeton: string, mutation: Mutation, force = false): Promise<Reponse | null> {
  return transport('/api/wifi/mutate', { methode: 'POST', jeton, corps: corpsMutation(mutation, force) });
}

export interface EnvoiClasse {
  classe: Classement;
  /** At least one request was answered. */
  repondu: boolean;
}

/**
 * Sends a change and says what its answer means. A batch that a LAN server without batches
 * refuses as an unknown type goes part by part, in order, each with its own `op_uuid` (so that
 * the parts already taken answer "already applied" when the batch is sent again), stopping at
 * the first part not taken: a network failure keeps the whole batch queued; a refusal of the
 * first part is the batch's; a later one leaves the first parts taken (`partiel`).
 */
export async function envoyerEtClasser(transport: Transport, jeton: string, mutation: Mutation, force = false): Promise<EnvoiClasse> {
  const reponse = await envoyerMutation(transport, jeton, mutation, force);
  const inconnu = mutation.type === 'lot' && reponse?.statut === 400 && texte(reponse.corps['erreur']) === ERREUR_TYPE_INCONNU;
  if (!inconnu || mutation.type !== 'lot') return { classe: classerReponse(reponse, mutation), repondu: reponse !== null };
  const records: (Enregistrement | null)[] = [];
  for (const [i, partie] of mutation.mutations.entries()) {
    const r = await envoyerMutation(transport, jeton, partie, force);
    const classe = classerReponse(r, partie);
    if (classe.genre === 'ok') {
      records.push(classe.record ?? (partie.type === 'upsert' ? partie.record : null));
      continue;
    }
    if (classe.genre === 'horsLigne' || classe.genre === 'deconnexion') return { classe, repondu: true };
    if (i === 0 && classe.genre === 'conflit') {
      const conflit = classe.conflit && partie.affiche ? { ...classe.conflit, local: partie.affiche } : classe.conflit;
      return { classe: { genre: 'conflit', conflit, message: MESSAGES_CLIENT.lotConflit }, repondu: true };
    }
    if (i === 0) return { classe, repondu: true };
    return { classe: { genre: 'refus', message: classe.message, partiel: true }, repondu: true };
  }
  return { classe: { genre: 'ok', records }, repondu: true };
}

export interface IssueRejeu {
  /** What stays queued, oldest first (other accounts' changes included, untouched). */
  file: MutationFile[];
  /** The changes the server settled (stored, refused or in conflict): out of the queue. */
  retirees: Set<string>;
  conflits: Conflit[];
  /** Batches dropped whole or taken in part: what the member must be told, one sentence each. */
  abandons: string[];
  /** Set when the server ended the session (401): the queue was left as it was. */
  deconnexion: string | null;
  /** The network failed or the server could not store: the rest stays queued. */
  horsLigne: boolean;
  /** The reason shown when `horsLigne`. */
  message: string;
  /** At least one request was answered. */
  repondu: boolean;
}

/** The latest queued version of a record folded into a conflict: its edits join it. */
function rejoindreConflit(conflit: Conflit, m: MutationSimple): Conflit {
  if (m.type === 'delete') return { ...conflit, local: { id: conflit.id }, supprimeLocal: true };
  const { supprimeLocal: _s, ...reste } = conflit;
  return { ...reste, local: m.record };
}

const cleDe = (m: MutationSimple) => `${m.table}|${idMutation(m)}`;

/**
 * Sends this account's queued changes oldest first; changes queued by another account stay for
 * it. Stops at a network failure, a server error or a 401. After a conflict on a record, the
 * later queued changes of that record are not sent: they join the conflict. A batch goes whole
 * or not at all: refused or in conflict, it leaves the queue with a sentence for the member,
 * and so does a later batch over a record in conflict; the later changes of the other records
 * of a dropped batch (its new cash line) are dropped with it.
 */
export async function rejouerFile(transport: Transport, jeton: string, file: readonly MutationFile[], compte: string): Promise<IssueRejeu> {
  const conflits: Conflit[] = [];
  const abandons: string[] = [];
  const retirees = new Set<string>();
  const enConflit = new Map<string, number>();
  const abandonnees = new Set<string>();
  let repondu = false;
  const reste = (): MutationFile[] => file.filter((m) => !retirees.has(m.op_uuid));
  for (const mutation of file) {
    if (mutation.compte !== compte) continue;
    const cles = partiesDe(mutation).map(cleDe);
    if (mutation.type !== 'lot') {
      const indice = enConflit.get(cles[0]!);
      if (indice !== undefined) conflits[indice] = rejoindreConflit(conflits[indice]!, mutation);
      if (indice !== undefined || abandonnees.has(cles[0]!)) {
        retirees.add(mutation.op_uuid);
        continue;
      }
    } else if (cles.some((c) => enConflit.has(c) || abandonnees.has(c))) {
      abandons.push(MESSAGES_CLIENT.lotConflit);
      for (const c of cles) abandonnees.add(c);
      retirees.add(mutation.op_uuid);
      continue;
    }
    const { classe, repondu: r } = await envoyerEtClasser(transport, jeton, mutation, false);
    if (r) repondu = true;
    if (classe.genre === 'horsLigne') return { file: reste(), retirees, conflits, abandons, deconnexion: null, horsLigne: true, message: classe.message, repondu };
    if (classe.genre === 'deconnexion') return { file: [...file], retirees: new Set(), conflits: [], abandons: [], deconnexion: classe.message, horsLigne: false, message: '', repondu };
    retirees.add(mutation.op_uuid);
    if (mutation.type === 'lot' && classe.genre === 'refus') abandons.push(classe.partiel ? MESSAGES_CLIENT.lotIncomplet(classe.message) : MESSAGES_CLIENT.lotRefuse(classe.message));
    if (mutation.type === 'lot' && classe.genre === 'conflit') {
      abandons.push(classe.message);
      for (const c of cles) abandonnees.add(c);
    }
    if (classe.genre === 'conflit' && classe.conflit) {
      enConflit.set(`${classe.conflit.table}|${classe.conflit.id}`, conflits.length);
      conflits.push(classe.conflit);
    }
  }
  return { file: reste(), retirees, conflits, abandons, deconnexion: null, horsLigne: false, message: '', repondu };
}

/** Queued changes of other accounts, by account: shown as waiting for that member. */
export function enAttenteAutres(file: readonly MutationFile[], compte: string): Map<string, number> {
  const parCompte = new Map<string, number>();
  for (const m of file) if (m.compte !== compte) parCompte.set(m.compte ?? '', (parCompte.get(m.compte ?? '') ?? 0) + 1);
  return parCompte;
}
