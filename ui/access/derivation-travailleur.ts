// The page's side of the derivation worker (derivation.worker.ts): one worker for the page's life,
// created on the first derivation and kept warm for the next ones. When the browser has no module
// workers or WebAssembly, or the worker or its module fails to load, the worker is given up for
// this page and the caller takes its script fallback.

export interface DemandeDerivation {
  id: number;
  motDePasse: Uint8Array;
  sel: Uint8Array;
  iterations: number;
  longueur: number;
}

export type ReponseDerivation = { id: number; ok: true; octets: Uint8Array } | { id: number; ok: false; erreur: string };

interface Travailleur {
  worker: Worker;
  attente: Map<number, { resoudre(o: Uint8Array): void; rejeter(e: Error): void }>;
}

let travailleur: Travailleur | undefined;
let abandonne = false;
let prochainId = 1;

function abandonner(t: Travailleur, raison: string): void {
  abandonne = true;
  if (travailleur === t) travailleur = undefined;
  t.worker.terminate();
  for (const { rejeter } of t.attente.values()) rejeter(new Error(raison));
  t.attente.clear();
}

function demarrer(): Travailleur | undefined {
  if (abandonne || typeof Worker !== 'function' || typeof WebAssembly !== 'object') return undefined;
  if (travailleur) return travailleur;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./derivation.worker.ts', import.meta.url), { type: 'module', name: 'derivation' });
  } catch {
    abandonne = true;
    return undefined;
  }
  const t: Travailleur = { worker, attente: new Map() };
  worker.onmessage = (evenement: MessageEvent<ReponseDerivation>) => {
    const r = evenement.data;
    const attente = t.attente.get(r.id);
    if (!attente) return;
    t.attente.delete(r.id);
    if (r.ok) attente.resoudre(r.octets);
    // A module that cannot load will not load on the next try either.
    else abandonner(t, r.erreur);
  };
  worker.onerror = (evenement) => {
    evenement.preventDefault();
    abandonner(t, 'Travailleur de dérivation indisponible.');
  };
  worker.onmessageerror = () => abandonner(t, 'Réponse illisible du travailleur de dérivation.');
  travailleur = t;
  return t;
}

/** True while a worker may still be tried on this page. */
export function travailleurDisponible(): boolean {
  return !abandonne && typeof Worker === 'function' && typeof WebAssembly === 'object';
}

/** PBKDF2-HMAC-SHA-256 in the WebAssembly worker; rejects when the worker cannot serve. */
export function deriverDansTravailleur(motDePasse: Uint8Array, sel: Uint8Array, iterations: number, longueur: number): Promise<Uint8Array> {
  const t = demarrer();
  if (!t) return Promise.reject(new Error('Travailleur de dérivation indisponible.'));
  const id = prochainId++;
  return new Promise<Uint8Array>((resoudre, rejeter) => {
    t.attente.set(id, { resoudre, rejeter });
    const demande: DemandeDerivation = { id, motDePasse: motDePasse.slice(), sel: sel.slice(), iterations, longueur };
    t.worker.postMessage(demande);
  });
}
