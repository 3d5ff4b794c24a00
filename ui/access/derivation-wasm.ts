// The core's PBKDF2-HMAC-SHA-256 compiled to WebAssembly (core/src/crypto, built by
// scripts/construire-wasm.mjs). No DOM here: the derivation worker, the browser tests and Node
// all instantiate it from the module's bytes.

/** Where the build puts the module; bundled as an asset of the interface. */
export const urlModuleDerivation = (): URL => new URL('../../genere/wasm/derivation.wasm', import.meta.url);

interface Exports {
  memory: WebAssembly.Memory;
  zone(taille: number): number;
  pbkdf2_hmac_sha256(mdp: number, tailleMdp: number, sel: number, tailleSel: number, iterations: number, sortie: number, longueur: number): number;
  sha256(octets: number, taille: number, condense: number): void;
}

export interface DerivationWasm {
  /** PBKDF2-HMAC-SHA-256 of the password bytes, `longueur` bytes long. */
  pbkdf2(motDePasse: Uint8Array, sel: Uint8Array, iterations: number, longueur: number): Uint8Array;
  sha256(octets: Uint8Array): Uint8Array;
}

function exportsVerifies(instance: WebAssembly.Instance): Exports {
  const e = instance.exports as Partial<Exports>;
  if (!(e.memory instanceof WebAssembly.Memory) || typeof e.zone !== 'function' || typeof e.pbkdf2_hmac_sha256 !== 'function' || typeof e.sha256 !== 'function') {
    throw new Error('Module de dérivation incomplet.');
  }
  return e as Exports;
}

/** Copies the inputs into the module's zone, runs `calcul`, copies `longueur` bytes out and wipes the zone. */
function avecZone(e: Exports, entrees: Uint8Array[], longueur: number, calcul: (adresses: number[], sortie: number) => void): Uint8Array {
  const total = entrees.reduce((n, o) => n + o.length, 0) + longueur;
  const debut = e.zone(total);
  if (debut === 0) throw new Error('Mémoire insuffisante pour la dérivation.');
  const adresses: number[] = [];
  let position = debut;
  for (const o of entrees) {
    new Uint8Array(e.memory.buffer, position, o.length).set(o);
    adresses.push(position);
    position += o.length;
  }
  try {
    calcul(adresses, position);
    return new Uint8Array(e.memory.buffer, position, longueur).slice();
  } finally {
    // The password must not stay in the module's memory.
    new Uint8Array(e.memory.buffer, debut, total).fill(0);
  }
}

export async function instancierDerivation(octetsModule: BufferSource): Promise<DerivationWasm> {
  const { instance } = await WebAssembly.instantiate(octetsModule, {});
  const e = exportsVerifies(instance);
  return {
    pbkdf2(motDePasse, sel, iterations, longueur) {
      if (!Number.isInteger(iterations) || iterations < 1 || iterations > 0xffffffff) throw new Error("Nombre d'itérations invalide.");
      if (!Number.isInteger(longueur) || longueur < 1) throw new Error('Longueur de clé invalide.');
      return avecZone(e, [motDePasse, sel], longueur, ([mdp = 0, s = 0], sortie) => {
        if (e.pbkdf2_hmac_sha256(mdp, motDePasse.length, s, sel.length, iterations >>> 0, sortie, longueur) !== 1) {
          throw new Error('Dérivation refusée.');
        }
      });
    },
    sha256(octets) {
      return avecZone(e, [octets], 32, ([o = 0], sortie) => e.sha256(o, octets.length, sortie));
    },
  };
}
