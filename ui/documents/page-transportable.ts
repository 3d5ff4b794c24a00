// A page description that crosses to the PDF worker as plain data. A worker message carries no
// function, while the writer takes table lines and footers as functions: a page meant for the
// worker names a table layout of the table below (`layout: 'filets-fins'`) and gives its footer as
// `piedParPage`, a content in which a text that is exactly a marker below stands for the page
// number or the number of pages (a text that merely contains one is left alone: it may be the
// user's). The worker turns both back into what the writer reads. Pure.

export const MARQUE_PAGE = '\u0000page';
export const MARQUE_PAGES = '\u0000pages';

type Disposition = Record<string, (i: number) => number | string>;

/** Table layouts a transportable page may name, registered with the writer. */
export const DISPOSITIONS_TABLEAUX: Readonly<Record<string, Disposition>> = Object.freeze({
  /** Thin grey grid, 8 pt of space at the sides and 6 pt above and below. */
  'filets-fins': {
    hLineWidth: () => 0.75,
    vLineWidth: () => 0.75,
    hLineColor: () => '#94A3B8',
    vLineColor: () => '#94A3B8',
    paddingLeft: () => 8,
    paddingRight: () => 8,
    paddingTop: () => 6,
    paddingBottom: () => 6,
  },
});

function substituer(valeur: unknown, page: number, pages: number): unknown {
  if (valeur === MARQUE_PAGE) return String(page);
  if (valeur === MARQUE_PAGES) return String(pages);
  if (Array.isArray(valeur)) return valeur.map((v) => substituer(v, page, pages));
  if (valeur !== null && typeof valeur === 'object') {
    return Object.fromEntries(Object.entries(valeur).map(([cle, v]) => [cle, substituer(v, page, pages)]));
  }
  return valeur;
}

/** The writer's page from a transportable one: `piedParPage` becomes a footer function. */
export function pageDuTransport(page: Record<string, unknown>): Record<string, unknown> {
  const { piedParPage, ...reste } = page;
  if (piedParPage === undefined) return reste;
  return { ...reste, footer: (numero: number, total: number) => substituer(piedParPage, numero, total) };
}

/** Whether a value can cross to a worker: no function anywhere in it. */
export function transportable(valeur: unknown): boolean {
  const pile: unknown[] = [valeur];
  while (pile.length > 0) {
    const v = pile.pop();
    if (typeof v === 'function') return false;
    if (v !== null && typeof v === 'object') pile.push(...(Array.isArray(v) ? v : Object.values(v)));
  }
  return true;
}
