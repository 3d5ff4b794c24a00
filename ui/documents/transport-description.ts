// A document description as it crosses to the PDF worker: one JSON text, encoded to bytes that are
// handed over without a copy. A list's cell choices ({h, v, pad} per cell, nearly all alike) go as
// indices into the few distinct choices, so that a 1,000-row list weighs a third of its plain JSON
// and the worker rebuilds few objects. The rows are written a slice at a time, giving the page
// back in between: a long list never holds the page's thread for long. The same text, taken from
// the description the page handed in, is the key of the bytes kept per description.

import type { DescriptionDocument } from './description';
import type { ChoixCellule } from './reglages';

/** Rows written between two returns to the page's event loop. */
export const LIGNES_PAR_TRANCHE = 250;

/** Gives the thread back to the event loop once (frames, input) before the next slice. */
export type Ceder = () => Promise<void>;

export const cederParMinuterie: Ceder = () => new Promise((resoudre) => setTimeout(resoudre, 0));

/** The rows of a description, written once: shared by the key and by what the worker receives. */
export interface CorpsTransport {
  lignes: string;
  choix: string;
  cellules: string;
}

interface Transporte {
  tete: Omit<DescriptionDocument, 'lignes' | 'alignementsCellules'>;
  lignes: string[][];
  choix: ChoixCellule[];
  cellules: number[][] | null;
}

/** Rows and cell choices as JSON texts, a slice at a time. */
export async function ecrireCorps(d: DescriptionDocument, ceder: Ceder = cederParMinuterie): Promise<CorpsTransport> {
  const indices = new Map<string, number>();
  const distincts: ChoixCellule[] = [];
  const indiceDe = (c: ChoixCellule | undefined) => {
    const texte = c === undefined ? '' : JSON.stringify(c);
    let i = indices.get(texte);
    if (i === undefined) {
      i = distincts.length;
      indices.set(texte, i);
      distincts.push(c ?? {});
    }
    return i;
  };
  // An absent choice and an empty one lay out alike ({} has no h, v nor pad).
  const tranchesLignes: string[] = [];
  const tranchesCellules: string[] = [];
  const cellules = d.alignementsCellules;
  for (let debut = 0; debut < d.lignes.length; debut += LIGNES_PAR_TRANCHE) {
    if (debut > 0) await ceder();
    const fin = Math.min(d.lignes.length, debut + LIGNES_PAR_TRANCHE);
    tranchesLignes.push(JSON.stringify(d.lignes.slice(debut, fin)).slice(1, -1));
    if (cellules) {
      const rangees: number[][] = [];
      for (let i = debut; i < fin; i++) rangees.push((cellules[i] ?? []).map(indiceDe));
      tranchesCellules.push(JSON.stringify(rangees).slice(1, -1));
    }
  }
  return {
    lignes: `[${tranchesLignes.join(',')}]`,
    choix: JSON.stringify(distincts),
    cellules: cellules ? `[${tranchesCellules.join(',')}]` : 'null',
  };
}

/** The whole text: the description's other members (profile and images included) with its rows. */
export function texteTransport(d: DescriptionDocument, corps: CorpsTransport): string {
  const { lignes: _lignes, alignementsCellules: _cellules, ...tete } = d;
  return `{"tete":${JSON.stringify(tete)},"lignes":${corps.lignes},"choix":${corps.choix},"cellules":${corps.cellules}}`;
}

export const encoderTransport = (texte: string): Uint8Array<ArrayBuffer> => new TextEncoder().encode(texte);

/** The description back from the worker's bytes. */
export function lireTransport(octets: Uint8Array): DescriptionDocument {
  const t = JSON.parse(new TextDecoder().decode(octets)) as Transporte;
  const d: DescriptionDocument = { ...t.tete, lignes: t.lignes };
  if (t.cellules) d.alignementsCellules = t.cellules.map((rangee) => rangee.map((i) => t.choix[i] ?? {}));
  return d;
}
