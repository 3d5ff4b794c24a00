// The alignment tool of the list view: which cell or column it targets, how that target is
// described, and how a button press becomes a stored choice. Pure: the settings come and go
// as values; the screen stores them.

import type { TypeChamp } from '../records/catalogue';
import {
  avecChoixCellule,
  avecChoixColonne,
  avecDensite,
  choixEffectif,
  LIGNE_EN_TETE,
  type AlignH,
  type AlignV,
  type ChoixCellule,
  type ChoixEffectif,
  type Densite,
  type ReglagesAlignement,
} from '../documents/reglages';

export type PorteeAlignement = 'cellule' | 'colonne';

/** A header cell (`ligneId` = `__header__`) or a body cell (`ligneId` = the record id). */
export interface CibleAlignement {
  ligneId: string;
  cle: string;
}

export interface EtatOutilAlignement {
  actif: boolean;
  cible: CibleAlignement | undefined;
  portee: PorteeAlignement;
}

export const TEXTE_SANS_CIBLE = 'Cliquez sur une cellule du tableau';
export const TITRE_BOUTON_ALIGNEMENT = "Ajuster l'alignement horizontal, vertical et les marges de chaque cellule du tableau";
export const TITRE_BARRE_ALIGNEMENT = 'Alignement et espacement des cellules du tableau';

export const BOUTONS_HORIZONTAL: readonly (readonly [AlignH, string])[] = [
  ['left', 'Gauche'],
  ['center', 'Centré'],
  ['right', 'Droite'],
];
export const BOUTONS_VERTICAL: readonly (readonly [AlignV, string])[] = [
  ['top', 'Haut'],
  ['middle', 'Milieu'],
  ['bottom', 'Bas'],
];
export const BOUTONS_MARGES: readonly (readonly [Densite, string])[] = [
  ['compact', 'Compact'],
  ['normal', 'Normal'],
  ['confort', 'Confort'],
];
export const LIBELLES_PORTEE: Readonly<Record<PorteeAlignement, string>> = { cellule: 'Cellule', colonne: 'Colonne' };

export function etatOutilInitial(): EtatOutilAlignement {
  return { actif: false, cible: undefined, portee: 'cellule' };
}

export function estEnTete(cible: CibleAlignement): boolean {
  return cible.ligneId === LIGNE_EN_TETE;
}

/** "Alignement", or "Alignement (n)" when the module has stored choices. */
export function libelleBoutonAlignement(nombre: number): string {
  return nombre > 0 ? `Alignement (${nombre})` : 'Alignement';
}

/**
 * Turns the tool on or off. Turned on without a target, with records listed and at least one
 * column, it targets the first listed record's first column as a single cell.
 */
export function basculerOutil(
  etat: EtatOutilAlignement,
  idsListes: readonly string[],
  colonnes: readonly string[],
): EtatOutilAlignement {
  if (etat.actif) return { ...etat, actif: false };
  const premierId = idsListes[0];
  const premiereCle = colonnes[0];
  const cible = cibleVisible(etat.cible, idsListes, colonnes);
  if (cible === undefined && premierId !== undefined && premiereCle !== undefined) {
    return { actif: true, cible: { ligneId: premierId, cle: premiereCle }, portee: 'cellule' };
  }
  return { ...etat, actif: true, cible };
}

/** Selecting a header targets its column; selecting a body cell targets that cell alone. */
export function selectionnerEnTete(etat: EtatOutilAlignement, cle: string): EtatOutilAlignement {
  return { ...etat, cible: { ligneId: LIGNE_EN_TETE, cle }, portee: 'colonne' };
}

export function selectionnerCellule(etat: EtatOutilAlignement, ligneId: string, cle: string): EtatOutilAlignement {
  return { ...etat, cible: { ligneId, cle }, portee: 'cellule' };
}

/** Double click on a header or a cell: selects it and turns the tool on. */
export function selectionnerEtActiver(etat: EtatOutilAlignement, ligneId: string, cle: string): EtatOutilAlignement {
  const suivant = ligneId === LIGNE_EN_TETE ? selectionnerEnTete(etat, cle) : selectionnerCellule(etat, ligneId, cle);
  return { ...suivant, actif: true };
}

export function changerPortee(etat: EtatOutilAlignement, portee: PorteeAlignement): EtatOutilAlignement {
  return { ...etat, portee };
}

/**
 * Drops a target that the table no longer shows (its record left the list after a search or
 * a deletion, or its column is gone), so that no choice lands on an invisible cell.
 */
export function cibleVisible(
  cible: CibleAlignement | undefined,
  idsListes: readonly string[],
  colonnes: readonly string[],
): CibleAlignement | undefined {
  if (cible === undefined || !colonnes.includes(cible.cle)) return undefined;
  if (estEnTete(cible) || idsListes.includes(cible.ligneId)) return cible;
  return undefined;
}

/** "En-tête · <column>", "Ligne <n> · <column>" (n counted from 1 in the listed order), or the prompt. */
export function texteCible(
  cible: CibleAlignement | undefined,
  libelleColonne: string,
  idsListes: readonly string[],
): string {
  if (cible === undefined) return TEXTE_SANS_CIBLE;
  if (estEnTete(cible)) return `En-tête · ${libelleColonne}`;
  const position = idsListes.indexOf(cible.ligneId);
  return position < 0 ? TEXTE_SANS_CIBLE : `Ligne ${position + 1} · ${libelleColonne}`;
}

/** The choice the toolbar highlights: the target's effective choice, or left, middle and the density. */
export function choixAffiche(
  r: ReglagesAlignement,
  cible: CibleAlignement | undefined,
  type: TypeChamp | undefined,
): ChoixEffectif {
  if (cible === undefined) return { h: 'left', v: 'middle', pad: r.densiteGlobale };
  return choixEffectif(r, cible.ligneId, cible.cle, type);
}

/**
 * A toolbar press. With a target: a column choice when the scope is "Colonne", else a choice
 * for the target cell (a header cell when the target is a header). Without a target only
 * the spacing acts, and it sets the density of the whole table.
 */
export function appliquerChoix(
  r: ReglagesAlignement,
  cible: CibleAlignement | undefined,
  portee: PorteeAlignement,
  choix: ChoixCellule,
): ReglagesAlignement {
  if (cible === undefined) return choix.pad !== undefined ? avecDensite(r, choix.pad) : r;
  if (portee === 'colonne') return avecChoixColonne(r, cible.cle, choix);
  return avecChoixCellule(r, cible.ligneId, cible.cle, choix);
}
