// CSV files of a module: export of the listed records for a spreadsheet, import of rows prepared
// in a spreadsheet. Pure: the save-file operation and the module screen's save path are passed in.

import type { DefinitionChamp, DefinitionModule, Enregistrement } from '../records/catalogue';
import { produireValeurAuto } from '../records/catalogue';
import { dateDuJour } from '../records/formats';
import type { DemandeEnregistrement, ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { texteEnBase64 } from '../platform/enregistrer-fichier';
import { echec, succes, type Resultat } from '../platform/resultat';

export const TYPE_MIME_CSV = 'text/csv;charset=utf-8';
export const FILTRE_FICHIERS_CSV = '.csv,text/csv';

export const MESSAGE_IMPORT_REFUSE = 'Rôle Lecteur : import CSV refusé.';
export const MESSAGE_CSV_SANS_DONNEES = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";
export const MESSAGE_CSV_PAS_UTF8 =
  "Ce fichier CSV n'est pas encodé en UTF-8 : rien n'a été importé. Dans le tableur, enregistrez-le au format « CSV UTF-8 », puis importez-le de nouveau.";

const BOM = '\uFEFF';
const SEPARATEUR_EXPORT = ';';
const FIN_DE_LIGNE = '\r\n';

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------

/**
 * A text cell that a spreadsheet would take for a formula (=, +, -, @, tab, CR first) is written
 * after an apostrophe, which spreadsheets show as text; the import removes it again. A cell that
 * already starts with apostrophes before such a character gets one more, so the round trip is
 * exact. Numbers are never touched: amounts stay numbers in the spreadsheet.
 */
const DEBUT_FORMULE = /^'*[=+\-@\t\r]/;
const DEBUT_PROTEGE = /^'+[=+\-@\t\r]/;

function texteDeValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? String(valeur) : '';
  if (typeof valeur === 'string') return DEBUT_FORMULE.test(valeur) ? `'${valeur}` : valeur;
  if (typeof valeur === 'boolean') return String(valeur);
  return JSON.stringify(valeur);
}

/** One cell: enclosed in double quotes (inner ones doubled) when it holds ; " CR or LF. */
export function celluleCsv(valeur: unknown): string {
  const texte = texteDeValeur(valeur);
  return /[;"\r\n]/.test(texte) ? `"${texte.replace(/"/g, '""')}"` : texte;
}

/** Whole file text: byte order mark, the labels, one line per record; CR LF between lines. */
export function texteCsv(module: Pick<DefinitionModule, 'champs'>, enregistrements: readonly Readonly<Enregistrement>[]): string {
  const lignes = [module.champs.map((c) => celluleCsv(c.libelle)).join(SEPARATEUR_EXPORT)];
  for (const e of enregistrements) lignes.push(module.champs.map((c) => celluleCsv(e[c.cle])).join(SEPARATEUR_EXPORT));
  return BOM + lignes.join(FIN_DE_LIGNE);
}

/** "<module id>-JJ-MM-AAAA.csv", today's local date. */
export function nomFichierCsv(module: Pick<DefinitionModule, 'id'>, maintenant: Date): string {
  return `${module.id}-${dateDuJour(maintenant).replace(/\//g, '-')}.csv`;
}

export interface ResultatCsv {
  ok: boolean;
  message: string;
}

/**
 * Saves the listed records as a CSV file through the save-file operation. An empty list does
 * nothing (the button is disabled) and gives null.
 */
export async function exporterCsv(
  module: Pick<DefinitionModule, 'id' | 'champs'>,
  enregistrements: readonly Readonly<Enregistrement>[],
  enregistrer: (demande: DemandeEnregistrement) => Promise<ResultatEnregistrement>,
  maintenant: Date,
): Promise<ResultatCsv | null> {
  if (enregistrements.length === 0) return null;
  const resultat = await enregistrer({
    nomFichier: nomFichierCsv(module, maintenant),
    typeMime: TYPE_MIME_CSV,
    contenuBase64: texteEnBase64(texteCsv(module, enregistrements)),
    ouvrirApres: false,
  });
  if (!resultat.ok) return { ok: false, message: resultat.message };
  return { ok: true, message: `${enregistrements.length} ligne(s) CSV exportée(s). ${resultat.message}` };
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

/** The file's text; bytes that are not UTF-8 (a Windows-1252 or UTF-16 export) are refused. */
export function decoderFichierCsv(octets: Uint8Array): Resultat<string> {
  let texte: string;
  try {
    texte = new TextDecoder('utf-8', { fatal: true }).decode(octets);
  } catch {
    return echec(MESSAGE_CSV_PAS_UTF8);
  }
  return succes(texte.startsWith(BOM) ? texte.slice(BOM.length) : texte);
}

/**
 * Lines of the file, cut at CR LF or LF outside double quotes, so that a quoted value keeps its
 * line breaks (a multi-line observation exported by the system comes back whole). Blank lines
 * are dropped.
 */
export function lignesCsv(texte: string): string[] {
  if (!texte.includes('"')) return texte.split(/\r?\n/).filter((l) => l.trim() !== '');
  const lignes: string[] = [];
  let debut = 0;
  let entreGuillemets = false;
  for (let i = 0; i < texte.length; i++) {
    const c = texte[i];
    if (c === '"') entreGuillemets = !entreGuillemets;
    else if (c === '\n' && !entreGuillemets) {
      lignes.push(texte.slice(debut, i > debut && texte[i - 1] === '\r' ? i - 1 : i));
      debut = i + 1;
    }
  }
  lignes.push(texte.slice(debut));
  // A stray double quote left open (a hand-typed 32" screen) would swallow the rest of the file:
  // such a file is cut at every line end instead, so the damage stays on its line.
  const coupees = entreGuillemets ? texte.split(/\r?\n/) : lignes;
  return coupees.filter((l) => l.trim() !== '');
}

export function separateurCsv(entete: string): ';' | ',' {
  return entete.includes(';') ? ';' : ',';
}

/**
 * Cells of a line. Outside quotes a double quote opens a quoted stretch wherever it stands and the
 * separator ends the cell; inside, "" gives one double quote and a single one closes the stretch.
 * Cells are trimmed.
 */
export function decouperLigneCsv(ligne: string, separateur: string): string[] {
  if (!ligne.includes('"')) return ligne.split(separateur).map((c) => c.trim());
  const cellules: string[] = [];
  let courant = '';
  let entreGuillemets = false;
  for (let i = 0; i < ligne.length; i++) {
    const c = ligne[i]!;
    if (entreGuillemets) {
      if (c !== '"') courant += c;
      else if (ligne[i + 1] === '"') {
        courant += '"';
        i++;
      } else entreGuillemets = false;
    } else if (c === '"') entreGuillemets = true;
    else if (c === separateur) {
      cellules.push(courant.trim());
      courant = '';
    } else courant += c;
  }
  cellules.push(courant.trim());
  return cellules;
}

/** For each header cell, the first field whose key or label equals it (ignoring case), if any. */
export function champsDesEntetes(module: Pick<DefinitionModule, 'champs'>, entetes: readonly string[]): (DefinitionChamp | undefined)[] {
  return entetes.map((entete) => {
    const e = entete.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === e || c.libelle.toLowerCase() === e);
  });
}

const FORME_NOMBRE = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** Number of a numeric cell: blanks removed, first comma as the point; empty or unreadable gives 0. */
export function lireNombreCsv(cellule: string): number {
  const texte = cellule.replace(/\s/g, '').replace(',', '.');
  if (!FORME_NOMBRE.test(texte)) return 0;
  const n = Number(texte);
  return Number.isFinite(n) ? n : 0;
}

const TYPES_NUMERIQUES = new Set(['entier', 'decimal', 'montant']);

/** Cell text as exported before the formula protection. */
function sansProtection(cellule: string): string {
  return DEBUT_PROTEGE.test(cellule) ? cellule.slice(1) : cellule;
}

/**
 * New records (without id) of the data lines of a file's text: designated columns, numbers read,
 * then computed values and automatic values of the fields left empty.
 */
export function enregistrementsDepuisCsv(
  module: Pick<DefinitionModule, 'champs'>,
  texte: string,
  maintenant: Date,
): Resultat<Enregistrement[]> {
  const lignes = lignesCsv(texte.startsWith(BOM) ? texte.slice(BOM.length) : texte);
  if (lignes.length < 2) return echec(MESSAGE_CSV_SANS_DONNEES);
  const separateur = separateurCsv(lignes[0]!);
  const champs = champsDesEntetes(module, decouperLigneCsv(lignes[0]!, separateur));
  // A header that names no field of the module (another module's file, a tab-separated file):
  // every row would become an empty record.
  if (champs.every((c) => c === undefined)) return echec(MESSAGE_CSV_ILLISIBLE);

  const enregistrements: Enregistrement[] = [];
  for (const ligne of lignes.slice(1)) {
    const cellules = decouperLigneCsv(ligne, separateur).map(sansProtection);
    // A row of separators only (left by a spreadsheet after formatted empty rows) holds no data.
    if (cellules.every((c) => c === '')) continue;
    const e: Enregistrement = { est_exemple: false };
    champs.forEach((champ, i) => {
      if (!champ || i >= cellules.length) return;
      const cellule = cellules[i]!;
      e[champ.cle] = TYPES_NUMERIQUES.has(champ.type) ? lireNombreCsv(cellule) : cellule;
    });
    for (const champ of module.champs) {
      if (champ.type === 'calcule' && champ.calcule) e[champ.cle] = champ.calcule(e);
      else if (champ.auto && (e[champ.cle] === undefined || e[champ.cle] === '')) e[champ.cle] = produireValeurAuto(champ.auto, maintenant);
    }
    enregistrements.push(e);
  }
  return succes(enregistrements);
}

export interface DemandeImport {
  module: Pick<DefinitionModule, 'champs'>;
  octets: Uint8Array;
  peutEcrire: boolean;
  /** The module screen's save path for a new record (store or main device); true when saved. */
  sauver: (enregistrement: Enregistrement) => Promise<boolean>;
  maintenant: Date;
}

export interface ResultatImport extends ResultatCsv {
  importes: number;
}

/** Reads a chosen file and saves one new record per data line; a refused line is not counted. */
export async function importerCsv(demande: DemandeImport): Promise<ResultatImport> {
  if (!demande.peutEcrire) return { ok: false, importes: 0, message: MESSAGE_IMPORT_REFUSE };
  const texte = decoderFichierCsv(demande.octets);
  if (!texte.ok) return { ok: false, importes: 0, message: texte.message };
  let lus: Resultat<Enregistrement[]>;
  try {
    lus = enregistrementsDepuisCsv(demande.module, texte.valeur, demande.maintenant);
  } catch {
    lus = echec(MESSAGE_CSV_ILLISIBLE);
  }
  if (!lus.ok) return { ok: false, importes: 0, message: lus.message };

  let importes = 0;
  for (const enregistrement of lus.valeur) {
    try {
      if (await demande.sauver(enregistrement)) importes++;
    } catch {
      // refused by the store or the main device: not counted, the next lines still go in
    }
  }
  return { ok: true, importes, message: `${importes} ligne(s) importée(s) depuis le fichier CSV.` };
}
