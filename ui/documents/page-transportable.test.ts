import { describe, expect, it } from 'vitest';

import { MARQUE_PAGE, MARQUE_PAGES, pageDuTransport, transportable } from './page-transportable';

describe('pages sent to the PDF worker as data', () => {
  it('the footer becomes a function of the page; only a text that is exactly a marker is replaced', () => {
    const page = pageDuTransport({
      content: ['x'],
      piedParPage: { text: ['Réf. {page} ', MARQUE_PAGE, ' / ', MARQUE_PAGES], margin: [36, 8, 36, 14] },
    }) as { footer: (page: number, pages: number) => unknown; piedParPage?: unknown };
    expect(page.piedParPage).toBeUndefined();
    expect(page.footer(2, 3)).toEqual({ text: ['Réf. {page} ', '2', ' / ', '3'], margin: [36, 8, 36, 14] });
    expect(pageDuTransport({ content: ['x'] })).toEqual({ content: ['x'] });
  });

  it('a page carrying a function anywhere cannot cross', () => {
    expect(transportable({ content: [{ table: { body: [['a']] }, layout: 'filets-fins' }] })).toBe(true);
    expect(transportable({ content: [{ table: { body: [['a']] }, layout: { hLineWidth: () => 1 } }] })).toBe(false);
  });
});
