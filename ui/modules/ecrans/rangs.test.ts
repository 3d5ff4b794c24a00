import { describe, expect, it } from 'vitest';

import { rangsVisibles } from './rangs';

describe('fenêtrage des longues listes', () => {
  it.each([
    // défilement, haut du corps, hauteur de fenêtre, hauteur de rang → [début, fin)
    [0, 400, 800, 50, [0, 23]], // the body starts half-way down the window: 8 rows show, then the margin
    [0, 0, 800, 50, [0, 31]],
    [10_000, 400, 800, 50, [177, 223]],
    [1_000_000, 400, 800, 50, [5000, 5000]], // past the end: nothing beyond the list
    [0, 0, 800, 0, [0, 32]], // no measure yet: an estimated height
  ])('défilement %i, corps à %i, fenêtre %i, rang %i → %j', (defilement, hautCorps, hauteurFenetre, hauteurRang, attendu) => {
    const { debut, fin } = rangsVisibles(5000, { defilement, hautCorps, hauteurFenetre, hauteurRang });
    expect([debut, fin]).toEqual(attendu);
  });

  it('une courte liste reste entière', () => {
    expect(rangsVisibles(10, { defilement: 0, hautCorps: 0, hauteurFenetre: 2000, hauteurRang: 40 })).toEqual({ debut: 0, fin: 10 });
  });
});
