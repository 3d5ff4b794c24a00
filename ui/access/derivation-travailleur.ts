// The page's side of the derivation worker (derivation.worker.ts): one worker for the page's life,
// created on the first derivation and kept warm for the next ones. When the browser has no module
// workers or WebAssembly, or the worker or its module fails to load (or does not load in time, on
// a Wi-Fi that stalls), the worker is given up for this page and the caller takes its script fallback.

export interface DemandeDerivation {
  id: number;
  motDePasse: Uint8Array;
  sel: Uint8Array;
  iterations: number;
  longueur: number;
}

export type MessageTravailleur =
  | { type: 'pret' }
  | { type: 'echec'; erreur: string }
  | { type: 'resultat'; id: number; ok: true; octets: Uint8Array }
  | { type: 'resultat'; id: number; ok: false; erreur: string };

/** Longest wait for the worker and its module to load; the derivation itself is not timed. */
export const DELAI_CHARGEMENT_MS = 15_000;

interface Travailleur {
  worker: Worker;
  pret: Promise<void>;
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
  if (!travailleurDisponible()) return undefined;
  if (travailleur) return travailleur;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./derivation.worker.ts', import.meta.url), { type: 'module', name: 'derivation' });
  } catch {
    abandonne = true;
    return undefined;
  }
  let signalerPret: () => void = () => undefined;
  let signalerEchec: (raison: string) => void = () => undefined;
  const pret = new Promise<void>((resoudre, rejeter) => {
    signalerPret = resoudre;
    signalerEchec = (raison) => rejeter(new Error(raison));
  });
  // Read by whoever awaits it; never an unhandled rejection on its own.
  pret.catch(() => undefined);
  const t: Travailleur = { worker, pret, attente: new Map() };
  const echouer = (raison: string) => {
    signalerEchec(raison);
    abandonner(t, raison);
  };
  const delai = setTimeout(() => echouer('Module de dérivation trop long à charger.'), DELAI_CHARGEMENT_MS);
  worker.onmessage = (evenement: MessageEvent<MessageTravailleur>) => {
    const m = evenement.data;
    if (m.type === 'pret') {
      clearTimeout(delai);
      signalerPret();
    } else if (m.type === 'echec') {
      clearTimeout(delai);
      echouer(m.erreur);
    } else {
      const attente = t.attente.get(m.id);
      if (!attente) return;
      t.attente.delete(m.id);
      if (m.ok) attente.resoudre(m.octets);
      else attente.rejeter(new Error(m.erreur));
    }
  };
  worker.onerror = (evenement) => {
    evenement.preventDefault();
    clearTimeout(delai);
    echouer('Travailleur de dérivation indisponible.');
  };
  worker.onmessageerror = () => {
    clearTimeout(delai);
    echouer('Réponse illisible du travailleur de dérivation.');
  };
  travailleur = t;
  return t;
}

/**
 * Starts the worker ahead of the first derivation (a sign-in or lock screen on a page without
 * WebCrypto), so that the module is loaded and warm when the user has typed. Does nothing where
 * WebCrypto derives.
 */
export function prechaufferDerivation(): void {
  if (globalThis.crypto?.subtle) return;
  demarrer();
}

/** True while a worker may still be tried on this page. */
export function travailleurDisponible(): boolean {
  return !abandonne && typeof Worker === 'function' && typeof WebAssembly === 'object';
}

/** PBKDF2-HMAC-SHA-256 in the WebAssembly worker; rejects when the worker cannot serve. */
export async function deriverDansTravailleur(motDePasse: Uint8Array, sel: Uint8Array, iterations: number, longueur: number): Promise<Uint8Array> {
  const t = demarrer();
  if (!t) throw new Error('Travailleur de dérivation indisponible.');
  await t.pret;
  if (travailleur !== t) throw new Error('Travailleur de dérivation indisponible.');
  const id = prochainId++;
  return new Promise<Uint8Array>((resoudre, rejeter) => {
    t.attente.set(id, { resoudre, rejeter });
    const demande: DemandeDerivation = { id, motDePasse: motDePasse.slice(), sel: sel.slice(), iterations, longueur };
    // Handed over, not copied: no second copy of the password stays with the page.
    t.worker.postMessage(demande, [demande.motDePasse.buffer, demande.sel.buffer]);
  });
}
