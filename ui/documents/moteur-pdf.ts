// Adapter of the PDF writer (pdfmake and its Roboto fonts). Both are loaded on the first document,
// as chunks of their own so that start-up does not pay for them, and kept for the rest of the run.

import type { PagePdf } from './page-pdf';
import { POLICE_DOCUMENTS } from './page-pdf';

type PdfMake = (typeof import('pdfmake/build/pdfmake'))['default'];

const FICHIERS_POLICE = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

/** Font set: a missing bold or italic face falls back to the regular one. */
export function policesDisponibles(vfs: Readonly<Record<string, string>>) {
  const ou = (fichier: string) => (fichier in vfs ? fichier : FICHIERS_POLICE.normal);
  return {
    [POLICE_DOCUMENTS]: {
      normal: FICHIERS_POLICE.normal,
      bold: ou(FICHIERS_POLICE.bold),
      italics: ou(FICHIERS_POLICE.italics),
      bolditalics: ou(FICHIERS_POLICE.bolditalics),
    },
  };
}

// The loaded writer is the one thing kept between documents: a cached import, set on first use.
let chargement: Promise<PdfMake> | undefined;

export function chargerPdfMake(): Promise<PdfMake> {
  chargement ??= (async () => {
    const [moteur, polices] = await Promise.all([import('pdfmake/build/pdfmake'), import('pdfmake/build/vfs_fonts')]);
    const pdfMake = moteur.default;
    const vfs = polices.default;
    pdfMake.addVirtualFileSystem(vfs);
    pdfMake.setFonts(policesDisponibles(vfs));
    // Documents carry their images as data URLs: the writer never fetches anything.
    pdfMake.setUrlAccessPolicy(() => false);
    return pdfMake;
  })().catch((erreur: unknown) => {
    chargement = undefined;
    throw erreur;
  });
  return chargement;
}

let prechauffage: Promise<void> | undefined;

/**
 * Loads the writer and has it lay out one empty page, so that its fonts are read too: what an
 * image trial then measures is the image alone.
 */
export function prechaufferPdfMake(): Promise<void> {
  prechauffage ??= chargerPdfMake()
    .then((pdfMake) => pdfMake.createPdf({ content: [{ text: ' ' }] }).getBase64())
    .then(
      () => undefined,
      (erreur: unknown) => {
        prechauffage = undefined;
        throw erreur;
      },
    );
  return prechauffage;
}

/** Render: page description → Base64 text of the PDF bytes. */
export async function rendre(page: PagePdf | object, surProgression?: (part: number) => void): Promise<string> {
  const pdfMake = await chargerPdfMake();
  pdfMake.setProgressCallback(surProgression);
  try {
    return await pdfMake.createPdf(page).getBase64();
  } finally {
    pdfMake.setProgressCallback(undefined);
  }
}
