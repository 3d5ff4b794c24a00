// The training screen's access to the store of the device in use: the learner's progress rows of
// the `formation` table and the number of training records of each module. Failures come back as
// French sentences for the screen's message card.

import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { echec, succes, type Resultat } from '../platform/resultat';
import { compterFichesFormation, lireProgression, type LigneFormation, type ProgressionModule } from './progression';

export const TABLE_FORMATION = 'formation';

const texteErreur = (erreur: unknown): string => (erreur instanceof Error ? erreur.message : String(erreur));

export interface EtatFormation {
  progression: Record<string, ProgressionModule>;
  /** Module id → number of training records. */
  fiches: Record<string, number>;
}

export async function chargerEtatFormation(depot: Pick<DepotEnregistrements, 'lireTable'>, apprenant: string): Promise<Resultat<EtatFormation>> {
  try {
    const lignes = await depot.lireTable<unknown>(TABLE_FORMATION);
    const fiches: Record<string, number> = {};
    for (const module of CATALOGUE) fiches[module.id] = compterFichesFormation(await depot.lireTable(module.table));
    return succes({ progression: lireProgression(lignes, apprenant), fiches });
  } catch (erreur) {
    return echec(`Impossible de lire la progression de formation : ${texteErreur(erreur)}`);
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
