// Adapter of the PDF writer (pdfmake and its Roboto fonts). The writer is loaded on the first
// document as a chunk of its own, so that start-up does not pay for it, and kept for the rest of
// the run. The fonts are binary files of the interface (Roboto cut down to the characters French
// documents print, scripts/sous-ensemble-polices.sh), fetched as bytes from the program's own
// files — the window's scheme on the main device, plain HTTP on a phone — never parsed from Base64
// text. The italic faces are fetched only by a document that uses them.

import type { PagePdf } from './page-pdf';
import { POLICE_DOCUMENTS } from './page-pdf';
import { DISPOSITIONS_TABLEAUX } from './page-transportable';

type PdfMake = (typeof import('pdfmake/build/pdfmake'))['default'];

const FICHIERS_POLICE = {
  normal: 'Roboto-Regular.ttf',
  bold: 'Roboto-Medium.ttf',
  italics: 'Roboto-Italic.ttf',
  bolditalics: 'Roboto-MediumItalic.ttf',
} as const;

type FichierPolice = (typeof FICHIERS_POLICE)[keyof typeof FICHIERS_POLICE];

// Literal addresses, so that the bundler ships each file with the interface.
const ADRESSES_POLICE: Record<FichierPolice, () => URL> = {
  'Roboto-Regular.ttf': () => new URL('../../assets/polices/Roboto-Regular.ttf', import.meta.url),
  'Roboto-Medium.ttf': () => new URL('../../assets/polices/Roboto-Medium.ttf', import.meta.url),
  'Roboto-Italic.ttf': () => new URL('../../assets/polices/Roboto-Italic.ttf', import.meta.url),
  'Roboto-MediumItalic.ttf': () => new URL('../../assets/polices/Roboto-MediumItalic.ttf', import.meta.url),
};

const DROITES: readonly FichierPolice[] = [FICHIERS_POLICE.normal, FICHIERS_POLICE.bold];
const ITALIQUES: readonly FichierPolice[] = [FICHIERS_POLICE.italics, FICHIERS_POLICE.bolditalics];

/** Font set: a face not loaded (italics not yet needed, or missing) falls back to the regular one. */
export function policesDisponibles(chargees: ReadonlySet<string>) {
  const ou = (fichier: string) => (chargees.has(fichier) ? fichier : FICHIERS_POLICE.normal);
  return {
    [POLICE_DOCUMENTS]: {
      normal: FICHIERS_POLICE.normal,
      bold: ou(FICHIERS_POLICE.bold),
      italics: ou(FICHIERS_POLICE.italics),
      bolditalics: ou(FICHIERS_POLICE.bolditalics),
    },
  };
}

/** Whether a page description sets italics anywhere (its content, styles or default style). */
export function utiliseItalique(page: unknown): boolean {
  const pile: unknown[] = [page];
  while (pile.length > 0) {
    const valeur = pile.pop();
    if (Array.isArray(valeur)) {
      for (const v of valeur) if (v !== null && typeof v === 'object') pile.push(v);
    } else if (valeur !== null && typeof valeur === 'object') {
      // Walked without building entry arrays: a long list has thousands of cells.
      const objet = valeur as Record<string, unknown>;
      if (objet['italics'] === true) return true;
      for (const cle in objet) {
        const v = objet[cle];
        if (v !== null && typeof v === 'object') pile.push(v);
      }
    }
  }
  return false;
}

async function lireOctets(adresse: URL): Promise<Uint8Array> {
  if (adresse.protocol === 'file:') {
    // Under Node (tests, tools) the file is read from the disk: Node's fetch has no file scheme.
    const nom = 'node:fs/promises';
    const { readFile } = (await import(/* @vite-ignore */ nom)) as { readFile(u: URL): Promise<Uint8Array> };
    return new Uint8Array(await readFile(adresse));
  }
  const reponse = await fetch(adresse);
  if (!reponse.ok) throw new Error(`Police des documents indisponible (HTTP ${reponse.status}).`);
  return new Uint8Array(await reponse.arrayBuffer());
}

// The loaded writer and fonts are the one thing kept between documents: cached imports and
// fetches, set on first use and dropped again when they fail (the next document retries).
let chargement: Promise<PdfMake> | undefined;
const polices = new Map<FichierPolice, Promise<void>>();
const policesChargees = new Set<string>();

export function chargerPdfMake(): Promise<PdfMake> {
  chargement ??= import('pdfmake/build/pdfmake')
    .then((moteur) => {
      const pdfMake = moteur.default;
      // Documents carry their images as data URLs: the writer never fetches anything.
      pdfMake.setUrlAccessPolicy(() => false);
      pdfMake.addTableLayouts(DISPOSITIONS_TABLEAUX);
      return pdfMake;
    })
    .catch((erreur: unknown) => {
      chargement = undefined;
      throw erreur;
    });
  return chargement;
}

/** A face's bytes, fetched while the writer itself loads, then given to it. */
function chargerPolice(fichier: FichierPolice): Promise<void> {
  let attente = polices.get(fichier);
  if (!attente) {
    attente = Promise.all([lireOctets(ADRESSES_POLICE[fichier]()), chargerPdfMake()]).then(
      ([octets, pdfMake]) => {
        pdfMake.addVirtualFileSystem({ [fichier]: { data: octets } });
        policesChargees.add(fichier);
      },
      (erreur: unknown) => {
        polices.delete(fichier);
        throw erreur;
      },
    );
    polices.set(fichier, attente);
  }
  return attente;
}

/** The writer with the faces a page needs: regular and medium always, the italics on demand. */
async function pret(italique: boolean): Promise<PdfMake> {
  const [pdfMake] = await Promise.all([chargerPdfMake(), ...[...DROITES, ...(italique ? ITALIQUES : [])].map(chargerPolice)]);
  pdfMake.setFonts(policesDisponibles(policesChargees));
  return pdfMake;
}

let prechauffage: Promise<void> | undefined;

/**
 * Loads the writer and its upright fonts and has it lay out a one-row table, so that the fonts are
 * parsed and the layout code is warm: the first real document, or an image trial, then pays for
 * itself alone.
 */
export function prechaufferPdfMake(): Promise<void> {
  prechauffage ??= rendreOctets({
    content: [{ table: { headerRows: 1, body: [[{ text: 'Réf.', bold: true }], ['1 250 000 FCFA']] } }],
    defaultStyle: { font: POLICE_DOCUMENTS },
  }).then(
    () => undefined,
    (erreur: unknown) => {
      prechauffage = undefined;
      throw erreur;
    },
  );
  return prechauffage;
}

/**
 * Time between two moments as a user-timing measure of that name (the last one only), for the
 * benchmarks to say where a document's time goes; nothing where the timeline is missing.
 */
export function mesurer(nom: string, debut: number): void {
  if (typeof performance === 'undefined' || typeof performance.measure !== 'function') return;
  performance.clearMeasures(nom);
  performance.measure(nom, { start: debut, end: performance.now() });
}

/** Render: page description → the PDF bytes. */
export async function rendreOctets(page: PagePdf | object, surProgression?: (part: number) => void): Promise<Uint8Array> {
  const debut = performance.now();
  const pdfMake = await pret(utiliseItalique(page));
  const charge = performance.now();
  mesurer('tavrin-pdf-ecrivain', debut);
  pdfMake.setProgressCallback(surProgression);
  try {
    return await pdfMake.createPdf(page).getBuffer();
  } finally {
    pdfMake.setProgressCallback(undefined);
    mesurer('tavrin-pdf-rendu', charge);
  }
}
