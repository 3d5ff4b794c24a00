// Root of the interface: the start sequence, the session, the display, the counts, then the
// gate (porte.tsx) or the workspace (espace.tsx), whose screens are mounted in ecrans.tsx.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { IDENTITE } from '../../identite';

import { droitsDuRole } from '../access/droits';
import { useDonneesSauvegarde } from '../backup/use-donnees-sauvegarde';
import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import type { CommandesNatives } from '../platform/commandes-natives';
import { stockageDeLaFenetre } from '../platform/stockage';
import { structureParDefaut, type Structure } from '../organisation/structure';
import { useFenetre } from './cadre/use-fenetre';
import type { FaitsPage } from './demarrage';
import { Espace } from './espace';
import { etatNavigationInitial, fermerMenus, type EtatNavigation } from './etat-navigation';
import { faitsDeLaPage } from './page';
import { Porte, porteOuverte } from './porte';
import { useAffichage, useTitreAjuste } from './use-affichage';
import { useCompteurs } from './use-compteurs';
import { useDemarrage } from './use-demarrage';
import { useEquipe } from './use-equipe';
import { useEspaceLan } from './use-espace-lan';
import { useSession } from './use-session';

export const TITRE_PAGE = IDENTITE.titrePage;

export interface PropsRacine {
  ouvrirDepot(): Promise<DepotEnregistrements>;
  /** The desktop program's commands; screens that write files or run the LAN server use them. */
  commandes: CommandesNatives;
  noyauPresent: boolean;
  fenetre?: Window;
  /** The page's facts for the secondary-device detection (default: read from the window). */
  faits?: FaitsPage;
  maintenant?: () => Date;
}

const horlogeSysteme = () => new Date();

export function Racine(props: PropsRacine) {
  const fenetre = props.fenetre ?? window;
  const maintenant = props.maintenant ?? horlogeSysteme;
  const mesures = useFenetre(fenetre);
  const titreRef = useRef<HTMLSpanElement>(null);
  // Read once: a browser that blocks storage throws on the read itself.
  const [stockageLocal] = useState(() => stockageDeLaFenetre(fenetre, 'localStorage'));
  const [stockageSession] = useState(() => stockageDeLaFenetre(fenetre, 'sessionStorage'));

  const [structure, setStructure] = useState<Structure>(structureParDefaut);
  // The navigation and training mode outlive a lock: unlocking comes back to the same module.
  const [nav, setNav] = useState<EtatNavigation>(() => etatNavigationInitial(CATALOGUE[0]?.id ?? ''));
  const [modeFormation, setModeFormation] = useState(false);
  const [invitations, setInvitations] = useState<unknown[]>([]);
  // Raised when the pull cycle stored members' changes: an open module list reloads.
  const [versionDonnees, setVersionDonnees] = useState(0);
  const [prefixeWhatsapp, setPrefixeWhatsapp] = useState('+242 ');

  const demarrage = useDemarrage({
    ouvrirDepot: props.ouvrirDepot,
    faits: () => props.faits ?? faitsDeLaPage(fenetre, props.noyauPresent),
    stockageSession,
    reprendreSessionSecondaire: async () => {
      const message = await lanRef.current?.client.reprendreSession();
      if (message) session.definirCompteSecondaire(null, message);
      return message ?? undefined;
    },
    surEtat: (etat) => {
      initialiserRef.current(etat);
      setStructure(etat.structure);
      setInvitations(etat.invitations);
      setPrefixeWhatsapp(etat.prefixeWhatsapp);
    },
  });
  const { phase, depot, secondaire } = demarrage;
  const compteurs = useCompteurs(depot, fenetre);

  const session = useSession({
    stockageSession,
    secondaire: secondaire !== null,
    maintenant,
    fenetre,
    pret: phase.genre === 'pret',
    surOuverture: () => {
      setNav((n) => etatNavigationInitial(n.moduleId));
      compteurs.compterApresAffichage();
    },
    surVerrouillage: () => setNav((n) => fermerMenus(n)),
    surDeconnexionSecondaire: (raison) => lanRef.current?.deconnecter(raison),
  });
  const initialiserRef = useRef(session.initialiser);
  initialiserRef.current = session.initialiser;
  const { compte } = session;

  // The counts are read once the first screen is painted, when the store is there.
  const { compterApresAffichage } = compteurs;
  useEffect(() => {
    if (depot) compterApresAffichage();
  }, [depot, compterApresAffichage]);

  const affichage = useAffichage({ fenetre, stockageLocal, compteId: compte?.id, telephone: mesures.telephone, pret: phase.genre === 'pret' });
  useTitreAjuste(titreRef, mesures.telephone, [mesures.largeur, mesures.hauteur, compte?.id, session.verrouille, nav.ecran, phase.genre]);
  const droits = useMemo(() => droitsDuRole(compte?.role), [compte?.role]);
  // The backup dialog, the pending conflicts and LAN sharing outlive a lock: phones keep working
  // on the owner's data while the owner's screen is locked.
  const donnees = useDonneesSauvegarde(props.commandes, props.noyauPresent, maintenant);
  const lan = useEspaceLan({
    secondaire,
    fenetre,
    donnees,
    setCompte: (c) => session.definirCompteSecondaire(c, ''),
    setStructure,
    setMessageRejoindre: (m) => session.definirCompteSecondaire(null, m),
    fermerMenus: () => setNav((n) => fermerMenus(n)),
  });
  const lanRef = useRef<typeof lan | null>(null);
  lanRef.current = lan;
  const equipe = useEquipe({
    depot,
    commandes: props.commandes,
    noyauPresent: props.noyauPresent,
    secondaire: secondaire !== null,
    compte,
    comptes: session.comptes,
    setComptes: session.remplacerComptes,
    invitations,
    setInvitations,
    prefixeWhatsapp,
    paysCode: structure.paysCode,
    donnees,
    maintenant,
    fenetre,
    onDonneesModifiees: () => {
      setVersionDonnees((v) => v + 1);
      void compteurs.rafraichir(true);
    },
  });

  if (!compte || !porteOuverte({ phase, session, secondaire })) {
    return (
      <Porte
        phase={phase}
        secondaire={secondaire}
        depot={depot}
        session={session}
        presentation={mesures.presentation}
        titreRef={titreRef}
        maintenant={maintenant}
        stockageLocal={stockageLocal}
        stockageSession={stockageSession}
        pageRejoindre={(info, message) => lan.pageRejoindre(mesures.presentation, titreRef, info, message)}
        onProprietaireCree={(c, s) => {
          setStructure(s);
          session.ouvrir(c, [c]);
        }}
      />
    );
  }

  return (
    <Espace
      fenetre={fenetre}
      mesures={mesures}
      titreRef={titreRef}
      compte={compte}
      droits={droits}
      secondaire={secondaire !== null}
      depot={depot}
      structure={structure}
      onStructure={setStructure}
      affichage={affichage}
      compteurs={compteurs}
      nav={nav}
      setNav={setNav}
      modeFormation={modeFormation}
      setModeFormation={setModeFormation}
      verrouiller={session.verrouiller}
      relireComptes={() => depot && session.relireComptes(depot)}
      commandes={props.commandes}
      noyauPresent={props.noyauPresent}
      ouvrirDepot={props.ouvrirDepot}
      donnees={donnees}
      equipe={equipe}
      lan={lan}
      versionDonnees={versionDonnees}
      maintenant={maintenant}
    />
  );
}
