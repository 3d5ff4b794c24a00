// ESLint: typescript-eslint's recommended rules, the hooks rules, and the folder layers of ui/.
// ESLint and its plugins live in scripts/lint (their parser needs the TypeScript 6 API); run
// them with `make lint` or scripts/lint/node_modules/.bin/eslint.

import { createRequire } from 'node:module';

const depuisLint = createRequire(new URL('./scripts/lint/package.json', import.meta.url));
const js = depuisLint('@eslint/js');
const tseslint = depuisLint('typescript-eslint');
const reactHooks = depuisLint('eslint-plugin-react-hooks');

// Folder layers of ui/, from the top: a folder imports only folders of lower layers.
const COUCHES = [
  ['workspace'],
  ['modules', 'lan-client', 'training'],
  ['backup'],
  ['partage'],
  ['access'],
  ['documents'],
  ['organisation', 'vue'],
  ['records', 'platform'],
];

/** Imports of `dossier` that reach another folder of its own layer or of a higher one. */
function interditsPour(dossier) {
  const rang = COUCHES.findIndex((c) => c.includes(dossier));
  const interdits = COUCHES.slice(0, rang + 1).flat().filter((d) => d !== dossier);
  return interdits.length === 0
    ? []
    : [
        {
          // Relative paths that climb out of the folder into a forbidden one: "../access/x", "../../workspace/y".
          regex: `^(\\.\\./)+(${interdits.join('|')})(/|$)`,
          message: `ui/${dossier} ne peut importer que des dossiers de couches inférieures (${interdits.join(', ')} interdits).`,
        },
      ];
}

// What pure modules may not import: the view library, the IndexedDB wrapper and the native bridge.
const INTERDITS_MODULES_PURS = [
  { group: ['preact', 'preact/*'], message: 'Un module pur (.ts) n’importe pas Preact : les composants (.tsx) et les hooks (use-*.ts) le font.' },
  { group: ['idb'], message: 'Seul l’adaptateur IndexedDB (records/depot-idb.ts) importe idb.' },
  { regex: '(^|/)pont-natif$', allowTypeImports: true, message: 'Seul le point d’entrée crée le pont natif ; les autres modules reçoivent les commandes.' },
];

// Modules at the edge, which may import Preact, idb or the bridge: hooks, the adapters of
// IndexedDB and of the native bridge, and the tests.
const BORDS = ['**/use-*.ts', 'ui/records/depot-idb.ts', 'ui/platform/pont-natif.ts', '**/*.test.ts'];

export default tseslint.config(
  // Only the TypeScript sources are linted: tests, tools and the interface.
  { ignores: ['dist/**', 'build/**', 'build-windows/**', 'node_modules/**', 'scripts/lint/**', 'test-results/**', 'core/**', '**/*.js', '**/*.mjs', '**/*.cjs'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.ts', '**/*.tsx'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  // Components, hooks, adapters and tests: the layer rule.
  ...COUCHES.flat().map((dossier) => ({
    files: [`ui/${dossier}/**/*.tsx`, `ui/${dossier}/**/*.ts`],
    rules: { 'no-restricted-imports': ['error', { patterns: interditsPour(dossier) }] },
  })),
  // Pure modules (the other .ts files): the layer rule and the purity rule.
  ...COUCHES.flat().map((dossier) => ({
    files: [`ui/${dossier}/**/*.ts`],
    ignores: BORDS,
    rules: { 'no-restricted-imports': ['error', { patterns: [...interditsPour(dossier), ...INTERDITS_MODULES_PURS] }] },
  })),
);
