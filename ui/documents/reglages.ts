// Layout settings of the A4 documents, kept in the webview's key-value storage on this device:
// the orientation of each document kind (one object for the whole application) and the table
// alignment choices of each module. Also the page geometry shared by the PDF builder, the
// print template and the A4 viewer. Pure: the storage is passed in, and every read and write
// is guarded so that a storage that fails never stops the user (defaults are used instead).

import type { TypeChamp } from '../records/catalogue';

export type Stockage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export const CLE_ORIENTATIONS = 'tavrin-doc-orientation-v1';
export const CLE_ALIGNEMENTS = 'tavrin-table-align-v1';

function lireTexte(stockage: Stockage, cle: string): string | null {
  try {
    return stockage.getItem(cle);
  } catch {
    return null;
  }
}

function ecrireTexte(stockage: Stockage, cle: string, texte: string): void {
  try {
    stockage.setItem(cle, texte);
  } catch {
    // A full or refused storage keeps the previous settings; the screen goes on with the new ones.
  }
}

function effacer(stockage: Stockage, cle: string): void {
  try {
    stockage.removeItem(cle);
  } catch {
    // Same as a failed write: ignored.
  }
}

function lireJson(stockage: Stockage, cle: string): unknown {
  const texte = lireTexte(stockage, cle);
  if (texte === null) return undefined;
  try {
    return JSON.parse(texte) as unknown;
  } catch {
    return undefined;
  }
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/** Own member of an object (never one inherited from its prototype, whatever the key). */
function membre<T>(objet: Readonly<Record<string, T>>, cle: string): T | undefined {
  return Object.prototype.hasOwnProperty.call(objet, cle) ? objet[cle] : undefined;
}

// ---------------------------------------------------------------------------
// Orientations
// ---------------------------------------------------------------------------

export type Orientation = 'portrait' | 'landscape';
export type TypeMiseEnPage = 'fiche' | 'liste' | 'vierge' | 'contrat';

export const TYPES_MISE_EN_PAGE: readonly TypeMiseEnPage[] = Object.freeze(['fiche', 'liste', 'vierge', 'contrat']);

export interface ReglagesOrientation {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  contrat: Orientation;
  /** The orientation chosen last, whatever the kind. */
  derniere: Orientation;
}

export function estOrientation(valeur: unknown): valeur is Orientation {
  return valeur === 'portrait' || valeur === 'landscape';
}

/** Lists and blank forms are wide tables: landscape; everything else portrait. */
export function orientationRecommandee(type: TypeMiseEnPage): Orientation {
  return type === 'liste' || type === 'vierge' ? 'landscape' : 'portrait';
}

export function orientationsParDefaut(): ReglagesOrientation {
  return {
    fiche: orientationRecommandee('fiche'),
    liste: orientationRecommandee('liste'),
    vierge: orientationRecommandee('vierge'),
    contrat: orientationRecommandee('contrat'),
    derniere: 'portrait',
  };
}

/** All orientation settings; each member that is not a valid orientation takes its default. */
export function lireOrientations(stockage: Stockage): ReglagesOrientation {
  const defauts = orientationsParDefaut();
  const lu = lireJson(stockage, CLE_ORIENTATIONS);
  if (!estObjet(lu)) return defauts;
  const choisir = (cle: keyof ReglagesOrientation): Orientation => {
    const v = membre(lu, cle);
    return estOrientation(v) ? v : defauts[cle];
  };
  return {
    fiche: choisir('fiche'),
    liste: choisir('liste'),
    vierge: choisir('vierge'),
    contrat: choisir('contrat'),
    derniere: choisir('derniere'),
  };
}

export function lireOrientation(stockage: Stockage, type: TypeMiseEnPage): Orientation {
  return lireOrientations(stockage)[type];
}

/** Stores the orientation of one kind (and as the last one chosen); returns the new settings. */
export function enregistrerOrientation(
  stockage: Stockage,
  type: TypeMiseEnPage,
  orientation: Orientation,
): ReglagesOrientation {
  const actuelles = lireOrientations(stockage);
  if (!TYPES_MISE_EN_PAGE.includes(type) || !estOrientation(orientation)) return actuelles;
  const nouvelles: ReglagesOrientation = { ...actuelles, [type]: orientation, derniere: orientation };
  ecrireTexte(stockage, CLE_ORIENTATIONS, JSON.stringify(nouvelles));
  return nouvelles;
}

export function reinitialiserOrientations(stockage: Stockage): ReglagesOrientation {
  effacer(stockage, CLE_ORIENTATIONS);
  return orientationsParDefaut();
}

/**
 * Orientation of a blank form made from a module screen: the list orientation once the user
 * changed it on that screen during this visit, else the stored blank-form orientation.
 */
export function orientationFicheVierge(reglages: ReglagesOrientation, listeChoisieIci: Orientation | undefined): Orientation {
  return listeChoisieIci ?? reglages.vierge;
}

export function libelleOrientation(orientation: Orientation): string {
  return orientation === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

export function libelleCourtOrientation(orientation: Orientation): string {
  return orientation === 'landscape' ? 'Paysage' : 'Portrait';
}

// ---------------------------------------------------------------------------
// Page geometry
// ---------------------------------------------------------------------------

export interface GeometriePage {
  /** A4 page size, points. */
  largeurPt: number;
  hauteurPt: number;
  /** Width of the header bars of a PDF, points. */
  largeurUtilePt: number;
  /** PDF page margins (left, top, right), points. */
  margePt: number;
  /** Page margin of the print template, millimetres. */
  margeCssMm: number;
  /** Most columns of a list document. */
  maxColonnes: number;
  /** Most field columns of a blank form. */
  maxChampsVierge: number;
  /** Default text size of a PDF, points. */
  taillePolicePt: number;
}

const GEOMETRIES: Readonly<Record<Orientation, Readonly<GeometriePage>>> = Object.freeze({
  portrait: Object.freeze({
    largeurPt: 595.28,
    hauteurPt: 841.89,
    largeurUtilePt: 539,
    margePt: 28,
    margeCssMm: 12,
    maxColonnes: 6,
    maxChampsVierge: 5,
    taillePolicePt: 9,
  }),
  landscape: Object.freeze({
    largeurPt: 841.89,
    hauteurPt: 595.28,
    largeurUtilePt: 786,
    margePt: 28,
    margeCssMm: 10,
    maxColonnes: 9,
    maxChampsVierge: 8,
    taillePolicePt: 8.5,
  }),
});

export function geometriePage(orientation: Orientation): GeometriePage {
  return { ...(orientation === 'landscape' ? GEOMETRIES.landscape : GEOMETRIES.portrait) };
}

// ---------------------------------------------------------------------------
// Table alignment
// ---------------------------------------------------------------------------

export type Densite = 'compact' | 'normal' | 'confort';
export type AlignH = 'left' | 'center' | 'right';
export type AlignV = 'top' | 'middle' | 'bottom';

export interface ChoixCellule {
  h?: AlignH;
  v?: AlignV;
  pad?: Densite;
}

export interface ReglagesAlignement {
  /** Spacing of every cell without its own choice. */
  densiteGlobale: Densite;
  /** Field key → choice for the whole column (header and body cells). */
  colonnes: Record<string, ChoixCellule>;
  /** Cell key (`<row id>::<field key>`) → choice for that cell. */
  cellules: Record<string, ChoixCellule>;
}

export interface ChoixEffectif {
  h: AlignH;
  v: AlignV;
  pad: Densite;
}

/** Row id of the header cells. */
export const LIGNE_EN_TETE = '__header__';

export const DENSITES: readonly Densite[] = Object.freeze(['compact', 'normal', 'confort']);
export const ALIGNEMENTS_H: readonly AlignH[] = Object.freeze(['left', 'center', 'right']);
export const ALIGNEMENTS_V: readonly AlignV[] = Object.freeze(['top', 'middle', 'bottom']);

/** Cell spacing: CSS padding (vertical horizontal) on screen and in print, PDF padding in points. */
export const ESPACEMENT_DENSITE: Readonly<Record<Densite, { css: string; pdfH: number; pdfV: number }>> = Object.freeze({
  compact: Object.freeze({ css: '6px 9px', pdfH: 3.5, pdfV: 3 }),
  normal: Object.freeze({ css: '10px 12px', pdfH: 5, pdfV: 4.8 }),
  confort: Object.freeze({ css: '14px 16px', pdfH: 7.5, pdfV: 7.2 }),
});

export function cleCellule(ligneId: string, cle: string): string {
  return `${ligneId}::${cle}`;
}

export function reglagesAlignementParDefaut(): ReglagesAlignement {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

function estDensite(v: unknown): v is Densite {
  return v === 'compact' || v === 'normal' || v === 'confort';
}
function estAlignH(v: unknown): v is AlignH {
  return v === 'left' || v === 'center' || v === 'right';
}
function estAlignV(v: unknown): v is AlignV {
  return v === 'top' || v === 'middle' || v === 'bottom';
}

/** Keeps the valid members of a choice; undefined when none is left. */
function assainirChoix(valeur: unknown): ChoixCellule | undefined {
  if (!estObjet(valeur)) return undefined;
  const choix: ChoixCellule = {};
  const h = membre(valeur, 'h');
  const v = membre(valeur, 'v');
  const pad = membre(valeur, 'pad');
  if (estAlignH(h)) choix.h = h;
  if (estAlignV(v)) choix.v = v;
  if (estDensite(pad)) choix.pad = pad;
  return Object.keys(choix).length > 0 ? choix : undefined;
}

function assainirChoixParCle(valeur: unknown): Record<string, ChoixCellule> {
  if (!estObjet(valeur)) return {};
  const entrees: [string, ChoixCellule][] = [];
  for (const [cle, brut] of Object.entries(valeur)) {
    const choix = assainirChoix(brut);
    if (choix) entrees.push([cle, choix]);
  }
  // fromEntries defines own members, so a key such as "__proto__" stays plain data.
  return Object.fromEntries(entrees);
}

/** The settings of one module with every invalid part replaced by its default. */
export function assainirAlignements(valeur: unknown): ReglagesAlignement {
  if (!estObjet(valeur)) return reglagesAlignementParDefaut();
  const densite = membre(valeur, 'densiteGlobale');
  return {
    densiteGlobale: estDensite(densite) ? densite : 'normal',
    colonnes: assainirChoixParCle(membre(valeur, 'colonnes')),
    cellules: assainirChoixParCle(membre(valeur, 'cellules')),
  };
}

/** The whole stored map, each module sanitised; text that does not parse gives an empty map. */
function lireCarteAlignements(stockage: Stockage): Record<string, ReglagesAlignement> {
  const lu = lireJson(stockage, CLE_ALIGNEMENTS);
  if (!estObjet(lu)) return {};
  return Object.fromEntries(Object.entries(lu).map(([id, r]) => [id, assainirAlignements(r)]));
}

export function lireAlignements(stockage: Stockage, moduleId: string): ReglagesAlignement {
  const r = membre(lireCarteAlignements(stockage), moduleId);
  return r ?? reglagesAlignementParDefaut();
}

/** Stores one module's settings (sanitised first) and returns what was stored. */
export function enregistrerAlignements(
  stockage: Stockage,
  moduleId: string,
  reglages: ReglagesAlignement,
): ReglagesAlignement {
  const propres = assainirAlignements(reglages);
  const carte = { ...lireCarteAlignements(stockage), [moduleId]: propres };
  ecrireTexte(stockage, CLE_ALIGNEMENTS, JSON.stringify(carte));
  return propres;
}

export function reinitialiserAlignements(stockage: Stockage, moduleId: string): ReglagesAlignement {
  const carte = lireCarteAlignements(stockage);
  if (Object.prototype.hasOwnProperty.call(carte, moduleId)) {
    const reste = Object.fromEntries(Object.entries(carte).filter(([id]) => id !== moduleId));
    ecrireTexte(stockage, CLE_ALIGNEMENTS, JSON.stringify(reste));
  }
  return reglagesAlignementParDefaut();
}

/** Merges the defined members of `choix` over an existing choice. */
function fusionner(existant: ChoixCellule | undefined, choix: ChoixCellule): ChoixCellule {
  return { ...existant, ...assainirChoix(choix) };
}

export function avecChoixCellule(
  r: ReglagesAlignement,
  ligneId: string,
  cle: string,
  choix: ChoixCellule,
): ReglagesAlignement {
  const cc = cleCellule(ligneId, cle);
  return { ...r, cellules: { ...r.cellules, [cc]: fusionner(membre(r.cellules, cc), choix) } };
}

export function avecChoixColonne(r: ReglagesAlignement, cle: string, choix: ChoixCellule): ReglagesAlignement {
  return { ...r, colonnes: { ...r.colonnes, [cle]: fusionner(membre(r.colonnes, cle), choix) } };
}

export function avecDensite(r: ReglagesAlignement, densite: Densite): ReglagesAlignement {
  return { ...r, densiteGlobale: estDensite(densite) ? densite : r.densiteGlobale };
}

const CLE_DROITE_CALCULE =
  /(total|reste|valeur|montant|cout|recette|marge|solde|net|brut|prix|part|ecart|arriere|avance|moyenne|note|taux|qte|quantite|nb|nombre)/i;
const CLE_DROITE =
  /(montant|prix|total|reste|solde|tarif|cout|recette|marge|salaire|frais|ecolage|acompte|versement|qte|quantite|moyenne)/i;
const CLE_CENTRE = /^(code|ref|reference|numero|num|matricule|immatriculation|prefixe|identifiant|id\b)/i;
const CLE_CENTRE_PARTOUT = /date|statut|etat/i;

/** Default horizontal alignment of a field's cells: amounts right, codes, dates and statuses centred. */
export function alignementParDefaut(cle: string, type: TypeChamp | undefined): AlignH {
  if (type === 'montant' || type === 'decimal' || type === 'entier') return 'right';
  if (type === 'calcule' ? CLE_DROITE_CALCULE.test(cle) : CLE_DROITE.test(cle)) return 'right';
  if (type === 'date' || type === 'statut') return 'center';
  if (CLE_CENTRE.test(cle.trim()) || CLE_CENTRE_PARTOUT.test(cle)) return 'center';
  return 'left';
}

/** What a cell shows: its own choice, else its column's, else the defaults. */
export function choixEffectif(
  r: ReglagesAlignement,
  ligneId: string,
  cle: string,
  type: TypeChamp | undefined,
): ChoixEffectif {
  const cellule = membre(r.cellules, cleCellule(ligneId, cle));
  const colonne = membre(r.colonnes, cle);
  return {
    h: cellule?.h ?? colonne?.h ?? alignementParDefaut(cle, type),
    v: cellule?.v ?? colonne?.v ?? 'middle',
    pad: cellule?.pad ?? colonne?.pad ?? (estDensite(r.densiteGlobale) ? r.densiteGlobale : 'normal'),
  };
}

/** Number of stored choices: cells, columns, and one for a density other than normal. */
export function nombreChoix(r: ReglagesAlignement): number {
  return (
    Object.keys(r.cellules).length + Object.keys(r.colonnes).length + (r.densiteGlobale !== 'normal' ? 1 : 0)
  );
}

/** Inline style of a table cell (screen and print template) from its effective choice. */
export function styleCellule(choix: ChoixEffectif): { textAlign: AlignH; verticalAlign: AlignV; padding: string } {
  return { textAlign: choix.h, verticalAlign: choix.v, padding: ESPACEMENT_DENSITE[choix.pad].css };
}
