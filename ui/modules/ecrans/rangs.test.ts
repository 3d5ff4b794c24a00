import { describe, expect, it } from 'vitest';

import { hauteurEntre, hauteursRangs, rangsVisibles } from './rangs';

describe('fenêtrage des longues listes', () => {
  it.each([
    // défilement, haut du corps, hauteur de fenêtre, hauteur de rang → [début, fin)
    [0, 400, 800, 50, [0, 23]], // the body starts half-way down the window: 8 rows show, then the margin
    [0, 0, 800, 50, [0, 31]],
    [10_000, 400, 800, 50, [177, 223]],
    [1_000_000, 400, 800, 50, [4985, 5000]], // past the end: the last rows, nothing beyond the list
    [0, 0, 800, 0, [0, 32]], // no measure yet: an estimated height
  ])('défilement %i, corps à %i, fenêtre %i, rang %i → %j', (defilement, hautCorps, hauteurFenetre, hauteurRang, attendu) => {
    const { debut, fin } = rangsVisibles(5000, { defilement, hautCorps, hauteurFenetre, hauteurDe: () => hauteurRang });
    expect([debut, fin]).toEqual(attendu);
  });

  it('une courte liste reste entière', () => {
    expect(rangsVisibles(10, { defilement: 0, hautCorps: 0, hauteurFenetre: 2000, hauteurDe: () => 40 })).toEqual({ debut: 0, fin: 10 });
  });

  it('des rangs de hauteurs différentes : chacun compte pour sa mesure, les autres pour la moyenne', () => {
    const ids = Array.from({ length: 1000 }, (_, i) => `r${i}`);
    // Row 0 is short; rows 1 and 2 wrap over three lines.
    const hauteurDe = hauteursRangs(ids, new Map([['r0', 40], ['r1', 120], ['r2', 120]]));
    expect([hauteurDe(0), hauteurDe(1), hauteurDe(500)]).toEqual([40, 120, 280 / 3]);
    expect(hauteurEntre(0, 3, hauteurDe)).toBe(280);
    // Scrolled 280 px into the body: row 3 is the first in view, whatever row 0's height.
    expect(rangsVisibles(1000, { defilement: 280, hautCorps: 0, hauteurFenetre: 0, hauteurDe }).debut).toBe(0);
    expect(rangsVisibles(1000, { defilement: 280 + 20 * 100, hautCorps: 0, hauteurFenetre: 500, hauteurDe: (i) => (i < 3 ? [40, 120, 120][i]! : 100) })).toEqual({ debut: 8, fin: 43 });
    // Nothing measured yet: the estimate.
    expect(hauteursRangs(ids, new Map())(7)).toBe(48);
  });
});
