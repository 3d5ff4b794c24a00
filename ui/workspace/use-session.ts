// Who is signed in, the lock and the inactivity watch. The watch reads the root's clock, so a
// test that moves the clock moves the watch too.

import { useEffect, useRef, useState } from 'preact/hooks';

import {
  ecrireMarqueurSession,
  effacerMarqueurSession,
  LIMITE_INACTIVITE_MS,
  LIMITE_INACTIVITE_SECONDAIRE_MS,
  lireComptes,
  RAISONS_VERROU,
  type Compte,
} from '../access/comptes';
import { brancherSurveillance, creerSurveillantInactivite, type CauseExpiration } from '../access/surveillance';
import type { DepotEnregistrements } from '../records/depot';
import type { StockageCles } from '../platform/stockage';
import type { EtatDemarrage } from './demarrage';

export const MESSAGE_DECONNEXION_EQUIPE = "Vous avez été déconnecté de l'équipe.";

export interface Session {
  comptes: Compte[];
  comptesEcartes: number;
  compte: Compte | null;
  verrouille: boolean;
  raisonVerrou: string;
  /** The join page's message after a secondary device signed out. */
  messageRejoindre: string;
  /** Takes what the start sequence read. */
  initialiser(etat: EtatDemarrage): void;
  /** A successful unlock or set-up: the marker is written and the workspace opens. */
  ouvrir(compte: Compte, comptes?: Compte[]): void;
  verrouiller(raison: string): void;
  relireComptes(depot: DepotEnregistrements): void;
  /** The accounts as the team screen or a pull from the LAN server left them. */
  remplacerComptes(comptes: Compte[]): void;
  /** A secondary device signed in to the LAN server (null: signed out, with the join page's message). */
  definirCompteSecondaire(compte: Compte | null, message: string): void;
}

export function useSession(options: {
  stockageSession: StockageCles;
  secondaire: boolean;
  maintenant: () => Date;
  fenetre: Window;
  /** The start sequence is over; the watch runs while an account is signed in and not locked. */
  pret: boolean;
  /** After the lock or sign-in: the workspace's menus close, its stack starts again. */
  surOuverture(): void;
  surVerrouillage(): void;
  /** On a secondary device the lock signs out of the LAN server, with the lock's reason. */
  surDeconnexionSecondaire?(raison: string): void;
}): Session {
  const { stockageSession, secondaire, maintenant, fenetre } = options;
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [comptesEcartes, setComptesEcartes] = useState(0);
  const [compte, setCompte] = useState<Compte | null>(null);
  const [verrouille, setVerrouille] = useState(false);
  const [raisonVerrou, setRaisonVerrou] = useState('');
  const [messageRejoindre, setMessageRejoindre] = useState('');

  const verrouiller = (raison: string) => {
    options.surVerrouillage();
    if (secondaire) {
      // On a secondary device the lock signs out.
      if (options.surDeconnexionSecondaire) {
        options.surDeconnexionSecondaire(raison);
        return;
      }
      setCompte(null);
      setMessageRejoindre(MESSAGE_DECONNEXION_EQUIPE);
      return;
    }
    effacerMarqueurSession(stockageSession);
    setRaisonVerrou(raison);
    setVerrouille(true);
  };
  const verrouillerRef = useRef(verrouiller);
  verrouillerRef.current = verrouiller;
  const maintenantRef = useRef(maintenant);
  maintenantRef.current = maintenant;

  const surveiller = options.pret && compte !== null && !verrouille;
  useEffect(() => {
    if (!surveiller) return undefined;
    const surveillant = creerSurveillantInactivite({
      limiteMs: secondaire ? LIMITE_INACTIVITE_SECONDAIRE_MS : LIMITE_INACTIVITE_MS,
      maintenant: () => maintenantRef.current().getTime(),
      surExpiration: (cause: CauseExpiration) => verrouillerRef.current(RAISONS_VERROU[cause]),
    });
    return brancherSurveillance(surveillant, fenetre, fenetre.document);
  }, [surveiller, secondaire, compte?.id, fenetre]);

  return {
    comptes,
    comptesEcartes,
    compte,
    verrouille,
    raisonVerrou,
    messageRejoindre,
    initialiser(etat) {
      setComptes(etat.comptes);
      setComptesEcartes(etat.comptesEcartes);
      setCompte(etat.compte);
      setVerrouille(etat.verrouille);
      setRaisonVerrou(etat.raisonVerrou);
    },
    ouvrir(c, nouveaux) {
      ecrireMarqueurSession(stockageSession, c.id);
      if (nouveaux) setComptes(nouveaux);
      setCompte(c);
      setVerrouille(false);
      setRaisonVerrou('');
      options.surOuverture();
    },
    verrouiller,
    relireComptes(depot) {
      lireComptes(depot).then(setComptes, () => undefined);
    },
    remplacerComptes: setComptes,
    definirCompteSecondaire(c, message) {
      setMessageRejoindre(message);
      setCompte(c);
    },
  };
}
