// The module screen: the list, the form and the detail sheet of one business module, with its
// dialogs, on the local record store or, on a secondary device, on the LAN snapshot. The list,
// the form, the dialogs and the documents each keep their own state (use-*.ts); this component
// joins them and holds the view, the sheet's record and the message line.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { droitsDuRole } from '../../access/droits';
import { calculerChamps, cleAffichage, suggestionsReference, type DefinitionChamp, type DefinitionModule, type Enregistrement } from '../../records/catalogue';
import type { DepotEnregistrements } from '../../records/depot';
import { cleSignature } from '../../documents/cle-verification';
import { codeVerification, type DonneesVerifiees } from '../../documents/verification';
import type { OuvreurLiens } from '../../documents/ouvrir-whatsapp';
import { structureParDefaut, type Structure } from '../../organisation/structure';
import { enregistrementASauver, MESSAGES, moduleReference, valeursCreationRapide, verifierCreationRapide, versionDeBase, type StockageBrouillon } from '../formulaire';
import { colonnesLarges, texteValeur } from '../liste';
import { actionsEnregistrement, factureDepuisDevis, facturesParDevis, mentionLien, MESSAGES_FACTURES, valeursDupliquees } from '../factures';
import { estDevis, estProvisoire, numerotationDe, STATUT_ANNULEE } from '../../records/numerotation';
import { memoireListes as memoireParDefaut, type MemoireListes } from '../memoire';
import { joindreMentions, mentionRelance } from '../relances';
import type { Conflit } from '../../partage/fusion';
import { MESSAGES_SOURCE, sourceExterne, sourceLocale, type EnvoiMutation, type SourceEnregistrements, type TablesExternes } from '../../partage/source';
import { enregistrerOrientation, lireOrientations, orientationFicheVierge, type Orientation, type ReglagesOrientation } from '../../documents/reglages';
import { stockageLocal } from '../../documents/ecrans/stockage-local';
import type { OperationsDocuments } from './actions-documents';
import type { ContexteDocuments, GenreMessage, Message } from './contexte-documents';
import { useDocumentsPdf, type ServicesDocuments } from './documents-pdf';
import { BoutonsPaiement, useActionsPaiement } from './actions-recu';
import { useOutilAlignement } from './use-alignement';
import { useDialoguesModule } from './use-dialogues-module';
import { useDonneesModule } from './use-donnees-module';
import { useEncaissement } from './use-encaissement';
import { DialogueEncaisser } from './encaisser';
import { DialogueStatutFacture } from './statut-facture';
import { contradictionStatut, estTableFactures, type Contradiction } from '../encaissement';
import { useFormulaireModule } from './use-formulaire-module';
import { useListeModule } from './use-liste-module';
import { champDatePeriode, libellePeriode } from '../periodes';
import { stockageDeLaFenetre } from '../../platform/stockage';
import { SelecteurPeriode } from './selecteur-periode';
import { TABLE_CAISSE } from '../../records/clotures';
import { DialogueCloture, DialogueJourClos, useClotures } from './cloture-du-jour';
import { messageJourClos } from '../cloture';
import { DialogueCreationRapide, DialogueNonEnregistre, DialogueSuppression, FeuilleActions, Modale } from './dialogues';
import { FicheModule } from './fiche-module';
import { FormulaireModule } from './formulaire-module';
import { ListeModule } from './liste-module';

export type { ContexteDocuments, GenreMessage } from './contexte-documents';

export type VueModule = 'liste' | 'formulaire' | 'fiche';

export interface ProprietesEcranModule {
  config: DefinitionModule;
  utilisateur: string;
  /** Role of the signed-in account; without one the screen has the owner's rights. */
  role?: string | undefined;
  devise: string;
  structure?: Structure | undefined;
  modeFormation: boolean;
  /** Raised when the store changed outside this screen (changes pulled from the LAN): the list reloads. */
  versionDonnees?: number | undefined;
  /** The local record store (absent on a secondary device outside training mode). */
  depot: DepotEnregistrements | null;
  tablesExternes?: TablesExternes | undefined;
  onMutationExterne?: EnvoiMutation | undefined;
  telephone: boolean;
  stockage?: StockageBrouillon | undefined;
  fenetre?: Window;
  maintenant?: () => Date;
  memoire?: MemoireListes;
  actionsDocuments?: ((contexte: ContexteDocuments) => OperationsDocuments) | undefined;
  /** PDF writer and save-file operation of the documents (export, blank form, A4 viewer). */
  servicesDocuments?: ServicesDocuments | undefined;
  /** Opens WhatsApp links (payment receipts, reminders). */
  ouvreurLiens?: OuvreurLiens | undefined;
  onEntrainerFormulaire?(moduleId: string): void;
  onDonneesModifiees?(): void;
  /** A save refused because the stored record moved on: the conflict, already kept in the store. */
  onConflit?(conflit: Conflit): void;
  onDirtyChange?(sale: boolean): void;
  onVueChange?(vue: VueModule, titre: string): void;
}

/**
 * Opening a module (or switching training mode) starts from a clean screen: every view,
 * dialog, selection and message starts again, the list from its memory.
 */
export function EcranModule(props: ProprietesEcranModule) {
  return <EcranModuleOuvert key={`${props.config.id}|${props.modeFormation ? 'formation' : 'operation'}`} {...props} />;
}

// The quote–invoice links of a list, kept for the life of the list array (lists are never changed
// in place; an unchanged table hands the same array again, so a module opened again finds them).
const liensParListe = new WeakMap<object, Map<string, string[]>>();

function liensDeLaListe(table: string, liste: readonly Readonly<Enregistrement>[]): Map<string, string[]> {
  let liens = liensParListe.get(liste);
  if (!liens) {
    liens = facturesParDevis(table, liste);
    liensParListe.set(liste, liens);
  }
  return liens;
}

function EcranModuleOuvert(props: ProprietesEcranModule) {
  const { config, modeFormation, devise } = props;
  const fenetre = props.fenetre ?? window;
  const maintenant = props.maintenant ?? (() => new Date());
  const memoire = props.memoire ?? memoireParDefaut;
  const stockage = props.stockage ?? lireStockage(fenetre);
  const droits = props.role === undefined ? droitsDuRole('proprietaire') : droitsDuRole(props.role);
  const { peutEcrire, peutSupprimer } = droits;

  const { tablesExternes, onMutationExterne, depot, utilisateur } = props;
  const onConflitRef = useRef(props.onConflit);
  onConflitRef.current = props.onConflit;
  const source = useMemo<SourceEnregistrements | null>(() => {
    if (!modeFormation && tablesExternes && onMutationExterne) return sourceExterne(tablesExternes, onMutationExterne);
    return depot ? sourceLocale(depot, utilisateur, modeFormation, (c) => onConflitRef.current?.(c)) : null;
  }, [tablesExternes, onMutationExterne, depot, utilisateur, modeFormation]);

  const [vue, setVue] = useState<VueModule>('liste');
  const [fiche, setFiche] = useState<Readonly<Enregistrement> | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [enCours, setEnCours] = useState(false);
  /** An invoice's status that its amounts contradict, asked about before the save. */
  const [contradiction, setContradiction] = useState<Contradiction | null>(null);
  /** The cash line of the payment just taken, while its receipt is offered. */
  const [recuApresPaiement, setRecuApresPaiement] = useState<Readonly<Enregistrement> | null>(null);
  const signaler = (texte: string, genre: GenreMessage = 'info') => setMessage({ texte, genre });

  const local = useMemo(() => (depot && !(!modeFormation && tablesExternes && onMutationExterne) ? { depot, formation: modeFormation } : null), [depot, modeFormation, tablesExternes, onMutationExterne]);
  const donnees = useDonneesModule({
    config,
    source,
    local,
    versionDonnees: props.versionDonnees,
    signalerErreur: (texte) => signaler(texte, 'erreur'),
    // An open sheet follows the new copy of its record.
    apresLecture: (lus) => setFiche((f) => (f ? (lus.find((e) => e['id'] !== undefined && e['id'] === f['id']) ?? f) : f)),
  });
  const { references, charger } = donnees;
  const numerotationContinue = props.structure?.numerotationContinue === true;
  const liens = useMemo(() => liensDeLaListe(config.table, donnees.enregistrements), [config.table, donnees.enregistrements]);
  const actionsDe = (e: Readonly<Enregistrement>) => actionsEnregistrement(config.table, e, droits, numerotationContinue);
  const mentionDe = (e: Readonly<Enregistrement>) => mentionLien(config.table, e, liens);
  const stockagePeriodes = useMemo(() => stockageDeLaFenetre(fenetre, 'localStorage'), [fenetre]);
  const liste = useListeModule({ config, memoire, enregistrements: donnees.enregistrements, devise, peutEcrire, fenetre, stockagePeriodes, maintenant });
  // The daily close lives on the main device's own store, outside training; the invoices read
  // it too, since a payment writes a cash line.
  const surDepot = depot !== null && !tablesExternes && !modeFormation;
  const caisse = config.table === TABLE_CAISSE && surDepot;
  const paiementsEnCaisse = surDepot && estTableFactures(config.table);
  const { clotures, setClotures } = useClotures(caisse || paiementsEnCaisse ? depot : null);
  const [clotureOuverte, setClotureOuverte] = useState(false);
  const [jourClos, setJourClos] = useState<{ message: string; suite: () => void } | null>(null);
  /** Asks before a write that touches a closed day; true when the caller must stop and wait. */
  const attendreJourClos = (lignes: readonly (Readonly<Enregistrement> | undefined)[], suite: () => void, suppression = false) => {
    const texte = caisse || paiementsEnCaisse ? messageJourClos(clotures, lignes, suppression) : undefined;
    if (texte) setJourClos({ message: texte, suite });
    return texte !== undefined;
  };
  const formulaire = useFormulaireModule({ config, modeFormation, compte: utilisateur, stockage, maintenant });
  const dialogues = useDialoguesModule();

  const stockageReglages = useMemo(() => stockageLocal(), []);
  const [orientations, setOrientations] = useState<ReglagesOrientation>(() => lireOrientations(stockageReglages));
  const [listeChoisieIci, setListeChoisieIci] = useState<Orientation | undefined>(undefined);
  const defilementRef = useRef<number | null>(null);

  const colonnesTable = useMemo(() => colonnesLarges(config).map((c) => c.cle), [config]);
  const alignement = useOutilAlignement({ moduleId: config.id, stockage: stockageReglages, champs: config.champs, idsListes: liste.idsListes, colonnes: colonnesTable });
  // Only the form shows them: a list of thousands of references is not walked while the list is shown.
  const formulaireOuvert = vue === 'formulaire';
  const suggestions = useMemo(() => {
    const s: Record<string, string[]> = {};
    if (!formulaireOuvert) return s;
    for (const [table, lignes] of Object.entries(references)) s[table] = suggestionsReference(lignes, modeFormation);
    return s;
  }, [references, modeFormation, formulaireOuvert]);

  useLayoutEffect(() => {
    if (vue === 'liste' && defilementRef.current !== null) {
      fenetre.scrollTo?.(0, defilementRef.current);
      defilementRef.current = null;
    } else if (vue !== 'liste') fenetre.scrollTo?.(0, 0);
  }, [vue, fenetre]);

  // ---------------------------------------------------------------------------
  // Reports to the shell
  // ---------------------------------------------------------------------------

  const { onVueChange, onDirtyChange } = props;
  const { edition } = formulaire;
  useEffect(() => {
    const titre =
      vue === 'formulaire' ? `${edition ? 'Modifier' : 'Nouveau'} — ${config.objetCentral}` : vue === 'fiche' ? `Fiche — ${config.objetCentral}` : config.nom;
    onVueChange?.(vue, titre);
  }, [vue, edition, config, onVueChange]);

  const salete = vue === 'formulaire' && formulaire.sale;
  useEffect(() => {
    onDirtyChange?.(salete);
  }, [salete, onDirtyChange]);

  // ---------------------------------------------------------------------------
  // Views
  // ---------------------------------------------------------------------------

  const memoriser = () => liste.memoriser(fenetre.scrollY);

  function retourListe() {
    defilementRef.current = memoire.lire(config).scrollY;
    formulaire.oublierSaisie();
    dialogues.fermerQuitter();
    setVue('liste');
  }

  /** "Annuler", "Fermer", "Retour" and Back on the form or the sheet. */
  function quitterSousVue() {
    if (vue === 'formulaire' && formulaire.sale) dialogues.demanderQuitter();
    else retourListe();
  }

  function nouveau() {
    if (!peutEcrire) return signaler(MESSAGES.creationRefusee, 'erreur');
    memoriser();
    formulaire.nouveau();
    dialogues.basculerOutils(false);
    setVue('formulaire');
  }

  function modifier(e: Readonly<Enregistrement>) {
    if (!peutEcrire) return signaler(MESSAGES.modificationRefusee, 'erreur');
    if (vue === 'liste') memoriser();
    formulaire.modifier(e);
    dialogues.fermerFeuille();
    setVue('formulaire');
  }

  function ouvrirFiche(e: Readonly<Enregistrement>) {
    memoriser();
    setFiche(e);
    dialogues.fermerFeuille();
    setVue('fiche');
  }

  /**
   * `statutChoisi`: the answer to the status warning (the status to save, or null: as typed);
   * `jourClosAccepte`: the user confirmed changing a closed cash day.
   */
  async function enregistrer(statutChoisi?: string | null, jourClosAccepte = false): Promise<boolean> {
    setContradiction(null);
    if (!peutEcrire) {
      signaler(MESSAGES.enregistrementRefuse, 'erreur');
      return false;
    }
    const verification = formulaire.verifier();
    if (!verification.ok) {
      dialogues.fermerQuitter();
      signaler(MESSAGES.formulaireIncomplet(verification.nombre), 'erreur');
      return false;
    }
    const v = verification.valeurs;
    if (!source) {
      signaler(MESSAGES_SOURCE.baseAbsente, 'erreur');
      return false;
    }
    const aSauver = enregistrementASauver(config, v, edition?.id || null);
    if (statutChoisi === undefined) {
      const c = contradictionStatut(config, aSauver, devise);
      if (c) {
        dialogues.fermerQuitter();
        setContradiction(c);
        return false;
      }
    } else if (statutChoisi !== null) aSauver['statut'] = statutChoisi;
    const ancien = edition ? donnees.enregistrements.find((e) => e['id'] === edition.id) : undefined;
    if (!jourClosAccepte && attendreJourClos([ancien, v], () => void enregistrer(statutChoisi ?? null, true))) {
      dialogues.fermerQuitter();
      return false;
    }
    setEnCours(true);
    const issue = await source.enregistrer(config.table, aSauver, edition ? edition.version : null);
    setEnCours(false);
    if (!issue.ok) {
      signaler(issue.message || MESSAGES.echecEnregistrement, 'erreur');
      if (issue.conflit) retourListe();
      return false;
    }
    formulaire.apresEnregistrement();
    const texte = issue.message || (edition ? MESSAGES.modifie : MESSAGES.cree);
    signaler(issue.numero ? `${texte} ${issue.numero.message}` : texte, issue.numero?.raison === 'doublon' ? 'info' : 'succes');
    setFiche(issue.enregistrement);
    // Shown at once; the read that follows (the store's kept table) confirms the list.
    donnees.integrer(issue.enregistrement);
    retourListe();
    await charger();
    props.onDonneesModifiees?.();
    return true;
  }

  // ---------------------------------------------------------------------------
  // Duplicate, quote to invoice, cancel
  // ---------------------------------------------------------------------------

  function dupliquer(e: Readonly<Enregistrement>) {
    if (!peutEcrire) return signaler(MESSAGES.creationRefusee, 'erreur');
    if (vue === 'liste') memoriser();
    formulaire.dupliquer(valeursDupliquees(config, e, maintenant()));
    dialogues.fermerFeuille();
    setVue('formulaire');
    signaler(MESSAGES_FACTURES.duplique, 'info');
  }

  const numeroDe = (e: Readonly<Enregistrement>) => texteValeur(e[numerotationDe(config.table)?.champ ?? 'id']);

  async function transformerEnFacture(devis: Readonly<Enregistrement>) {
    dialogues.fermerFeuille();
    if (!peutEcrire) return signaler(MESSAGES.enregistrementRefuse, 'erreur');
    if (!actionsDe(devis).transformer) return signaler(MESSAGES_FACTURES.pasUnDevis, 'erreur');
    const deja = liens.get(texteValeur(devis['id']));
    if (deja && deja.length > 0) return signaler(MESSAGES_FACTURES.dejaFacture(deja.join(', ')), 'erreur');
    if (!source) return signaler(MESSAGES_SOURCE.baseAbsente, 'erreur');
    setEnCours(true);
    const issue = await source.enregistrer(config.table, factureDepuisDevis(config, devis, maintenant()), null);
    setEnCours(false);
    if (!issue.ok) return signaler(issue.message || MESSAGES.echecEnregistrement, 'erreur');
    const texte = MESSAGES_FACTURES.factureCreee(numeroDe(issue.enregistrement), numeroDe(devis));
    signaler(issue.message ? `${texte} ${issue.message}` : texte, 'succes');
    if (vue === 'liste') memoriser();
    setFiche(issue.enregistrement);
    setVue('fiche');
    await charger();
    props.onDonneesModifiees?.();
  }

  async function annulerFacture(e: Readonly<Enregistrement>) {
    dialogues.fermerFeuille();
    if (!actionsDe(e).annuler) return signaler(texteValeur(e['statut']) === STATUT_ANNULEE ? MESSAGES_FACTURES.dejaAnnulee : MESSAGES.suppressionRefusee, 'erreur');
    if (!source) return signaler(MESSAGES_SOURCE.baseAbsente, 'erreur');
    setEnCours(true);
    const issue = await source.enregistrer(config.table, { id: texteValeur(e['id']), statut: STATUT_ANNULEE }, versionDeBase(e));
    setEnCours(false);
    if (!issue.ok) return signaler(issue.message || MESSAGES.echecEnregistrement, 'erreur');
    signaler(MESSAGES_FACTURES.annulee(numeroDe(issue.enregistrement)), 'succes');
    setFiche((f) => (f && f['id'] === issue.enregistrement['id'] ? issue.enregistrement : f));
    await charger();
    props.onDonneesModifiees?.();
  }

  const encaissement = useEncaissement({
    config,
    depot,
    tablesExternes,
    onMutationExterne,
    utilisateur,
    modeFormation,
    devise,
    peutEcrire,
    maintenant,
    signaler,
    apres: async (ecrite, ligne) => {
      if (ecrite) setFiche((f) => (f && f['id'] === ecrite['id'] ? ecrite : f));
      // The receipt is offered at once once the line has its number (the main device).
      if (ligne && !estProvisoire(ligne['numero_piece'])) setRecuApresPaiement(ligne);
      await charger();
      props.onDonneesModifiees?.();
    },
    attendreJourClos: (date, suite) => attendreJourClos([{ date_operation: date }], suite),
  });
  /** The sheet's and the action sheet's "Encaisser", when the record offers it. */
  function encaisserDepuis(e: Readonly<Enregistrement> | null): (() => void) | undefined {
    if (!e || !encaissement.encaissable(e)) return undefined;
    return () => {
      dialogues.fermerFeuille();
      encaissement.ouvrir(e);
    };
  }

  // ---------------------------------------------------------------------------
  // Quick create
  // ---------------------------------------------------------------------------

  function ouvrirCreationRapide(champ: DefinitionChamp) {
    const cible = moduleReference(champ);
    if (!cible) return;
    dialogues.ouvrirCreationRapide({ champ, module: cible, valeurs: valeursCreationRapide(cible, maintenant()), message: '' });
  }

  async function creerRapidement() {
    const cr = dialogues.creationRapide;
    if (!cr) return;
    if (!peutEcrire) return dialogues.majCreationRapide({ message: MESSAGES.creationRapideRefusee });
    const v = calculerChamps(cr.module, cr.valeurs);
    const erreur = verifierCreationRapide(cr.module, v);
    if (erreur) return dialogues.majCreationRapide({ valeurs: v, message: erreur });
    if (!source) return dialogues.majCreationRapide({ message: MESSAGES_SOURCE.baseAbsente });
    setEnCours(true);
    const issue = await source.enregistrer(cr.module.table, enregistrementASauver(cr.module, v, null), null);
    setEnCours(false);
    if (!issue.ok) return dialogues.majCreationRapide({ valeurs: v, message: issue.message || MESSAGES.echecCreationRapide });
    const refs = await charger();
    const cle = cleAffichage(issue.enregistrement);
    formulaire.changer(cr.champ.cle, cle, refs);
    dialogues.fermerCreationRapide();
    props.onDonneesModifiees?.();
    signaler(issue.message || MESSAGES.creeEtSelectionne(cr.module.objetCentral, cle), 'succes');
  }

  // ---------------------------------------------------------------------------
  // Delete
  // ---------------------------------------------------------------------------

  function demanderSuppression(ids: string[], libelle: string) {
    if (!peutSupprimer) return signaler(MESSAGES.suppressionRefusee, 'erreur');
    dialogues.demanderSuppression({ ids, libelle });
  }

  async function confirmerSuppression(jourClosAccepte = false, demande = dialogues.suppression) {
    if (!demande) return;
    if (!peutSupprimer || !source) {
      dialogues.fermerSuppression();
      return signaler(peutSupprimer ? MESSAGES_SOURCE.baseAbsente : MESSAGES.suppressionRefusee, 'erreur');
    }
    const visees = donnees.enregistrements.filter((e) => demande.ids.includes(texteValeur(e['id'])));
    if (!jourClosAccepte && attendreJourClos(visees, () => void confirmerSuppression(true, demande), true)) return dialogues.fermerSuppression();
    setEnCours(true);
    const issue = await source.supprimer(config.table, demande.ids);
    setEnCours(false);
    dialogues.fermerSuppression();
    if (issue.ok) {
      liste.retirerDeSelection(demande.ids);
      if (fiche && demande.ids.includes(texteValeur(fiche['id']))) {
        setFiche(null);
        if (vue === 'fiche') retourListe();
      }
    }
    await charger();
    if (issue.ok) {
      props.onDonneesModifiees?.();
      signaler(MESSAGES.supprimes(issue.nombre), 'succes');
    } else signaler(issue.message || MESSAGES.echecSuppression, 'erreur');
  }

  // ---------------------------------------------------------------------------
  // Back
  // ---------------------------------------------------------------------------

  const retourRef = useRef<(e: Event) => void>(() => undefined);
  retourRef.current = (e: Event) => {
    if (encaissement.etat || contradiction || recuApresPaiement) {
      encaissement.fermer();
      setContradiction(null);
      setRecuApresPaiement(null);
      return e.preventDefault();
    }
    if (jourClos || clotureOuverte) {
      e.preventDefault();
      return jourClos ? setJourClos(null) : setClotureOuverte(false);
    }
    if (dialogues.fermerPourRetour(pdf.ouvert, pdf.fermer)) return e.preventDefault();
    if (vue !== 'liste') {
      e.preventDefault();
      quitterSousVue();
    }
  };
  useEffect(() => {
    const surRetour = (e: Event) => retourRef.current(e);
    fenetre.addEventListener('tavrin-back-module', surRetour);
    return () => fenetre.removeEventListener('tavrin-back-module', surRetour);
  }, [fenetre]);

  // ---------------------------------------------------------------------------
  // Documents
  // ---------------------------------------------------------------------------

  const contexteDocuments: ContexteDocuments = {
    module: config,
    structure: props.structure,
    devise,
    periode: libellePeriode(liste.periode, maintenant()),
    listes: liste.listes,
    selection: liste.selectionnes,
    enregistrement: dialogues.feuille ?? fiche,
    peutEcrire,
    orientations: { liste: orientations.liste, fiche: orientations.fiche, vierge: orientationFicheVierge(orientations, listeChoisieIci) },
    alignement: alignement.reglages,
    signaler,
    apresImport: async () => {
      await charger();
      props.onDonneesModifiees?.();
    },
    source,
  };
  const autresDocuments = props.actionsDocuments?.(contexteDocuments);
  // The key stays on the main device: only its own store signs, and never training records.
  const signer = depot && !tablesExternes && !modeFormation ? async (d: DonneesVerifiees) => codeVerification(d, await cleSignature(depot)) : undefined;
  const pdf = useDocumentsPdf({
    contexte: contexteDocuments,
    services: props.servicesDocuments,
    maintenant,
    message: message?.texte ?? '',
    partagerFiche: autresDocuments?.whatsapp,
    codeVerification: signer,
    changerOrientation: (type, o) => {
      setOrientations(enregistrerOrientation(stockageReglages, type, o));
      if (type === 'liste') setListeChoisieIci(o);
    },
  });
  const documents: OperationsDocuments | undefined =
    autresDocuments || props.servicesDocuments ? { ...autresDocuments, ...pdf.operations } : undefined;
  const paiements = useActionsPaiement({
    module: config,
    structure: props.structure ?? structureParDefaut(),
    source,
    services: props.servicesDocuments,
    ouvreur: props.ouvreurLiens,
    codeVerification: signer,
    peutEcrire,
    maintenant,
    signaler,
    apresRelance: async (ecrit) => {
      setFiche((f) => (f && f['id'] === ecrit['id'] ? ecrit : f));
      await charger();
      props.onDonneesModifiees?.();
    },
  });
  // ---------------------------------------------------------------------------
  // Render
  // ---------------------------------------------------------------------------

  const titreContexte = vue === 'formulaire' ? `${edition ? 'Modifier' : 'Nouveau'} · ${config.objetCentral}` : `Fiche · ${config.objetCentral}`;

  return (
    <section class={`tavrin-ecran-module${props.telephone ? ' tavrin-module-telephone' : ''}`} data-testid="ecran-module" data-module={config.id} data-vue={vue}>
      {props.telephone && vue !== 'liste' && (
        <div class="tavrin-barre-contextuelle tavrin-barre-module" data-testid="barre-contextuelle-module">
          <button type="button" class="tavrin-bouton-contexte" data-testid="btn-retour-module" onClick={quitterSousVue}>
            <span aria-hidden="true">‹</span>
            <span>Retour</span>
          </button>
          <span class="tavrin-barre-contextuelle-titre" data-testid="titre-contexte-module">
            {titreContexte}
          </span>
          <button
            type="button"
            class="tavrin-bouton-contexte"
            data-testid={vue === 'formulaire' ? 'btn-annuler-contexte' : 'btn-fermer-contexte'}
            onClick={vue === 'formulaire' ? quitterSousVue : retourListe}
          >
            {vue === 'formulaire' ? 'Annuler' : 'Fermer'}
          </button>
        </div>
      )}

      {message && (
        <div class={`tavrin-message-module tavrin-message-${message.genre}`} role="status" data-testid="message-module">
          <span>{message.texte}</span>
          <button type="button" class="tavrin-bouton tavrin-petit" aria-label="Fermer le message" data-testid="btn-fermer-message" onClick={() => setMessage(null)}>
            Fermer
          </button>
        </div>
      )}

      {vue === 'liste' && (
        <ListeModule
          module={config}
          devise={devise}
          telephone={props.telephone}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          chargement={donnees.chargement}
          total={donnees.enregistrements.length}
          listes={liste.listes}
          tuiles={liste.tuiles}
          compte={liste.compte}
          recherche={liste.recherche}
          filtreStatut={liste.filtreStatut}
          tri={liste.tri}
          selection={liste.selection}
          outilsOuverts={dialogues.outilsOuverts}
          documents={documents}
          alignement={alignement}
          orientationListe={orientations.liste}
          stockageReglages={stockageReglages}
          onOrientationListe={(o, r) => {
            setOrientations(r);
            setListeChoisieIci(o);
          }}
          onRecherche={liste.chercher}
          onFiltre={liste.filtrer}
          onClicEnTete={liste.clicEnTete}
          onDoubleClicEnTete={liste.doubleClicEnTete}
          onSelection={liste.basculerSelection}
          onToutSelectionner={liste.toutSelectionner}
          onAjouter={nouveau}
          onOuvrir={ouvrirFiche}
          onModifier={modifier}
          onActions={dialogues.ouvrirFeuille}
          onDupliquer={dupliquer}
          mention={(e) => joindreMentions(estDevis(config.table, e) ? mentionDe(e) : undefined, mentionRelance(e))}
          actionsLigne={(e) => <BoutonsPaiement actions={paiements} enregistrement={e} lieu="ligne" />}
          encaissable={encaissement.encaissable}
          onEncaisser={encaissement.ouvrir}
          onSupprimerSelection={() => {
            const ids = [...liste.selection];
            demanderSuppression(ids, `${ids.length} élément(s) sélectionné(s)`);
          }}
          onEffacerFiltres={liste.effacerFiltres}
          onOutils={dialogues.basculerOutils}
          periode={
            champDatePeriode(config) && (
              <SelecteurPeriode key={JSON.stringify(liste.periode)} periode={liste.periode} onChange={liste.choisirPeriode} maintenant={maintenant} />
            )
          }
          outilsModule={
            caisse && (
              <button
                type="button"
                class="tavrin-bouton"
                data-testid="btn-cloture-jour"
                onClick={() => {
                  setClotureOuverte(true);
                  dialogues.basculerOutils(false);
                }}
              >
                Clôture du jour
              </button>
            )
          }
        />
      )}

      {vue === 'formulaire' && (
        <FormulaireModule
          module={config}
          valeurs={formulaire.valeurs}
          erreurs={formulaire.erreurs}
          edition={edition !== null}
          brouillonRestaure={formulaire.brouillonRestaure}
          tentativeRefusee={formulaire.tentativeRefusee}
          devise={devise}
          telephone={props.telephone}
          largeur={fenetre.innerWidth}
          peutEcrire={peutEcrire}
          modeFormation={modeFormation}
          enCours={enCours}
          suggestions={suggestions}
          maintenant={maintenant}
          onChange={(cle, v) => formulaire.changer(cle, v, references)}
          onEffacerBrouillon={formulaire.effacerLeBrouillon}
          onCreationRapide={ouvrirCreationRapide}
          onEntrainer={() => props.onEntrainerFormulaire?.(config.id)}
          onAnnuler={quitterSousVue}
          onEnregistrer={() => void enregistrer()}
        />
      )}

      {vue === 'fiche' && fiche && (
        <FicheModule
          module={config}
          enregistrement={fiche}
          devise={devise}
          telephone={props.telephone}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          documents={documents}
          orientationFiche={orientations.fiche}
          stockageReglages={stockageReglages}
          onOrientationFiche={(_o, r) => setOrientations(r)}
          onModifier={() => modifier(fiche)}
          onSupprimer={() => demanderSuppression([texteValeur(fiche['id'])], `cette fiche (${config.objetCentral})`)}
          onRetour={retourListe}
          actions={actionsDe(fiche)}
          mention={joindreMentions(mentionDe(fiche), mentionRelance(fiche))}
          autresActions={<BoutonsPaiement actions={paiements} enregistrement={fiche} lieu="fiche" />}
          onDupliquer={() => dupliquer(fiche)}
          onTransformer={() => void transformerEnFacture(fiche)}
          onAnnuler={() => void annulerFacture(fiche)}
          onEncaisser={encaisserDepuis(fiche)}
        />
      )}

      {dialogues.feuille && (
        <FeuilleActions
          titre={cleAffichage(dialogues.feuille)}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          documents={documents}
          onFermer={dialogues.fermerFeuille}
          onOuvrir={() => dialogues.feuille && ouvrirFiche(dialogues.feuille)}
          onModifier={() => dialogues.feuille && modifier(dialogues.feuille)}
          onSupprimer={() => dialogues.feuille && demanderSuppression([texteValeur(dialogues.feuille['id'])], cleAffichage(dialogues.feuille))}
          actions={actionsDe(dialogues.feuille)}
          onDupliquer={() => dialogues.feuille && dupliquer(dialogues.feuille)}
          onTransformer={() => dialogues.feuille && void transformerEnFacture(dialogues.feuille)}
          onAnnuler={() => dialogues.feuille && void annulerFacture(dialogues.feuille)}
          autresActions={<BoutonsPaiement actions={paiements} enregistrement={dialogues.feuille} lieu="feuille" onApres={dialogues.fermerFeuille} />}
          onEncaisser={encaisserDepuis(dialogues.feuille)}
        />
      )}

      {encaissement.etat && (
        <DialogueEncaisser
          module={config}
          etat={encaissement.etat}
          devise={devise}
          maintenant={maintenant}
          onChange={encaissement.changer}
          onAnnuler={encaissement.fermer}
          onValider={encaissement.valider}
        />
      )}

      {recuApresPaiement && (
        <Modale nom="Reçu de paiement" testid="dialogue-recu-paiement" onFermer={() => setRecuApresPaiement(null)}>
          <h2>Reçu de paiement {texteValeur(recuApresPaiement['numero_piece'])}</h2>
          <p>Paiement enregistré. Imprimez ou envoyez le reçu maintenant, ou plus tard depuis sa ligne de caisse.</p>
          <div class="tavrin-dialogue-actions">
            <BoutonsPaiement actions={paiements} enregistrement={recuApresPaiement} lieu="fiche" onApres={() => setRecuApresPaiement(null)} />
            <button type="button" class="tavrin-bouton" data-testid="btn-fermer-recu-paiement" onClick={() => setRecuApresPaiement(null)}>
              Fermer
            </button>
          </div>
        </Modale>
      )}

      {dialogues.suppression && (
        <DialogueSuppression libelle={dialogues.suppression.libelle} enCours={enCours} onAnnuler={dialogues.fermerSuppression} onConfirmer={() => void confirmerSuppression()} />
      )}

      {dialogues.creationRapide && (
        <DialogueCreationRapide
          module={dialogues.creationRapide.module}
          valeurs={dialogues.creationRapide.valeurs}
          message={dialogues.creationRapide.message}
          enCours={enCours}
          devise={devise}
          maintenant={maintenant}
          onChange={dialogues.changerCreationRapide}
          onAnnuler={dialogues.fermerCreationRapide}
          onCreer={() => void creerRapidement()}
        />
      )}

      {contradiction && (
        <DialogueStatutFacture
          contradiction={contradiction}
          enCours={enCours}
          onCorriger={() => void enregistrer(contradiction.statut)}
          onGarder={() => void enregistrer(null)}
          onRevenir={() => setContradiction(null)}
        />
      )}

      {pdf.visualiseur}

      {clotureOuverte && depot && (
        <DialogueCloture
          depot={depot}
          lignes={donnees.enregistrements}
          clotures={clotures}
          utilisateur={utilisateur}
          peutEcrire={peutEcrire}
          devise={devise}
          structure={props.structure}
          services={props.servicesDocuments}
          maintenant={maintenant}
          onClotures={setClotures}
          onFermer={() => setClotureOuverte(false)}
        />
      )}

      {jourClos && (
        <DialogueJourClos
          message={jourClos.message}
          onAnnuler={() => setJourClos(null)}
          onConfirmer={() => {
            const { suite } = jourClos;
            setJourClos(null);
            suite();
          }}
        />
      )}

      {dialogues.quitter && (
        <DialogueNonEnregistre enCours={enCours} onContinuer={dialogues.fermerQuitter} onAbandonner={retourListe} onEnregistrer={() => void enregistrer()} />
      )}
    </section>
  );
}

function lireStockage(fenetre: Window): StockageBrouillon | undefined {
  try {
    return fenetre.localStorage;
  } catch {
    return undefined;
  }
}
