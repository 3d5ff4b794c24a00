// Windowing of long lists: above a few hundred rows only the rows around the visible part of the
// window are in the page, between two spacer rows that keep the table's full height, so opening
// a module, typing a search letter or sorting never lays out thousands of rows. Rows keep their
// natural height (a long cell wraps): each drawn row is measured, and a row not drawn yet counts
// for the mean height of the measured ones. A row that takes the focus is scrolled into view by
// the browser, which moves the window with it: Tab and Shift+Tab walk the whole list.

/** Lists longer than this are windowed. */
export const SEUIL_FENETRAGE = 200;
export const MARGE_RANGS = 15;
export const HAUTEUR_ESTIMEE_PX = 48;

/** Height of row `i`, in px: measured, or estimated. */
export type HauteurDe = (i: number) => number;

/** Heights of a list's rows from the measured ones (keyed by row id); the others get their mean. */
export function hauteursRangs(ids: readonly string[], mesures: ReadonlyMap<string, number>): HauteurDe {
  let somme = 0;
  for (const h of mesures.values()) somme += h;
  const moyenne = mesures.size > 0 && somme > 0 ? somme / mesures.size : HAUTEUR_ESTIMEE_PX;
  return (i) => {
    const h = mesures.get(ids[i] ?? '');
    return h !== undefined && h > 0 ? h : moyenne;
  };
}

/** Total height of rows [debut, fin). */
export function hauteurEntre(debut: number, fin: number, hauteurDe: HauteurDe): number {
  let total = 0;
  for (let i = debut; i < fin; i++) total += hauteurDe(i);
  return total;
}

/** Rows [debut, fin) to draw for a list of `n` rows whose body starts at `hautCorps`. */
export function rangsVisibles(n: number, p: { hautCorps: number; defilement: number; hauteurFenetre: number; hauteurDe: HauteurDe }): { debut: number; fin: number } {
  const hauteur = (i: number) => {
    const h = p.hauteurDe(i);
    return h > 0 ? h : HAUTEUR_ESTIMEE_PX;
  };
  // The part of the body in the window, in body coordinates.
  const haut = Math.max(0, p.defilement - p.hautCorps);
  const bas = p.defilement - p.hautCorps + p.hauteurFenetre;
  let premier = 0;
  let y = 0;
  while (premier < n && y + hauteur(premier) <= haut) y += hauteur(premier++);
  let dernier = premier;
  while (dernier < n && y < bas) y += hauteur(dernier++);
  const debut = Math.max(0, premier - MARGE_RANGS);
  const fin = Math.max(debut, Math.min(n, dernier + MARGE_RANGS));
  return { debut, fin };
}
