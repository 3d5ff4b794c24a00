// Builds the interface's WebAssembly module (genere/wasm/derivation.wasm) from the core's C++
// crypto with clang --target=wasm32 and wasm-ld, without a C library. Vite runs it before every
// build and at the start of its development server; `node scripts/construire-wasm.mjs` runs it alone.
// Nothing is rebuilt while the module is newer than its sources.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, renameSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const racine = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const sources = ['core/src/crypto/sha256.cpp', 'core/wasm/derivation.cpp'].map((s) => join(racine, s));
const entetes = ['core/src/crypto/sha256.hpp'].map((s) => join(racine, s));
export const moduleWasm = join(racine, 'genere/wasm/derivation.wasm');

const DRAPEAUX = [
  '--target=wasm32', '-std=c++20', '-O2', '-nostdlib', '-ffreestanding', '-fno-exceptions', '-fno-rtti',
  '-Wall', '-Wextra', '-Werror', `-I${join(racine, 'core/src')}`,
];

function premierOutil(noms) {
  for (const nom of noms) {
    try {
      execFileSync(nom, ['--version'], { stdio: 'ignore' });
      return nom;
    } catch {
      // try the next name
    }
  }
  throw new Error(`${noms[0]} introuvable : installez les paquets clang et lld (scripts/preparer.sh).`);
}

function aJour() {
  if (!existsSync(moduleWasm)) return false;
  const date = statSync(moduleWasm).mtimeMs;
  return [...sources, ...entetes, fileURLToPath(import.meta.url)].every((f) => statSync(f).mtimeMs <= date);
}

/** Builds the module when its sources changed; returns its path. */
export function construireWasm() {
  if (aJour()) return moduleWasm;
  const clang = premierOutil(['clang++', 'clang++-16', 'clang++-15', 'clang++-14']);
  const lieur = premierOutil(['wasm-ld', 'wasm-ld-16', 'wasm-ld-15', 'wasm-ld-14']);
  const dossier = join(dirname(moduleWasm), 'objets');
  mkdirSync(dossier, { recursive: true });
  const objets = sources.map((source) => {
    const objet = join(dossier, `${source.split('/').pop()}.o`);
    execFileSync(clang, [...DRAPEAUX, '-c', source, '-o', objet], { stdio: 'inherit' });
    return objet;
  });
  // Written beside, then renamed: a reader never sees half a module.
  const provisoire = `${moduleWasm}.tmp`;
  execFileSync(lieur, ['--no-entry', '--strip-all', '-O2', '-o', provisoire, ...objets], { stdio: 'inherit' });
  renameSync(provisoire, moduleWasm);
  return moduleWasm;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  console.log(construireWasm());
}
