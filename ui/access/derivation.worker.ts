// Derivation worker: runs the WebAssembly PBKDF2 off the page's thread, so the page keeps drawing
// its "Vérification sécurisée…" state. Loaded as a module worker from the interface's own files;
// it loads its module at once and says whether it is ready.

import { instancierDerivation, urlModuleDerivation, type DerivationWasm } from './derivation-wasm';
import type { DemandeDerivation, MessageTravailleur } from './derivation-travailleur';

// The page's type library is loaded, not the worker's: only what this file uses of its scope.
interface PorteeTravailleur {
  onmessage: ((evenement: MessageEvent<DemandeDerivation>) => void) | null;
  postMessage(message: MessageTravailleur): void;
}
const portee = self as unknown as PorteeTravailleur;

/**
 * The warm-up: a few short derivations. The engine optimises a WebAssembly function once it has
 * run for a while, and the optimised code serves from the function's next call on: the
 * compression is called thousands of times in the first derivation, the iterations' loop once
 * per slice (derivation-wasm.ts), so a few calls get both optimised before the real one; a real
 * derivation that comes sooner still switches to the optimised code between its slices.
 */
const ECHAUFFEMENTS = 4;
const ITERATIONS_ECHAUFFEMENT = 5000;

async function charger(): Promise<DerivationWasm> {
  const reponse = await fetch(urlModuleDerivation());
  if (!reponse.ok) throw new Error(`Module de dérivation indisponible (HTTP ${reponse.status}).`);
  const derivation = await instancierDerivation(await reponse.arrayBuffer());
  // Done now, while the user is still typing: the real derivation finds optimised code.
  for (let i = 0; i < ECHAUFFEMENTS; i++) derivation.pbkdf2(new Uint8Array(6), new Uint8Array(16), ITERATIONS_ECHAUFFEMENT, 32);
  return derivation;
}

const derivation = charger();
derivation.then(
  () => portee.postMessage({ type: 'pret' }),
  (e: unknown) => portee.postMessage({ type: 'echec', erreur: e instanceof Error ? e.message : String(e) }),
);

portee.onmessage = async (evenement: MessageEvent<DemandeDerivation>) => {
  const { id, motDePasse, sel, iterations, longueur } = evenement.data;
  let reponse: MessageTravailleur;
  try {
    const octets = (await derivation).pbkdf2(motDePasse, sel, iterations, longueur);
    reponse = { type: 'resultat', id, ok: true, octets };
  } catch (e) {
    reponse = { type: 'resultat', id, ok: false, erreur: e instanceof Error ? e.message : String(e) };
  } finally {
    motDePasse.fill(0);
  }
  portee.postMessage(reponse);
};
