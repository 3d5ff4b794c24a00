import { describe, expect, it } from 'vitest';

import { avecMinuteriesRapides } from './minuteries-rapides';

const attendreZero = (st: typeof setTimeout) => new Promise<void>((r) => st(r, 0));

describe('zero-delay timers during a render', () => {
  it('a timer function kept from one render still works in the next and outside', async () => {
    let gardee: typeof setTimeout | undefined;
    await avecMinuteriesRapides(async () => {
      gardee = globalThis.setTimeout;
      await attendreZero(globalThis.setTimeout);
    });
    expect(globalThis.setTimeout).not.toBe(gardee);
    // Kept by a library from the first render: still runs its tasks later, inside and outside.
    await attendreZero(gardee!);
    await avecMinuteriesRapides(() => attendreZero(gardee!));
  });

  it('a cleared zero-delay timer never runs; longer delays keep their delay', async () => {
    const vus: string[] = [];
    await avecMinuteriesRapides(async () => {
      const id = setTimeout(() => vus.push('effacé'), 0);
      clearTimeout(id);
      const debut = Date.now();
      await new Promise<void>((r) => setTimeout(r, 30));
      expect(Date.now() - debut).toBeGreaterThanOrEqual(25);
      await attendreZero(setTimeout);
    });
    expect(vus).toEqual([]);
  });
});
