// The window's key-value storage behind the small interface the layout settings use. Reaching
// `localStorage` can itself throw (storage disabled, opaque origin): it is looked up on each
// call, and the settings functions guard the calls.

import type { Stockage } from '../reglages';

function stockageFenetre(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function stockageLocal(): Stockage {
  return {
    getItem: (cle) => stockageFenetre()?.getItem(cle) ?? null,
    setItem: (cle, valeur) => stockageFenetre()?.setItem(cle, valeur),
    removeItem: (cle) => stockageFenetre()?.removeItem(cle),
  };
}
