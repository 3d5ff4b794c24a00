// Export title: the page of a training title rendered by the PDF writer and saved through the one
// save-file operation, under its own file name, not opened afterwards. Pure over the two
// services handed in.

import type { DemandeEnregistrement, ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { nomFichierTitre, pageTitre, type DescriptionTitre } from './titres';

export interface ServicesTitre {
  /** Page description → Base64 text of the PDF bytes. */
  rendre(page: object): Promise<string>;
  enregistrer(demande: DemandeEnregistrement): Promise<ResultatEnregistrement>;
}

const texteErreur = (erreur: unknown): string =>
  erreur instanceof Error ? erreur.message : typeof erreur === 'string' ? erreur : String(erreur);

export async function exporterTitre(services: ServicesTitre, d: DescriptionTitre): Promise<ResultatEnregistrement> {
  let base64: string;
  try {
    base64 = await services.rendre(pageTitre(d));
  } catch (erreur) {
    return { ok: false, chemin: '', message: `Erreur génération du titre PDF : ${texteErreur(erreur)}` };
  }
  return services.enregistrer({ nomFichier: nomFichierTitre(d), typeMime: 'application/pdf', contenuBase64: base64, ouvrirApres: false });
}

/** What the training screen's message card says after an export. */
export const messageExportTitre = (r: ResultatEnregistrement): string => r.message || (r.ok ? 'Titre PDF généré.' : 'Échec du titre PDF.');
