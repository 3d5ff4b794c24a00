// State of the module list: search, status filter, sort, selection and the list memory. Every
// selection action works on the selected records that are listed now: a record hidden by the
// search or the filter is never deleted or exported unseen.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { DefinitionModule, Enregistrement, SensTri } from '../../records/catalogue';
import { colonnesTriPreparees, filtrerDepuis, ligneCompte, preparerRecherche, trierEnregistrements, triApresClic, tuilesIndicateurs, TOUS, type ListeFiltree, type Tuile } from '../liste';
import type { MemoireListes } from '../memoire';
import { filtrerParPeriode, memoriserPeriode, periodeMemorisee, PERIODE_TOUTES, type Periode } from '../periodes';
import type { StockageCles } from '../../platform/stockage';
import { idDe } from './liste-module';

/**
 * A click on a header sorts at once (a sort shows within a frame); a double click this soon after
 * the sort made by its first click undoes that sort.
 */
const DUREE_DOUBLE_CLIC_MS = 1000;

/**
 * Longest piece of idle work run at once, in ms, when the page was not found idle (the idle
 * callback's time-out came first, or the browser has none): a key press or a click that comes
 * meanwhile waits no longer than this.
 */
export const TRANCHE_INACTIVE_MS = 8;

/**
 * Runs `suite` when the page is idle (soon after where the browser cannot tell); `finie` tells it
 * when its time is spent: the end of the idle period, which the browser brings forward when input
 * waits, or else a few milliseconds. Returns the cancel.
 */
export function planifierInactif(fenetre: Window, suite: (finie: () => boolean) => void): () => void {
  const tranche = () => {
    const debut = performance.now();
    return () => performance.now() - debut >= TRANCHE_INACTIVE_MS;
  };
  if (typeof fenetre.requestIdleCallback === 'function') {
    const id = fenetre.requestIdleCallback((delai) => suite(delai.didTimeout ? tranche() : () => delai.timeRemaining() <= 0), { timeout: 1000 });
    return () => fenetre.cancelIdleCallback(id);
  }
  const id = fenetre.setTimeout(() => suite(tranche()), 16);
  return () => fenetre.clearTimeout(id);
}

/** `filtree` when it dropped something, else `liste` itself (a filter keeps the order). */
function memeSiTout<T>(liste: readonly T[], filtree: readonly T[]): readonly T[] {
  return filtree.length === liste.length ? liste : filtree;
}

// What is derived from a list (its sorted copy, its tiles), kept for the life of the list array:
// lists are never changed in place, and an unchanged kept table hands the same array again.
const derives = new WeakMap<object, Map<string, unknown>>();

function garde<T>(liste: readonly unknown[], cle: string, calculer: () => T): T {
  let parCle = derives.get(liste);
  if (!parCle) {
    parCle = new Map();
    derives.set(liste, parCle);
  }
  if (!parCle.has(cle)) parCle.set(cle, calculer());
  return parCle.get(cle) as T;
}

export interface Tri {
  colonne: string | null;
  sens: SensTri;
}

export interface EtatListeModule {
  recherche: string;
  filtreStatut: string;
  /** The period in use, kept per module on the device. */
  periode: Periode;
  tri: Tri;
  listes: readonly Readonly<Enregistrement>[];
  idsListes: readonly string[];
  tuiles: readonly Tuile[];
  compte: string;
  /** Ids of the selected records that are listed now. */
  selection: ReadonlySet<string>;
  /** The selected records that are listed now, in list order. */
  selectionnes: readonly Readonly<Enregistrement>[];
  chercher(texte: string): void;
  filtrer(statut: string): void;
  choisirPeriode(periode: Periode): void;
  /** Search, status filter and period back to their defaults. */
  effacerFiltres(): void;
  /** A click on a column header; `detail` is the click count of the event (0 from the keyboard). */
  clicEnTete(colonne: string, detail: number): void;
  /** A double click on a column header: the sort stays as it was before the double click. */
  doubleClicEnTete(colonne: string): void;
  basculerSelection(id: string): void;
  toutSelectionner(): void;
  retirerDeSelection(ids: readonly string[]): void;
  /** Writes the list state with the given scroll position into the list memory. */
  memoriser(scrollY: number): void;
}

export function useListeModule(e: {
  config: DefinitionModule;
  memoire: MemoireListes;
  enregistrements: readonly Enregistrement[];
  devise: string;
  peutEcrire: boolean;
  fenetre: Window;
  /** Where the period choice is kept (the window's key-value storage). */
  stockagePeriodes: StockageCles;
  maintenant: () => Date;
}): EtatListeModule {
  const { config, memoire, enregistrements, devise, peutEcrire, fenetre, stockagePeriodes, maintenant } = e;
  const [initial] = useState(() => memoire.lire(config));
  const [recherche, setRecherche] = useState(initial.recherche);
  const [filtreStatut, setFiltreStatut] = useState(initial.filtreStatut);
  const [periode, setPeriode] = useState<Periode>(() => periodeMemorisee(stockagePeriodes, config.id));
  const [tri, setTri] = useState<Tri>({ colonne: initial.triColonne, sens: initial.triSens });
  const [choisis, setChoisis] = useState<ReadonlySet<string>>(new Set());
  const triRef = useRef(tri);
  triRef.current = tri;
  const dernierTri = useRef<{ colonne: string; avant: Tri; quand: number } | null>(null);

  // A filter that keeps every record gives the list itself back, so that a module opened again on
  // an unchanged table finds its sorted list and tiles already made (kept per list below).
  const dansPeriode = useMemo(
    () => memeSiTout(enregistrements, filtrerParPeriode(enregistrements, config, periode, maintenant())),
    // The day is read again whenever the records or the period change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [enregistrements, config, periode],
  );
  // The whole list is sorted once per column and direction, then filtered: a search keeps the
  // sorted order (the sort is stable, ties in loaded order), so a letter typed sorts nothing, and
  // a letter added to the search filters the previous result only.
  const triee = useMemo(
    () => garde(dansPeriode, `tri|${config.id}|${tri.colonne ?? ''}|${tri.sens}`, () => trierEnregistrements(dansPeriode, config, tri.colonne, tri.sens)),
    [dansPeriode, config, tri.colonne, tri.sens],
  );
  const filtrage = useRef<ListeFiltree | null>(null);
  const listes = useMemo(() => {
    filtrage.current = filtrerDepuis(filtrage.current, triee, config, recherche, filtreStatut);
    return filtrage.current.resultat;
  }, [triee, config, recherche, filtreStatut]);
  // Tiles and count do not depend on the order: an unfiltered list keeps them across sorts.
  const filtres = listes === triee ? dansPeriode : listes;
  const tuiles = useMemo(() => garde(filtres, `tuiles|${config.id}|${devise}`, () => tuilesIndicateurs(config, filtres, devise)), [config, filtres, devise]);
  const compte = useMemo(() => ligneCompte(filtres, peutEcrire), [filtres, peutEcrire]);
  const idsListes = useMemo(() => listes.map(idDe), [listes]);
  const selectionnes = useMemo(() => listes.filter((r, i) => choisis.has(idDe(r, i))), [listes, choisis]);
  const selection = useMemo(() => new Set(idsListes.filter((id) => choisis.has(id))), [idsListes, choisis]);

  useEffect(() => {
    const avant = memoire.lire(config);
    memoire.ecrire(config.id, { recherche, filtreStatut, triColonne: tri.colonne, triSens: tri.sens, scrollY: avant.scrollY });
    // Written whenever search, filter or sort change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recherche, filtreStatut, tri]);

  // The searchable text and the sort keys of the list's columns of each record, prepared while the
  // page is idle: the first letter typed or header clicked finds them ready. Records are shared
  // with the store's kept tables, so this is done once per record.
  const colonnesTriables = useMemo(() => colonnesTriPreparees(config, tri.colonne), [config, tri.colonne]);
  useEffect(
    () => preparerRecherche(enregistrements, (suite) => planifierInactif(fenetre, suite), undefined, { module: config, colonnes: colonnesTriables }),
    [enregistrements, fenetre, config, colonnesTriables],
  );

  function choisirPeriode(p: Periode) {
    setPeriode(p);
    memoriserPeriode(stockagePeriodes, config.id, p);
  }

  function trierPar(colonne: string) {
    const avant = triRef.current;
    const suivant = triApresClic(avant, colonne);
    triRef.current = suivant;
    setTri(suivant);
  }

  return {
    recherche,
    filtreStatut,
    periode,
    tri,
    listes,
    idsListes,
    tuiles,
    compte,
    selection,
    selectionnes,
    chercher: setRecherche,
    filtrer: setFiltreStatut,
    choisirPeriode,
    effacerFiltres: () => {
      setRecherche('');
      setFiltreStatut(TOUS);
      choisirPeriode(PERIODE_TOUTES);
    },
    clicEnTete: (colonne, detail) => {
      // The second click of a double click sorts nothing: the double click undoes the first one's sort.
      if (detail > 1) return;
      dernierTri.current = detail === 0 ? null : { colonne, avant: triRef.current, quand: Date.now() };
      trierPar(colonne);
    },
    doubleClicEnTete: (colonne) => {
      const d = dernierTri.current;
      dernierTri.current = null;
      // A double click selects the column for alignment: the sort made by its first click is undone.
      if (d && d.colonne === colonne && Date.now() - d.quand < DUREE_DOUBLE_CLIC_MS) {
        triRef.current = d.avant;
        setTri(d.avant);
      }
    },
    basculerSelection: (id) =>
      setChoisis((s) => {
        const n = new Set(s);
        if (n.has(id)) n.delete(id);
        else n.add(id);
        return n;
      }),
    toutSelectionner: () =>
      setChoisis((s) => {
        const tous = idsListes.length > 0 && idsListes.every((id) => s.has(id));
        const n = new Set(s);
        for (const id of idsListes) {
          if (tous) n.delete(id);
          else n.add(id);
        }
        return n;
      }),
    retirerDeSelection: (ids) => {
      const retires = new Set(ids);
      setChoisis((s) => new Set([...s].filter((id) => !retires.has(id))));
    },
    memoriser: (scrollY) => memoire.ecrire(config.id, { recherche, filtreStatut, triColonne: tri.colonne, triSens: tri.sens, scrollY }),
  };
}
