// The records of one module screen and of the tables its reference fields name, read from the
// screen's source; a later read replaces an earlier one that is still under way. A record the
// screen has just saved goes into the list at once, before the read that confirms it.

import { useEffect, useRef, useState } from 'preact/hooks';

import type { DefinitionModule, Enregistrement } from '../../records/catalogue';
import { MESSAGES_SOURCE, type SourceEnregistrements } from '../../partage/source';
import { tablesReferencees, type References } from '../formulaire';

export interface DonneesModule {
  chargement: boolean;
  enregistrements: Enregistrement[];
  references: References;
  /** Reads the module's table, then the referenced tables; returns the referenced records. */
  charger(): Promise<References>;
  /** Puts a record just saved at the head of the list (newest change first), in place of its old copy. */
  integrer(enregistrement: Enregistrement): void;
}

export function useDonneesModule(e: {
  config: DefinitionModule;
  source: SourceEnregistrements | null;
  /** Raised when the store changed outside the screen: the records are read again. */
  versionDonnees: number | undefined;
  signalerErreur(texte: string): void;
  /** Called with the records just read (an open sheet follows its record). */
  apresLecture?(lus: readonly Enregistrement[]): void;
}): DonneesModule {
  const [chargement, setChargement] = useState(true);
  const [enregistrements, setEnregistrements] = useState<Enregistrement[]>([]);
  const [references, setReferences] = useState<References>({});
  const jetonRef = useRef(0);
  const entrees = useRef(e);
  entrees.current = e;

  async function charger(): Promise<References> {
    const { config, source, signalerErreur, apresLecture } = entrees.current;
    const jeton = ++jetonRef.current;
    if (!source) {
      setEnregistrements([]);
      setChargement(false);
      signalerErreur(MESSAGES_SOURCE.baseAbsente);
      return {};
    }
    let lus: Enregistrement[] = [];
    try {
      lus = await source.lire(config.table);
    } catch (erreur) {
      if (jeton === jetonRef.current) signalerErreur(erreur instanceof Error && erreur.message ? erreur.message : 'Lecture des données impossible.');
    }
    // The list shows as soon as its own table is read; the referenced tables follow.
    if (jeton === jetonRef.current) {
      setEnregistrements(lus);
      setChargement(false);
      apresLecture?.(lus);
    }
    const refs: Record<string, Enregistrement[]> = {};
    for (const table of tablesReferencees(config)) {
      refs[table] = await source.lire(table).catch(() => []);
    }
    if (jeton === jetonRef.current) setReferences(refs);
    return refs;
  }

  useEffect(() => {
    void charger();
    // Reads again when the records' origin (a new snapshot) or the store's content change.
  }, [e.source, e.versionDonnees]);

  function integrer(enregistrement: Enregistrement) {
    const id = enregistrement['id'];
    setEnregistrements((liste) => [enregistrement, ...liste.filter((e) => id === undefined || e['id'] !== id)]);
  }

  return { chargement, enregistrements, references, charger, integrer };
}
