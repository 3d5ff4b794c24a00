// The core's PBKDF2-HMAC-SHA-256 compiled to WebAssembly (core/src/crypto, built by
// scripts/construire-wasm.mjs). No DOM here: the derivation worker, the browser tests and Node
// all instantiate it from the module's bytes.

/** Where the build puts the module; bundled as an asset of the interface. */
export const urlModuleDerivation = (): URL => new URL('../../genere/wasm/derivation.wasm', import.meta.url);

interface Exports {
  memory: WebAssembly.Memory;
  zone(taille: number): number;
  pbkdf2_preparer(mdp: number, tailleMdp: number): void;
  pbkdf2_debut_bloc(sel: number, tailleSel: number, numero: number): void;
  pbkdf2_tours(tours: number): void;
  pbkdf2_fin_bloc(bloc: number): void;
  pbkdf2_effacer(): void;
  sha256(octets: number, taille: number, condense: number): void;
}

const FONCTIONS = ['zone', 'pbkdf2_preparer', 'pbkdf2_debut_bloc', 'pbkdf2_tours', 'pbkdf2_fin_bloc', 'pbkdf2_effacer', 'sha256'] as const;

/**
 * Iterations per call into the module. The engine starts a derivation on its baseline code and
 * swaps in the optimised code only between calls: in slices, the optimised code serves from the
 * slice after it is ready, instead of from the next derivation. A slice is a few milliseconds on
 * a computer, under a tenth of a second on an old phone, and the loop stays inside the module.
 */
export const TOURS_PAR_APPEL = 20_000;

const OCTETS_BLOC = 32;

export interface DerivationWasm {
  /** PBKDF2-HMAC-SHA-256 of the password bytes, `longueur` bytes long. */
  pbkdf2(motDePasse: Uint8Array, sel: Uint8Array, iterations: number, longueur: number): Uint8Array;
  sha256(octets: Uint8Array): Uint8Array;
}

function exportsVerifies(instance: WebAssembly.Instance): Exports {
  const e = instance.exports as Partial<Exports>;
  if (!(e.memory instanceof WebAssembly.Memory) || FONCTIONS.some((f) => typeof e[f] !== 'function')) {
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
      if (longueur > 0xffffffff * OCTETS_BLOC) throw new Error('Longueur de clé invalide.');
      return avecZone(e, [motDePasse, sel, new Uint8Array(OCTETS_BLOC)], longueur, ([mdp = 0, s = 0, bloc = 0], sortie) => {
        try {
          e.pbkdf2_preparer(mdp, motDePasse.length);
          for (let numero = 1, ecrit = 0; ecrit < longueur; numero++) {
            e.pbkdf2_debut_bloc(s, sel.length, numero);
            for (let restant = iterations - 1; restant > 0; restant -= TOURS_PAR_APPEL) e.pbkdf2_tours(Math.min(restant, TOURS_PAR_APPEL));
            e.pbkdf2_fin_bloc(bloc);
            const part = Math.min(OCTETS_BLOC, longueur - ecrit);
            new Uint8Array(e.memory.buffer, sortie + ecrit, part).set(new Uint8Array(e.memory.buffer, bloc, part));
            ecrit += part;
          }
        } finally {
          // The password's HMAC states must not stay in the module's memory either.
          e.pbkdf2_effacer();
        }
      });
    },
    sha256(octets) {
      return avecZone(e, [octets], 32, ([o = 0], sortie) => e.sha256(o, octets.length, sortie));
    },
  };
}
