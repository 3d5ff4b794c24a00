// The encrypted backup: its plaintext, its file object and file text, and the reading of a file
// chosen by the user. Pure: encryption lives in chiffrement.ts.

import { CATALOGUE, IDENTITE_APPLICATION, type Enregistrement } from '../records/catalogue';
import type { Structure } from '../organisation/structure';
import { PARAMETRE_CLOTURES, type ClotureCaisse } from '../records/clotures';

export const ITERATIONS_SAUVEGARDE = 600_000;
/** A file asking for more would keep the dialog busy for hours: it is refused as invalid. */
export const ITERATIONS_MAX_LECTURE = 10_000_000;
export const LONGUEUR_MIN_PHRASE = 6;
export const OCTETS_SEL_SAUVEGARDE = 16;
export const OCTETS_IV = 12;

export const MESSAGE_PHRASE_COURTE_DIALOGUE = 'La phrase secrète doit contenir au moins 6 caractères.';
export const MESSAGE_PHRASE_COURTE_CHIFFREMENT = 'La phrase de sauvegarde doit contenir au moins 6 caractères.';
export const MESSAGE_RESTAURATION_INVALIDE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const MESSAGE_ECHEC_SAUVEGARDE = 'Échec de la sauvegarde.';
export const PREFIXE_SAUVEGARDE_CREEE = 'Sauvegarde chiffrée AES-256-GCM créée. ';

export const messageRestauration = (tables: number, lignes: number) => `Sauvegarde restaurée : ${tables} module(s), ${lignes} fiche(s).`;

/** Characters as the user sees them (an accented letter or an emoji counts once). */
export function phraseAssezLongue(phrase: string): boolean {
  return [...phrase].length >= LONGUEUR_MIN_PHRASE;
}

export function nomFichierSauvegarde(ms: number): string {
  return `kvl-sauvegarde-${ms}.tavrin.json`;
}

export type TexteClair = Record<string, unknown>;

/** Member of the plaintext carrying the verification-code keys (only when the device has any). */
export const MEMBRE_CLES_VERIFICATION = 'cles_verification';

/** Member of the plaintext carrying the daily cash closes (only when the device has any). */
export const MEMBRE_CLOTURES = PARAMETRE_CLOTURES;

/**
 * `application`, `exporte_le`, `structure`, then every module table in catalogue order, then the
 * verification-code keys when there are any (the file is encrypted: the keys may travel in it),
 * then the daily cash closes when there are any.
 */
export function construireTexteClair(
  structure: Structure,
  tables: ReadonlyMap<string, readonly Enregistrement[]>,
  exporteLe: string,
  clesVerification: readonly string[] = [],
  clotures: readonly ClotureCaisse[] = [],
): TexteClair {
  const texte: TexteClair = { application: IDENTITE_APPLICATION.identifiantPaquet, exporte_le: exporteLe, structure };
  for (const m of CATALOGUE) texte[m.table] = tables.get(m.table) ?? [];
  if (clesVerification.length > 0) texte[MEMBRE_CLES_VERIFICATION] = [...clesVerification];
  if (clotures.length > 0) texte[MEMBRE_CLOTURES] = [...clotures];
  return texte;
}

/** A backup file's content: what encryption gives and what decryption needs, checked. */
export interface FichierSauvegarde {
  iterations: number;
  sel: Uint8Array<ArrayBuffer>;
  iv: Uint8Array<ArrayBuffer>;
  donnees: Uint8Array<ArrayBuffer>;
}

function octets(valeur: unknown, longueur?: number): Uint8Array<ArrayBuffer> | undefined {
  // The file reader gives long byte arrays as Uint8Array already: taken as they are, not copied
  // (the ciphertext is tens of megabytes).
  if (valeur instanceof Uint8Array) {
    return valeur.length > 0 && (longueur === undefined || valeur.length === longueur) && valeur.buffer instanceof ArrayBuffer ? (valeur as Uint8Array<ArrayBuffer>) : undefined;
  }
  if (!Array.isArray(valeur) || valeur.length === 0) return undefined;
  if (longueur !== undefined && valeur.length !== longueur) return undefined;
  const resultat = new Uint8Array(valeur.length);
  for (let i = 0; i < valeur.length; i++) {
    const o: unknown = valeur[i];
    if (typeof o !== 'number' || !Number.isInteger(o) || o < 0 || o > 255) return undefined;
    resultat[i] = o;
  }
  return resultat;
}

/**
 * The members decryption reads: `sel`, `iv`, `donnees` as byte arrays, `iterations` (600000 when
 * missing or 0). `version`, `algorithme` and `kdf` are not checked. Undefined when unusable.
 */
export function lireFichierSauvegarde(valeur: unknown): FichierSauvegarde | undefined {
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return undefined;
  const f = valeur as Record<string, unknown>;
  let iterations = f['iterations'] ?? 0;
  if (iterations === 0) iterations = ITERATIONS_SAUVEGARDE;
  if (typeof iterations !== 'number' || !Number.isInteger(iterations) || iterations < 1 || iterations > ITERATIONS_MAX_LECTURE) return undefined;
  const sel = octets(f['sel']);
  const iv = octets(f['iv']);
  // AES-GCM output holds at least its 16-byte tag.
  const donnees = octets(f['donnees']);
  if (!sel || !iv || !donnees || donnees.length < 16) return undefined;
  return { iterations, sel, iv, donnees };
}

const TEXTES_OCTETS = Array.from({ length: 256 }, (_, o) => String(o));

/** Bytes written in one piece of the file text (about 230 KB of text). */
const OCTETS_PAR_PIECE = 65_536;

function tableauOctets(octets: Uint8Array, debut: number, fin: number): string {
  const textes = new Array<string>(fin - debut);
  for (let i = debut; i < fin; i++) textes[i - debut] = TEXTES_OCTETS[octets[i]!]!;
  return textes.join(',');
}

/**
 * The file text, as JSON.stringify writes it without indentation: members in order, each byte a
 * number, about 3.6 characters per byte (the former layout, one byte per indented line, took
 * 8.6; any JSON reader, ours included, reads both). Handed out in pieces of about 230 KB so that
 * the caller can encode them and give the page back between pieces; `avancer` gets the share of
 * the bytes written.
 */
export async function ecrireFichierSauvegarde(f: FichierSauvegarde, recevoir: (piece: string) => Promise<void>, avancer?: (part: number) => void): Promise<void> {
  const total = f.sel.length + f.iv.length + f.donnees.length;
  let faits = 0;
  const tableau = async (nom: string, octets: Uint8Array, dernier: boolean) => {
    await recevoir(`"${nom}":[`);
    for (let i = 0; i < octets.length; i += OCTETS_PAR_PIECE) {
      const fin = Math.min(octets.length, i + OCTETS_PAR_PIECE);
      await recevoir((i > 0 ? ',' : '') + tableauOctets(octets, i, fin));
      faits += fin - i;
      avancer?.(faits / total);
    }
    await recevoir(`]${dernier ? '' : ','}`);
  };
  await recevoir(`{"version":1,"algorithme":"AES-256-GCM","kdf":"PBKDF2-SHA-256","iterations":${f.iterations},`);
  await tableau('sel', f.sel, false);
  await tableau('iv', f.iv, false);
  await tableau('donnees', f.donnees, true);
  await recevoir('}');
}
