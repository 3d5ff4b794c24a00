// The records of one module screen and of the tables its reference fields name, read from the
// screen's source; a later read replaces an earlier one that is still under way. A record the
// screen has just saved goes into the list at once, before the read that confirms it.
//
// On the main device's own store the list opens at once from the table the store keeps in memory
// (then one read confirms it), and after a change of data (a pull, another window's write) only
// the records written or deleted since the last read are spliced into the list.

import { useEffect, useRef, useState } from 'preact/hooks';

import type { DefinitionModule, Enregistrement } from '../../records/catalogue';
import type { DepotEnregistrements } from '../../records/depot';
import { MESSAGES_SOURCE, type SourceEnregistrements } from '../../partage/source';
import { tablesReferencees, type References } from '../formulaire';
import { episser, listeOrdonnee } from '../ordre-liste';

/** Above this many changed records, the list is read again whole rather than spliced. */
const EPISSURE_MAX = 500;

export interface DonneesModule {
  chargement: boolean;
  enregistrements: Enregistrement[];
  references: References;
  /** Reads the module's table, then the referenced tables; returns the referenced records. */
  charger(): Promise<References>;
  /** Puts a record just saved at the head of the list (newest change first), in place of its old copy. */
  integrer(enregistrement: Enregistrement): void;
}

/** The screen works on this store directly (main device, or training mode). */
export interface DepotLocal {
  depot: DepotEnregistrements;
  formation: boolean;
}

/**
 * The screen's records of a table: on the local store, the kept table in its loaded order (the
 * same array while the table does not change); otherwise the source's reading.
 */
async function lireListe(source: SourceEnregistrements, local: DepotLocal | null | undefined, table: string): Promise<Enregistrement[]> {
  if (!local) return source.lire(table);
  const tout = await local.depot.lireTable(table);
  return listeOrdonnee(local.depot.tableGardee?.(table) ?? tout, local.formation) as Enregistrement[];
}

const memeListe = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((e, i) => e === b[i]);

export function useDonneesModule(e: {
  config: DefinitionModule;
  source: SourceEnregistrements | null;
  /** The store the source reads, when it is the local one. */
  local?: DepotLocal | null;
  /** Raised when the store changed outside the screen: the records are read again. */
  versionDonnees: number | undefined;
  signalerErreur(texte: string): void;
  /** Called with the records just read (an open sheet follows its record). */
  apresLecture?(lus: readonly Enregistrement[]): void;
}): DonneesModule {
  // The kept table, when it is current, gives the list before anything is awaited.
  const [initiale] = useState(() => {
    const gardee = e.local?.depot.tableGardee?.(e.config.table);
    return gardee && e.local ? { liste: listeOrdonnee(gardee, e.local.formation) as Enregistrement[], generation: e.local.depot.generationEcritures(e.config.table) } : null;
  });
  const [chargement, setChargement] = useState(initiale === null);
  const [enregistrements, setEnregistrements] = useState<Enregistrement[]>(initiale?.liste ?? []);
  const [references, setReferences] = useState<References>({});
  const jetonRef = useRef(0);
  const entrees = useRef(e);
  entrees.current = e;
  const listeRef = useRef(enregistrements);
  listeRef.current = enregistrements;
  /** The table's write count that the list shown reflects (undefined: unknown, read it whole). */
  const generationRef = useRef<number | undefined>(undefined);

  function montrer(jeton: number, lus: Enregistrement[]) {
    if (jeton !== jetonRef.current) return;
    // The same records in the same order keep the list as it is: nothing is drawn again.
    if (!memeListe(lus, listeRef.current)) {
      listeRef.current = lus;
      setEnregistrements(lus);
    }
    setChargement(false);
    entrees.current.apresLecture?.(lus);
  }

  /** The changes since the list was read, spliced in; false when they cannot be (read it whole). */
  async function episserChangements(jeton: number): Promise<boolean> {
    const { config, local } = entrees.current;
    const depuis = generationRef.current;
    if (!local || depuis === undefined) return false;
    const { depot, formation } = local;
    const generation = depot.generationEcritures(config.table);
    if (generation === depuis) return true;
    const changes = depot.changementsDepuis(config.table, depuis);
    if (!changes || changes.size > EPISSURE_MAX) return false;
    const ids = [...changes];
    const lus = await Promise.all(ids.map((id) => depot.lireEnregistrement(config.table, id)));
    if (jeton !== jetonRef.current) return true;
    // Written again while these were read: read it whole.
    if (depot.generationEcritures(config.table) !== generation) return false;
    generationRef.current = generation;
    montrer(jeton, episser(listeRef.current, ids, lus.map((l) => (l ? Object.freeze(l) : undefined)), formation) as Enregistrement[]);
    return true;
  }

  async function charger(epissure = false): Promise<References> {
    const { config, source, signalerErreur, apresLecture, local } = entrees.current;
    const jeton = ++jetonRef.current;
    if (!source) {
      setEnregistrements([]);
      setChargement(false);
      signalerErreur(MESSAGES_SOURCE.baseAbsente);
      return {};
    }
    let episse = false;
    if (epissure) {
      try {
        episse = await episserChangements(jeton);
      } catch {
        episse = false;
      }
    }
    if (!episse) {
      const generation = local?.depot.generationEcritures(config.table);
      let lus: Enregistrement[] = [];
      let lu = false;
      try {
        lus = await lireListe(source, local, config.table);
        lu = true;
      } catch (erreur) {
        if (jeton === jetonRef.current) signalerErreur(erreur instanceof Error && erreur.message ? erreur.message : 'Lecture des données impossible.');
      }
      // The list shows as soon as its own table is read; the referenced tables follow.
      if (jeton === jetonRef.current) {
        generationRef.current = lu ? generation : undefined;
        if (lu) montrer(jeton, lus);
        else {
          listeRef.current = lus;
          setEnregistrements(lus);
          setChargement(false);
          apresLecture?.(lus);
        }
      }
    }
    const refs: Record<string, Enregistrement[]> = {};
    for (const table of tablesReferencees(config)) {
      refs[table] = await lireListe(source, local, table).catch(() => []);
    }
    if (jeton === jetonRef.current) setReferences(refs);
    return refs;
  }

  const sourceLue = useRef<SourceEnregistrements | null | undefined>(undefined);
  useEffect(() => {
    // A change of data splices what changed; the first read, or a new source (a new snapshot,
    // another store), reads it whole.
    const epissure = sourceLue.current === e.source;
    if (!epissure) generationRef.current = undefined;
    sourceLue.current = e.source;
    void charger(epissure);
    // Reads again when the records' origin or the store's content change; `charger` reads its inputs from a ref.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [e.source, e.versionDonnees]);

  function integrer(enregistrement: Enregistrement) {
    const id = enregistrement['id'];
    setEnregistrements((liste) => {
      const suivante = [enregistrement, ...liste.filter((e) => id === undefined || e['id'] !== id)];
      listeRef.current = suivante;
      return suivante;
    });
  }

  return { chargement, enregistrements, references, charger: () => charger(true), integrer };
}
