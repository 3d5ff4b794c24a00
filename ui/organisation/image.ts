// The content check of an image that goes into the profile (logo, signature, stamp), whether a
// user chose the file or it arrived from a restored backup or the LAN. The declared type of a
// file says nothing: a PDF or an HTML page renamed ".png" is labelled image/png by the browser.
// So the decoded bytes must start with a PNG, JPEG or WebP signature, and then the browser must
// be able to decode them as a picture.
//
// Where no image decoder exists (Node, where the pure tests run: no createImageBitmap and no
// Image), the signature check alone decides.

import { echec, succes, type Resultat } from '../platform/resultat';

export const MESSAGE_IMAGE_ILLISIBLE = 'Impossible de charger ce fichier image.';

export type FormatImage = 'png' | 'jpeg' | 'webp';

const TYPES_MIME: Readonly<Record<FormatImage, string>> = { png: 'image/png', jpeg: 'image/jpeg', webp: 'image/webp' };

const commencePar = (octets: Uint8Array, attendus: readonly number[], depuis = 0) =>
  octets.length >= depuis + attendus.length && attendus.every((o, i) => octets[depuis + i] === o);

/** The format named by the first bytes, or undefined when they are not one of the three. */
export function signatureImage(octets: Uint8Array): FormatImage | undefined {
  if (commencePar(octets, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'png';
  if (commencePar(octets, [0xff, 0xd8, 0xff])) return 'jpeg';
  // "RIFF", four bytes of length, "WEBP".
  if (commencePar(octets, [0x52, 0x49, 0x46, 0x46]) && commencePar(octets, [0x57, 0x45, 0x42, 0x50], 8)) return 'webp';
  return undefined;
}

const DATA_URL = /^data:image\/(?:png|jpeg|jpg|webp);base64,([A-Za-z0-9+/]+={0,2})$/;

function octetsDuBase64(base64: string): Uint8Array | undefined {
  try {
    const binaire = atob(base64);
    const octets = new Uint8Array(binaire.length);
    for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
    return octets;
  } catch {
    return undefined;
  }
}

/** True when the browser decodes the bytes as a picture; true where there is no decoder at all. */
async function decodable(octets: Uint8Array, type: string): Promise<boolean> {
  const g = globalThis as { createImageBitmap?: typeof createImageBitmap; Image?: typeof Image; Blob?: typeof Blob };
  if (typeof g.createImageBitmap === 'function' && typeof g.Blob === 'function') {
    try {
      const bitmap = await g.createImageBitmap(new g.Blob([octets as Uint8Array<ArrayBuffer>], { type }));
      const lisible = bitmap.width > 0 && bitmap.height > 0;
      bitmap.close();
      return lisible;
    } catch {
      return false;
    }
  }
  if (typeof g.Image === 'function') {
    const image = new g.Image();
    image.src = `data:${type};base64,${btoaOctets(octets)}`;
    try {
      await image.decode();
      return image.naturalWidth > 0 && image.naturalHeight > 0;
    } catch {
      return false;
    }
  }
  return true;
}

function btoaOctets(octets: Uint8Array): string {
  let binaire = '';
  for (let i = 0; i < octets.length; i += 0x8000) binaire += String.fromCharCode(...octets.subarray(i, i + 0x8000));
  return btoa(binaire);
}

/**
 * Checks an image read as a base64 data URL. On success the value is the data URL labelled
 * with the format its bytes really have (a JPEG saved as ".png" is kept, labelled image/jpeg);
 * anything else is refused with the French message shown to the user.
 */
export async function verifierImage(dataUrl: string): Promise<Resultat<string>> {
  const correspondance = typeof dataUrl === 'string' ? DATA_URL.exec(dataUrl) : null;
  const base64 = correspondance?.[1];
  if (base64 === undefined) return echec(MESSAGE_IMAGE_ILLISIBLE);
  const octets = octetsDuBase64(base64);
  const format = octets && signatureImage(octets);
  if (!octets || !format) return echec(MESSAGE_IMAGE_ILLISIBLE);
  const type = TYPES_MIME[format];
  if (!(await decodable(octets, type))) return echec(MESSAGE_IMAGE_ILLISIBLE);
  return succes(`data:${type};base64,${base64}`);
}
