// The workspace: header, side bar, menus, bottom and context bars around the current screen,
// and the Back handling (hardware Back, the header's button, the context bar).

import type { RefObject } from 'preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { RAISONS_VERROU, type Compte } from '../access/comptes';
import type { Droits } from '../access/droits';
import { ConflitsEnAttente } from '../backup/cartes';
import type { ControleDonnees } from '../backup/use-donnees-sauvegarde';
import type { DescriptionDocument } from '../documents/description';
import { imprimerDocument, type MiseEnPageImpression } from '../documents/impression';
import { servicePdfDuProgramme } from '../documents/service-pdf';
import { nomDossierApplication } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import type { CommandesNatives } from '../platform/commandes-natives';
import { enregistrerFichier, type DemandeEnregistrement } from '../platform/enregistrer-fichier';
import { envoyerRetourCalendrier } from '../records/ecrans/saisie-date';
import type { Structure } from '../organisation/structure';
import { BarreLaterale } from './cadre/barre-laterale';
import { BarreContextuelle, BarreNavigationBas } from './cadre/barres-mobiles';
import { Entete } from './cadre/entete';
import { MenuModules, MenuPlus } from './cadre/menus';
import type { MesuresFenetre } from './cadre/use-fenetre';
import { EcranCourant } from './ecrans';
import { BanniereFormation, DialogueProtection } from './ecrans-simples';
import {
  basculerMenuModules,
  basculerMenuPlus,
  continuerSaisie,
  etapeRetour,
  fermerMenus,
  naviguer,
  quitterSansEnregistrer,
  revenir,
  type EtatNavigation,
  type ResultatNavigation,
  type VueModule,
} from './etat-navigation';
import { TABLE_ECRANS, type NomEcran } from './navigation';
import { messageEchecExemples } from './parametres/ecran-parametres';
import type { Affichage } from './use-affichage';
import type { CompteursEspace } from './use-compteurs';
import type { Equipe } from './use-equipe';
import type { EspaceLan } from './use-espace-lan';

/** Time after unlocking before the PDF worker is warmed, once the page is idle. */
const DELAI_PRECHAUFFAGE_PDF_MS = 5000;

export interface PropsEspace {
  fenetre: Window;
  mesures: MesuresFenetre;
  titreRef: RefObject<HTMLSpanElement | null>;
  compte: Compte;
  droits: Droits;
  secondaire: boolean;
  depot: DepotEnregistrements | null;
  structure: Structure;
  onStructure(s: Structure): void;
  affichage: Affichage;
  compteurs: CompteursEspace;
  nav: EtatNavigation;
  setNav(maj: EtatNavigation | ((n: EtatNavigation) => EtatNavigation)): void;
  modeFormation: boolean;
  setModeFormation(actif: boolean): void;
  verrouiller(raison: string): void;
  /** The team screen rereads the accounts when it opens. */
  relireComptes(): void;
  commandes: CommandesNatives;
  noyauPresent: boolean;
  /** Opens the device's own store: a secondary device keeps its training progress there. */
  ouvrirDepot(): Promise<DepotEnregistrements>;
  maintenant(): Date;
  donnees: ControleDonnees;
  equipe: Equipe;
  /** A secondary device's LAN client: banner, conflicts, the module screen's data. */
  lan: EspaceLan;
  versionDonnees: number;
}

export function Espace(p: PropsEspace) {
  const { fenetre, mesures, nav, setNav, droits, compte, affichage } = p;
  const { presentation, telephone } = mesures;
  const [barreMasquee, setBarreMasquee] = useState(false);
  const [chargementExemples, setChargementExemples] = useState(false);
  const [erreurExemples, setErreurExemples] = useState('');
  // The workspace opens at its top: the join page or the lock screen before it may have been
  // scrolled down to its button, and the phone's banner is above the header.
  useEffect(() => {
    fenetre.scrollTo?.(0, 0);
  }, [fenetre]);
  // The backup dialog and the pending conflicts, which Back closes before anything else.
  const { donnees } = p;
  const { conflits } = donnees;
  const sauvegardeOuverte = donnees.dialogue !== null;
  // One PDF service for the whole run, not per unlock: its worker, writer and fonts stay loaded.
  const { commandes, noyauPresent } = p;
  const servicesDocuments = useMemo(() => {
    const pdf = servicePdfDuProgramme();
    return {
      generer: pdf.generer,
      enregistrer: (demande: DemandeEnregistrement) => enregistrerFichier(commandes, noyauPresent, nomDossierApplication(), demande),
      imprimer: (d: DescriptionDocument) =>
        imprimerDocument(d, {
          fenetre,
          ...(noyauPresent ? { imprimerNatif: (m: MiseEnPageImpression) => commandes.imprimerPage(m.orientation, m.margeMm) } : {}),
        }),
    };
  }, [commandes, noyauPresent, fenetre]);
  // A few seconds after unlocking, once the page is idle, the PDF worker loads the writer and fonts
  // and renders a one-row document: the first real document then costs itself alone. Not at once:
  // on a two-core machine the worker's start would compete with the first module opened and the
  // tables read ahead just after unlocking (a document asked meanwhile starts the worker itself).
  useEffect(() => {
    const prechauffer = () => void servicePdfDuProgramme().prechauffer();
    const g = fenetre as Window & { requestIdleCallback?: (f: () => void, o?: { timeout: number }) => number; cancelIdleCallback?: (id: number) => void };
    let annuler = () => undefined as void;
    const delai = fenetre.setTimeout(() => {
      if (typeof g.requestIdleCallback === 'function' && typeof g.cancelIdleCallback === 'function') {
        const id = g.requestIdleCallback(prechauffer, { timeout: 3000 });
        annuler = () => g.cancelIdleCallback?.(id);
      } else {
        prechauffer();
      }
    }, DELAI_PRECHAUFFAGE_PDF_MS);
    return () => {
      fenetre.clearTimeout(delai);
      annuler();
    };
  }, [fenetre]);
  // A secondary device works on the LAN data but keeps its training progress in a store of its own.
  const depotLocalRef = useRef<Promise<DepotEnregistrements> | null>(null);
  const depotDeLAppareil = () =>
    p.depot
      ? Promise.resolve(p.depot)
      : (depotLocalRef.current ??= p.ouvrirDepot().catch((e: unknown) => {
          depotLocalRef.current = null;
          throw e;
        }));
  // Training mode on a secondary device lists and saves on that device's own store.
  const depotDeLAppareilRef = useRef(depotDeLAppareil);
  depotDeLAppareilRef.current = depotDeLAppareil;
  const [depotFormation, setDepotFormation] = useState<DepotEnregistrements | null>(null);
  const formationSecondaire = p.secondaire && p.modeFormation;
  useEffect(() => {
    if (!formationSecondaire || depotFormation) return;
    depotDeLAppareilRef.current().then(setDepotFormation, () => undefined);
  }, [formationSecondaire, depotFormation]);

  const navRef = useRef(nav);
  navRef.current = nav;
  const { compterApresAffichage, rafraichir } = p.compteurs;
  const relireComptesRef = useRef(p.relireComptes);
  relireComptesRef.current = p.relireComptes;

  const appliquer = useCallback(
    (resultat: ResultatNavigation, defiler: boolean) => {
      setNav(resultat.etat);
      if (!resultat.arrivee) return;
      if (defiler) fenetre.scrollTo?.(0, 0);
      if (resultat.arrivee === 'accueil') compterApresAffichage();
      // `equipe` rereads the accounts; `journal` reads its newest entries itself.
      if (resultat.arrivee === 'equipe') relireComptesRef.current();
    },
    [fenetre, compterApresAffichage, setNav],
  );

  const acces = { droits, secondaire: p.secondaire };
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

  /** Training mode: the module becomes current (opened from the training screen), the flag is set. */
  const entrerFormation = (moduleId: string, ouvrir: boolean) => {
    if (ouvrir) ouvrirModule(moduleId);
    else setNav((n) => ({ ...n, moduleId }));
    p.setModeFormation(true);
  };

  const rapportsModule = {
    onDirtyChange: (sale: boolean) => setNav((n) => (n.sale === sale ? n : { ...n, sale })),
    onVueChange: (vue: VueModule) => setNav((n) => (n.vueModule === vue ? n : { ...n, vueModule: vue })),
    onDonneesModifiees: () => {
      void rafraichir(true);
      void p.equipe.apresChangement();
    },
    onEntrainerFormulaire: (moduleId: string) => entrerFormation(moduleId, false),
  };

  const chargerExemples = async () => {
    if (!p.depot || !droits.peutEcrire) return;
    setChargementExemples(true);
    setErreurExemples('');
    try {
      await p.depot.chargerExemples(compte.identifiant);
    } catch (erreur) {
      setErreurExemples(messageEchecExemples(true, erreur));
    }
    await rafraichir(true);
    setChargementExemples(false);
  };

  const ligne = TABLE_ECRANS[nav.ecran];
  const etroit = presentation === 'etroit';
  const barreLaterale = !etroit && !(presentation === 'large' && barreMasquee);
  const barreBas = etroit && ligne.afficherBarreInferieure && (nav.ecran !== 'module' || nav.vueModule === 'liste') && !mesures.clavier;
  const barreContexte = etroit && ligne.afficherBarreContextuelle;
  const propsMenu = {
    droits,
    secondaire: p.secondaire,
    theme: affichage.theme,
    onEcran: allerA,
    onModule: ouvrirModule,
    onTheme: () => {
      affichage.changerTheme();
      setNav((n) => fermerMenus(n));
    },
    onVerrouiller: () => p.verrouiller(RAISONS_VERROU.manuel),
  };

  return (
    <div class={`tavrin-espace${barreBas ? ' tavrin-avec-barre-bas' : ''}`} data-presentation={presentation}>
      {p.lan.banniere(compte)}
      {p.modeFormation && <BanniereFormation onQuitter={() => p.setModeFormation(false)} />}
      <Entete
        presentation={presentation}
        surAccueil={nav.ecran === 'accueil'}
        theme={affichage.theme}
        peutParametres={droits.peutGererParametres}
        secondaire={p.secondaire}
        identifiant={compte.identifiant}
        menuModulesOuvert={nav.menuModules}
        barreLateraleMasquee={barreMasquee}
        titreRef={p.titreRef}
        onRetour={retour}
        onMenuModules={() => setNav(basculerMenuModules(navRef.current))}
        onBasculerBarreLaterale={() => setBarreMasquee((m) => !m)}
        onTheme={affichage.changerTheme}
        onParametres={() => allerA('parametres')}
        onVerrouiller={() => p.verrouiller(RAISONS_VERROU.manuel)}
      />
      <div class="tavrin-corps">
        {barreLaterale && (
          <BarreLaterale
            large={presentation === 'large'}
            ecran={nav.ecran}
            moduleId={nav.moduleId}
            droits={droits}
            secondaire={p.secondaire}
            onEcran={allerA}
            onModule={ouvrirModule}
          />
        )}
        <main class="tavrin-contenu">
          {barreContexte && <BarreContextuelle ligne={ligne} onRetour={retour} onAccueil={() => allerA('accueil', true)} />}
          <EcranCourant
            nav={nav}
            compte={compte}
            droits={droits}
            secondaire={p.secondaire}
            depot={p.depot ?? (formationSecondaire ? depotFormation : null)}
            structure={p.structure}
            onStructure={p.onStructure}
            etroit={etroit}
            telephone={telephone}
            affichage={affichage}
            compteurs={p.compteurs.compteurs}
            aEncaisser={p.compteurs.aEncaisser}
            chargementExemples={chargementExemples}
            erreurExemples={erreurExemples}
            onChargerExemples={() => void chargerExemples()}
            onDonneesModifiees={() => void rafraichir(true)}
            rapportsModule={rapportsModule}
            allerA={allerA}
            ouvrirModule={ouvrirModule}
            commandes={p.commandes}
            noyauPresent={p.noyauPresent}
            fenetre={fenetre}
            maintenant={p.maintenant}
            modeFormation={p.modeFormation}
            entrerFormation={entrerFormation}
            depotDeLAppareil={depotDeLAppareil}
            servicesDocuments={servicesDocuments}
            donnees={donnees}
            equipe={p.equipe}
            lan={p.lan}
            versionDonnees={p.versionDonnees}
          />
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
      {p.lan.conflits()}
      {p.depot && <ConflitsEnAttente controle={donnees} depot={p.depot} utilisateur={compte.identifiant} onDonneesModifiees={() => void rafraichir(true)} />}
      {nav.enAttente && (
        <DialogueProtection
          onContinuer={() => setNav(continuerSaisie(navRef.current))}
          onQuitter={() => appliquer(quitterSansEnregistrer(navRef.current), true)}
        />
      )}
    </div>
  );
}
