// Rules of the on-screen A4 viewer: sheet sizes, pages of rows, zoom modes. Pure.

import type { Orientation } from './reglages';

/** A4 at 96 pixels per inch. */
export function tailleFeuille(orientation: Orientation): { largeur: number; hauteur: number } {
  return orientation === 'landscape' ? { largeur: 1123, hauteur: 794 } : { largeur: 794, hauteur: 1123 };
}

export const lignesParPage = (orientation: Orientation) => (orientation === 'landscape' ? 10 : 16);

export interface PageApercu<T> {
  /** Position of the first row of the page in the whole document (from 0). */
  debut: number;
  lignes: T[];
}

/** Body rows cut into pages of 16 (portrait) or 10 (landscape); always at least one page. */
export function paginer<T>(lignes: readonly T[], orientation: Orientation): PageApercu<T>[] {
  const taille = lignesParPage(orientation);
  const pages: PageApercu<T>[] = [];
  for (let debut = 0; debut < lignes.length; debut += taille) pages.push({ debut, lignes: lignes.slice(debut, debut + taille) });
  return pages.length > 0 ? pages : [{ debut: 0, lignes: [] }];
}

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
export const PAS_ZOOM = 0.12;
/** A fit that moves by less than this is not applied (no redraw loop on tiny resizes). */
export const SEUIL_AJUSTEMENT = 0.004;

const borner = (z: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
const arrondi = (z: number, decimales: number) => Math.round(z * 10 ** decimales) / 10 ** decimales;
const utile = (taille: number) => Math.max(240, taille - 20);

export type ModeZoom = 'largeur' | 'page' | 'manuel';

export interface Scene {
  largeur: number;
  hauteur: number;
}

/** Zoom of a fit mode, from the stage and the sheet (its height: the larger of the page and its content). */
export function zoomAjuste(mode: 'largeur' | 'page', scene: Scene, feuille: { largeur: number; hauteur: number }): number {
  const largeur = utile(scene.largeur) / feuille.largeur;
  const z = mode === 'largeur' ? Math.min(1, largeur) : Math.min(1, largeur, utile(scene.hauteur) / feuille.hauteur);
  return arrondi(borner(z), 4);
}

/** "−" and "+": manual zoom in steps of 0.12. */
export const zoomManuel = (zoom: number, sens: -1 | 1) => arrondi(borner(zoom + sens * PAS_ZOOM), 3);

export const ajustementUtile = (actuel: number, nouveau: number) => Math.abs(actuel - nouveau) > SEUIL_AJUSTEMENT;


/** "Format Portrait (A4 vertical) (210 × 297 mm) · 6 colonnes". */
export function sousTitre(libelleOrientation: string, orientation: Orientation, colonnes: number): string {
  const taille = orientation === 'landscape' ? '297 × 210 mm' : '210 × 297 mm';
  return `Format ${libelleOrientation} (${taille})${colonnes > 0 ? ` · ${colonnes} colonnes` : ''}`;
}
