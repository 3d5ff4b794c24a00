// Derivation worker: runs the WebAssembly PBKDF2 off the page's thread, so the page keeps drawing
// its "Vérification sécurisée…" state. Loaded as a module worker from the interface's own files.

import { instancierDerivation, urlModuleDerivation, type DerivationWasm } from './derivation-wasm';
import type { DemandeDerivation, ReponseDerivation } from './derivation-travailleur';

let derivation: Promise<DerivationWasm> | undefined;

async function charger(): Promise<DerivationWasm> {
  const reponse = await fetch(urlModuleDerivation());
  if (!reponse.ok) throw new Error(`Module de dérivation indisponible (HTTP ${reponse.status}).`);
  return instancierDerivation(await reponse.arrayBuffer());
}

// The page's type library is loaded, not the worker's: only what this file uses of its scope.
interface PorteeTravailleur {
  onmessage: ((evenement: MessageEvent<DemandeDerivation>) => void) | null;
  postMessage(reponse: ReponseDerivation): void;
}
const portee = self as unknown as PorteeTravailleur;

portee.onmessage = async (evenement: MessageEvent<DemandeDerivation>) => {
  const { id, motDePasse, sel, iterations, longueur } = evenement.data;
  let reponse: ReponseDerivation;
  try {
    derivation ??= charger();
    const octets = (await derivation).pbkdf2(motDePasse, sel, iterations, longueur);
    reponse = { id, ok: true, octets };
  } catch (e) {
    reponse = { id, ok: false, erreur: e instanceof Error ? e.message : String(e) };
  } finally {
    motDePasse.fill(0);
  }
  portee.postMessage(reponse);
};
