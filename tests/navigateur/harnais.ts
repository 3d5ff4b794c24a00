import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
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
  fermer(): Promise<void>;
}

export function lancerHarnais(): Harnais {
  const dossierDonnees = mkdtempSync(join(tmpdir(), 'movara-harnais-'));
  const processus: ChildProcessWithoutNullStreams = spawn(join(racineProjet, 'build/movara-commandes'), [], {
    env: { ...process.env, LOCALAPPDATA: dossierDonnees },
  });
  const attente: ((r: ReponseCommande) => void)[] = [];
  createInterface({ input: processus.stdout }).on('line', (ligne) => attente.shift()?.(JSON.parse(ligne) as ReponseCommande));

  const commande = (nom: string, args: Record<string, unknown> = {}) =>
    new Promise<ReponseCommande>((resoudre) => {
      attente.push(resoudre);
      processus.stdin.write(`${JSON.stringify({ commande: nom, arguments: args })}\n`);
    });

  return {
    dossierDonnees,
    commande,
    async json<T>(nom: string, args: Record<string, unknown> = {}) {
      const r = await commande(nom, args);
      if (!r.ok) throw new Error(`${nom} : ${r.erreur}`);
      return JSON.parse(r.resultat as string) as T;
    },
    async fermer() {
      processus.stdin.end();
      await new Promise((r) => processus.once('exit', r));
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
