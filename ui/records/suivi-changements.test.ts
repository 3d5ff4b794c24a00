import { describe, expect, it } from 'vitest';

import { creerSuiviChangements } from './suivi-changements';

describe('creerSuiviChangements', () => {
  it('forgets the oldest writes past its bound, and a write naming too many ids or none', () => {
    const suivi = creerSuiviChangements(3);
    const depuis = (g: number) => {
      const c = suivi.depuis('t', g);
      return c === undefined ? undefined : [...c].sort();
    };
    expect(depuis(0)).toEqual([]);
    suivi.noter('t', 1, ['a']);
    suivi.noter('t', 2, ['b', 'c']);
    suivi.noter('u', 3, ['x']);
    expect(depuis(0)).toEqual(['a', 'b', 'c']);
    suivi.noter('t', 4, ['d']);
    // Four ids: the write of 'a' is forgotten, so only counts from 1 on are still known.
    expect(depuis(0)).toBeUndefined();
    expect(depuis(1)).toEqual(['b', 'c', 'd']);
    expect(depuis(2)).toEqual(['d']);
    suivi.noter('t', 5, ['e', 'f', 'g', 'h']);
    expect(depuis(4)).toBeUndefined();
    expect(depuis(5)).toEqual([]);
    suivi.noter('t', 6, ['i']);
    suivi.noter('t', 7, undefined);
    expect(depuis(6)).toBeUndefined();
    suivi.noter('t', 8, ['j']);
    expect(depuis(7)).toEqual(['j']);
    expect([...suivi.depuis('u', 0)!]).toEqual(['x']);
  });
});
