// Document descriptions: what a record sheet, a list ("état") and a blank entry form print.
// Pure: the module screen hands in the module, the records, the profile, the orientation and the
// alignment settings; the PDF builder, the A4 viewer and the print template lay the result out.

import type { Structure } from '../organisation/structure';
import {
  lireNombreFormule,
  type DefinitionChamp,
  type DefinitionModule,
  type Enregistrement,
} from '../records/catalogue';
import { dateDuJour, formaterMonnaie } from '../records/formats';
import { estChampMonnaie } from '../records/monnaie';
import {
  choixEffectif,
  geometriePage,
  LIGNE_EN_TETE,
  type AlignH,
  type ChoixCellule,
  type Densite,
  type Orientation,
  type ReglagesAlignement,
} from './reglages';

export type GenreDocument = 'fiche' | 'liste' | 'vierge' | 'facture' | 'recu';

/** What an invoice or a quote prints beyond the line table (built in facture.ts). */
export interface ContenuFacture {
  nature: 'facture' | 'devis';
  /** "Facturé à" / "Devis établi pour" and the customer's lines. */
  titreClient: string;
  client: string[];
  /** Label and amount: "Total" alone, or "Total HT", "TVA (18 %)", "Total TTC". */
  totaux: [string, string][];
  /** Already paid and left to pay. */
  reglement: [string, string][];
  montantEnLettres: string;
  /** Payment mode and terms, validity of a quote, the customer agreement. */
  mentions: string[];
  verification?: { code: string; modules: boolean[][] };
}

/** A receipt on an A4 page, or on a narrow page for an 80 mm thermal printer. */
export type FormatRecu = 'a4' | '80mm';

/** What a payment receipt prints (built in recu.ts). */
export interface ContenuRecu {
  format: FormatRecu;
  /** The customer's lines: name, telephone. */
  client: string[];
  /** Invoice number, amount received, mode of payment. */
  details: [string, string][];
  /** The invoice after this payment: total, paid to date, left to pay (or "Facture soldée"). */
  situation: [string, string][];
  montantEnLettres: string;
  verification?: { code: string; modules: boolean[][] };
}

export interface DescriptionDocument {
  titre: string;
  reference?: string;
  /** "JJ/MM/AAAA". */
  dateDocument: string;
  structure: Structure;
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements: AlignH[];
  alignementsEntetes?: ChoixCellule[];
  alignementsCellules?: ChoixCellule[][];
  /** Such as "34%"; used only with exactly one entry per header. */
  largeursColonnes?: string[];
  densiteTableau: Densite;
  signable: boolean;
  orientation: Orientation;
  /** The viewer draws the label columns of a record sheet apart. */
  genre: GenreDocument;
  /** Present on an invoice or a quote. */
  facture?: ContenuFacture;
  /** Present on a payment receipt. */
  recu?: ContenuRecu;
}

export const VIDE_FICHE = '—';

function texteDe(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number' || typeof valeur === 'boolean') return String(valeur);
  return JSON.stringify(valeur) ?? '';
}

/** A cell of a document: the money format for a money field (missing as 0), else the value's text. */
export function texteCellule(champ: DefinitionChamp | undefined, valeur: unknown, devise: string): string {
  if (champ && estChampMonnaie(champ)) return formaterMonnaie(valeur, devise);
  return texteDe(valeur);
}

/** First column's value of a record, else the first 8 characters of its id. */
function referenceDe(module: DefinitionModule, enregistrement: Readonly<Enregistrement>): string {
  const cle = module.colonnes[0];
  const valeur = cle === undefined ? '' : texteDe(enregistrement[cle]).trim();
  return valeur !== '' ? valeur : texteDe(enregistrement['id']).slice(0, 8);
}

const champDe = (module: DefinitionModule, cle: string) => module.champs.find((c) => c.cle === cle);

export interface SourceDocument {
  structure: Structure;
  orientation: Orientation;
  maintenant: Date;
}

/** Record sheet: label and value pairs, one per row in portrait, two side by side in landscape. */
export function descriptionFiche(
  module: DefinitionModule,
  enregistrement: Readonly<Enregistrement>,
  { structure, orientation, maintenant }: SourceDocument,
): DescriptionDocument {
  const paires = module.champs.map((champ): [string, string] => {
    const valeur = enregistrement[champ.cle];
    if (estChampMonnaie(champ)) return [champ.libelle, formaterMonnaie(valeur, structure.devise)];
    const texte = texteDe(valeur).trim();
    return [champ.libelle, texte === '' ? VIDE_FICHE : texte];
  });
  let entetes: string[];
  let lignes: string[][];
  let largeursColonnes: string[];
  if (orientation === 'landscape') {
    const n = Math.ceil(paires.length / 2);
    entetes = ['Rubrique', 'Information', 'Rubrique', 'Information'];
    largeursColonnes = ['19%', '31%', '19%', '31%'];
    lignes = [];
    for (let i = 0; i < n; i++) {
      const [a, b] = paires[i] ?? ['', ''];
      const [c, d] = paires[i + n] ?? ['', ''];
      lignes.push([a, b, c, d]);
    }
  } else {
    entetes = ['Rubrique', 'Information enregistrée'];
    largeursColonnes = ['34%', '66%'];
    lignes = paires.map(([a, b]) => [a, b]);
  }
  return {
    titre: module.objetCentral,
    reference: referenceDe(module, enregistrement),
    dateDocument: dateDuJour(maintenant),
    structure,
    entetes,
    lignes,
    alignements: entetes.map(() => 'left'),
    largeursColonnes,
    densiteTableau: 'normal',
    signable: true,
    orientation,
    genre: 'fiche',
  };
}

/** Columns of a list: the module's own, extended in landscape by further fields, cut to the page's maximum. */
export function colonnesListe(module: DefinitionModule, orientation: Orientation): string[] {
  const max = geometriePage(orientation).maxColonnes;
  const colonnes = [...module.colonnes];
  if (orientation === 'landscape') {
    for (const champ of module.champs) {
      if (colonnes.length >= max) break;
      if (champ.type !== 'textarea' && !colonnes.includes(champ.cle)) colonnes.push(champ.cle);
    }
  }
  return colonnes.slice(0, max);
}

/** List document of records (the listed ones, or the selection), in the order given. */
export function descriptionListe(
  module: DefinitionModule,
  enregistrements: readonly Readonly<Enregistrement>[],
  titre: string,
  reglages: ReglagesAlignement,
  { structure, orientation, maintenant }: SourceDocument,
): DescriptionDocument {
  const cles = colonnesListe(module, orientation);
  const champs = cles.map((cle) => champDe(module, cle));
  const typeDe = (i: number) => champs[i]?.type;
  const alignementsEntetes = cles.map((cle, i) => choixEffectif(reglages, LIGNE_EN_TETE, cle, typeDe(i)));
  const alignementsCellules = enregistrements.map((e) =>
    cles.map((cle, i) => choixEffectif(reglages, texteDe(e['id']), cle, typeDe(i))),
  );
  const lignes = enregistrements.map((e) => cles.map((cle, i) => texteCellule(champs[i], e[cle], structure.devise)));

  let ligneTotaux: string[] | undefined;
  const monnaie = champs.map((c) => c !== undefined && estChampMonnaie(c));
  if (monnaie.some(Boolean) && enregistrements.length > 1) {
    // Text amounts (from an import) count as the cells show them, so the total matches its column.
    ligneTotaux = cles.map((cle, i) =>
      monnaie[i] ? formaterMonnaie(enregistrements.reduce((s, e) => s + lireNombreFormule(e[cle]), 0), structure.devise) : '',
    );
    ligneTotaux[0] = `TOTAL (${enregistrements.length})`;
  }
  const seul = enregistrements.length === 1 ? enregistrements[0] : undefined;
  return {
    titre,
    ...(seul ? { reference: referenceDe(module, seul) } : {}),
    dateDocument: dateDuJour(maintenant),
    structure,
    entetes: cles.map((cle, i) => champs[i]?.libelle ?? cle),
    lignes,
    ...(ligneTotaux ? { ligneTotaux } : {}),
    alignements: alignementsEntetes.map((c) => c.h),
    alignementsEntetes,
    alignementsCellules,
    densiteTableau: reglages.densiteGlobale,
    signable: true,
    orientation,
    genre: 'liste',
  };
}

export const titreEtat = (module: DefinitionModule) => `État — ${module.nom}`;
export const titreSelection = (module: DefinitionModule) => `${module.nom} — Sélection`;

/** Blank entry form: a numbered grid of the first fields to fill in by hand on site. */
export function descriptionVierge(module: DefinitionModule, { structure, orientation, maintenant }: SourceDocument): DescriptionDocument {
  const geometrie = geometriePage(orientation);
  const champs = module.champs.filter((c) => c.type !== 'calcule').slice(0, geometrie.maxChampsVierge);
  const entetes = ['Repère', ...champs.map((c) => c.libelle), 'Reporté', 'Réf. app'];
  const nbLignes = orientation === 'landscape' ? 10 : 12;
  const lignes = Array.from({ length: nbLignes }, (_, k) => [String(k + 1), ...champs.map(() => ''), '[ ]', '']);
  return {
    titre: `Fiche de saisie vierge — ${module.nom}`,
    dateDocument: dateDuJour(maintenant),
    structure,
    entetes,
    lignes,
    alignements: entetes.map(() => 'left'),
    densiteTableau: 'normal',
    signable: false,
    orientation,
    genre: 'vierge',
  };
}

export const nomFichierVierge = (module: DefinitionModule, orientation: Orientation) =>
  `fiche-vierge-${module.id}-${orientation}.pdf`;

export const nomFichierExport = (module: DefinitionModule, orientation: Orientation, maintenant: Date) =>
  `${module.id}-${orientation}-${maintenant.getTime()}.pdf`;
