import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { commandesNatives, type CommandesNatives } from '../../ui/platform/commandes-natives';
import type { PontNatif } from '../../ui/platform/pont-natif';
import { echec, succes } from '../../ui/platform/resultat';
import { racineProjet } from './outils';

export type ReponseCommande = { ok: true; resultat: unknown } | { ok: false; erreur: string };

/** The command harness (build/movara-commandes): the window's command table on JSON lines, LAN server included. */
export interface Harnais {
  readonly dossierDonnees: string;
  commande(nom: string, args?: Record<string, unknown>): Promise<ReponseCommande>;
  /** A command whose result is JSON text, parsed; fails the caller on an error. */
  json<T>(nom: string, args?: Record<string, unknown>): Promise<T>;
  /** Kills the program with SIGKILL, as a crash or a power cut would; its data folder stays. */
  tuer(): Promise<void>;
  fermer(): Promise<void>;
}

/** A port the system says is free on all interfaces, as the LAN server listens. */
export async function portLibre(): Promise<number> {
  return new Promise((resoudre, rejeter) => {
    const serveur = createServer();
    serveur.once('error', rejeter);
    serveur.listen(0, '0.0.0.0', () => {
      const adresse = serveur.address();
      serveur.close(() => (typeof adresse === 'object' && adresse ? resoudre(adresse.port) : rejeter(new Error('port'))));
    });
  });
}

/**
 * Starts the harness on a fresh data folder, its LAN server trying first a port free at start
 * (MOVARA_PORT_WIFI), so that runs side by side never meet. `suite`: starts it again on a
 * killed harness's data folder. `portWifi`: that port instead; null: none, as for a user.
 */
export function lancerHarnais(options: { suite?: Harnais; portWifi?: number | null } = {}): Harnais {
  const dossierDonnees = options.suite?.dossierDonnees ?? mkdtempSync(join(tmpdir(), 'movara-harnais-'));
  const attente: ((r: ReponseCommande) => void)[] = [];
  const processus = (async (): Promise<ChildProcessWithoutNullStreams> => {
    const portWifi = options.portWifi === undefined ? await portLibre() : options.portWifi;
    const env: NodeJS.ProcessEnv = { ...process.env, LOCALAPPDATA: dossierDonnees };
    delete env['MOVARA_PORT_WIFI'];
    if (portWifi !== null) env['MOVARA_PORT_WIFI'] = String(portWifi);
    const lance = spawn(join(racineProjet, 'build/movara-commandes'), [], { env });
    lance.stdin.on('error', () => undefined); // a killed harness: its answers are awaited elsewhere
    createInterface({ input: lance.stdout }).on('line', (ligne) => attente.shift()?.(JSON.parse(ligne) as ReponseCommande));
    return lance;
  })();
  const fin = processus.then((p) => (p.exitCode !== null || p.signalCode !== null ? undefined : new Promise((r) => p.once('exit', r))));

  const commande = async (nom: string, args: Record<string, unknown> = {}) => {
    const p = await processus;
    return new Promise<ReponseCommande>((resoudre) => {
      attente.push(resoudre);
      p.stdin.write(`${JSON.stringify({ commande: nom, arguments: args })}\n`);
    });
  };

  return {
    dossierDonnees,
    commande,
    async json<T>(nom: string, args: Record<string, unknown> = {}) {
      const r = await commande(nom, args);
      if (!r.ok) throw new Error(`${nom} : ${r.erreur}`);
      return JSON.parse(r.resultat as string) as T;
    },
    async tuer() {
      (await processus).kill('SIGKILL');
      await fin;
    },
    async fermer() {
      const p = await processus;
      if (p.exitCode === null && p.signalCode === null) p.stdin.end();
      await fin;
      rmSync(dossierDonnees, { recursive: true, force: true });
    },
  };
}

/** The interface's typed native commands, answered by the harness as the window's bridge would. */
export function commandesDuHarnais(harnais: Harnais): CommandesNatives {
  const pont: PontNatif = {
    present: true,
    async appeler(commande, args) {
      const r = await harnais.commande(commande, args);
      return r.ok ? succes(r.resultat) : echec(r.erreur);
    },
  };
  return commandesNatives(pont, () => 'http://127.0.0.1');
}
