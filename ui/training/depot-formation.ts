// The training screen's access to the store of the device in use: the learner's progress rows of
// the `formation` table and the number of training records of each module. Failures come back as
// French sentences for the screen's message card.

import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { echec, succes, type Resultat } from '../platform/resultat';
import { compterFichesFormation, lireProgression, type LigneFormation, type ProgressionModule } from './progression';

export const TABLE_FORMATION = 'formation';

const texteErreur = (erreur: unknown): string => (erreur instanceof Error ? erreur.message : String(erreur));

/** The learner's progress, module id → best mark, dates and reference. */
export async function chargerProgression(depot: Pick<DepotEnregistrements, 'lireTable'>, apprenant: string): Promise<Resultat<Record<string, ProgressionModule>>> {
  try {
    return succes(lireProgression(await depot.lireTable<unknown>(TABLE_FORMATION), apprenant));
  } catch (erreur) {
    return echec(`Impossible de lire la progression de formation : ${texteErreur(erreur)}`);
  }
}

/** Module id → number of training records (every learner's). Reads every module table whole. */
export async function compterFichesModules(depot: Pick<DepotEnregistrements, 'lireTable'>): Promise<Resultat<Record<string, number>>> {
  try {
    const fiches: Record<string, number> = {};
    for (const module of CATALOGUE) fiches[module.id] = compterFichesFormation(await depot.lireTable(module.table));
    return succes(fiches);
  } catch (erreur) {
    return echec(`Impossible de compter les fiches d'entraînement : ${texteErreur(erreur)}`);
  }
}

/** Writes the row in place of the learner's previous row for that module. */
export async function enregistrerLigneFormation(depot: Pick<DepotEnregistrements, 'ecrireLigne'>, ligne: LigneFormation): Promise<Resultat<void>> {
  try {
    await depot.ecrireLigne(TABLE_FORMATION, { ...ligne });
    return succes(undefined);
  } catch (erreur) {
    return echec(`Note non enregistrée : ${texteErreur(erreur)}. Votre progression n'a pas changé ; réessayez l'évaluation.`);
  }
}
