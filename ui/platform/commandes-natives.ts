import { IDENTITE } from '../../identite';
import type { PontNatif } from './pont-natif';
import { echec, succes, type Resultat } from './resultat';

/** Status object of the LAN server, as the native core reports it. */
export interface StatutWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: Record<string, unknown>[];
  revision: number;
}

export interface ResultatMajSnapshot {
  ok: boolean;
  revision: number;
}

export interface ResultatTirage {
  mutations: Record<string, unknown>[];
  comptes_maj: Record<string, unknown>[] | null;
  invitations_maj: Record<string, unknown>[] | null;
  sessions: Record<string, unknown>[];
  revision: number;
  /** Newest position handed over; acknowledged by the next pull once stored (0: nothing). */
  position: number;
  /** Names the server's run; another value means it restarted (empty from an older core). */
  instance: string;
  /** With `comptes_maj`: the position that acknowledges these account updates. */
  position_comptes?: number;
  /** With `invitations_maj`: the position that acknowledges these invitation updates. */
  position_invitations?: number;
}

/** Positions whose handed-over changes, account updates and invitation updates are stored. */
export interface AcquittementsTirage {
  acquitter?: number;
  acquitter_comptes?: number;
  acquitter_invitations?: number;
}

export interface ArgumentsEnregistrement {
  dossierApp: string;
  nomFichier: string;
  contenuBase64: string;
  ouvrirApres: boolean;
}

export const PORT_WIFI_DEFAUT = IDENTITE.portWifiDefaut;

export function statutWifiParDefaut(): StatutWifi {
  return { actif: false, ip: '127.0.0.1', port: PORT_WIFI_DEFAUT, url_base: '', sessions: [], revision: 0 };
}

const estObjet = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const listeObjets = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter(estObjet) : []);
const entier = (v: unknown, defaut: number): number => (typeof v === 'number' && Number.isFinite(v) ? v : defaut);

function lireJson(texte: unknown): Record<string, unknown> | undefined {
  if (typeof texte !== 'string') return undefined;
  try {
    const valeur: unknown = JSON.parse(texte);
    return estObjet(valeur) ? valeur : undefined;
  } catch {
    return undefined;
  }
}

export function lireStatutWifi(texte: unknown): StatutWifi | undefined {
  const objet = lireJson(texte);
  if (!objet) return undefined;
  const defaut = statutWifiParDefaut();
  return {
    actif: objet.actif === true,
    ip: typeof objet.ip === 'string' ? objet.ip : defaut.ip,
    port: entier(objet.port, defaut.port),
    url_base: typeof objet.url_base === 'string' ? objet.url_base : '',
    sessions: listeObjets(objet.sessions),
    revision: entier(objet.revision, 0),
  };
}

/** A print waits on the user in the print dialog: the call waits that long before giving up. */
export const DELAI_IMPRESSION_MS = 30 * 60_000;

/** How the native core begins its answer to a command it does not have. */
const PREFIXE_COMMANDE_INCONNUE = 'Commande inconnue';

/** Typed wrappers of the native commands, with their answers when no native core is there. */
export function commandesNatives(pont: PontNatif, origine: () => string = () => globalThis.location?.origin ?? '') {
  return {
    async enregistrerFichierLocal(args: ArgumentsEnregistrement): Promise<Resultat<string>> {
      const r = await pont.appeler('enregistrer_fichier_local', { ...args });
      if (!r.ok) return r;
      return typeof r.valeur === 'string' ? succes(r.valeur) : echec('Réponse inattendue du programme');
    },

    async ouvrirUrlExterne(url: string): Promise<Resultat<null>> {
      const r = await pont.appeler('ouvrir_url_externe', { url });
      return r.ok ? succes(null) : r;
    },

    async demarrerServeurWifi(port: number, snapshotJson: string): Promise<Resultat<StatutWifi>> {
      if (!pont.present) return succes({ ...statutWifiParDefaut(), url_base: origine() });
      const r = await pont.appeler('demarrer_serveur_wifi', { port, snapshotJson });
      if (!r.ok) return r;
      const statut = lireStatutWifi(r.valeur);
      return statut ? succes(statut) : echec('Réponse inattendue du programme');
    },

    async arreterServeurWifi(): Promise<Resultat<null>> {
      if (!pont.present) return succes(null);
      const r = await pont.appeler('arreter_serveur_wifi');
      return r.ok ? succes(null) : r;
    },

    async etatServeurWifi(): Promise<StatutWifi> {
      if (!pont.present) return statutWifiParDefaut();
      const r = await pont.appeler('etat_serveur_wifi');
      return (r.ok && lireStatutWifi(r.valeur)) || statutWifiParDefaut();
    },

    async majSnapshotWifi(snapshotJson: string): Promise<Resultat<ResultatMajSnapshot>> {
      if (!pont.present) return succes({ ok: false, revision: 0 });
      const r = await pont.appeler('maj_snapshot_wifi', { snapshotJson });
      if (!r.ok) return r;
      const objet = lireJson(r.valeur);
      return objet ? succes({ ok: objet.ok === true, revision: entier(objet.revision, 0) }) : echec('Réponse inattendue du programme');
    },

    /**
     * With `acquitter` (the position of a previous pull whose changes are stored), what that
     * pull handed over leaves the server and the rest is handed until acknowledged; without
     * it, the server forgets what it hands over.
     */
    async tirerMutationsWifi(acquittements?: number | AcquittementsTirage): Promise<Resultat<ResultatTirage>> {
      const vide: ResultatTirage = {
        mutations: [],
        comptes_maj: null,
        invitations_maj: null,
        sessions: [],
        revision: 0,
        position: 0,
        instance: '',
      };
      if (!pont.present) return succes(vide);
      const arguments_ = typeof acquittements === 'number' ? { acquitter: acquittements } : { ...(acquittements ?? {}) };
      const r = await pont.appeler('tirer_mutations_wifi', arguments_);
      if (!r.ok) return r;
      const objet = lireJson(r.valeur);
      if (!objet) return echec('Réponse inattendue du programme');
      return succes({
        mutations: listeObjets(objet.mutations),
        comptes_maj: Array.isArray(objet.comptes_maj) ? listeObjets(objet.comptes_maj) : null,
        invitations_maj: Array.isArray(objet.invitations_maj) ? listeObjets(objet.invitations_maj) : null,
        sessions: listeObjets(objet.sessions),
        revision: entier(objet.revision, 0),
        position: entier(objet.position, 0),
        instance: typeof objet.instance === 'string' ? objet.instance : '',
        ...(typeof objet.position_comptes === 'number' ? { position_comptes: entier(objet.position_comptes, 0) } : {}),
        ...(typeof objet.position_invitations === 'number' ? { position_invitations: entier(objet.position_invitations, 0) } : {}),
      });
    },

    /**
     * Has the desktop window print its page on A4 in this orientation and margin (its print
     * dialog, or a file in tests). `valeur`: printed, or false when the user cancelled.
     * `commandeInconnue` says the window has no print of its own (the page prints itself).
     */
    async imprimerPage(orientation: 'portrait' | 'landscape', margeMm: number): Promise<Resultat<boolean> & { commandeInconnue?: boolean }> {
      const r = await pont.appeler('imprimer_page', { orientation, marge_mm: margeMm }, { delaiMs: DELAI_IMPRESSION_MS });
      if (!r.ok) return { ...r, commandeInconnue: r.message.startsWith(PREFIXE_COMMANDE_INCONNUE) };
      const objet = estObjet(r.valeur) ? r.valeur : undefined;
      return typeof objet?.imprime === 'boolean' ? succes(objet.imprime) : echec('Réponse inattendue du programme');
    },

    async revoquerSessionWifi(token: string): Promise<Resultat<null>> {
      if (!pont.present) return succes(null);
      const r = await pont.appeler('revoquer_session_wifi', { token });
      return r.ok ? succes(null) : r;
    },
  };
}

export type CommandesNatives = ReturnType<typeof commandesNatives>;
