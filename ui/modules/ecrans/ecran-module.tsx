// The module screen: the list, the form and the detail sheet of one business module, with its
// dialogs, on the local record store or, on a secondary device, on the LAN snapshot.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { droitsDuRole } from '../../access/droits';
import {
  calculerChamps,
  cleAffichage,
  suggestionsReference,
  type DefinitionChamp,
  type DefinitionModule,
  type Enregistrement,
  type SensTri,
} from '../../records/catalogue';
import type { DepotEnregistrements } from '../../records/depot';
import type { Structure } from '../../organisation/structure';
import {
  changerValeur,
  cleBrouillon,
  ecrireBrouillon,
  effacerBrouillon,
  enregistrementASauver,
  lireBrouillon,
  MESSAGES,
  moduleReference,
  tablesReferencees,
  validerFormulaire,
  valeursCreationRapide,
  valeursEdition,
  valeursNouveauFormulaire,
  verifierCreationRapide,
  versionDeBase,
  type References,
  type StockageBrouillon,
  type Valeurs,
} from '../formulaire';
import { colonnesLarges, filtrerEnregistrements, ligneCompte, preparerRecherche, texteValeur, TOUS, trierEnregistrements, triApresClic, tuilesIndicateurs } from '../liste';
import { memoireListes as memoireParDefaut, type MemoireListes } from '../memoire';
import type { Conflit } from '../../partage/fusion';
import { MESSAGES_SOURCE, sourceExterne, sourceLocale, type EnvoiMutation, type SourceEnregistrements, type TablesExternes } from '../../partage/source';
import { enregistrerOrientation, lireOrientations, orientationFicheVierge, type Orientation, type ReglagesAlignement, type ReglagesOrientation } from '../../documents/reglages';
import { stockageLocal } from '../../documents/ecrans/stockage-local';
import type { OperationsDocuments } from './actions-documents';
import { useDocumentsPdf, type ServicesDocuments } from './documents-pdf';
import { useOutilAlignement } from './use-alignement';
import { DialogueCreationRapide, DialogueNonEnregistre, DialogueSuppression, FeuilleActions } from './dialogues';
import { FicheModule } from './fiche-module';
import { FormulaireModule } from './formulaire-module';
import { idDe, ListeModule } from './liste-module';

export type VueModule = 'liste' | 'formulaire' | 'fiche';

/** What the document and exchange operations need from the screen to build their documents. */
export interface ContexteDocuments {
  module: DefinitionModule;
  structure: Structure | undefined;
  devise: string;
  /** Records listed now (filtered and sorted). */
  listes: readonly Readonly<Enregistrement>[];
  /** Selected records, in list order. */
  selection: readonly Readonly<Enregistrement>[];
  /** Record of the open sheet, or of the row action sheet. */
  enregistrement: Readonly<Enregistrement> | null;
  peutEcrire: boolean;
  /** Orientations of the list, the record sheet and the blank form for documents made now. */
  orientations: { liste: Orientation; fiche: Orientation; vierge: Orientation };
  /** The module's table alignment settings. */
  alignement: ReglagesAlignement;
  /** Reports on the screen's message line. */
  signaler(texte: string, genre?: GenreMessage): void;
  /** Reloads the list after records came in (CSV import), then tells the shell. */
  apresImport(): Promise<void>;
  source: SourceEnregistrements | null;
}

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
  onEntrainerFormulaire?(moduleId: string): void;
  onDonneesModifiees?(): void;
  /** A save refused because the stored record moved on: the conflict, already kept in the store. */
  onConflit?(conflit: Conflit): void;
  onDirtyChange?(sale: boolean): void;
  onVueChange?(vue: VueModule, titre: string): void;
}

export type GenreMessage = 'succes' | 'erreur' | 'info';
interface Message {
  texte: string;
  genre: GenreMessage;
}

interface DemandeSuppression {
  ids: string[];
  libelle: string;
}

interface CreationRapide {
  champ: DefinitionChamp;
  module: DefinitionModule;
  valeurs: Valeurs;
  message: string;
}

export function EcranModule(props: ProprietesEcranModule) {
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
  const [chargement, setChargement] = useState(true);
  const [enregistrements, setEnregistrements] = useState<Enregistrement[]>([]);
  const [references, setReferences] = useState<References>({});
  const initial = useMemo(() => memoire.lire(config), [config, memoire]);
  const [recherche, setRecherche] = useState(initial.recherche);
  const [filtreStatut, setFiltreStatut] = useState(initial.filtreStatut);
  const [tri, setTri] = useState<{ colonne: string | null; sens: SensTri }>({ colonne: initial.triColonne, sens: initial.triSens });
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [valeurs, setValeurs] = useState<Valeurs>({});
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [edition, setEdition] = useState<{ id: string; version: number } | null>(null);
  const [sale, setSale] = useState(false);
  const [fiche, setFiche] = useState<Readonly<Enregistrement> | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [suppression, setSuppression] = useState<DemandeSuppression | null>(null);
  const [dialogueQuitter, setDialogueQuitter] = useState(false);
  const [creationRapide, setCreationRapide] = useState<CreationRapide | null>(null);
  const [feuille, setFeuille] = useState<Readonly<Enregistrement> | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [enCours, setEnCours] = useState(false);

  const stockageReglages = useMemo(() => stockageLocal(), []);
  const [orientations, setOrientations] = useState<ReglagesOrientation>(() => lireOrientations(stockageReglages));
  const [listeChoisieIci, setListeChoisieIci] = useState<Orientation | undefined>(undefined);

  const valeursRef = useRef(valeurs);
  valeursRef.current = valeurs;
  const chargementRef = useRef(0);
  const defilementRef = useRef<number | null>(null);

  const signaler = (texte: string, genre: GenreMessage = 'info') => setMessage({ texte, genre });

  // ---------------------------------------------------------------------------
  // Loading
  // ---------------------------------------------------------------------------

  async function charger(): Promise<References> {
    const jeton = ++chargementRef.current;
    if (!source) {
      setEnregistrements([]);
      setChargement(false);
      signaler(MESSAGES_SOURCE.baseAbsente, 'erreur');
      return {};
    }
    let lus: Enregistrement[] = [];
    try {
      lus = await source.lire(config.table);
    } catch (erreur) {
      if (jeton === chargementRef.current) signaler(erreur instanceof Error && erreur.message ? erreur.message : 'Lecture des données impossible.', 'erreur');
    }
    // The list shows as soon as its own table is read; the referenced tables follow.
    if (jeton === chargementRef.current) {
      setEnregistrements(lus);
      setChargement(false);
      // An open sheet follows the new copy of its record.
      setFiche((f) => (f ? (lus.find((e) => e['id'] !== undefined && e['id'] === f['id']) ?? f) : f));
    }
    const refs: Record<string, Enregistrement[]> = {};
    for (const table of tablesReferencees(config)) {
      refs[table] = await source.lire(table).catch(() => []);
    }
    if (jeton === chargementRef.current) setReferences(refs);
    return refs;
  }

  // Opening a module (or switching training mode) starts from a clean screen and the list memory.
  useLayoutEffect(() => {
    const m = memoire.lire(config);
    setVue('liste');
    setChargement(true);
    setEnregistrements([]);
    setReferences({});
    setRecherche(m.recherche);
    setFiltreStatut(m.filtreStatut);
    setTri({ colonne: m.triColonne, sens: m.triSens });
    setSelection(new Set());
    setValeurs({});
    setErreurs({});
    setEdition(null);
    setSale(false);
    setFiche(null);
    setMessage(null);
    setSuppression(null);
    setDialogueQuitter(false);
    setCreationRapide(null);
    setFeuille(null);
    setOutilsOuverts(false);
    setOrientations(lireOrientations(stockageReglages));
    setListeChoisieIci(undefined);
    defilementRef.current = null;
    // Only a change of module or of training mode starts the screen again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [config.id, modeFormation]);

  useEffect(() => {
    void charger();
    // Reloads when the module, the training flag, the records' origin (a new snapshot) or the
    // store's content (changes pulled from the LAN) change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [source, config.id, props.versionDonnees]);

  const filtres = useMemo(() => filtrerEnregistrements(enregistrements, config, recherche, filtreStatut), [enregistrements, config, recherche, filtreStatut]);
  const listes = useMemo(() => trierEnregistrements(filtres, config, tri.colonne, tri.sens), [filtres, config, tri.colonne, tri.sens]);
  const tuiles = useMemo(() => tuilesIndicateurs(config, filtres, devise), [config, filtres, devise]);
  const compte = useMemo(() => ligneCompte(filtres, peutEcrire), [filtres, peutEcrire]);

  // The searchable text of each record is prepared in small slices after the list shows, before
  // the first letter is typed.
  useEffect(
    () =>
      preparerRecherche(enregistrements, (suite) => {
        const id = fenetre.setTimeout(suite, 16);
        return () => fenetre.clearTimeout(id);
      }, 250),
    [enregistrements, fenetre],
  );

  const colonnesTable = useMemo(() => colonnesLarges(config).map((c) => c.cle), [config]);
  const idsListes = useMemo(() => listes.map(idDe), [listes]);
  const alignement = useOutilAlignement({ moduleId: config.id, stockage: stockageReglages, champs: config.champs, idsListes, colonnes: colonnesTable });
  const suggestions = useMemo(() => {
    const s: Record<string, string[]> = {};
    for (const [table, lignes] of Object.entries(references)) s[table] = suggestionsReference(lignes, modeFormation);
    return s;
  }, [references, modeFormation]);

  // ---------------------------------------------------------------------------
  // List state memory and scroll
  // ---------------------------------------------------------------------------

  const memoriser = (scrollY = fenetre.scrollY) =>
    memoire.ecrire(config.id, { recherche, filtreStatut, triColonne: tri.colonne, triSens: tri.sens, scrollY });

  useEffect(() => {
    const avant = memoire.lire(config);
    memoire.ecrire(config.id, { recherche, filtreStatut, triColonne: tri.colonne, triSens: tri.sens, scrollY: avant.scrollY });
    // Written whenever search, filter or sort change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recherche, filtreStatut, tri]);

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
  useEffect(() => {
    const titre =
      vue === 'formulaire' ? `${edition ? 'Modifier' : 'Nouveau'} — ${config.objetCentral}` : vue === 'fiche' ? `Fiche — ${config.objetCentral}` : config.nom;
    onVueChange?.(vue, titre);
  }, [vue, edition, config, onVueChange]);

  const salete = vue === 'formulaire' && sale;
  useEffect(() => {
    onDirtyChange?.(salete);
  }, [salete, onDirtyChange]);

  // ---------------------------------------------------------------------------
  // Views
  // ---------------------------------------------------------------------------

  function retourListe() {
    defilementRef.current = memoire.lire(config).scrollY;
    setSale(false);
    setDialogueQuitter(false);
    setVue('liste');
  }

  /** "Annuler", "Fermer", "Retour" and Back on the form or the sheet. */
  function quitterSousVue() {
    if (vue === 'formulaire' && sale) setDialogueQuitter(true);
    else retourListe();
  }

  function nouveau() {
    if (!peutEcrire) return signaler(MESSAGES.creationRefusee, 'erreur');
    memoriser();
    const brouillon = lireBrouillon(stockage, cleBrouillon(config.id, modeFormation));
    setValeurs(valeursNouveauFormulaire(config, brouillon, maintenant()));
    setErreurs({});
    setEdition(null);
    setSale(false);
    setOutilsOuverts(false);
    setVue('formulaire');
  }

  function modifier(e: Readonly<Enregistrement>) {
    if (!peutEcrire) return signaler(MESSAGES.modificationRefusee, 'erreur');
    if (vue === 'liste') memoriser();
    setValeurs(valeursEdition(config, e));
    setErreurs({});
    setEdition({ id: texteValeur(e['id']), version: versionDeBase(e) });
    setSale(false);
    setFeuille(null);
    setVue('formulaire');
  }

  function ouvrirFiche(e: Readonly<Enregistrement>) {
    memoriser();
    setFiche(e);
    setFeuille(null);
    setVue('fiche');
  }

  function changer(cle: string, valeur: unknown) {
    const suivantes = changerValeur(config, valeursRef.current, cle, valeur, references, modeFormation);
    valeursRef.current = suivantes;
    setValeurs(suivantes);
    setSale(true);
    if (!edition) ecrireBrouillon(stockage, cleBrouillon(config.id, modeFormation), suivantes);
  }

  async function enregistrer(): Promise<boolean> {
    if (!peutEcrire) {
      signaler(MESSAGES.enregistrementRefuse, 'erreur');
      return false;
    }
    const v = calculerChamps(config, valeursRef.current);
    setValeurs(v);
    const trouvees = validerFormulaire(config, v);
    setErreurs(trouvees);
    if (Object.keys(trouvees).length > 0) {
      setDialogueQuitter(false);
      return false;
    }
    if (!source) {
      signaler(MESSAGES_SOURCE.baseAbsente, 'erreur');
      return false;
    }
    setEnCours(true);
    const issue = await source.enregistrer(config.table, enregistrementASauver(config, v, edition?.id || null), edition ? edition.version : null);
    setEnCours(false);
    if (!issue.ok) {
      signaler(issue.message || MESSAGES.echecEnregistrement, 'erreur');
      if (issue.conflit) retourListe();
      return false;
    }
    if (!edition) effacerBrouillon(stockage, cleBrouillon(config.id, modeFormation));
    signaler(issue.message || (edition ? MESSAGES.modifie : MESSAGES.cree), 'succes');
    setFiche(issue.enregistrement);
    retourListe();
    await charger();
    props.onDonneesModifiees?.();
    return true;
  }

  // ---------------------------------------------------------------------------
  // Quick create
  // ---------------------------------------------------------------------------

  function ouvrirCreationRapide(champ: DefinitionChamp) {
    const cible = moduleReference(champ);
    if (!cible) return;
    setCreationRapide({ champ, module: cible, valeurs: valeursCreationRapide(cible, maintenant()), message: '' });
  }

  async function creerRapidement() {
    const cr = creationRapide;
    if (!cr) return;
    if (!peutEcrire) return setCreationRapide({ ...cr, message: MESSAGES.creationRapideRefusee });
    const v = calculerChamps(cr.module, cr.valeurs);
    const erreur = verifierCreationRapide(cr.module, v);
    if (erreur) return setCreationRapide({ ...cr, valeurs: v, message: erreur });
    if (!source) return setCreationRapide({ ...cr, message: MESSAGES_SOURCE.baseAbsente });
    setEnCours(true);
    const issue = await source.enregistrer(cr.module.table, enregistrementASauver(cr.module, v, null), null);
    setEnCours(false);
    if (!issue.ok) return setCreationRapide({ ...cr, valeurs: v, message: issue.message || MESSAGES.echecCreationRapide });
    const refs = await charger();
    const cle = cleAffichage(issue.enregistrement);
    const suivantes = changerValeur(config, valeursRef.current, cr.champ.cle, cle, refs, modeFormation);
    valeursRef.current = suivantes;
    setValeurs(suivantes);
    setSale(true);
    if (!edition) ecrireBrouillon(stockage, cleBrouillon(config.id, modeFormation), suivantes);
    setCreationRapide(null);
    props.onDonneesModifiees?.();
    signaler(issue.message || MESSAGES.creeEtSelectionne(cr.module.objetCentral, cle), 'succes');
  }

  // ---------------------------------------------------------------------------
  // Delete
  // ---------------------------------------------------------------------------

  function demanderSuppression(ids: string[], libelle: string) {
    if (!peutSupprimer) return signaler(MESSAGES.suppressionRefusee, 'erreur');
    setFeuille(null);
    setSuppression({ ids, libelle });
  }

  async function confirmerSuppression() {
    const demande = suppression;
    if (!demande) return;
    if (!peutSupprimer || !source) {
      setSuppression(null);
      return signaler(peutSupprimer ? MESSAGES_SOURCE.baseAbsente : MESSAGES.suppressionRefusee, 'erreur');
    }
    setEnCours(true);
    const issue = await source.supprimer(config.table, demande.ids);
    setEnCours(false);
    setSuppression(null);
    const supprimes = new Set(demande.ids);
    if (issue.ok) {
      setSelection((s) => new Set([...s].filter((id) => !supprimes.has(id))));
      if (fiche && supprimes.has(texteValeur(fiche['id']))) {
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
    const consommer = (action: () => void) => {
      e.preventDefault();
      action();
    };
    if (dialogueQuitter) return consommer(() => setDialogueQuitter(false));
    if (outilsOuverts) return consommer(() => setOutilsOuverts(false));
    if (suppression) return consommer(() => setSuppression(null));
    if (creationRapide) return consommer(() => setCreationRapide(null));
    if (pdf.ouvert) return consommer(pdf.fermer);
    if (feuille) return consommer(() => setFeuille(null));
    if (vue !== 'liste') return consommer(quitterSousVue);
  };
  useEffect(() => {
    const surRetour = (e: Event) => retourRef.current(e);
    fenetre.addEventListener('tavrin-back-module', surRetour);
    return () => fenetre.removeEventListener('tavrin-back-module', surRetour);
  }, [fenetre]);

  // ---------------------------------------------------------------------------
  // Documents
  // ---------------------------------------------------------------------------

  const selectionnes = listes.filter((e, i) => selection.has(idDe(e, i)));
  const contexteDocuments: ContexteDocuments = {
    module: config,
    structure: props.structure,
    devise,
    listes,
    selection: selectionnes,
    enregistrement: feuille ?? fiche,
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
  const pdf = useDocumentsPdf({
    contexte: contexteDocuments,
    services: props.servicesDocuments,
    maintenant,
    message: message?.texte ?? '',
    partagerFiche: autresDocuments?.whatsapp,
    changerOrientation: (type, o) => {
      setOrientations(enregistrerOrientation(stockageReglages, type, o));
      if (type === 'liste') setListeChoisieIci(o);
    },
  });
  const documents: OperationsDocuments | undefined =
    autresDocuments || props.servicesDocuments ? { ...autresDocuments, ...pdf.operations } : undefined;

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
          chargement={chargement}
          total={enregistrements.length}
          listes={listes}
          tuiles={tuiles}
          compte={compte}
          recherche={recherche}
          filtreStatut={filtreStatut}
          tri={tri}
          selection={selection}
          outilsOuverts={outilsOuverts}
          documents={documents}
          alignement={alignement}
          orientationListe={orientations.liste}
          stockageReglages={stockageReglages}
          onOrientationListe={(o, r) => {
            setOrientations(r);
            setListeChoisieIci(o);
          }}
          onRecherche={setRecherche}
          onFiltre={setFiltreStatut}
          onTri={(colonne) => setTri((t) => triApresClic(t, colonne))}
          onSelection={(id) =>
            setSelection((s) => {
              const n = new Set(s);
              if (n.has(id)) n.delete(id);
              else n.add(id);
              return n;
            })
          }
          onToutSelectionner={() =>
            setSelection((s) => {
              return idsListes.length > 0 && idsListes.every((id) => s.has(id)) ? new Set() : new Set(idsListes);
            })
          }
          onAjouter={nouveau}
          onOuvrir={ouvrirFiche}
          onModifier={modifier}
          onActions={setFeuille}
          onSupprimerSelection={() => demanderSuppression([...selection], `${selection.size} élément(s) sélectionné(s)`)}
          onEffacerFiltres={() => {
            setRecherche('');
            setFiltreStatut(TOUS);
          }}
          onOutils={setOutilsOuverts}
        />
      )}

      {vue === 'formulaire' && (
        <FormulaireModule
          module={config}
          valeurs={valeurs}
          erreurs={erreurs}
          edition={edition !== null}
          devise={devise}
          telephone={props.telephone}
          largeur={fenetre.innerWidth}
          peutEcrire={peutEcrire}
          modeFormation={modeFormation}
          enCours={enCours}
          suggestions={suggestions}
          maintenant={maintenant}
          onChange={changer}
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
        />
      )}

      {feuille && (
        <FeuilleActions
          titre={cleAffichage(feuille)}
          peutEcrire={peutEcrire}
          peutSupprimer={peutSupprimer}
          documents={documents}
          onFermer={() => setFeuille(null)}
          onOuvrir={() => ouvrirFiche(feuille)}
          onModifier={() => modifier(feuille)}
          onSupprimer={() => demanderSuppression([texteValeur(feuille['id'])], cleAffichage(feuille))}
        />
      )}

      {suppression && (
        <DialogueSuppression libelle={suppression.libelle} enCours={enCours} onAnnuler={() => setSuppression(null)} onConfirmer={() => void confirmerSuppression()} />
      )}

      {creationRapide && (
        <DialogueCreationRapide
          module={creationRapide.module}
          valeurs={creationRapide.valeurs}
          message={creationRapide.message}
          enCours={enCours}
          devise={devise}
          maintenant={maintenant}
          onChange={(cle, v) => setCreationRapide((cr) => (cr ? { ...cr, valeurs: calculerChamps(cr.module, { ...cr.valeurs, [cle]: v }) } : cr))}
          onAnnuler={() => setCreationRapide(null)}
          onCreer={() => void creerRapidement()}
        />
      )}

      {pdf.visualiseur}

      {dialogueQuitter && (
        <DialogueNonEnregistre
          enCours={enCours}
          onContinuer={() => setDialogueQuitter(false)}
          onAbandonner={retourListe}
          onEnregistrer={() => void enregistrer()}
        />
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
