// State of a secondary device signed in to the LAN server: token, account, shown tables, offline
// queue, online indicator; the 4-second refresh, sending mutations, replay, sign-out and the
// settling of "wifi" conflicts. The workspace root holds one such value.

import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { RAISONS_VERROU, type Compte } from '../access/comptes';
import type { ChoixConflit, Conflit } from './fusion';
import { CATALOGUE, type Enregistrement } from '../records/catalogue';
import { nouvelUuid } from '../records/identifiants';
import { fusionnerStructure, type Structure } from '../organisation/structure';
import { idMutation, partiesDe, type Mutation, type MutationSimple } from './mutation';
import type { OptionsEnvoi } from './source';
import {
  appliquerModifications,
  cheminSnapshot,
  CLE_FILE,
  classerReponse,
  ecrireFile,
  enAttenteAutres,
  fusionnerFile,
  garderConflits,
  lireConflits,
  oublierConflit,
  ecrireJeton,
  envoyerEtClasser,
  envoyerMutation,
  estInchange,
  estObjet,
  INTERVALLE_RAFRAICHISSEMENT_MS,
  lireFile,
  lireModifications,
  lireJeton,
  MESSAGES_CLIENT,
  raisonDeconnexion,
  rejouerFile,
  revisionDuSnapshot,
  superposerFile,
  tablesDuSnapshot,
  texte,
  transportFetch,
  type MutationFile,
  type Objet,
  type Tables,
  type Transport,
} from './client-lan';

const NOMS_TABLES = CATALOGUE.map((m) => m.table);

/** A change asked by the module screen. */
export type DemandeMutation = Mutation;

export interface IssueEnvoi {
  ok: boolean;
  conflit?: boolean;
  horsLigne?: boolean;
  record?: Enregistrement;
  /** A batch's records as the server stored them (or as queued), in the order of its parts. */
  records?: (Enregistrement | null)[];
  /** A batch sent part by part to a server without batches: its first parts were taken. */
  partiel?: boolean;
  message?: string;
}

/** The server's public account as the workspace's account (no secret member). */
export function compteDepuisPublic(c: Objet): Compte {
  const nom = texte(c['nom_complet']);
  return {
    id: texte(c['id']),
    identifiant: texte(c['identifiant']),
    ...(nom ? { nom_complet: nom } : {}),
    role: texte(c['role']) || 'lecteur',
    sel_hex: '',
    pin_hash_hex: '',
    actif: c['actif'] === true,
  };
}

export interface OptionsClientLan {
  actif: boolean;
  fenetre: Window;
  transport?: Transport;
  ajouterConflits(conflits: readonly Conflit[]): void;
  /** The server named the signed-in account (sign-in, or a stored token at start). */
  surConnexion(compte: Compte, structure: Structure): void;
  surDeconnexion(raison: string): void;
  surStructure(structure: Structure): void;
}

export interface ClientLan {
  tables: Tables | null;
  enLigne: boolean;
  /** This account's queued changes. */
  file: readonly MutationFile[];
  /** Changes queued on this phone by other members, by account id: sent when that member signs in. */
  attenteAutres: ReadonlyMap<string, number>;
  /** Why the last replay stopped (no network, the main device could not store), or ''. */
  messageAttente: string;
  /** What became of queued batches the last replay dropped or took in part (a payment not recorded), or ''. */
  messageAbandon: string;
  compte: Objet | null;
  transport: Transport;
  /** The join page's successful sign-in reply. */
  apresConnexion(reponse: Objet): void;
  /** Tries the token of this tab at start; false when there is none or it is refused. */
  reprendreSession(): Promise<string | null>;
  envoyer(demande: DemandeMutation, options?: OptionsEnvoi): Promise<IssueEnvoi>;
  synchroniser(): Promise<void>;
  deconnecter(raison: string): void;
  resoudre(conflit: Conflit, choix: ChoixConflit): Promise<string | null>;
}

export function useClientLan(options: OptionsClientLan): ClientLan {
  const { fenetre, actif } = options;
  const stockageSession = useMemo(() => safe(() => fenetre.sessionStorage), [fenetre]);
  const stockageLocal = useMemo(() => safe(() => fenetre.localStorage), [fenetre]);
  const transport = useMemo<Transport>(() => options.transport ?? transportFetch((e, i) => fenetre.fetch(e, i)), [options.transport, fenetre]);

  const optionsRef = useRef(options);
  optionsRef.current = options;
  const jetonRef = useRef('');
  const fileRef = useRef<MutationFile[]>(lireFile(stockageLocal));
  const tablesRef = useRef<Tables | null>(null);
  const [tables, setTablesEtat] = useState<Tables | null>(null);
  const [file, setFileEtat] = useState<readonly MutationFile[]>(fileRef.current);
  const [messageAttente, setMessageAttente] = useState('');
  const [messageAbandon, setMessageAbandon] = useState('');
  const [enLigne, setEnLigne] = useState(true);
  const [compte, setCompteEtat] = useState<Objet | null>(null);
  const compteRef = useRef<Objet | null>(null);
  const setCompte = useCallback((c: Objet | null) => {
    compteRef.current = c;
    setCompteEtat(c);
  }, []);

  const idCompte = () => texte(compteRef.current?.['id']);
  // Called only when what is shown changed: a refresh that brings nothing new keeps the same
  // object, so the module screen does not reload.
  const setTables = useCallback((t: Tables | null) => {
    tablesRef.current = t;
    setTablesEtat(t);
  }, []);
  const empreinteStructureRef = useRef('');
  const structureRef = useRef<Structure | null>(null);
  // The server's copy as last received: its revision and run (asked with, so that the server
  // answers only what changed since, or a short "unchanged" reply), its module tables as the
  // server has them, and the queue laid over them to show them.
  const snapshotRef = useRef<{ revision: number | null; execution: string; tables: Tables; file: readonly MutationFile[] } | null>(null);
  const montrerSnapshot = useCallback(
    (corps: Objet) => {
      const t = corps['tables'];
      if (!estObjet(t)) return;
      const f = fileDuCompte(fileRef.current, compteRef.current);
      const revision = revisionDuSnapshot(corps);
      const execution = texte(corps['execution']);
      const vu = snapshotRef.current;
      // The revision already shown, of the same run, whole again: only a queue that changed
      // since is laid again over it. A server that names no run may be a new one that reached
      // the same number with another store: its copy is taken.
      if (vu && revision !== null && execution !== '' && vu.revision === revision && vu.execution === execution) {
        if (!memeFile(vu.file, f)) {
          snapshotRef.current = { ...vu, file: f };
          setTables(superposerFile(vu.tables, f));
        }
        return;
      }
      const tables = tablesDuSnapshot(t, NOMS_TABLES, []);
      snapshotRef.current = { revision, execution, tables, file: f };
      setTables(superposerFile(tables, f));
    },
    [setTables],
  );
  /**
   * Changes the queue: the stored one is read again (another tab may have written it), the
   * changes settled here are taken out and the new ones appended. False, and nothing changed,
   * when the storage refused the write.
   */
  const majFile = useCallback(
    (retirees: ReadonlySet<string>, ajoutees: readonly MutationFile[] = []): boolean => {
      const stockee = stockageLocal ? lireFile(stockageLocal) : fileRef.current;
      const f = fusionnerFile(stockee, retirees, ajoutees);
      if (!ecrireFile(stockageLocal, f)) return false;
      fileRef.current = f;
      setFileEtat(f);
      return true;
    },
    [stockageLocal],
  );

  // Another tab wrote the queue: take its version and lay it over the tables shown.
  useEffect(() => {
    const surStockage = (e: StorageEvent) => {
      if (e.key !== null && e.key !== CLE_FILE) return;
      const f = lireFile(stockageLocal);
      fileRef.current = f;
      setFileEtat(f);
      const vu = snapshotRef.current;
      if (vu) {
        const propre = fileDuCompte(fileRef.current, compteRef.current);
        snapshotRef.current = { ...vu, file: propre };
        setTables(superposerFile(vu.tables, propre));
      }
    };
    fenetre.addEventListener?.('storage', surStockage);
    return () => fenetre.removeEventListener?.('storage', surStockage);
  }, [fenetre, stockageLocal, setTables]);

  /** Conflicts met here: kept in the phone's storage for this account, then shown. */
  const signalerConflits = useCallback(
    (conflits: readonly Conflit[]) => {
      if (conflits.length === 0) return;
      garderConflits(stockageLocal, idCompte(), conflits);
      optionsRef.current.ajouterConflits(conflits);
    },
    [stockageLocal],
  );
  /** At sign-in: the conflicts this account left unsettled come back. */
  const reprendreConflits = useCallback(
    (c: Objet) => {
      const compteId = texte(c['id']);
      const restes = lireConflits(stockageLocal).filter((x) => x.compte === compteId);
      if (restes.length > 0) optionsRef.current.ajouterConflits(restes.map(({ compte: _c, ...conflit }) => conflit));
    },
    [stockageLocal],
  );

  /** Forgets the session here; the queue stays for the next sign-in. */
  const oublierSession = useCallback(
    (raison: string) => {
      jetonRef.current = '';
      snapshotRef.current = null;
      ecrireJeton(stockageSession, '');
      setCompte(null);
      setTables(null);
      optionsRef.current.surDeconnexion(raison);
    },
    [stockageSession, setCompte, setTables],
  );

  /** The profile (when the reply carries it) and the account a snapshot reply names. */
  const prendreCompte = useCallback(
    (corps: Objet, avecStructure: boolean) => {
      const structure = avecStructure ? fusionnerStructure(corps['structure']) : null;
      if (structure) {
        structureRef.current = structure;
        const empreinte = JSON.stringify(structure);
        if (empreinte !== empreinteStructureRef.current) {
          empreinteStructureRef.current = empreinte;
          optionsRef.current.surStructure(structure);
        }
      }
      const c = corps['compte'];
      // A change of the account on the main device (role, name) reaches the workspace.
      if (estObjet(c) && JSON.stringify(c) !== JSON.stringify(compteRef.current)) {
        setCompte(c);
        optionsRef.current.surConnexion(compteDepuisPublic(c), structure ?? structureRef.current ?? fusionnerStructure(undefined));
      }
    },
    [setCompte],
  );

  const recuperer = useCallback(async (): Promise<string | null> => {
    const jeton = jetonRef.current;
    if (!jeton) return null;
    const dejaVu = snapshotRef.current;
    const revision = dejaVu?.revision ?? null;
    const reponse = await transport(cheminSnapshot(revision, dejaVu?.execution ?? ''), { methode: 'GET', jeton });
    if (jeton !== jetonRef.current) return null;
    if (reponse === null) {
      setEnLigne(false);
      return null;
    }
    if (reponse.statut === 401 || reponse.statut === 403) {
      const raison = texte(reponse.corps['erreur']) || MESSAGES_CLIENT.sessionExpireeSnapshot;
      oublierSession(raison);
      return raison;
    }
    if (reponse.corps['ok'] !== true) {
      setEnLigne(false);
      return null;
    }
    setEnLigne(true);
    if (estInchange(reponse.corps, revision)) {
      // The same store as shown: only a queue that changed since is laid again over it.
      const f = fileDuCompte(fileRef.current, compteRef.current);
      if (dejaVu && dejaVu === snapshotRef.current && !memeFile(dejaVu.file, f)) {
        snapshotRef.current = { ...dejaVu, file: f };
        setTables(superposerFile(dejaVu.tables, f));
      }
      return null;
    }
    const modifications = lireModifications(reponse.corps, revision);
    if (modifications) {
      // Only the records changed since the revision shown: laid over the server's copy in place.
      // Another refresh may have moved the copy meanwhile: the changes since `depuis` apply to
      // any revision between it and theirs, and an older reply is dropped.
      prendreCompte(reponse.corps, 'structure' in reponse.corps);
      const actuel = snapshotRef.current;
      if (!actuel || actuel.execution !== modifications.execution || actuel.revision === null) return null;
      if (actuel.revision < modifications.depuis || actuel.revision >= modifications.revision) return null;
      const tables = appliquerModifications(actuel.tables, modifications, NOMS_TABLES);
      const f = fileDuCompte(fileRef.current, compteRef.current);
      snapshotRef.current = { revision: modifications.revision, execution: actuel.execution, tables, file: f };
      if (tables !== actuel.tables || !memeFile(actuel.file, f)) setTables(superposerFile(tables, f));
      return null;
    }
    if (reponse.corps['inchange'] === true || reponse.corps['delta'] === true) {
      // Not the revision asked: the next refresh asks for the whole snapshot.
      snapshotRef.current = null;
      return null;
    }
    prendreCompte(reponse.corps, true);
    montrerSnapshot(reponse.corps);
    return null;
  }, [transport, oublierSession, setTables, montrerSnapshot, prendreCompte]);

  const rejouer = useCallback(async () => {
    const jeton = jetonRef.current;
    const compteId = idCompte();
    const envoyees = fileRef.current;
    if (!jeton || !envoyees.some((m) => m.compte === compteId)) {
      await recuperer();
      return;
    }
    const issue = await rejouerFile(transport, jeton, envoyees, compteId);
    if (issue.deconnexion !== null) {
      oublierSession(issue.deconnexion);
      return;
    }
    // The conflicts are kept before their changes leave the queue.
    signalerConflits(issue.conflits);
    majFile(issue.retirees);
    setMessageAttente(issue.horsLigne ? issue.message : '');
    if (issue.abandons.length > 0) setMessageAbandon(issue.abandons.join(' '));
    else if (issue.repondu) setMessageAbandon('');
    if (issue.horsLigne) {
      setEnLigne(false);
      return;
    }
    await recuperer();
  }, [transport, oublierSession, majFile, recuperer, signalerConflits]);

  // One refresh at a time: a whole snapshot that takes longer than the timer (a slow phone, a
  // busy network) is not asked again and again meanwhile, each time in full. A call made during
  // it gets one more round once it ends, asked with the revision it brought.
  const enVolRef = useRef<Promise<void> | null>(null);
  const encoreRef = useRef(false);
  const synchroniser = useCallback((): Promise<void> => {
    if (enVolRef.current) {
      encoreRef.current = true;
      return enVolRef.current;
    }
    const tour = (async () => {
      try {
        do {
          encoreRef.current = false;
          await rejouer();
        } while (encoreRef.current);
      } finally {
        enVolRef.current = null;
      }
    })();
    enVolRef.current = tour;
    return tour;
  }, [rejouer]);

  const apresConnexion = useCallback(
    (reponse: Objet) => {
      const jeton = texte(reponse['token']);
      jetonRef.current = jeton;
      snapshotRef.current = null;
      ecrireJeton(stockageSession, jeton);
      const c = estObjet(reponse['compte']) ? reponse['compte'] : {};
      setCompte(c);
      setEnLigne(true);
      structureRef.current = fusionnerStructure(reponse['structure']);
      optionsRef.current.surConnexion(compteDepuisPublic(c), structureRef.current);
      reprendreConflits(c);
      void synchroniser();
    },
    [stockageSession, setCompte, synchroniser, reprendreConflits],
  );

  const reprendreSession = useCallback(async (): Promise<string | null> => {
    const jeton = lireJeton(stockageSession);
    if (!jeton) return null;
    const reponse = await transport(cheminSnapshot(null), { methode: 'GET', jeton });
    const c = reponse?.corps['compte'];
    if (reponse && reponse.corps['ok'] === true && estObjet(c)) {
      jetonRef.current = jeton;
      setCompte(c);
      montrerSnapshot(reponse.corps);
      structureRef.current = fusionnerStructure(reponse.corps['structure']);
      optionsRef.current.surConnexion(compteDepuisPublic(c), structureRef.current);
      reprendreConflits(c);
      return null;
    }
    ecrireJeton(stockageSession, '');
    return reponse ? texte(reponse.corps['erreur']) || null : null;
  }, [stockageSession, transport, setCompte, montrerSnapshot, reprendreConflits]);

  const envoyer = useCallback(
    async (demande: DemandeMutation, options?: OptionsEnvoi): Promise<IssueEnvoi> => {
      const jeton = jetonRef.current;
      if (!jeton) return { ok: false, message: MESSAGES_CLIENT.sessionInactive };
      const mutation: MutationFile = { ...demande, op_uuid: demande.op_uuid || nouvelUuid(), compte: idCompte(), cree_le: new Date().toISOString() };
      // A record with changes still queued goes behind them: sent now, it would pass them.
      const cles = new Set(partiesDe(mutation).map(cleEnregistrement));
      const enAttente = fileRef.current.some((m) => m.compte === mutation.compte && partiesDe(m).some((p) => cles.has(cleEnregistrement(p))));
      const envoi = enAttente ? null : await envoyerEtClasser(transport, jeton, mutation, false);
      const classe = envoi?.classe ?? classerReponse(null, mutation);
      const enregistres = mutation.type === 'lot' ? { records: mutation.mutations.map((p) => (p.type === 'upsert' ? p.record : null)) } : mutation.type === 'upsert' ? { record: mutation.record } : {};
      switch (classe.genre) {
        case 'deconnexion':
          oublierSession(classe.message);
          return { ok: false, message: classe.message };
        case 'refus':
          setEnLigne(true);
          return { ok: false, message: classe.message, ...(classe.partiel ? { partiel: true } : {}) };
        case 'conflit':
          setEnLigne(true);
          if (classe.conflit && !options?.sansConflit) signalerConflits([classe.conflit]);
          return { ok: false, conflit: true, message: classe.message };
        case 'horsLigne': {
          // Shown as saved only once the phone's storage holds it.
          if (!majFile(new Set(), [mutation])) return { ok: false, message: MESSAGES_CLIENT.stockagePlein };
          if (envoi?.repondu !== true && !enAttente) setEnLigne(false);
          setMessageAttente(classe.message);
          if (tablesRef.current) setTables(superposerFile(tablesRef.current, [mutation]));
          if (enAttente) void rejouer();
          return { ok: true, horsLigne: true, ...enregistres, message: classe.message };
        }
        case 'ok':
          setEnLigne(true);
          await recuperer();
          if (mutation.type === 'lot') return { ok: true, records: classe.records ?? enregistres.records ?? [] };
          return { ok: true, record: classe.record ?? (mutation.type === 'upsert' ? mutation.record : undefined) };
      }
    },
    [transport, oublierSession, majFile, setTables, recuperer, signalerConflits, rejouer],
  );

  const deconnecter = useCallback(
    (raison: string) => {
      const jeton = jetonRef.current;
      if (jeton) void transport('/api/wifi/logout', { methode: 'POST', jeton, corps: {} }).catch(() => null);
      oublierSession(raison);
    },
    [transport, oublierSession],
  );

  const resoudre = useCallback(
    async (conflit: Conflit, choix: ChoixConflit): Promise<string | null> => {
      const jeton = jetonRef.current;
      if (!jeton) return MESSAGES_CLIENT.sessionInactive;
      if (choix === 'local') {
        const version = conflit.distant['version_enregistrement'];
        const base = typeof version === 'number' && Number.isInteger(version) && version >= 0 ? version : 1;
        const opUuid = nouvelUuid();
        const mutation: Mutation = conflit.supprimeLocal
          ? { op_uuid: opUuid, type: 'delete', table: conflit.table, id: conflit.id, base_version: base }
          : { op_uuid: opUuid, type: 'upsert', table: conflit.table, record: { ...conflit.local, op_uuid: opUuid }, base_version: base };
        const reponse = await envoyerMutation(transport, jeton, mutation, true);
        const classe = classerReponse(reponse, mutation);
        if (classe.genre === 'deconnexion') {
          oublierSession(classe.message);
          return classe.message;
        }
        if (classe.genre !== 'ok') return classe.message;
      }
      oublierConflit(stockageLocal, idCompte(), conflit.table, conflit.id);
      await recuperer();
      return null;
    },
    [transport, oublierSession, recuperer, stockageLocal],
  );

  // The 4-second refresh while signed in.
  const connecte = compte !== null;
  useEffect(() => {
    if (!actif || !connecte) return;
    // A tick while a refresh is still running is skipped: the next one comes 4 s later.
    const minuterie = fenetre.setInterval(() => {
      if (!enVolRef.current) void synchroniser().catch(() => undefined);
    }, INTERVALLE_RAFRAICHISSEMENT_MS);
    return () => fenetre.clearInterval(minuterie);
  }, [actif, connecte, fenetre, synchroniser]);

  const compteId = texte(compte?.['id']);
  const fileCompte = useMemo(() => file.filter((m) => m.compte === compteId), [file, compteId]);
  const attenteAutres = useMemo(() => enAttenteAutres(file, compteId), [file, compteId]);
  return { tables, enLigne, file: fileCompte, attenteAutres, messageAttente, messageAbandon, compte, transport, apresConnexion, reprendreSession, envoyer, synchroniser, deconnecter, resoudre };
}

const cleEnregistrement = (m: MutationSimple) => `${m.table}|${idMutation(m)}`;

/** The same queued changes, in the same order (a queue read again from storage is new objects). */
function memeFile(a: readonly MutationFile[], b: readonly MutationFile[]): boolean {
  return a.length === b.length && a.every((m, i) => m === b[i] || (m.op_uuid === b[i]!.op_uuid && m.cree_le === b[i]!.cree_le));
}

/** Only the signed-in account's queued changes are laid over the tables it sees. */
function fileDuCompte(file: readonly MutationFile[], compte: Objet | null): MutationFile[] {
  const id = texte(compte?.['id']);
  return file.filter((m) => m.compte === id);
}

function safe<T>(lire: () => T): T | null {
  try {
    return lire();
  } catch {
    return null;
  }
}

/** The workspace lock's reason on a secondary device becomes the sign-out text of the join page. */
export function raisonDepuisVerrou(raison: string): string {
  if (raison === RAISONS_VERROU.inactivite) return raisonDeconnexion('inactivite');
  if (raison === RAISONS_VERROU.arrierePlan) return raisonDeconnexion('arrierePlan');
  return raisonDeconnexion('bouton');
}
