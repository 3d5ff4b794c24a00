// Export and blank form: generate the PDF, save it through the one save-file operation, and word
// the outcome for the message line. Pure over the two services handed in.

import type { DefinitionModule } from '../records/catalogue';
import { octetsEnBase64, type DemandeEnregistrement, type ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { descriptionVierge, nomFichierVierge, type DescriptionDocument, type SourceDocument } from './description';
import type { ResultatGeneration } from './generation-pdf';
import { libelleOrientation, type Orientation } from './reglages';

export const TYPE_PDF = 'application/pdf';

export interface ServicesPdf {
  generer(d: DescriptionDocument, surProgression?: (part: number) => void): Promise<ResultatGeneration>;
  enregistrer(demande: DemandeEnregistrement): Promise<ResultatEnregistrement>;
}

export interface ResultatExport extends ResultatEnregistrement {
  /** Set when the document could not be produced at all (nothing was saved). */
  erreur?: string;
  /** Images of the profile left out of the document. */
  avertissements: string[];
}

/** Base64 of the PDF bytes for the save-file operation; the engine's own encoder where it has one. */
export function base64DuPdf(octets: Uint8Array): string {
  const natif = (octets as Uint8Array & { toBase64?: () => string }).toBase64;
  return typeof natif === 'function' ? natif.call(octets) : octetsEnBase64(octets);
}

export const avecExtensionPdf = (nom: string) => (/\.pdf$/i.test(nom) ? nom : `${nom}.pdf`);

/** Export: builds, renders and saves; the file name gets ".pdf" when it lacks it. */
export async function exporterPdf(
  services: ServicesPdf,
  d: DescriptionDocument,
  nomFichier: string,
  ouvrirApres: boolean,
  surProgression?: (part: number) => void,
): Promise<ResultatExport> {
  const genere = await services.generer(d, surProgression);
  if (!genere.ok) return { ok: false, chemin: '', message: '', erreur: genere.message, avertissements: [] };
  const enregistre = await services.enregistrer({
    nomFichier: avecExtensionPdf(nomFichier),
    typeMime: TYPE_PDF,
    contenuBase64: base64DuPdf(genere.octets),
    ouvrirApres,
  });
  return { ...enregistre, avertissements: genere.avertissements };
}

/** Blank form of a module, saved as "fiche-vierge-<module>-<orientation>.pdf", not opened. */
export function exporterFicheVierge(services: ServicesPdf, module: DefinitionModule, source: SourceDocument): Promise<ResultatExport> {
  return exporterPdf(services, descriptionVierge(module, source), nomFichierVierge(module, source.orientation), false);
}

const avecAvertissements = (texte: string, r: Pick<ResultatExport, 'avertissements'>) =>
  r.avertissements.length > 0 ? `${texte} ${r.avertissements.join(' ')}` : texte;

/** Message line after an export from the module screen or the viewer. */
export function messageExport(r: ResultatExport, orientation: Orientation): string {
  const libelle = libelleOrientation(orientation);
  if (r.erreur !== undefined) return `Erreur export PDF : ${r.erreur}`;
  if (r.message) return avecAvertissements(`${r.message} (${libelle})`, r);
  return avecAvertissements(r.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.", r);
}

/** Message line after a blank form. */
export function messageFicheVierge(r: ResultatExport, orientation: Orientation): string {
  const libelle = libelleOrientation(orientation);
  if (r.erreur !== undefined) return `Échec fiche vierge : ${r.erreur}`;
  if (r.message) return avecAvertissements(`${r.message} (${libelle})`, r);
  return avecAvertissements(r.ok ? `Fiche vierge PDF générée (${libelle}).` : 'Échec fiche vierge.', r);
}

/** What a thrown error says, for "Erreur export PDF : …" and "Erreur impression : …". */
export const texteDe = (erreur: unknown) => (erreur instanceof Error ? erreur.message : String(erreur));
