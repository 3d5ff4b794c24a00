// The main device's LAN sharing as a hook: the status shown, the toggle of the LAN card, the
// snapshot pushes, the 2-second pull cycle and the revocation of a connected device.

import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { ACTIONS_JOURNAL } from '../records/journal';
import { UTILISATEUR_PROPRIETAIRE, type DepotEnregistrements } from '../records/depot';
import { statutWifiParDefaut, type CommandesNatives, type StatutWifi } from '../platform/commandes-natives';
import type { Compte } from '../access/comptes';
import type { Partage } from '../access/equipe/equipe';
import { creerCyclePartage } from './cycle';
import { construireInstantane } from './instantane';
import type { Conflit } from './fusion';

export type { Partage };

export const PORT_PARTAGE = 47820;
export const INTERVALLE_CYCLE_MS = 2000;

export const MESSAGES_PARTAGE = Object.freeze({
  sansNoyau:
    "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.",
  arrete: 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.',
  actif: (url: string) =>
    `Partage Wi-Fi local actif sur ${url}. Vos collaborateurs peuvent scanner le QR Code ou ouvrir le lien d'invitation.`,
  echec: (cause: string) => `Impossible de basculer le serveur Wi-Fi local : ${cause}`,
  appareilRevoque: (cible: string) => `Appareil « ${cible} » déconnecté et révoqué immédiatement.`,
} as const);

type Commandes = Pick<
  CommandesNatives,
  'demarrerServeurWifi' | 'arreterServeurWifi' | 'etatServeurWifi' | 'majSnapshotWifi' | 'tirerMutationsWifi' | 'revoquerSessionWifi'
>;

export interface OptionsPartage {
  depot: DepotEnregistrements | null;
  commandes: Commandes;
  noyauPresent: boolean;
  /** Who acts on the main device ("proprietaire" when nobody). */
  utilisateur: string | undefined;
  invitations: readonly unknown[];
  onComptes(comptes: Compte[]): void;
  onInvitations(invitations: unknown[]): void;
  onDonnees(): void;
  /** Pulled changes that met a newer local version (already kept in the store). */
  onConflits?(conflits: Conflit[]): void;
  /** Timer functions (tests pass their own). */
  minuterie?: Pick<Window, 'setInterval' | 'clearInterval'>;
  /** Where the window's closing is heard (the page's window by default). */
  fenetre?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

export function usePartage(o: OptionsPartage): Partage {
  const [statut, setStatut] = useState<StatutWifi>(statutWifiParDefaut);
  const ref = useRef(o);
  ref.current = o;
  const actif = statut.actif && o.noyauPresent;

  useEffect(() => {
    if (!o.noyauPresent) return;
    let annule = false;
    o.commandes.etatServeurWifi().then((s) => !annule && setStatut(s), () => undefined);
    return () => {
      annule = true;
    };
    // The status is read once; the card and the cycle keep it up to date.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [o.noyauPresent]);

  const depot = o.depot;
  const cycle = useMemo(
    () =>
      depot
        ? creerCyclePartage(depot, ref.current.commandes, {
            surComptes: (c) => ref.current.onComptes(c),
            surInvitations: (i) => ref.current.onInvitations(i),
            surDonnees: () => ref.current.onDonnees(),
            surConflits: (c) => ref.current.onConflits?.(c),
            surStatut: (s) => setStatut((avant) => ({ ...avant, sessions: s.sessions, revision: s.revision || avant.revision })),
            invitationsAffichees: () => ref.current.invitations,
          })
        : null,
    [depot],
  );

  const actifRef = useRef(actif);
  actifRef.current = actif;
  const tirer = useCallback(async () => {
    if (cycle && actifRef.current) await cycle.executer();
  }, [cycle]);

  useEffect(() => {
    if (!actif || !cycle) return;
    const minuterie = ref.current.minuterie ?? window;
    const id = minuterie.setInterval(() => void cycle.executer(), INTERVALLE_CYCLE_MS);
    return () => minuterie.clearInterval(id);
  }, [actif, cycle]);

  // A push goes through the cycle: never beside a run, never a whole snapshot landing after a
  // newer partial one.
  const pousser = useCallback(async () => {
    if (!cycle || !actifRef.current) return;
    await cycle.apresCourant();
  }, [cycle]);

  // The window closing: the last acknowledgement goes out, best effort.
  useEffect(() => {
    if (!actif || !cycle) return;
    const fenetre = ref.current.fenetre ?? (typeof window === 'undefined' ? undefined : window);
    if (!fenetre) return;
    const acquitter = () => cycle.acquitterSansAttendre();
    fenetre.addEventListener('pagehide', acquitter);
    fenetre.addEventListener('beforeunload', acquitter);
    return () => {
      fenetre.removeEventListener('pagehide', acquitter);
      fenetre.removeEventListener('beforeunload', acquitter);
    };
  }, [actif, cycle]);

  const basculer = useCallback(async (): Promise<{ message: string; statut: StatutWifi }> => {
    const { depot: d, commandes, noyauPresent } = ref.current;
    const qui = ref.current.utilisateur || UTILISATEUR_PROPRIETAIRE;
    let courant = statut;
    if (!noyauPresent || !d) return { message: MESSAGES_PARTAGE.sansNoyau, statut: courant };
    try {
      if (courant.actif) {
        // What the server handed over is stored: tell it before it stops, so that nothing comes back at the next start.
        await cycle?.terminer();
        const r = await commandes.arreterServeurWifi();
        if (!r.ok) throw new Error(r.message);
        courant = { ...statutWifiParDefaut(), actif: false };
        setStatut(courant);
        await d.ajouterJournal(ACTIONS_JOURNAL.ARRET_WIFI_LOCAL, 'serveur_lan', 'arrete', qui);
        return { message: MESSAGES_PARTAGE.arrete, statut: courant };
      }
      const r = await commandes.demarrerServeurWifi(PORT_PARTAGE, await construireInstantane(d, ref.current.invitations));
      if (!r.ok) throw new Error(r.message);
      courant = r.valeur;
      setStatut(courant);
      await d.ajouterJournal(ACTIONS_JOURNAL.DEMARRAGE_WIFI_LOCAL, courant.url_base, 'actif', qui);
      return { message: MESSAGES_PARTAGE.actif(courant.url_base), statut: courant };
    } catch (erreur) {
      return { message: MESSAGES_PARTAGE.echec(erreur instanceof Error ? erreur.message : String(erreur)), statut: courant };
    }
  }, [statut, cycle]);

  const revoquerAppareil = useCallback(async (session: Record<string, unknown>): Promise<string> => {
    const { depot: d, commandes } = ref.current;
    const empreinte = typeof session['token'] === 'string' ? session['token'] : '';
    const cible = `${String(session['identifiant'] ?? '')} (${String(session['device_label'] ?? '')})`;
    const r = await commandes.revoquerSessionWifi(empreinte);
    if (!r.ok) return r.message;
    await d?.ajouterJournal(ACTIONS_JOURNAL.REVOCATION_APPAREIL_WIFI, cible, empreinte.slice(0, 10), ref.current.utilisateur || UTILISATEUR_PROPRIETAIRE);
    setStatut((s) => ({ ...s, sessions: s.sessions.filter((x) => x['token'] !== empreinte) }));
    return MESSAGES_PARTAGE.appareilRevoque(cible);
  }, []);

  return { statut, basculer, pousser, tirer, revoquerAppareil };
}
