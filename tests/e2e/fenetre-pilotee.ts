import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { portLibre } from '../navigateur/harnais';

/**
 * Starts the real desktop program under Xvfb, driven through WebKitWebDriver, with a fresh
 * home folder (its Documents and its webview data). Restarting keeps the same home folder.
 */

const racine = resolve(import.meta.dirname, '../..');
export const programme = join(racine, 'build/movara');
const CLE_ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function demarrerXvfb(): Promise<{ affichage: string; processus: ChildProcess }> {
  const processus = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const numero = await new Promise<string>((resoudre, rejeter) => {
    let lu = '';
    processus.stdout?.on('data', (morceau: Buffer) => {
      lu += morceau.toString();
      if (lu.includes('\n')) resoudre(lu.trim());
    });
    processus.once('exit', () => rejeter(new Error('Xvfb ne démarre pas')));
  });
  return { affichage: `:${numero}`, processus };
}

/** The processes below `racine` (children, their children…), read from /proc. */
function descendants(racine: number): number[] {
  const parents = new Map<number, number[]>();
  for (const nom of readdirSync('/proc')) {
    if (!/^\d+$/.test(nom)) continue;
    try {
      // "pid (comm) state ppid …": comm may hold spaces and brackets, the last ')' ends it.
      const stat = readFileSync(`/proc/${nom}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(ppid, [...(parents.get(ppid) ?? []), Number(nom)]);
    } catch {
      // gone meanwhile
    }
  }
  const trouves: number[] = [];
  for (const file = [racine]; file.length > 0; ) {
    for (const enfant of parents.get(file.shift()!) ?? []) {
      trouves.push(enfant);
      file.push(enfant);
    }
  }
  return trouves;
}

/** Running (not gone, not a zombie waiting for its parent). */
function vivant(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

export interface Fenetre {
  readonly home: string;
  /** The port the program's LAN server tries first (MOVARA_PORT_WIFI), free when the window opened. */
  readonly portWifi: number;
  executer<T>(script: string, ...args: unknown[]): Promise<T>;
  executerAsync<T>(script: string, ...args: unknown[]): Promise<T>;
  attendreElement(selecteur: string, delaiMs?: number): Promise<void>;
  /** Waits until the interface has replaced its loading text by its first screen. */
  attendreInterface(): Promise<void>;
  captureEcran(): Promise<Buffer>;
  cliquer(selecteur: string): Promise<void>;
  /** Types into an element; for a file input, the text is the path of the file to choose. */
  saisir(selecteur: string, texte: string): Promise<void>;

  poigneesFenetres(): Promise<string[]>;
  /** Lines handed to the default program (xdg-open) so far. */
  ouverturesExternes(): string[];
  redemarrer(): Promise<void>;
  /**
   * Kills the program and the web processes it started with SIGKILL, all at once, as a crash
   * would; `redemarrer` starts it again on the same home folder.
   */
  tuer(): Promise<void>;
  /** Sets the window's outer size; resolves with the size it had. */
  redimensionner(largeur: number, hauteur: number): Promise<{ largeur: number; hauteur: number }>;
  fermer(): Promise<void>;
}

export interface OptionsFenetre {
  /** Variables added to the program's environment (through the driver, which starts it). */
  environnement?: Record<string, string>;
}

export async function ouvrirFenetre(options: OptionsFenetre = {}): Promise<Fenetre> {
  const home = mkdtempSync(join(tmpdir(), 'movara-e2e-'));
  // Stands in for the system's default program: records what the program hands to it.
  const bin = join(home, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${join(home, 'xdg-open.log')}"\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  const xvfb = process.env.DISPLAY ? undefined : await demarrerXvfb();
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    PATH: `${bin}:${process.env.PATH ?? '/usr/bin:/bin'}`,
    DISPLAY: xvfb?.affichage ?? process.env.DISPLAY,
  };
  for (const cle of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'LOCALAPPDATA', 'XDG_RUNTIME_DIR']) delete env[cle];
  Object.assign(env, options.environnement);
  // Each window its own LAN port, so that runs side by side never meet on the usual ones.
  const portWifi = await portLibre();
  env['MOVARA_PORT_WIFI'] = String(portWifi);

  const port = await portLibre();
  const pilote = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: process.env.MOVARA_E2E_JOURNAL ? 'inherit' : 'ignore' });
  const base = `http://127.0.0.1:${port}`;

  async function requete(methode: string, chemin: string, corps?: unknown): Promise<unknown> {
    const reponse = await fetch(base + chemin, {
      method: methode,
      headers: { 'Content-Type': 'application/json' },
      body: corps === undefined ? undefined : JSON.stringify(corps),
    });
    const json = (await reponse.json()) as { value: unknown };
    if (!reponse.ok) throw new Error(`${methode} ${chemin} : ${JSON.stringify(json.value)}`);
    return json.value;
  }

  for (let essai = 0; ; essai++) {
    try {
      await requete('GET', '/status');
      break;
    } catch (erreur) {
      if (essai > 100) throw erreur;
      await attendre(100);
    }
  }

  let session = '';
  let sessionMorte = false;
  async function ouvrirSession() {
    const valeur = (await requete('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: programme, args: ['--automatisation'] } },
      },
    })) as { sessionId: string };
    session = valeur.sessionId;
  }
  await ouvrirSession();

  /** Waits for the element (a screen drawn after a click may still be coming) and returns its id. */
  async function element(selecteur: string, delaiMs = 15_000): Promise<string> {
    const fin = Date.now() + delaiMs;
    for (;;) {
      try {
        const trouve = (await requete('POST', `/session/${session}/element`, { using: 'css selector', value: selecteur })) as Record<string, string>;
        const id = trouve[CLE_ELEMENT];
        if (id) return id;
      } catch (erreur) {
        if (Date.now() > fin) throw erreur;
      }
      if (Date.now() > fin) throw new Error(`élément introuvable : ${selecteur}`);
      await attendre(100);
    }
  }

  const fenetre: Fenetre = {
    home,
    portWifi,
    async executer<T>(script: string, ...args: unknown[]) {
      return (await requete('POST', `/session/${session}/execute/sync`, { script, args })) as T;
    },
    async executerAsync<T>(script: string, ...args: unknown[]) {
      return (await requete('POST', `/session/${session}/execute/async`, { script, args })) as T;
    },
    async attendreElement(selecteur, delaiMs = 15_000) {
      await element(selecteur, delaiMs);
    },
    async cliquer(selecteur) {
      await requete('POST', `/session/${session}/element/${await element(selecteur)}/click`, {});
    },
    async saisir(selecteur, texte) {
      await requete('POST', `/session/${session}/element/${await element(selecteur)}/value`, { text: texte });
    },
    async poigneesFenetres() {
      return (await requete('GET', `/session/${session}/window/handles`)) as string[];
    },
    ouverturesExternes() {
      try {
        return readFileSync(join(home, 'xdg-open.log'), 'utf8').split('\n').filter(Boolean);
      } catch {
        return [];
      }
    },
    async attendreInterface() {
      await fenetre.attendreElement('#app > :not(.tavrin-chargement)');
      await fenetre.executerAsync('const fini = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => fini()));');
    },
    async captureEcran() {
      return Buffer.from((await requete('GET', `/session/${session}/screenshot`)) as string, 'base64');
    },
    async redemarrer() {
      try {
        await requete('DELETE', `/session/${session}`);
      } catch (erreur) {
        // The driver may have dropped the session of a killed program already.
        if (!sessionMorte) throw erreur;
      }
      sessionMorte = false;
      await ouvrirSession();
    },
    async tuer() {
      const pids = descendants(pilote.pid ?? -1);
      if (pids.length === 0) throw new Error('programme introuvable sous WebKitWebDriver');
      for (const pid of pids) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      for (const fin = Date.now() + 10_000; pids.some(vivant); ) {
        if (Date.now() > fin) throw new Error('le programme survit à SIGKILL');
        await attendre(50);
      }
      sessionMorte = true;
    },
    async redimensionner(largeur, hauteur) {
      const avant = (await requete('GET', `/session/${session}/window/rect`)) as { width: number; height: number };
      await requete('POST', `/session/${session}/window/rect`, { width: largeur, height: hauteur });
      return { largeur: avant.width, hauteur: avant.height };
    },
    async fermer() {
      try {
        if (session) await requete('DELETE', `/session/${session}`);
      } finally {
        pilote.kill();
        xvfb?.processus.kill();
        rmSync(home, { recursive: true, force: true });
      }
    },
  };
  return fenetre;
}
