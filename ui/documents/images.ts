// Checks of the profile's images before they reach the PDF writer, which reads only PNG and JPEG
// and can fail late (or never answer) on a damaged file. Pure: bytes in, a verdict out.

import { base64EnOctets } from '../platform/enregistrer-fichier';

export type FormatImage = 'png' | 'jpeg';

const SIGNATURE_PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** Bytes of a Base64 data URL, or undefined for any other form. */
export function octetsDataUrl(dataUrl: string): Uint8Array | undefined {
  const m = /^data:([^,;]*)((?:;[^,;]*)*);base64,/i.exec(dataUrl);
  if (!m) return undefined;
  try {
    return base64EnOctets(dataUrl.slice(m[0].length));
  } catch {
    return undefined;
  }
}

const u32 = (o: Uint8Array, i: number) => ((o[i]! << 24) | (o[i + 1]! << 16) | (o[i + 2]! << 8) | o[i + 3]!) >>> 0;
const u16 = (o: Uint8Array, i: number) => (o[i]! << 8) | o[i + 1]!;
const texte4 = (o: Uint8Array, i: number) => String.fromCharCode(o[i]!, o[i + 1]!, o[i + 2]!, o[i + 3]!);

function pngLisible(o: Uint8Array): boolean {
  if (o.length < 8 + 25 + 12 || SIGNATURE_PNG.some((b, i) => o[i] !== b)) return false;
  let i = 8;
  let premier = true;
  let palette = false;
  let donnees = false;
  let typeCouleur = -1;
  while (i + 12 <= o.length) {
    const longueur = u32(o, i);
    const type = texte4(o, i + 4);
    const fin = i + 12 + longueur;
    if (fin > o.length) return false;
    if (premier) {
      if (type !== 'IHDR' || longueur !== 13) return false;
      const largeur = u32(o, i + 8);
      const hauteur = u32(o, i + 12);
      const profondeur = o[i + 16]!;
      typeCouleur = o[i + 17]!;
      if (largeur === 0 || hauteur === 0 || largeur > 0x7fff || hauteur > 0x7fff) return false;
      if (![1, 2, 4, 8, 16].includes(profondeur) || ![0, 2, 3, 4, 6].includes(typeCouleur)) return false;
      if (o[i + 18] !== 0 || o[i + 19] !== 0 || o[i + 20]! > 1) return false;
      premier = false;
    } else if (type === 'PLTE') palette = true;
    else if (type === 'IDAT') donnees = donnees || longueur > 0;
    else if (type === 'IEND') return donnees && (typeCouleur !== 3 || palette);
    i = fin;
  }
  return false;
}

// Start-of-frame markers: every SOFn but DHT (C4), JPG (C8) and DAC (CC).
const SOF = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

function jpegLisible(o: Uint8Array): boolean {
  if (o.length < 4 || o[0] !== 0xff || o[1] !== 0xd8) return false;
  let i = 2;
  while (i + 4 <= o.length) {
    if (o[i] !== 0xff) return false;
    const marqueur = o[i + 1]!;
    if (marqueur === 0xff) {
      i += 1;
      continue;
    }
    const longueur = u16(o, i + 2);
    if (longueur < 2 || i + 2 + longueur > o.length) return false;
    if (SOF.has(marqueur)) {
      if (longueur < 8) return false;
      const hauteur = u16(o, i + 5);
      const largeur = u16(o, i + 7);
      const composantes = o[i + 9]!;
      return hauteur > 0 && largeur > 0 && [1, 3, 4].includes(composantes);
    }
    if (marqueur === 0xda || marqueur === 0xd9) return false; // scan or end before any frame header
    i += 2 + longueur;
  }
  return false;
}

const CANAUX: Record<number, number> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

/** Size of the unpacked pixels of a PNG (one filter byte per row), both interlace methods. */
function taillePixelsPng(largeur: number, hauteur: number, profondeur: number, typeCouleur: number, entrelace: boolean): number {
  const octetsLigne = (l: number) => 1 + Math.ceil((l * profondeur * (CANAUX[typeCouleur] ?? 1)) / 8);
  if (!entrelace) return hauteur * octetsLigne(largeur);
  // Adam7 passes: start and step in x and y.
  const passes = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]] as const;
  let total = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const l = Math.ceil((largeur - x0) / dx);
    const h = Math.ceil((hauteur - y0) / dy);
    if (l > 0 && h > 0) total += h * octetsLigne(l);
  }
  return total;
}

async function longueurInflatee(compresse: Uint8Array, limite: number): Promise<number> {
  const flux = new Blob([compresse as BlobPart]).stream().pipeThrough(new DecompressionStream('deflate'));
  const lecteur = flux.getReader();
  let total = 0;
  for (;;) {
    const { done, value } = await lecteur.read();
    if (done) return total;
    total += value.length;
    if (total > limite) {
      await lecteur.cancel();
      return total;
    }
  }
}

/**
 * The writer copies a PNG's compressed pixels into the PDF without reading them: a damaged stream
 * would print as a broken picture. This inflates them and checks their size against the header.
 */
export async function pixelsPngIntacts(dataUrl: string): Promise<boolean> {
  const o = octetsDataUrl(dataUrl);
  if (!o || !pngLisible(o)) return false;
  const morceaux: Uint8Array[] = [];
  let attendu = 0;
  for (let i = 8; i + 12 <= o.length; ) {
    const longueur = u32(o, i);
    const type = texte4(o, i + 4);
    if (type === 'IHDR') attendu = taillePixelsPng(u32(o, i + 8), u32(o, i + 12), o[i + 16]!, o[i + 17]!, o[i + 20] === 1);
    if (type === 'IDAT') morceaux.push(o.subarray(i + 8, i + 8 + longueur));
    if (type === 'IEND') break;
    i += 12 + longueur;
  }
  const taille = morceaux.reduce((s, m) => s + m.length, 0);
  const compresse = new Uint8Array(taille);
  let p = 0;
  for (const m of morceaux) {
    compresse.set(m, p);
    p += m.length;
  }
  try {
    return (await longueurInflatee(compresse, attendu)) === attendu;
  } catch {
    return false;
  }
}

/** Pixel size of a PNG or JPEG data URL as its header states it; undefined for anything else. */
export function dimensionsImage(dataUrl: string): { largeur: number; hauteur: number } | undefined {
  const o = octetsDataUrl(dataUrl);
  if (!o) return undefined;
  if (pngLisible(o)) return { largeur: u32(o, 16), hauteur: u32(o, 20) };
  if (!jpegLisible(o)) return undefined;
  for (let i = 2; i + 9 < o.length; ) {
    const marqueur = o[i + 1]!;
    if (marqueur === 0xff) {
      i += 1;
      continue;
    }
    if (SOF.has(marqueur)) return { largeur: u16(o, i + 7), hauteur: u16(o, i + 5) };
    i += 2 + u16(o, i + 2);
  }
  return undefined;
}

/** Format of an image the PDF writer can read, or undefined (damaged, truncated, WebP, SVG…). */
export function formatLisiblePdf(dataUrl: string): FormatImage | undefined {
  const o = octetsDataUrl(dataUrl);
  if (!o) return undefined;
  if (pngLisible(o)) return 'png';
  if (jpegLisible(o)) return 'jpeg';
  return undefined;
}
