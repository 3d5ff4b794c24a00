import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer as creerServeurHttp, type Server } from 'node:http';
import { join, normalize, resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type LaunchOptions } from 'playwright-core';
import { createServer as creerServeurVite, type ViteDevServer } from 'vite';
import { afterAll, beforeAll } from 'vitest';

import { typeMedia } from '../../identite';

/** Browser tests: Debian's Chromium driven by Playwright, against the built interface or Vite's dev server. */

export const racineProjet = resolve(import.meta.dirname, '../..');
const dist = join(racineProjet, 'dist');


export interface Serveur {
  readonly url: string;
  fermer(): Promise<void>;
}

/** Serves dist/ (the built interface) on 127.0.0.1 on a free port, with `entetes` on every answer. */
export async function servirDist(entetes: Record<string, string> = {}): Promise<Serveur> {
  if (!existsSync(join(dist, 'index.html'))) throw new Error('dist/ absent : lancez `npm run build` avant ces tests');
  const serveur: Server = creerServeurHttp((requete, reponse) => {
    const chemin = decodeURIComponent(new URL(requete.url ?? '/', 'http://x').pathname);
    let fichier = normalize(join(dist, chemin));
    if (!fichier.startsWith(dist)) {
      reponse.writeHead(403).end();
      return;
    }
    if (!existsSync(fichier) || statSync(fichier).isDirectory()) fichier = join(dist, 'index.html');
    reponse.writeHead(200, { 'Content-Type': typeMedia(fichier), 'Cache-Control': 'no-store', ...entetes });
    createReadStream(fichier).pipe(reponse);
  });
  await new Promise<void>((r) => serveur.listen(0, '127.0.0.1', r));
  const adresse = serveur.address();
  const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
  return { url: `http://127.0.0.1:${port}`, fermer: () => new Promise((r) => serveur.close(() => r())) };
}

/**
 * Vite's dev server over the sources: a page can `await import('/@fs' + absolutePath)` any
 * module of ui/ and run it on the browser's real IndexedDB.
 */
export async function servirSources(hotesPermis: string[] = []): Promise<Serveur & { module(chemin: string): string }> {
  const vite: ViteDevServer = await creerServeurVite({
    configFile: join(racineProjet, 'vite.config.ts'),
    // `hotesPermis`: LAN names (equipe.lan) the server answers besides 127.0.0.1.
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, allowedHosts: hotesPermis },
    logLevel: 'error',
  });
  await vite.listen();
  const adresse = vite.httpServer?.address();
  const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    module: (chemin: string) => `/@fs${join(racineProjet, chemin)}`,
    fermer: () => vite.close(),
  };
}

export const ARGUMENTS_CHROMIUM = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Navigateur {
  readonly navigateur: Browser;
  nouveauContexte(options?: Parameters<Browser['newContext']>[0]): Promise<BrowserContext>;
  fermer(): Promise<void>;
}

/**
 * Starts Debian's Chromium. `argumentsEnPlus` can map a LAN name to loopback, e.g.
 * `--host-resolver-rules=MAP equipe.lan 127.0.0.1`, so a page runs from a plain-HTTP origin
 * that is not a secure context, as on a phone.
 */
export async function lancerChromium(argumentsEnPlus: string[] = [], options: LaunchOptions = {}): Promise<Navigateur> {
  // Playwright gives each launch a fresh temporary profile of its own.
  const navigateur = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...ARGUMENTS_CHROMIUM, ...argumentsEnPlus],
    ...options,
  });
  return {
    navigateur,
    nouveauContexte: (opts) => navigateur.newContext(opts),
    async fermer() {
      await navigateur.close();
    },
  };
}

export const dossierCaptures = join(racineProjet, 'test-results');

/**
 * The set-up every browser test file shares: one server (dist/ or the sources) and one Chromium
 * for the whole file, started before its tests and stopped after them. Read `serveur` and
 * `chromium` inside the tests.
 */
export function bancNavigateur<S extends Serveur>(demarrerServeur: () => Promise<S>, argumentsChromium: string[] = []): { readonly serveur: S; readonly chromium: Navigateur } {
  let serveur: S | undefined;
  let chromium: Navigateur | undefined;
  beforeAll(async () => {
    serveur = await demarrerServeur();
    chromium = await lancerChromium(argumentsChromium);
  });
  afterAll(async () => {
    await chromium?.fermer();
    await serveur?.fermer();
  });
  const pret = <T>(valeur: T | undefined, nom: string): T => {
    if (valeur === undefined) throw new Error(`${nom} pas encore démarré`);
    return valeur;
  };
  return {
    get serveur() {
      return pret(serveur, 'serveur');
    },
    get chromium() {
      return pret(chromium, 'Chromium');
    },
  };
}
