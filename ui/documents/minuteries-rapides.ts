// The PDF writer's bundled stream shim defers its work with setTimeout(…, 0), and browsers hold
// nested zero-delay timers back to 4 ms each. While a document renders, zero-delay timers run as
// message-channel tasks instead (no clamping); other delays, and any time outside a render, use the
// platform's own timers.
//
// The shim keeps the timer function it first saw: the replacement is therefore made once per
// scope and never torn down; outside a render it simply hands every call to the platform's timer.

type Portee = { setTimeout: typeof setTimeout; clearTimeout: typeof clearTimeout };

interface Remplacement {
  natif: typeof setTimeout;
  effacerNatif: typeof clearTimeout;
  rapide: typeof setTimeout;
  effacer: typeof clearTimeout;
  actives: number;
}

const BASE_ID = 0x40000000;
const remplacements = new WeakMap<object, Remplacement>();

function remplacement(portee: Portee): Remplacement {
  const deja = remplacements.get(portee);
  if (deja) return deja;
  const natif = portee.setTimeout.bind(portee) as typeof setTimeout;
  const effacerNatif = portee.clearTimeout.bind(portee) as typeof clearTimeout;
  const canal = new MessageChannel();
  // Under Node the port must not keep the process alive.
  (canal.port1 as unknown as { unref?: () => void }).unref?.();
  const file = new Map<number, () => void>();
  let suivant = BASE_ID;
  canal.port1.onmessage = (evenement: MessageEvent<number>) => {
    const tache = file.get(evenement.data);
    file.delete(evenement.data);
    tache?.();
  };
  const r: Remplacement = {
    natif,
    effacerNatif,
    actives: 0,
    rapide: ((rappel: (...a: unknown[]) => void, delai?: number, ...args: unknown[]) => {
      if (r.actives === 0 || (delai !== undefined && delai > 0)) return natif(rappel, delai, ...args);
      const id = suivant++;
      file.set(id, () => rappel(...args));
      canal.port2.postMessage(id);
      return id;
    }) as unknown as typeof setTimeout,
    effacer: ((id?: number) => {
      if (typeof id === 'number' && id >= BASE_ID) file.delete(id);
      else effacerNatif(id);
    }) as typeof clearTimeout,
  };
  remplacements.set(portee, r);
  return r;
}

/** Runs `travail` with unclamped zero-delay timers; nested and overlapping calls share them. */
export async function avecMinuteriesRapides<T>(travail: () => Promise<T>, portee: Portee = globalThis): Promise<T> {
  if (typeof MessageChannel === 'undefined') return travail();
  const r = remplacement(portee);
  if (r.actives++ === 0) {
    portee.setTimeout = r.rapide;
    portee.clearTimeout = r.effacer;
  }
  try {
    return await travail();
  } finally {
    if (--r.actives === 0) {
      portee.setTimeout = r.natif;
      portee.clearTimeout = r.effacerNatif;
    }
  }
}
