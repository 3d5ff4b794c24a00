// Inactivity watcher of an unlocked workspace: no input for the limit, or back after the limit
// in the background, locks it. Pure, with the clock passed in; `brancherSurveillance` is the
// adapter that feeds it window events and the periodic check.

import { INTERVALLE_VERIFICATION_MS } from './comptes';

export type CauseExpiration = 'inactivite' | 'arrierePlan';

export interface SurveillantInactivite {
  /** Pointer-down or key-down: sets the last-activity time. */
  activite(): void;
  /** Periodic check: expires when now − last activity ≥ the limit. */
  verifier(): void;
  /** The page became hidden: remember when (the first time only, until it shows again). */
  cache(): void;
  /** The page became visible: expires when it was hidden for the limit or more, else forgets. */
  visible(): void;
  /** After an unlock: last activity = now, nothing remembered, armed again. */
  redemarrer(): void;
}

/**
 * The watcher calls `surExpiration` at most once, then stays quiet until `redemarrer()`:
 * the workspace is locked by then and a second lock would overwrite the first reason.
 * The last-activity time starts at creation (the workspace has just opened).
 */
export function creerSurveillantInactivite(options: {
  limiteMs: number;
  maintenant: () => number;
  surExpiration: (cause: CauseExpiration) => void;
}): SurveillantInactivite {
  const { limiteMs, maintenant, surExpiration } = options;
  let derniereActivite = maintenant();
  let cacheDepuis: number | undefined;
  let expire = false;

  function expirer(cause: CauseExpiration): void {
    if (expire) return;
    expire = true;
    cacheDepuis = undefined;
    surExpiration(cause);
  }

  return {
    activite() {
      derniereActivite = maintenant();
    },
    verifier() {
      if (!expire && maintenant() - derniereActivite >= limiteMs) expirer('inactivite');
    },
    cache() {
      if (cacheDepuis === undefined) cacheDepuis = maintenant();
    },
    visible() {
      if (cacheDepuis === undefined) return;
      const duree = maintenant() - cacheDepuis;
      cacheDepuis = undefined;
      if (duree >= limiteMs) expirer('arrierePlan');
    },
    redemarrer() {
      derniereActivite = maintenant();
      cacheDepuis = undefined;
      expire = false;
    },
  };
}

/** Plugs the watcher into the window: input listeners, visibility, and the check every 15 s. Returns the unplug function. */
export function brancherSurveillance(
  surveillant: SurveillantInactivite,
  fenetre: Window,
  document: Document,
  intervalleMs: number = INTERVALLE_VERIFICATION_MS,
): () => void {
  // The options object, not a bare `true`: some EventTarget implementations ignore the boolean on removal.
  const CAPTURE = { capture: true } as const;
  const surActivite = () => surveillant.activite();
  const surVisibilite = () => (document.visibilityState === 'hidden' ? surveillant.cache() : surveillant.visible());
  fenetre.addEventListener('pointerdown', surActivite, CAPTURE);
  fenetre.addEventListener('keydown', surActivite, CAPTURE);
  document.addEventListener('visibilitychange', surVisibilite);
  if (document.visibilityState === 'hidden') surveillant.cache();
  const minuterie = fenetre.setInterval(() => surveillant.verifier(), intervalleMs);
  return () => {
    fenetre.removeEventListener('pointerdown', surActivite, CAPTURE);
    fenetre.removeEventListener('keydown', surActivite, CAPTURE);
    document.removeEventListener('visibilitychange', surVisibilite);
    fenetre.clearInterval(minuterie);
  };
}
