// Root of the interface: the start sequence, the gate (loading, join page, set-up assistant,
// lock screen, workspace) and, inside the workspace, the current screen with its navigation.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import {
  ecrireMarqueurSession,
  effacerMarqueurSession,
  LIMITE_INACTIVITE_MS,
  LIMITE_INACTIVITE_SECONDAIRE_MS,
  lireComptes,
  RAISONS_VERROU,
  type Compte,
} from '../access/comptes';
import { droitsDuRole } from '../access/droits';
import { EcranVerrouillage } from '../access/ecran-verrouillage';
import { brancherSurveillance, creerSurveillantInactivite, type CauseExpiration } from '../access/surveillance';
import { CATALOGUE, trouverModuleParId } from '../records/catalogue';
import { paysParCode } from '../records/formats';
import { EcranJournal } from '../records/ecrans/journal';
import { envoyerRetourCalendrier } from '../records/ecrans/saisie-date';
import type { DepotEnregistrements } from '../records/depot';
import { statutWifiParDefaut, type CommandesNatives, type StatutWifi } from '../platform/commandes-natives';
import { Accueil } from './accueil/accueil';
import { appliquerPreferencesAffichage, appliquerTheme, lirePreferencesAffichage, lireTheme, preferencesAffichageParDefaut, themeInverse, type PreferencesAffichage, type Theme } from './cadre/affichage';
import { BarreLaterale } from './cadre/barre-laterale';
import { BarreContextuelle, BarreNavigationBas } from './cadre/barres-mobiles';
import { EnTeteSimple } from './cadre/en-tete-simple';
import { Entete } from './cadre/entete';
import { MenuModules, MenuPlus } from './cadre/menus';
import { ajusterTitre, titreDuDom } from '../vue/titre';
import { useFenetre } from './cadre/use-fenetre';
import { compterEnregistrements, compterTables, demarrerAppareilPrincipal, detecterSecondaire, totalEnregistrements, type Compteurs, type FaitsPage, type InfoSecondaire } from './demarrage';
import { BanniereFormation, DialogueProtection, EcranErreurDemarrage, EcranProvisoire } from './ecrans-simples';
import { useEspaceLan } from './use-espace-lan';
import {
  basculerMenuModules,
  basculerMenuPlus,
  continuerSaisie,
  etapeRetour,
  etatNavigationInitial,
  fermerMenus,
  naviguer,
  quitterSansEnregistrer,
  revenir,
  type EtatNavigation,
  type ResultatNavigation,
  type VueModule,
} from './etat-navigation';
import { TABLE_ECRANS, type NomEcran } from './navigation';
import { ConflitsEnAttente } from '../backup/cartes';
import { useDonneesSauvegarde } from '../backup/etat-dialogues';
import { AssistantConfiguration } from './parametres/assistant';
import { EcranParametres } from './parametres/ecran-parametres';
import { structureParDefaut, type Structure } from '../organisation/structure';
import { faitsDeLaPage } from './page';
import { EcranModule } from '../modules/ecrans/ecran-module';
import { operationsEchanges } from '../modules/ecrans/operations-echanges';

export const TITRE_PAGE = 'TAVRIN Movara — Application hors ligne TAVRIN';
const PREFIXE_ECHEC_OUVERTURE = "Impossible d'ouvrir la base locale : ";

export interface PropsRacine {
  ouvrirDepot(): Promise<DepotEnregistrements>;
  commandes: CommandesNatives;
  noyauPresent: boolean;
  fenetre?: Window;
  /** The page's facts for the secondary-device detection (default: read from the window). */
  faits?: FaitsPage;
  maintenant?: () => Date;
}

type Phase = { genre: 'chargement' } | { genre: 'erreur'; message: string } | { genre: 'pret' };

function messageOuverture(erreur: unknown): string {
  const texte = erreur instanceof Error ? erreur.message : String(erreur);
  return texte.startsWith(PREFIXE_ECHEC_OUVERTURE) ? texte : PREFIXE_ECHEC_OUVERTURE + texte;
}

// The store's own messages already name what failed ("Impossible de lire la base locale : …").
function messageLecture(erreur: unknown): string {
  const texte = erreur instanceof Error ? erreur.message : String(erreur);
  return texte.startsWith('Impossible') ? texte : `Impossible de lire la base locale : ${texte}`;
}

export function Racine(props: PropsRacine) {
  const fenetre = props.fenetre ?? window;
  const maintenant = props.maintenant ?? (() => new Date());
  const document = fenetre.document;
  const mesures = useFenetre(fenetre);
  const { presentation, telephone } = mesures;

  const [phase, setPhase] = useState<Phase>({ genre: 'chargement' });
  const depotRef = useRef<DepotEnregistrements | null>(null);
  const [secondaire, setSecondaire] = useState<InfoSecondaire | null>(null);
  const [messageRejoindre, setMessageRejoindre] = useState('');
  const [compte, setCompte] = useState<Compte | null>(null);
  const [comptes, setComptes] = useState<Compte[]>([]);
  const [verrouille, setVerrouille] = useState(false);
  const [raisonVerrou, setRaisonVerrou] = useState('');
  const [structure, setStructure] = useState<Structure>(structureParDefaut);
  const [, setInvitations] = useState<unknown[]>([]);
  const [, setStatutWifi] = useState<StatutWifi>(statutWifiParDefaut);
  const [, setPrefixeWhatsapp] = useState('+242 ');
  /** Null until the tables were read once. */
  const [compteurs, setCompteurs] = useState<Compteurs | null>(null);
  const comptageRef = useRef<{ version: number; promesse: Promise<void> } | null>(null);
  const versionDonneesRef = useRef(0);
  const [modeFormation, setModeFormation] = useState(false);
  const [nav, setNav] = useState<EtatNavigation>(() => etatNavigationInitial(CATALOGUE[0]?.id ?? ''));
  const [theme, setTheme] = useState<Theme>('clair');
  const [preferences, setPreferences] = useState<PreferencesAffichage>(() => preferencesAffichageParDefaut(telephone));
  const [barreMasquee, setBarreMasquee] = useState(false);
  const [chargementExemples, setChargementExemples] = useState(false);
  // The backup dialog and the pending conflicts, which Back closes first.
  const donnees = useDonneesSauvegarde(props.commandes, props.noyauPresent, maintenant);
  const { conflits } = donnees;
  const sauvegardeOuverte = donnees.dialogue !== null;
  const titreRef = useRef<HTMLSpanElement>(null);
  const lan = useEspaceLan({ secondaire, fenetre, donnees, setCompte, setStructure, setMessageRejoindre, fermerMenus: () => setNav((n) => fermerMenus(n)) });

  const stockageLocal = fenetre.localStorage;
  const stockageSession = fenetre.sessionStorage;
  const droits = useMemo(() => droitsDuRole(compte?.role), [compte?.role]);

  // ---------------------------------------------------------------------------
  // Start
  // ---------------------------------------------------------------------------

  // Refresh counts reads every module table whole, which takes seconds on a well-filled store.
  // A count already running since the last change of data serves every caller; a change of data
  // (examples, module screens) starts a fresh one, and only the newest result is kept.
  const rafraichirCompteurs = useCallback((donneesModifiees = false): Promise<void> => {
    const depot = depotRef.current;
    if (!depot || secondaire) return Promise.resolve();
    if (donneesModifiees) versionDonneesRef.current++;
    const version = versionDonneesRef.current;
    const enCours = comptageRef.current;
    if (enCours && enCours.version === version) return enCours.promesse;
    const promesse = compterEnregistrements(depot)
      .then(
        (lus) => {
          if (version === versionDonneesRef.current) setCompteurs(lus);
        },
        () => undefined, // the counts keep their last values; module screens report store failures
      )
      .finally(() => {
        if (comptageRef.current?.promesse === promesse) comptageRef.current = null;
      });
    comptageRef.current = { version, promesse };
    return promesse;
  }, [secondaire]);

  /** Refresh counts once the screen is painted: reading the tables must not hold up the dashboard. */
  const compterApresAffichage = useCallback(() => {
    const lancer = () => fenetre.setTimeout(() => void rafraichirCompteurs(), 0);
    if (typeof fenetre.requestAnimationFrame === 'function') fenetre.requestAnimationFrame(lancer);
    else lancer();
  }, [fenetre, rafraichirCompteurs]);

  useEffect(() => {
    let annule = false;
    setTheme(lireTheme(stockageLocal));
    fenetre.document.documentElement.setAttribute('data-theme', lireTheme(stockageLocal));
    (async () => {
      const info = await detecterSecondaire(props.faits ?? faitsDeLaPage(fenetre, props.noyauPresent));
      if (annule) return;
      if (info) {
        setSecondaire(info);
        setMessageRejoindre((await lan.client.reprendreSession()) ?? '');
        if (!annule) setPhase({ genre: 'pret' });
        return;
      }
      let depot: DepotEnregistrements;
      try {
        depot = await props.ouvrirDepot();
      } catch (erreur) {
        if (!annule) setPhase({ genre: 'erreur', message: messageOuverture(erreur) });
        return;
      }
      if (annule) {
        depot.fermer();
        return;
      }
      depotRef.current = depot;
      try {
        const etat = await demarrerAppareilPrincipal({
          depot,
          stockageSession,
          etatServeurWifi: () => props.commandes.etatServeurWifi(),
          indicatifPays: (code) => paysParCode(code).indicatif,
        });
        if (annule) return;
        setComptes(etat.comptes);
        setCompte(etat.compte);
        setVerrouille(etat.verrouille);
        setRaisonVerrou(etat.raisonVerrou);
        setStructure(etat.structure);
        setInvitations(etat.invitations);
        setStatutWifi(etat.statutWifi);
        setPrefixeWhatsapp(etat.prefixeWhatsapp);
        setPhase({ genre: 'pret' });
        compterApresAffichage();
      } catch (erreur) {
        if (!annule) setPhase({ genre: 'erreur', message: messageLecture(erreur) });
      }
    })();
    return () => {
      annule = true;
    };
    // Start runs once, when the interface loads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Theme and display preferences of the account that stands signed in (or of the device),
  // applied before the browser paints, so a screen never shows in the previous account's theme.
  useLayoutEffect(() => {
    if (phase.genre !== 'pret' || !compte) return;
    const t = lireTheme(stockageLocal, compte.id);
    appliquerTheme(stockageLocal, document.documentElement, t, compte.id);
    setTheme(t);
  }, [phase.genre, compte?.id]);

  useLayoutEffect(() => {
    if (phase.genre !== 'pret') return;
    const p = lirePreferencesAffichage(stockageLocal, compte?.id, telephone);
    setPreferences(appliquerPreferencesAffichage(stockageLocal, document.documentElement, p, compte?.id, telephone));
  }, [phase.genre, compte?.id, telephone]);

  // The header title is fitted in the phone layout only.
  useLayoutEffect(() => {
    const element = titreRef.current;
    if (!element) return;
    if (telephone) ajusterTitre(titreDuDom(element), 10, 16.5);
    else {
      element.style.fontSize = '';
      element.style.letterSpacing = '';
    }
  }, [telephone, mesures.largeur, mesures.hauteur, compte?.id, verrouille, nav.ecran, phase.genre]);

  // ---------------------------------------------------------------------------
  // Navigation
  // ---------------------------------------------------------------------------

  const navRef = useRef(nav);
  navRef.current = nav;

  const appliquer = useCallback(
    (resultat: ResultatNavigation, defiler: boolean) => {
      setNav(resultat.etat);
      if (!resultat.arrivee) return;
      if (defiler) fenetre.scrollTo?.(0, 0);
      if (resultat.arrivee === 'accueil') compterApresAffichage();
      // `parametres` reloads the document orientations when they exist; `equipe` rereads the
      // accounts; `journal` reads its newest entries itself.
      if (resultat.arrivee === 'equipe' && depotRef.current) {
        lireComptes(depotRef.current).then(setComptes, () => undefined);
      }
    },
    [fenetre, compterApresAffichage],
  );

  const acces = { droits, secondaire: secondaire !== null };

  const allerA = (ecran: Exclude<NomEcran, 'module'>, reinitialiser = false) =>
    appliquer(naviguer(navRef.current, { genre: 'ecran', ecran, reinitialiser }, acces), true);
  const ouvrirModule = (moduleId: string) => appliquer(naviguer(navRef.current, { genre: 'module', moduleId }, acces), true);

  const retour = () => {
    // An open calendar takes Back first: it cancels the event when it closed itself.
    if (envoyerRetourCalendrier(fenetre)) return;
    const etat = navRef.current;
    switch (etapeRetour({ etat, sauvegardeOuverte, nombreConflits: conflits.length })) {
      case 'protection':
        setNav(continuerSaisie(etat));
        return;
      case 'sauvegarde':
        donnees.fermerDialogue();
        return;
      case 'conflits':
        donnees.reporterConflits();
        return;
      case 'menus':
        setNav(fermerMenus(etat));
        return;
      case 'module-puis-pile':
        if (!fenetre.dispatchEvent(new CustomEvent('tavrin-back-module', { cancelable: true }))) return;
        appliquer(revenir(etat), false);
    }
  };
  const retourRef = useRef(retour);
  retourRef.current = retour;

  useEffect(() => {
    const surRetour = () => retourRef.current();
    fenetre.addEventListener('tavrin-back', surRetour);
    return () => fenetre.removeEventListener('tavrin-back', surRetour);
  }, [fenetre]);

  // What the module screen reports to the root (the screen itself comes later): unsaved input,
  // its view, data changed, and training on its form.
  const modulePourFormulaire = {
    onDirtyChange: (sale: boolean) => setNav((n) => (n.sale === sale ? n : { ...n, sale })),
    onVueChange: (vue: VueModule) => setNav((n) => (n.vueModule === vue ? n : { ...n, vueModule: vue })),
    onDonneesModifiees: () => void rafraichirCompteurs(true),
    onEntrainerFormulaire: (moduleId: string) => entrerFormation(moduleId, false),
  };

  /** Enter training mode: the module becomes current (opened from the training screen), the flag is set. */
  const entrerFormation = (moduleId: string, ouvrir: boolean) => {
    if (ouvrir) ouvrirModule(moduleId);
    else setNav((n) => ({ ...n, moduleId }));
    setModeFormation(true);
  };

  // ---------------------------------------------------------------------------
  // Sign-in, lock, inactivity
  // ---------------------------------------------------------------------------

  const ouvrirEspace = (c: Compte) => {
    ecrireMarqueurSession(stockageSession, c.id);
    setCompte(c);
    setVerrouille(false);
    setRaisonVerrou('');
    setNav((n) => etatNavigationInitial(n.moduleId));
    compterApresAffichage();
  };

  const surProprietaireCree = (c: Compte, s: Structure) => {
    setComptes([c]);
    setStructure(s);
    ouvrirEspace(c);
  };

  const verrouiller = (raison: string) => {
    if (secondaire) {
      lan.deconnecter(raison);
      return;
    }
    effacerMarqueurSession(stockageSession);
    setRaisonVerrou(raison);
    setVerrouille(true);
    setNav((n) => fermerMenus(n));
  };
  const verrouillerRef = useRef(verrouiller);
  verrouillerRef.current = verrouiller;

  const espaceOuvert = phase.genre === 'pret' && compte !== null && !verrouille;
  useEffect(() => {
    if (!espaceOuvert) return;
    const surveillant = creerSurveillantInactivite({
      limiteMs: secondaire ? LIMITE_INACTIVITE_SECONDAIRE_MS : LIMITE_INACTIVITE_MS,
      maintenant: () => Date.now(),
      surExpiration: (cause: CauseExpiration) => verrouillerRef.current(RAISONS_VERROU[cause]),
    });
    return brancherSurveillance(surveillant, fenetre, document);
  }, [espaceOuvert, compte?.id, fenetre]);

  // ---------------------------------------------------------------------------
  // Frame actions
  // ---------------------------------------------------------------------------

  const changerTheme = () => {
    const suivant = themeInverse(theme);
    appliquerTheme(stockageLocal, document.documentElement, suivant, compte?.id);
    setTheme(suivant);
  };

  const changerPreferences = (p: PreferencesAffichage, choixUtilisateur: boolean) => {
    setPreferences(appliquerPreferencesAffichage(stockageLocal, document.documentElement, p, compte?.id, telephone, choixUtilisateur));
  };

  const chargerExemples = async () => {
    const depot = depotRef.current;
    if (!depot || !compte || !droits.peutEcrire) return;
    setChargementExemples(true);
    try {
      await depot.chargerExemples(compte.identifiant);
    } catch {
      // Nothing is said here; the counts show what the store holds.
    }
    await rafraichirCompteurs(true);
    setChargementExemples(false);
  };

  // ---------------------------------------------------------------------------
  // Gate
  // ---------------------------------------------------------------------------

  if (phase.genre === 'chargement') return <div class="tavrin-chargement">Chargement de TAVRIN Movara...</div>;
  if (phase.genre === 'erreur') return <EcranErreurDemarrage message={phase.message} />;

  if (secondaire && !compte) {
    return lan.pageRejoindre(presentation, titreRef, secondaire, messageRejoindre);
  }

  const depot = depotRef.current;
  if (!compte && depot) {
    return (
      <div class="tavrin-porte">
        <EnTeteSimple presentation={presentation} titreRef={titreRef} />
        <main class="tavrin-porte-contenu">
          <AssistantConfiguration depot={depot} maintenant={maintenant} onTermine={surProprietaireCree} stockage={stockageLocal} stockageSession={stockageSession} />
        </main>
      </div>
    );
  }
  if (!compte) return <EcranErreurDemarrage message={`${PREFIXE_ECHEC_OUVERTURE}base absente`} />;

  if (verrouille && !secondaire) {
    return (
      <div class="tavrin-porte">
        <EnTeteSimple presentation={presentation} titreRef={titreRef} />
        <main class="tavrin-porte-contenu">
          <EcranVerrouillage comptes={comptes} raison={raisonVerrou} onDeverrouille={ouvrirEspace} stockageSession={stockageSession} />
        </main>
      </div>
    );
  }

  // ---------------------------------------------------------------------------
  // Workspace
  // ---------------------------------------------------------------------------

  const ligne = TABLE_ECRANS[nav.ecran];
  const etroit = presentation === 'etroit';
  const barreLaterale = !etroit && !(presentation === 'large' && barreMasquee);
  const barreBas = etroit && ligne.afficherBarreInferieure && (nav.ecran !== 'module' || nav.vueModule === 'liste') && !mesures.clavier;
  const barreContexte = etroit && ligne.afficherBarreContextuelle;
  const propsMenu = {
    droits,
    secondaire: secondaire !== null,
    theme,
    onEcran: allerA,
    onModule: ouvrirModule,
    onTheme: () => {
      changerTheme();
      setNav((n) => fermerMenus(n));
    },
    onVerrouiller: () => verrouiller(RAISONS_VERROU.manuel),
  };

  return (
    <div class={`tavrin-espace${barreBas ? ' tavrin-avec-barre-bas' : ''}`} data-presentation={presentation}>
      {lan.banniere(compte)}
      {modeFormation && <BanniereFormation onQuitter={() => setModeFormation(false)} />}
      <Entete
        presentation={presentation}
        surAccueil={nav.ecran === 'accueil'}
        theme={theme}
        peutParametres={droits.peutGererParametres}
        secondaire={secondaire !== null}
        identifiant={compte.identifiant}
        menuModulesOuvert={nav.menuModules}
        barreLateraleMasquee={barreMasquee}
        titreRef={titreRef}
        onRetour={retour}
        onMenuModules={() => setNav(basculerMenuModules(navRef.current))}
        onBasculerBarreLaterale={() => setBarreMasquee((m) => !m)}
        onTheme={changerTheme}
        onParametres={() => allerA('parametres')}
        onVerrouiller={() => verrouiller(RAISONS_VERROU.manuel)}
      />
      <div class="tavrin-corps">
        {barreLaterale && (
          <BarreLaterale
            large={presentation === 'large'}
            ecran={nav.ecran}
            moduleId={nav.moduleId}
            droits={droits}
            secondaire={secondaire !== null}
            onEcran={allerA}
            onModule={ouvrirModule}
          />
        )}
        <main class="tavrin-contenu">
          {barreContexte && <BarreContextuelle ligne={ligne} onRetour={retour} onAccueil={() => allerA('accueil', true)} />}
          {ecranCourant()}
        </main>
      </div>
      {(nav.menuModules || nav.menuPlus) && <div class="tavrin-voile-menu" data-testid="voile-menu" onClick={() => setNav(fermerMenus(navRef.current))} />}
      {nav.menuModules && presentation !== 'large' && <MenuModules {...propsMenu} />}
      {nav.menuPlus && etroit && <MenuPlus {...propsMenu} />}
      {barreBas && (
        <BarreNavigationBas
          moduleActif={nav.ecran === 'module' ? nav.moduleId : null}
          plusOuvert={nav.menuPlus}
          onModule={ouvrirModule}
          onPlus={() => setNav(basculerMenuPlus(navRef.current))}
        />
      )}
      {lan.conflits()}
      {depot && <ConflitsEnAttente controle={donnees} depot={depot} utilisateur={compte.identifiant} onDonneesModifiees={() => void rafraichirCompteurs(true)} />}
      {nav.enAttente && (
        <DialogueProtection
          onContinuer={() => setNav(continuerSaisie(navRef.current))}
          onQuitter={() => appliquer(quitterSansEnregistrer(navRef.current), true)}
        />
      )}
    </div>
  );

  function ecranCourant() {
    const c = compte!;
    switch (nav.ecran) {
      case 'accueil':
        return (
          <Accueil
            nomOrganisme={structure.nomOrganisme}
            nomPays={paysParCode(structure.paysCode).nom}
            devise={structure.devise}
            compte={c}
            etroit={etroit}
            compteurs={secondaire ? compterTables((t) => lan.client.tables?.[t]) : compteurs}
            {...(secondaire ? { modeCollaborateur: lan.client.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne' } : {})}
            proposerExemples={!secondaire && droits.peutEcrire && compteurs !== null && totalEnregistrements(compteurs) === 0}
            chargementExemples={chargementExemples}
            onChargerExemples={() => void chargerExemples()}
            onGuide={() => allerA('aide')}
            onModule={ouvrirModule}
          />
        );
      case 'module': {
        const module = trouverModuleParId(nav.moduleId);
        return (
          <EcranModule
            config={module}
            utilisateur={c.identifiant}
            role={c.role}
            devise={structure.devise}
            structure={structure}
            modeFormation={modeFormation}
            depot={depot}
            {...lan.propsModule}
            telephone={telephone}
            fenetre={fenetre}
            maintenant={maintenant}
            actionsDocuments={(ctx) => operationsEchanges(ctx, { commandes: props.commandes, noyauPresent: props.noyauPresent, maintenant, fenetre })}
            {...modulePourFormulaire}
          />
        );
      }
      case 'parametres':
        if (!depot) return <EcranProvisoire titre={ligne.titreDefaut} ecran="parametres" />;
        return (
          <EcranParametres
            depot={depot}
            compte={c}
            donnees={donnees}
            structure={structure}
            onStructure={setStructure}
            preferences={preferences}
            onPreferences={(p) => changerPreferences(p, true)}
            onReinitialiserPreferences={() => changerPreferences(preferencesAffichageParDefaut(telephone), false)}
            onExemplesModifies={() => void rafraichirCompteurs(true)}
            telephone={telephone}
          />
        );
      case 'journal':
        return depot ? <EcranJournal depot={depot} /> : <EcranProvisoire titre={ligne.titreDefaut} ecran="journal" />;
      default:
        return <EcranProvisoire titre={ligne.titreDefaut} ecran={nav.ecran} />;
    }
  }
}
