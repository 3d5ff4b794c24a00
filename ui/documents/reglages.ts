// Stand-in for the document layout settings until they land on this branch; replaced whole by them.

export type Orientation = 'portrait' | 'landscape';
export type Densite = 'compact' | 'normal' | 'confort';
export type AlignementH = 'left' | 'center' | 'right';
export type AlignementV = 'top' | 'middle' | 'bottom';

export interface ChoixCellule {
  h?: AlignementH;
  v?: AlignementV;
  pad?: Densite;
}

export interface ChoixEffectif {
  h: AlignementH;
  v: AlignementV;
  pad: Densite;
}

export interface ReglagesAlignement {
  densiteGlobale: Densite;
  colonnes: Record<string, ChoixCellule>;
  cellules: Record<string, ChoixCellule>;
}

export interface GeometriePage {
  largeurPt: number;
  hauteurPt: number;
  largeurUtilePt: number;
  margePt: number;
  margeCssMm: number;
  maxColonnes: number;
  maxChampsVierge: number;
  taillePolicePt: number;
}

export function geometriePage(orientation: Orientation): GeometriePage {
  return orientation === 'landscape'
    ? { largeurPt: 841.89, hauteurPt: 595.28, largeurUtilePt: 786, margePt: 28, margeCssMm: 10, maxColonnes: 9, maxChampsVierge: 8, taillePolicePt: 8.5 }
    : { largeurPt: 595.28, hauteurPt: 841.89, largeurUtilePt: 539, margePt: 28, margeCssMm: 12, maxColonnes: 6, maxChampsVierge: 5, taillePolicePt: 9 };
}

export const ESPACEMENT_DENSITE: Readonly<Record<Densite, { css: string; pdfH: number; pdfV: number }>> = {
  compact: { css: '6px 9px', pdfH: 3.5, pdfV: 3 },
  normal: { css: '10px 12px', pdfH: 5, pdfV: 4.8 },
  confort: { css: '14px 16px', pdfH: 7.5, pdfV: 7.2 },
};

export function libelleOrientation(orientation: Orientation): string {
  return orientation === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

export function alignementParDefaut(cle: string, type: string): AlignementH {
  const k = cle.toLowerCase();
  if (type === 'montant' || type === 'decimal' || type === 'entier') return 'right';
  if (type === 'calcule') {
    if (/(total|reste|valeur|montant|cout|recette|solde|net|brut|prix|part|ecart|arriere|avance|moyenne|note|taux|qte|quantite|nb|nombre)/.test(k)) return 'right';
  } else if (/(montant|prix|total|reste|solde|tarif|cout|recette|salaire|frais|ecolage|acompte|versement|qte|quantite|moyenne)/.test(k)) return 'right';
  if (type === 'date' || type === 'statut') return 'center';
  if (/^(code|ref|reference|numero|num|matricule|immatriculation|prefixe|identifiant|id\b)/.test(k.trim())) return 'center';
  if (/(date|statut|etat)/.test(k)) return 'center';
  return 'left';
}

export function choixEffectif(reglages: ReglagesAlignement, idLigne: string, cle: string, type: string): ChoixEffectif {
  const cellule = reglages.cellules[`${idLigne}::${cle}`] ?? {};
  const colonne = reglages.colonnes[cle] ?? {};
  return {
    h: cellule.h ?? colonne.h ?? alignementParDefaut(cle, type),
    v: cellule.v ?? colonne.v ?? 'middle',
    pad: cellule.pad ?? colonne.pad ?? reglages.densiteGlobale ?? 'normal',
  };
}
