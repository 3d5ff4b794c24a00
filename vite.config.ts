import { cpSync, existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import preact from '@preact/preset-vite';

import { construireWasm } from './scripts/construire-wasm.mjs';
import { IDENTITE, politiqueSecurite } from './identite';

const racine = resolve(import.meta.dirname);
const assets = resolve(racine, 'assets');
const dist = resolve(racine, 'dist');

// Icons and logos are fetched by name at run time (icones/<nom>.svg, ./favicon.svg),
// so they are copied as they are rather than hashed by the bundler.
function fichiersStatiques(): Plugin {
  return {
    name: 'tavrin-fichiers-statiques',
    configureServer(server) {
      server.middlewares.use((req, _res, next) => {
        if (req.url === '/favicon.svg') req.url = '/medias/logos/favicon.svg';
        next();
      });
    },
    closeBundle() {
      cpSync(resolve(assets, 'icones'), resolve(dist, 'icones'), { recursive: true });
      cpSync(resolve(assets, 'medias'), resolve(dist, 'medias'), { recursive: true });
      const favicon = resolve(assets, 'medias/logos/favicon.svg');
      if (existsSync(favicon)) cpSync(favicon, resolve(dist, 'favicon.svg'));
    },
  };
}

// The key-derivation module (the core's C++ built for wasm32) must exist before the bundler looks
// for it: built at the start of every build and of the development server.
function moduleDerivation(): Plugin {
  return {
    name: 'tavrin-module-derivation',
    buildStart() {
      construireWasm();
    },
  };
}

// The page's security policy, title and loading text come from identite.json.
function identiteDansLaPage(): Plugin {
  const valeurs: Record<string, string> = {
    '%TAVRIN_POLITIQUE_SECURITE%': politiqueSecurite(),
    '%TAVRIN_TITRE_PAGE%': IDENTITE.titrePage,
    '%TAVRIN_NOM%': IDENTITE.nom,
    '%TAVRIN_FINALITE%': IDENTITE.finalite,
  };
  return {
    name: 'tavrin-identite',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => html.replace(/%TAVRIN_[A-Z_]+%/g, (cle) => {
        const valeur = valeurs[cle];
        if (valeur === undefined) throw new Error(`Valeur inconnue dans la page : ${cle}`);
        return valeur.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
      }),
    },
  };
}

export default defineConfig({
  root: assets,
  base: './',
  publicDir: false,
  plugins: [moduleDerivation(), preact(), identiteDansLaPage(), fichiersStatiques()],
  // The page lives in assets/ and its script in ui/: "/ui/" names the sources for both the
  // development server and the build.
  resolve: { alias: [{ find: /^\/ui\//, replacement: `${resolve(racine, 'ui')}/` }] },
  server: { fs: { allow: [racine] } },
  // The PDF worker (the writer as a chunk of its own) and the derivation worker are module workers.
  worker: { format: 'es' },
  build: {
    outDir: dist,
    emptyOutDir: true,
    assetsDir: 'app',
    target: 'es2020',
    chunkSizeWarningLimit: 4096,
  },
});
