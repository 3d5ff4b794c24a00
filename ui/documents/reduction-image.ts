// Profile images (logo, signature, stamp) brought down to twice the largest size any document
// prints them at, and to a format the PDF writer reads (PNG, or JPEG for a photo that was one).
// A phone photo of a stamp is 4000 pixels wide and prints 72 points wide: kept whole, every
// document would carry and recompress megabytes of pixels. Done when the image is imported, and
// once per run for an image stored before (or received from a backup or the LAN).

import { avecDelai, type RoleImage } from './generation-pdf';
import { dimensionsImage, formatLisiblePdf, octetsDataUrl } from './images';

/** Largest box each image is fitted into on any document (A4 header and signature, 80 mm receipt), in points. */
export const BOITE_IMPRESSION_PT: Readonly<Record<RoleImage, { largeur: number; hauteur: number }>> = Object.freeze({
  logo: { largeur: 120, hauteur: 54 },
  signature: { largeur: 105, hauteur: 64 },
  cachet: { largeur: 72, hauteur: 72 },
});

/** Pixels per printed point kept: twice the print size. */
export const PIXELS_PAR_POINT = 2;

/** Scale that brings an image of this size inside twice its print box (1 when it already is). */
export function echelleReduction(taille: { largeur: number; hauteur: number }, role: RoleImage): number {
  const boite = BOITE_IMPRESSION_PT[role];
  return Math.min(1, (boite.largeur * PIXELS_PAR_POINT) / taille.largeur, (boite.hauteur * PIXELS_PAR_POINT) / taille.hauteur);
}

/** Whether a readable PNG or JPEG is larger than twice its print box. */
export function aReduire(dataUrl: string, role: RoleImage): boolean {
  const taille = dimensionsImage(dataUrl);
  return taille !== undefined && echelleReduction(taille, role) < 1;
}

const DELAI_DECODAGE_MS = 4000;

/**
 * Redraws the image inside twice its print box, as JPEG when it was a JPEG (no transparency to
 * keep), PNG otherwise; undefined when the browser cannot decode it.
 */
export async function reduireImage(dataUrl: string, role: RoleImage): Promise<string | undefined> {
  const octets = octetsDataUrl(dataUrl);
  const type = /^data:([^;,]*)/i.exec(dataUrl)?.[1] ?? '';
  if (!octets || typeof createImageBitmap !== 'function') return undefined;
  let image: ImageBitmap;
  try {
    image = await avecDelai(createImageBitmap(new Blob([octets as BlobPart], { type })), DELAI_DECODAGE_MS, 'délai dépassé');
  } catch {
    return undefined;
  }
  try {
    if (!image.width || !image.height) return undefined;
    const echelle = echelleReduction({ largeur: image.width, hauteur: image.height }, role);
    const largeur = Math.max(1, Math.round(image.width * echelle));
    const hauteur = Math.max(1, Math.round(image.height * echelle));
    const toile = document.createElement('canvas');
    toile.width = largeur;
    toile.height = hauteur;
    const contexte = toile.getContext('2d');
    if (!contexte) return undefined;
    contexte.imageSmoothingEnabled = true;
    contexte.imageSmoothingQuality = 'high';
    contexte.drawImage(image, 0, 0, largeur, hauteur);
    return formatLisiblePdf(dataUrl) === 'jpeg' ? toile.toDataURL('image/jpeg', 0.92) : toile.toDataURL('image/png');
  } finally {
    image.close();
  }
}

/**
 * An image chosen for the profile, as it is kept: reduced to twice its print size and made PNG or
 * JPEG when it is larger or in another format; unchanged when it already fits (or cannot be redrawn).
 */
export async function imageProfilPreparee(dataUrl: string, role: RoleImage): Promise<string> {
  if (formatLisiblePdf(dataUrl) && !aReduire(dataUrl, role)) return dataUrl;
  return (await reduireImage(dataUrl, role)) ?? dataUrl;
}
