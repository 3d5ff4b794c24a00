import { afterEach, describe, expect, it, vi } from 'vitest';

import { brancherSurveillance, creerSurveillantInactivite, type CauseExpiration } from './surveillance';

const MIN = 60_000;

function monter(limiteMs = 15 * MIN) {
  let t = 1_000_000;
  const causes: CauseExpiration[] = [];
  const s = creerSurveillantInactivite({ limiteMs, maintenant: () => t, surExpiration: (c) => causes.push(c) });
  return { s, causes, avancer: (ms: number) => void (t += ms) };
}

describe('inactivity watcher', () => {
  it('locks once when no input came for the limit, counting from the last input', () => {
    const { s, causes, avancer } = monter();
    avancer(10 * MIN);
    s.activite();
    avancer(15 * MIN - 1);
    s.verifier();
    expect(causes).toEqual([]);
    avancer(1);
    s.verifier();
    s.verifier();
    expect(causes).toEqual(['inactivite']);
  });

  it.each([
    [14, []],
    [15, ['arrierePlan']],
    [20, ['arrierePlan']],
  ])('hidden for %i minutes after some input, then shown: %j', (minutes, attendu) => {
    const { s, causes, avancer } = monter();
    s.activite();
    s.cache();
    avancer(minutes * MIN);
    s.visible();
    expect(causes).toEqual(attendu);
  });

  it('gives the inactivity reason when the periodic check ran first while hidden, and no second lock', () => {
    const { s, causes, avancer } = monter();
    s.cache();
    avancer(16 * MIN);
    s.verifier();
    avancer(4 * MIN);
    s.visible();
    expect(causes).toEqual(['inactivite']);
  });

  it('forgets a short absence, keeps the first hide time, and arms again after redemarrer', () => {
    const { s, causes, avancer } = monter(5 * MIN);
    s.cache();
    avancer(2 * MIN);
    s.cache();
    avancer(3 * MIN);
    s.visible();
    expect(causes).toEqual(['arrierePlan']);
    avancer(MIN);
    s.visible();
    s.redemarrer();
    avancer(4 * MIN);
    s.verifier();
    expect(causes).toEqual(['arrierePlan']);
    avancer(MIN);
    s.verifier();
    expect(causes).toEqual(['arrierePlan', 'inactivite']);
  });
});

describe('plugging into a window', () => {
  afterEach(() => vi.useRealTimers());

  it('feeds input and visibility to the watcher, checks every 15 s, and unplugs cleanly', () => {
    vi.useFakeTimers();
    const fenetre = Object.assign(new EventTarget(), { setInterval, clearInterval }) as unknown as Window;
    const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' }) as unknown as Document & { visibilityState: string };
    const appels: string[] = [];
    const s = { activite: () => appels.push('activite'), verifier: () => appels.push('verifier'), cache: () => appels.push('cache'), visible: () => appels.push('visible'), redemarrer: () => {} };
    const debrancher = brancherSurveillance(s, fenetre, doc);
    fenetre.dispatchEvent(new Event('pointerdown'));
    fenetre.dispatchEvent(new Event('keydown'));
    doc.visibilityState = 'hidden';
    doc.dispatchEvent(new Event('visibilitychange'));
    doc.visibilityState = 'visible';
    doc.dispatchEvent(new Event('visibilitychange'));
    vi.advanceTimersByTime(30_000);
    expect(appels).toEqual(['activite', 'activite', 'cache', 'visible', 'verifier', 'verifier']);
    debrancher();
    fenetre.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(30_000);
    expect(appels.slice(6)).toEqual([]);
  });
});
