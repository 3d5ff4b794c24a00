// The secondary device's side of the LAN server: its requests with checked replies, the session
// token in the tab's session storage, the offline queue in local storage, the classification of a
// mutation's answer and the replay of the queue. No Preact, no DOM: the transport and the storages
// are passed in.

import type { Conflit } from '../backup/fusion';
import type { Enregistrement } from '../records/catalogue';

export const CLE_JETON = 'tavrin-wifi-secondary-token';
export const CLE_FILE = 'tavrin-wifi-offline-queue';
export const INTERVALLE_RAFRAICHISSEMENT_MS = 4000;

export const MESSAGES_CLIENT = Object.freeze({
  sessionInactive: 'Session Wi-Fi non active.',
  sessionRevoquee: 'Session révoquée ou expirée.',
  sessionExpireeSnapshot: 'Session expirée ou révoquée par le Propriétaire.',
  roleRefuse: 'Action refusée pour votre rôle.',
  conflit: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
  horsLigne: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.',
  refuse: "Action refusée par l'appareil maître.",
  deconnexion: "Vous avez été déconnecté de l'équipe.",
  inactivite: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
  arrierePlan: "Session Wi-Fi fermée après 5 minutes d'inactivité.",
});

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

export interface MutationFile {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Enregistrement;
  id?: string;
  base_version?: number;
  cree_le: string;
}

function mutationValide(v: unknown): v is MutationFile {
  if (!estObjet(v)) return false;
  if (texte(v['op_uuid']) === '' || texte(v['table']) === '') return false;
  if (v['type'] === 'upsert') return estObjet(v['record']);
  return v['type'] === 'delete' && texte(v['id']) !== '';
}

/** The stored queue, oldest first; a missing or unreadable value is an empty queue. */
export function lireFile(stockage: Stockage | null | undefined): MutationFile[] {
  try {
    const brut = stockage?.getItem(CLE_FILE);
    if (!brut) return [];
    const valeur: unknown = JSON.parse(brut);
    return Array.isArray(valeur) ? valeur.filter(mutationValide) : [];
  } catch {
    return [];
  }
}

export function ecrireFile(stockage: Stockage | null | undefined, file: readonly MutationFile[]): void {
  try {
    stockage?.setItem(CLE_FILE, JSON.stringify(file));
  } catch {
    // A failed write is ignored: the queue stays in memory.
  }
}

/** Adds a mutation after removing any queued one with the same `op_uuid`. */
export function ajouterAFile(file: readonly MutationFile[], mutation: MutationFile): MutationFile[] {
  return [...file.filter((m) => m.op_uuid !== mutation.op_uuid), mutation];
}

/** Drops every queued upsert of this record (after a conflict was settled). */
export function retirerUpsertsDe(file: readonly MutationFile[], table: string, id: string): MutationFile[] {
  return file.filter((m) => !(m.type === 'upsert' && m.table === table && texte(m.record?.['id']) === id));
}

// ---------------------------------------------------------------------------
// Shown tables
// ---------------------------------------------------------------------------

export type Tables = Record<string, Enregistrement[]>;

/** Lays the queue over tables, oldest first: an upsert replaces its record or goes first; a delete removes. */
export function superposerFile(tables: Readonly<Record<string, readonly Enregistrement[] | undefined>>, file: readonly MutationFile[]): Tables {
  const resultat: Tables = {};
  for (const [nom, liste] of Object.entries(tables)) resultat[nom] = [...(liste ?? [])];
  for (const m of file) {
    const liste = resultat[m.table] ?? [];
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

// ---------------------------------------------------------------------------
// Snapshot requests
// ---------------------------------------------------------------------------

/**
 * The snapshot address: with the revision the device already shows, the server may answer a
 * short "unchanged" reply instead of the whole store; without one, the whole snapshot.
 */
export function cheminSnapshot(revision: number | null): string {
  return revision === null ? '/api/wifi/snapshot' : `/api/wifi/snapshot?revision=${revision}`;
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
  | { genre: 'ok'; record?: Enregistrement }
  | { genre: 'deconnexion'; message: string }
  | { genre: 'refus'; message: string }
  | { genre: 'conflit'; conflit: Conflit | null; message: string }
  | { genre: 'horsLigne'; message: string };

/** What the answer to a sent mutation means for the device. */
export function classerReponse(reponse: Reponse | null, mutation: MutationFile): Classement {
  if (reponse === null) return { genre: 'horsLigne', message: MESSAGES_CLIENT.horsLigne };
  const erreur = texte(reponse.corps['erreur']);
  if (reponse.statut === 401) return { genre: 'deconnexion', message: erreur || MESSAGES_CLIENT.sessionRevoquee };
  if (reponse.statut === 403) return { genre: 'refus', message: erreur || MESSAGES_CLIENT.roleRefuse };
  if (reponse.statut === 409) {
    const courant = reponse.corps['current'];
    const conflit =
      mutation.record && estObjet(courant)
        ? { table: mutation.table, id: texte(mutation.record['id']), local: mutation.record, distant: courant as Enregistrement, source: 'wifi' as const }
        : null;
    return { genre: 'conflit', conflit, message: MESSAGES_CLIENT.conflit };
  }
  if (reponse.corps['ok'] === true) {
    const record = reponse.corps['record'];
    return estObjet(record) ? { genre: 'ok', record: record as Enregistrement } : { genre: 'ok' };
  }
  // Not the LAN server's JSON (it always says `ok`): another program answers at this address,
  // the main device having come back on another port. The change stays queued, as offline.
  if (typeof reponse.corps['ok'] !== 'boolean') return { genre: 'horsLigne', message: MESSAGES_CLIENT.horsLigne };
  return { genre: 'refus', message: erreur || MESSAGES_CLIENT.refuse };
}

export function envoyerMutation(transport: Transport, jeton: string, mutation: MutationFile, force = false): Promise<Reponse | null> {
  return transport('/api/wifi/mutate', { methode: 'POST', jeton, corps: { ...mutation, force } });
}

export interface IssueRejeu {
  /** What stays queued, oldest first. */
  file: MutationFile[];
  conflits: Conflit[];
  /** Set when the server ended the session (401): the queue was left as it was. */
  deconnexion: string | null;
  /** The network failed: the rest stays queued and no snapshot should follow. */
  horsLigne: boolean;
  /** At least one request was answered. */
  repondu: boolean;
}

/** Sends the queue oldest first; stops at a network failure (or an answer from another program) or a 401. */
export async function rejouerFile(transport: Transport, jeton: string, file: readonly MutationFile[]): Promise<IssueRejeu> {
  const conflits: Conflit[] = [];
  let repondu = false;
  for (let i = 0; i < file.length; i++) {
    const mutation = file[i]!;
    const reponse = await envoyerMutation(transport, jeton, mutation, false);
    const classe = classerReponse(reponse, mutation);
    if (classe.genre === 'horsLigne') return { file: file.slice(i), conflits, deconnexion: null, horsLigne: true, repondu };
    repondu = true;
    if (classe.genre === 'deconnexion') return { file: [...file], conflits: [], deconnexion: classe.message, horsLigne: false, repondu };
    if (classe.genre === 'conflit' && classe.conflit) conflits.push(classe.conflit);
  }
  return { file: [], conflits, deconnexion: null, horsLigne: false, repondu };
}
