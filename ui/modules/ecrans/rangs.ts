// Windowing of long lists: above a few hundred rows only the rows around the visible part of the
// window are in the page, between two spacer rows that keep the table's full height, so opening
// a module, typing a search letter or sorting never lays out thousands of rows. Rows then keep
// one line each (their height is measured on the page). A row that takes the focus is scrolled
// into view by the browser, which moves the window with it: Tab and Shift+Tab walk the whole list.

/** Lists longer than this are windowed. */
export const SEUIL_FENETRAGE = 200;
export const MARGE_RANGS = 15;
export const HAUTEUR_ESTIMEE_PX = 48;

/** Rows [debut, fin) to draw for a list of `n` rows whose body is `corps`. */
export function rangsVisibles(n: number, p: { hautCorps: number; defilement: number; hauteurFenetre: number; hauteurRang: number }): { debut: number; fin: number } {
  const h = p.hauteurRang > 0 ? p.hauteurRang : HAUTEUR_ESTIMEE_PX;
  const premier = Math.floor((p.defilement - p.hautCorps) / h);
  const debut = Math.max(0, Math.min(n, premier - MARGE_RANGS));
  const fin = Math.max(debut, Math.min(n, premier + Math.ceil(p.hauteurFenetre / h) + MARGE_RANGS));
  return { debut, fin };
}

