// List state memory: per module id, for the life of the page only (never stored), the search,
// the status filter, the sort and the scroll position of the list.

import type { DefinitionModule, SensTri } from '../records/catalogue';
import { TOUS } from './liste';

export interface EtatListe {
  recherche: string;
  filtreStatut: string;
  triColonne: string | null;
  triSens: SensTri;
  scrollY: number;
}

export function etatListeParDefaut(module: DefinitionModule): EtatListe {
  const tri = module.triDefaut as DefinitionModule['triDefaut'] | undefined;
  return { recherche: '', filtreStatut: TOUS, triColonne: tri?.colonne ?? null, triSens: tri?.sens ?? 'desc', scrollY: 0 };
}

export interface MemoireListes {
  lire(module: DefinitionModule): EtatListe;
  ecrire(moduleId: string, etat: EtatListe): void;
}

export function creerMemoireListes(): MemoireListes {
  const etats = new Map<string, EtatListe>();
  return {
    lire: (module) => ({ ...(etats.get(module.id) ?? etatListeParDefaut(module)) }),
    ecrire: (moduleId, etat) => void etats.set(moduleId, { ...etat }),
  };
}

/** The memory of this page, shared by every module screen. */
export const memoireListes: MemoireListes = creerMemoireListes();
