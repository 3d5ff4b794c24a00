// CSV files of a module: export of the listed records for a spreadsheet, import of rows prepared
// in a spreadsheet. Pure: the save-file operation and the module screen's save path are passed in.

import type { DefinitionChamp, DefinitionModule, Enregistrement } from '../records/catalogue';
import { genererCode, produireValeurAuto } from '../records/catalogue';
import { dateDuJour } from '../records/formats';
import type { DemandeEnregistrement, ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { texteEnBase64 } from '../platform/enregistrer-fichier';
import { echec, succes, type Resultat } from '../platform/resultat';

export const TYPE_MIME_CSV = 'text/csv;charset=utf-8';
export const FILTRE_FICHIERS_CSV = '.csv,text/csv';

export const MESSAGE_IMPORT_REFUSE = 'Rôle Lecteur : import CSV refusé.';
export const MESSAGE_CSV_SANS_DONNEES = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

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

export type EncodageCsv = 'utf-8' | 'utf-16' | 'windows-1252';

export interface TexteCsv {
  texte: string;
  encodage: EncodageCsv;
}

/**
 * The file's text. UTF-8 first (with or without byte order mark), UTF-16 when it starts with its
 * byte order mark; any other bytes are read as Windows-1252, the encoding of the "CSV" a French
 * spreadsheet saves by default, and the import says so.
 */
export function decoderFichierCsv(octets: Uint8Array): TexteCsv {
  const sansBom = (texte: string) => (texte.startsWith(BOM) ? texte.slice(BOM.length) : texte);
  if (octets[0] === 0xff && octets[1] === 0xfe) return { texte: sansBom(new TextDecoder('utf-16le').decode(octets)), encodage: 'utf-16' };
  if (octets[0] === 0xfe && octets[1] === 0xff) return { texte: sansBom(new TextDecoder('utf-16be').decode(octets)), encodage: 'utf-16' };
  try {
    return { texte: sansBom(new TextDecoder('utf-8', { fatal: true }).decode(octets)), encodage: 'utf-8' };
  } catch {
    return { texte: new TextDecoder('windows-1252').decode(octets), encodage: 'windows-1252' };
  }
}

/** Separator of the file: `;` when the header line holds one, else `,`. */
export function separateurCsv(entete: string): ';' | ',' {
  return entete.includes(';') ? ';' : ',';
}

/** One line of data: its cells and the number of the file line it starts on (from 1). */
export interface LigneCsv {
  numero: number;
  cellules: string[];
}

interface Lecture {
  cellules: string[];
  /** Position after the line's end. */
  fin: number;
  /** A quoted value still open at the end of the text. */
  ouverte: boolean;
}

/**
 * Reads one line from `debut`. A double quote opens a quoted value only at the start of a cell
 * (blanks aside): a quote inside a cell (`TV 32"`) is a character like any other. Inside a quoted
 * value "" gives one double quote and a single one closes it; what follows the closing quote up to
 * the separator is kept as it is. A quoted value may hold line ends (a multi-line observation
 * exported by the system) unless `multiligne` is off, when the line end closes it.
 */
function lireLigne(texte: string, debut: number, separateur: string, multiligne: boolean): Lecture {
  const cellules: string[] = [];
  let courant = '';
  let etat: 'debut' | 'libre' | 'guillemets' | 'apres' = 'debut';
  let i = debut;
  const finDeLigne = (j: number) => (texte[j] === '\n' ? 1 : texte[j] === '\r' && texte[j + 1] === '\n' ? 2 : 0);
  while (i < texte.length) {
    const c = texte[i]!;
    const saut = finDeLigne(i);
    if (etat === 'guillemets') {
      if (c === '"') {
        if (texte[i + 1] === '"') {
          courant += '"';
          i += 2;
          continue;
        }
        etat = 'apres';
      } else if (saut > 0 && !multiligne) {
        cellules.push(courant.trim());
        return { cellules, fin: i + saut, ouverte: false };
      } else courant += c;
      i++;
      continue;
    }
    if (saut > 0) {
      cellules.push(courant.trim());
      return { cellules, fin: i + saut, ouverte: false };
    }
    if (c === separateur) {
      cellules.push(courant.trim());
      courant = '';
      etat = 'debut';
    } else if (c === '"' && etat === 'debut') {
      courant = '';
      etat = 'guillemets';
    } else {
      courant += c;
      if (etat === 'debut' && c.trim() !== '') etat = 'libre';
    }
    i++;
  }
  cellules.push(courant.trim());
  return { cellules, fin: texte.length, ouverte: etat === 'guillemets' };
}

const sautsDeLigne = (texte: string, debut: number, fin: number) => {
  let n = 0;
  for (let i = debut; i < fin; i++) if (texte[i] === '\n') n++;
  return n;
};

/**
 * Lines of the file, cut into cells. A quoted value left open to the end of the file (a stray
 * quote at the start of a cell) would swallow every following line: that line is read again with
 * its quoted value closed at the line end, so the damage stays on its line. Lines that are blank
 * or hold only separators are dropped.
 */
export function lignesCsv(texte: string, separateur: string): LigneCsv[] {
  const lignes: LigneCsv[] = [];
  let position = 0;
  let numero = 1;
  while (position < texte.length) {
    let lecture = lireLigne(texte, position, separateur, true);
    if (lecture.ouverte) lecture = lireLigne(texte, position, separateur, false);
    if (lecture.cellules.some((c) => c !== '')) lignes.push({ numero, cellules: lecture.cellules });
    numero += sautsDeLigne(texte, position, lecture.fin);
    position = lecture.fin;
  }
  return lignes;
}

/** Cells of a single line (see `lignesCsv`). */
export function decouperLigneCsv(ligne: string, separateur: string): string[] {
  return lireLigne(ligne, 0, separateur, false).cellules;
}

/** For each header cell, the first field whose key or label equals it (ignoring case), if any. */
export function champsDesEntetes(module: Pick<DefinitionModule, 'champs'>, entetes: readonly string[]): (DefinitionChamp | undefined)[] {
  return entetes.map((entete) => {
    const e = entete.toLowerCase();
    return module.champs.find((c) => c.cle.toLowerCase() === e || c.libelle.toLowerCase() === e);
  });
}

const FORME_NOMBRE = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;
/** A currency label after an amount, as the program writes it ("95 000 FCFA") or people type it. */
const ETIQUETTE_MONNAIE = /(f\s*cfa|cfa|xaf|xof|cdf|fc|f)\.?$/i;

/**
 * Number of a numeric cell: blanks removed (grouping spaces, no-break spaces), a trailing currency
 * label dropped, the first comma read as the point. An empty cell gives 0; a cell that is not a
 * number gives undefined.
 */
export function lireNombreCsv(cellule: string): number | undefined {
  const texte = cellule.replace(/\s/g, '').replace(ETIQUETTE_MONNAIE, '').replace(',', '.');
  if (cellule.trim() === '') return 0;
  if (!FORME_NOMBRE.test(texte)) return undefined;
  const n = Number(texte);
  return Number.isFinite(n) ? n : undefined;
}

const TYPES_NUMERIQUES = new Set(['entier', 'decimal', 'montant']);

/** Cell text as exported before the formula protection. */
function sansProtection(cellule: string): string {
  return DEBUT_PROTEGE.test(cellule) ? cellule.slice(1) : cellule;
}

/** A numeric cell that could not be read: left empty in its record, named in the message. */
export interface CelluleIllisible {
  ligne: number;
  libelle: string;
  texte: string;
}

export interface LigneImportee {
  /** Number of the file line the record comes from (from 1). */
  ligne: number;
  enregistrement: Enregistrement;
}

export interface LectureCsv {
  lignes: LigneImportee[];
  illisibles: CelluleIllisible[];
}

/**
 * Codes of the generated fields: one per row, distinct from each other and from the codes already
 * used (the file's own and the table's). Codes are made from successive instants after `maintenant`
 * so that a file of 50 invoices gets 50 numbers.
 */
function generateurCodes(prefixe: string, maintenant: Date, dejaPris: Iterable<string>) {
  const pris = new Set(dejaPris);
  let decalage = 0;
  const suivant = () => genererCode(prefixe, new Date(maintenant.getTime() + decalage++));
  return (): string => {
    // Four digits give 10 000 codes a year and prefix; past them, codes repeat as for new records.
    for (let essai = 0; essai < 10_000; essai++) {
      const code = suivant();
      if (!pris.has(code)) {
        pris.add(code);
        return code;
      }
    }
    return suivant();
  };
}

/**
 * New records (without id) of the data lines of a file's text: designated columns, numbers read,
 * then computed values and automatic values of the fields left empty. `existants`: records of the
 * table, whose codes generated codes avoid.
 */
export function enregistrementsDepuisCsv(
  module: Pick<DefinitionModule, 'champs'>,
  texte: string,
  maintenant: Date,
  existants: readonly Readonly<Enregistrement>[] = [],
): Resultat<LectureCsv> {
  const sansBom = texte.startsWith(BOM) ? texte.slice(BOM.length) : texte;
  const premiere = sansBom.split(/\r?\n/).find((l) => l.trim() !== '');
  if (premiere === undefined) return echec(MESSAGE_CSV_SANS_DONNEES);
  const separateur = separateurCsv(premiere);
  const lignes = lignesCsv(sansBom, separateur);
  if (lignes.length < 2) return echec(MESSAGE_CSV_SANS_DONNEES);
  const champs = champsDesEntetes(module, lignes[0]!.cellules);
  // A header that names no field of the module (another module's file, a tab-separated file):
  // every row would become an empty record.
  if (champs.every((c) => c === undefined)) return echec(MESSAGE_CSV_ILLISIBLE);

  const donnees = lignes.slice(1).map((l) => ({ numero: l.numero, cellules: l.cellules.map(sansProtection) }));
  const codes = new Map<string, () => string>();
  for (const champ of module.champs) {
    if (champ.auto?.genre !== 'code') continue;
    const colonne = champs.indexOf(champ);
    const duFichier = colonne < 0 ? [] : donnees.map((l) => l.cellules[colonne] ?? '');
    const deLaTable = existants.map((e) => e[champ.cle]).filter((v): v is string => typeof v === 'string');
    codes.set(champ.cle, generateurCodes(champ.auto.prefixe, maintenant, [...duFichier, ...deLaTable]));
  }

  const resultat: LectureCsv = { lignes: [], illisibles: [] };
  for (const { numero, cellules } of donnees) {
    const e: Enregistrement = { est_exemple: false };
    champs.forEach((champ, i) => {
      if (!champ || i >= cellules.length) return;
      const cellule = cellules[i]!;
      if (!TYPES_NUMERIQUES.has(champ.type)) {
        e[champ.cle] = cellule;
        return;
      }
      const nombre = lireNombreCsv(cellule);
      if (nombre === undefined) resultat.illisibles.push({ ligne: numero, libelle: champ.libelle, texte: cellule });
      e[champ.cle] = nombre ?? '';
    });
    for (const champ of module.champs) {
      if (champ.type === 'calcule' && champ.calcule) e[champ.cle] = champ.calcule(e);
      else if (champ.auto && (e[champ.cle] === undefined || e[champ.cle] === '')) {
        e[champ.cle] = codes.get(champ.cle)?.() ?? produireValeurAuto(champ.auto, maintenant);
      }
    }
    resultat.lignes.push({ ligne: numero, enregistrement: e });
  }
  return succes(resultat);
}

/** Outcome of saving one imported line; a refusal carries the store's or the main device's words. */
export type IssueLigne = { ok: true } | { ok: false; message: string };

export interface DemandeImport {
  module: Pick<DefinitionModule, 'champs'>;
  octets: Uint8Array;
  peutEcrire: boolean;
  /** The module screen's save path for a new record (store or main device). */
  sauver: (enregistrement: Enregistrement) => Promise<IssueLigne>;
  maintenant: Date;
  /** Records already in the table: generated codes avoid theirs. */
  existants?: readonly Readonly<Enregistrement>[];
}

export interface ResultatImport extends ResultatCsv {
  importes: number;
  /** Lines refused by the store or the main device. */
  refusees: number;
  /** Numeric cells that could not be read (left empty). */
  illisibles: number;
  /** Something the user should look at: refused lines, unreadable cells, a file not in UTF-8. */
  aVerifier: boolean;
}

export const MESSAGE_LIGNE_REFUSEE = 'enregistrement refusé';
export const MESSAGE_LU_WINDOWS_1252 =
  "Le fichier n'était pas en UTF-8 : il a été lu en Windows-1252 (export de tableur Windows), vérifiez les accents des fiches importées.";

const NOMMES_AU_PLUS = 5;

const pluriel = (n: number, un: string, plusieurs: string) => (n > 1 ? plusieurs : un);

/** "ligne 3" or "lignes 3, 4, 7…" (at most five numbers). */
function lignesNommees(numeros: readonly number[]): string {
  const vus = numeros.slice(0, NOMMES_AU_PLUS).join(', ');
  return `${pluriel(numeros.length, 'ligne', 'lignes')} ${vus}${numeros.length > NOMMES_AU_PLUS ? '…' : ''}`;
}

/** The refusals grouped by reason: "ligne 2 : <reason> ; lignes 3, 4 : <other reason>". */
function raisonsDesRefus(refus: readonly { ligne: number; message: string }[]): string {
  const parRaison = new Map<string, number[]>();
  for (const r of refus) parRaison.set(r.message, [...(parRaison.get(r.message) ?? []), r.ligne]);
  const raisons = [...parRaison].slice(0, NOMMES_AU_PLUS).map(([message, lignes]) => `${lignesNommees(lignes)} : ${message}`);
  return `${raisons.join(' ; ')}${parRaison.size > NOMMES_AU_PLUS ? ' ; …' : ''}`;
}

function messageIllisibles(illisibles: readonly CelluleIllisible[]): string {
  const n = illisibles.length;
  const nommees = illisibles.slice(0, NOMMES_AU_PLUS).map((c) => `ligne ${c.ligne} « ${c.libelle} » : « ${c.texte} »`);
  const autres = n > NOMMES_AU_PLUS ? ` et ${n - NOMMES_AU_PLUS} autre(s)` : '';
  return `${n} ${pluriel(n, 'cellule numérique illisible laissée vide', 'cellules numériques illisibles laissées vides')} (${nommees.join(' ; ')}${autres}).`;
}

const texteErreur = (erreur: unknown) => (erreur instanceof Error && erreur.message.trim() !== '' ? erreur.message : MESSAGE_LIGNE_REFUSEE);
const sansPointFinal = (texte: string) => texte.trim().replace(/[.\s]+$/, '') || MESSAGE_LIGNE_REFUSEE;

/**
 * Reads a chosen file and saves one new record per data line. A refused line is not counted and
 * the next lines still go in; the message names the refused lines with their reasons, the numeric
 * cells that could not be read and an encoding other than UTF-8. A file of which no line could be
 * saved is a failure.
 */
export async function importerCsv(demande: DemandeImport): Promise<ResultatImport> {
  const rien = { importes: 0, refusees: 0, illisibles: 0, aVerifier: false };
  if (!demande.peutEcrire) return { ok: false, ...rien, message: MESSAGE_IMPORT_REFUSE };
  const { texte, encodage } = decoderFichierCsv(demande.octets);
  let lus: Resultat<LectureCsv>;
  try {
    lus = enregistrementsDepuisCsv(demande.module, texte, demande.maintenant, demande.existants);
  } catch {
    lus = echec(MESSAGE_CSV_ILLISIBLE);
  }
  if (!lus.ok) return { ok: false, ...rien, message: lus.message };

  let importes = 0;
  const refus: { ligne: number; message: string }[] = [];
  for (const { ligne, enregistrement } of lus.valeur.lignes) {
    try {
      const issue = await demande.sauver(enregistrement);
      if (issue.ok) importes++;
      else refus.push({ ligne, message: sansPointFinal(issue.message) });
    } catch (erreur) {
      refus.push({ ligne, message: sansPointFinal(texteErreur(erreur)) });
    }
  }
  const { illisibles } = lus.valeur;
  const suite = [
    ...(refus.length > 0 && importes > 0 ? [`${refus.length} ligne(s) refusée(s) : ${raisonsDesRefus(refus)}.`] : []),
    ...(illisibles.length > 0 ? [messageIllisibles(illisibles)] : []),
    ...(encodage === 'windows-1252' ? [MESSAGE_LU_WINDOWS_1252] : []),
  ];
  const compte = { importes, refusees: refus.length, illisibles: illisibles.length, aVerifier: suite.length > 0 || refus.length > 0 };
  if (importes === 0) {
    const tete = `Import CSV échoué : aucune des ${refus.length} ligne(s) du fichier n'a été enregistrée (${raisonsDesRefus(refus)}).`;
    return { ok: false, ...compte, message: [tete, ...suite].join(' ') };
  }
  return { ok: true, ...compte, message: [`${importes} ligne(s) importée(s) depuis le fichier CSV.`, ...suite].join(' ') };
}
