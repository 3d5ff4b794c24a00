// State of a secondary device signed in to the LAN server: token, account, shown tables, offline
// queue, online indicator; the 4-second refresh, sending mutations, replay, sign-out and the
// settling of "wifi" conflicts. The workspace root holds one such value.

import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { RAISONS_VERROU, type Compte } from '../access/comptes';
import type { ChoixConflit, Conflit } from './fusion';
import { CATALOGUE, type Enregistrement } from '../records/catalogue';
import { nouvelUuid } from '../records/identifiants';
import { fusionnerStructure, type Structure } from '../organisation/structure';
import {
  ajouterAFile,
  cheminSnapshot,
  classerReponse,
  ecrireFile,
  ecrireJeton,
  envoyerMutation,
  estInchange,
  estObjet,
  INTERVALLE_RAFRAICHISSEMENT_MS,
  lireFile,
  lireJeton,
  MESSAGES_CLIENT,
  raisonDeconnexion,
  rejouerFile,
  retirerUpsertsDe,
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
export type DemandeMutation =
  | { type: 'upsert'; table: string; record: Enregistrement; base_version: number }
  | { type: 'delete'; table: string; id: string };

export interface IssueEnvoi {
  ok: boolean;
  conflit?: boolean;
  horsLigne?: boolean;
  record?: Enregistrement;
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
  file: readonly MutationFile[];
  compte: Objet | null;
  transport: Transport;
  /** The join page's successful sign-in reply. */
  apresConnexion(reponse: Objet): void;
  /** Tries the token of this tab at start; false when there is none or it is refused. */
  reprendreSession(): Promise<string | null>;
  envoyer(demande: DemandeMutation): Promise<IssueEnvoi>;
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
  const [enLigne, setEnLigne] = useState(true);
  const [compte, setCompteEtat] = useState<Objet | null>(null);
  const compteRef = useRef<Objet | null>(null);
  const setCompte = useCallback((c: Objet | null) => {
    compteRef.current = c;
    setCompteEtat(c);
  }, []);

  const empreinteTablesRef = useRef('');
  const setTables = useCallback((t: Tables | null) => {
    // A refresh that brings the same data keeps the same object: the module screen does not reload.
    const empreinte = t === null ? '' : JSON.stringify(t);
    if (t !== null && empreinte === empreinteTablesRef.current && tablesRef.current !== null) return;
    empreinteTablesRef.current = empreinte;
    tablesRef.current = t;
    setTablesEtat(t);
  }, []);
  const empreinteStructureRef = useRef('');
  // The last whole snapshot shown: its revision (asked with, so that an unchanged store comes
  // back as a short reply), its tables as received, and the queue laid over them.
  const snapshotRef = useRef<{ revision: number | null; tables: Objet; file: readonly MutationFile[] } | null>(null);
  const montrerSnapshot = useCallback(
    (corps: Objet) => {
      const t = corps['tables'];
      if (!estObjet(t)) return;
      snapshotRef.current = { revision: revisionDuSnapshot(corps), tables: t, file: fileRef.current };
      setTables(tablesDuSnapshot(t, NOMS_TABLES, fileRef.current));
    },
    [setTables],
  );
  const setFile = useCallback(
    (f: MutationFile[]) => {
      fileRef.current = f;
      ecrireFile(stockageLocal, f);
      setFileEtat(f);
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

  const recuperer = useCallback(async (): Promise<string | null> => {
    const jeton = jetonRef.current;
    if (!jeton) return null;
    const dejaVu = snapshotRef.current;
    const revision = dejaVu?.revision ?? null;
    const reponse = await transport(cheminSnapshot(revision), { methode: 'GET', jeton });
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
      if (dejaVu && dejaVu === snapshotRef.current && dejaVu.file !== fileRef.current) {
        snapshotRef.current = { ...dejaVu, file: fileRef.current };
        setTables(tablesDuSnapshot(dejaVu.tables, NOMS_TABLES, fileRef.current));
      }
      return null;
    }
    if (reponse.corps['inchange'] === true) {
      // Not the revision asked: the next refresh asks for the whole snapshot.
      snapshotRef.current = null;
      return null;
    }
    const structure = fusionnerStructure(reponse.corps['structure']);
    const empreinte = JSON.stringify(structure);
    if (empreinte !== empreinteStructureRef.current) {
      empreinteStructureRef.current = empreinte;
      optionsRef.current.surStructure(structure);
    }
    const c = reponse.corps['compte'];
    // A change of the account on the main device (role, name) reaches the workspace.
    if (estObjet(c) && JSON.stringify(c) !== JSON.stringify(compteRef.current)) {
      setCompte(c);
      optionsRef.current.surConnexion(compteDepuisPublic(c), structure);
    }
    montrerSnapshot(reponse.corps);
    return null;
  }, [transport, oublierSession, setCompte, setTables, montrerSnapshot]);

  const rejouer = useCallback(async () => {
    const jeton = jetonRef.current;
    const envoyees = fileRef.current;
    if (!jeton || envoyees.length === 0) return;
    const issue = await rejouerFile(transport, jeton, envoyees);
    if (issue.deconnexion !== null) {
      oublierSession(issue.deconnexion);
      return;
    }
    // Mutations queued while the replay ran stay after the remaining ones.
    const sentIds = new Set(envoyees.map((m) => m.op_uuid));
    setFile([...issue.file, ...fileRef.current.filter((m) => !sentIds.has(m.op_uuid))]);
    if (issue.conflits.length > 0) optionsRef.current.ajouterConflits(issue.conflits);
    if (issue.horsLigne) {
      setEnLigne(false);
      return;
    }
    await recuperer();
  }, [transport, oublierSession, setFile, recuperer]);

  const synchroniser = useCallback(async () => {
    if (fileRef.current.length > 0) await rejouer();
    else await recuperer();
  }, [rejouer, recuperer]);

  const apresConnexion = useCallback(
    (reponse: Objet) => {
      const jeton = texte(reponse['token']);
      jetonRef.current = jeton;
      snapshotRef.current = null;
      ecrireJeton(stockageSession, jeton);
      const c = estObjet(reponse['compte']) ? reponse['compte'] : {};
      setCompte(c);
      setEnLigne(true);
      optionsRef.current.surConnexion(compteDepuisPublic(c), fusionnerStructure(reponse['structure']));
      void synchroniser();
    },
    [stockageSession, setCompte, synchroniser],
  );

  const reprendreSession = useCallback(async (): Promise<string | null> => {
    const jeton = lireJeton(stockageSession);
    if (!jeton) return null;
    const reponse = await transport('/api/wifi/snapshot', { methode: 'GET', jeton });
    const c = reponse?.corps['compte'];
    if (reponse && reponse.corps['ok'] === true && estObjet(c)) {
      jetonRef.current = jeton;
      setCompte(c);
      montrerSnapshot(reponse.corps);
      optionsRef.current.surConnexion(compteDepuisPublic(c), fusionnerStructure(reponse.corps['structure']));
      return null;
    }
    ecrireJeton(stockageSession, '');
    return reponse ? texte(reponse.corps['erreur']) || null : null;
  }, [stockageSession, transport, setCompte, montrerSnapshot]);

  const envoyer = useCallback(
    async (demande: DemandeMutation): Promise<IssueEnvoi> => {
      const jeton = jetonRef.current;
      if (!jeton) return { ok: false, message: MESSAGES_CLIENT.sessionInactive };
      const mutation: MutationFile =
        demande.type === 'upsert'
          ? {
              op_uuid: texte(demande.record['op_uuid']) || nouvelUuid(),
              type: 'upsert',
              table: demande.table,
              record: demande.record,
              base_version: demande.base_version,
              cree_le: new Date().toISOString(),
            }
          : { op_uuid: nouvelUuid(), type: 'delete', table: demande.table, id: demande.id, cree_le: new Date().toISOString() };
      const reponse = await envoyerMutation(transport, jeton, mutation, false);
      const classe = classerReponse(reponse, mutation);
      switch (classe.genre) {
        case 'deconnexion':
          oublierSession(classe.message);
          return { ok: false, message: classe.message };
        case 'refus':
          setEnLigne(true);
          return { ok: false, message: classe.message };
        case 'conflit':
          setEnLigne(true);
          if (classe.conflit) optionsRef.current.ajouterConflits([classe.conflit]);
          return { ok: false, conflit: true, message: classe.message };
        case 'horsLigne': {
          setEnLigne(false);
          const f = ajouterAFile(fileRef.current, mutation);
          setFile(f);
          if (tablesRef.current) setTables(superposerFile(tablesRef.current, [mutation]));
          return { ok: true, horsLigne: true, ...(mutation.record ? { record: mutation.record } : {}), message: classe.message };
        }
        case 'ok':
          setEnLigne(true);
          await recuperer();
          return { ok: true, record: classe.record ?? mutation.record };
      }
    },
    [transport, oublierSession, setFile, setTables, recuperer],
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
        const opUuid = nouvelUuid();
        const mutation: MutationFile = {
          op_uuid: opUuid,
          type: 'upsert',
          table: conflit.table,
          record: { ...conflit.local, op_uuid: opUuid },
          base_version: typeof version === 'number' && Number.isInteger(version) && version >= 0 ? version : 1,
          cree_le: new Date().toISOString(),
        };
        const reponse = await envoyerMutation(transport, jeton, mutation, true);
        const classe = classerReponse(reponse, mutation);
        if (classe.genre === 'deconnexion') {
          oublierSession(classe.message);
          return classe.message;
        }
        if (classe.genre !== 'ok') return classe.message;
      }
      setFile(retirerUpsertsDe(fileRef.current, conflit.table, conflit.id));
      await recuperer();
      return null;
    },
    [transport, oublierSession, setFile, recuperer],
  );

  // The 4-second refresh while signed in.
  const connecte = compte !== null;
  useEffect(() => {
    if (!actif || !connecte) return;
    const minuterie = fenetre.setInterval(() => void synchroniser().catch(() => undefined), INTERVALLE_RAFRAICHISSEMENT_MS);
    return () => fenetre.clearInterval(minuterie);
  }, [actif, connecte, fenetre, synchroniser]);

  return { tables, enLigne, file, compte, transport, apresConnexion, reprendreSession, envoyer, synchroniser, deconnecter, resoudre };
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
