// Export title: the page of a training title rendered by the PDF writer and saved through the one
// save-file operation, under its own file name, not opened afterwards. Pure over the two
// services handed in.

import { base64DuPdf } from '../documents/export-pdf';
import type { DemandeEnregistrement, ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { nomFichierTitre, pageTitre, type DescriptionTitre } from './titres';

export interface ServicesTitre {
  /** Page description (transportable: documents/page-transportable) → the PDF bytes. */
  rendre(page: Record<string, unknown>): Promise<Uint8Array>;
  enregistrer(demande: DemandeEnregistrement): Promise<ResultatEnregistrement>;
}

const texteErreur = (erreur: unknown): string =>
  erreur instanceof Error ? erreur.message : typeof erreur === 'string' ? erreur : String(erreur);

export async function exporterTitre(services: ServicesTitre, d: DescriptionTitre): Promise<ResultatEnregistrement> {
  let base64: string;
  try {
    base64 = base64DuPdf(await services.rendre(pageTitre(d)));
  } catch (erreur) {
    return { ok: false, chemin: '', message: `Erreur génération du titre PDF : ${texteErreur(erreur)}` };
  }
  return services.enregistrer({ nomFichier: nomFichierTitre(d), typeMime: 'application/pdf', contenuBase64: base64, ouvrirApres: false });
}

/** What the training screen's message card says after an export. */
export const messageExportTitre = (r: ResultatEnregistrement): string => r.message || (r.ok ? 'Titre PDF généré.' : 'Échec du titre PDF.');
