// The snapshot the main device hands the LAN server: every business record outside training,
// the accounts, the invitations, the tombstones and the profile. Pure over the store contract.

import { CATALOGUE, IDENTITE_APPLICATION } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { lireStructure } from '../organisation/structure';
import { META_INVITATIONS } from '../access/equipe/equipe';

/** Meta key of the stored invitation list. */
export { META_INVITATIONS };

type Depot = Pick<DepotEnregistrements, 'lireTable' | 'lireMeta' | 'lireTombstones' | 'lireParametre'>;
type DepotSuivi = Depot & Pick<DepotEnregistrements, 'generationEcritures' | 'lireEnregistrement'>;

/** A module table's records outside training as JSON text, with the write count it was read at. */
type Memoire = Map<string, { generation: number; texte: string }>;

/** An invitation as the server reads it: `expire_le_ms` added from `expire_le` when missing. */
export function invitationPourServeur(invitation: unknown): unknown {
  if (typeof invitation !== 'object' || invitation === null || Array.isArray(invitation)) return invitation;
  const o = invitation as Record<string, unknown>;
  if (o['expire_le_ms'] !== undefined) return o;
  const ms = typeof o['expire_le'] === 'string' ? Date.parse(o['expire_le']) : NaN;
  return { ...o, expire_le_ms: Number.isFinite(ms) ? ms : 0 };
}

/** Build snapshot: the stored invitation list, else the one on screen. */
export function construireInstantane(depot: Depot, invitationsAffichees: readonly unknown[] = []): Promise<string> {
  return construire(depot, invitationsAffichees);
}

/**
 * Build snapshot for a caller that builds again and again (the pull cycle): a module table the
 * store has not written since the previous build is not read again; its text is kept. The text
 * is the one a fresh build gives.
 *
 * With `seulement`, the snapshot says it is partial (`tables_partielles` true): only those module
 * tables go in whole, and the tables of `parEnregistrement` go record by record in
 * `enregistrements_partiels` ({table: {ecrits, supprimes}}): each named id's stored record, or
 * the id as deleted when the store no longer has it or holds it for training. The server keeps
 * the rest of its tables as they are.
 */
export function creerConstructeurInstantane(depot: DepotSuivi) {
  const memoire: Memoire = new Map();
  return async (
    invitationsAffichees: readonly unknown[] = [],
    seulement?: ReadonlySet<string>,
    parEnregistrement?: ReadonlyMap<string, ReadonlySet<string>>,
  ) => {
    const cache = { memoire, generation: (t: string) => depot.generationEcritures(t) };
    if (!seulement) return construire(depot, invitationsAffichees, cache);
    const partiels: string[] = [];
    for (const [table, ids] of parEnregistrement ?? []) partiels.push(await changementsTable(depot, table, ids));
    return construire(depot, invitationsAffichees, cache, { seulement, partiels });
  };
}

/** A module table's changed records as the server applies them: `ecrits` replaced or appended, `supprimes` removed. */
async function changementsTable(depot: DepotSuivi, table: string, ids: ReadonlySet<string>): Promise<string> {
  const ecrits: Record<string, unknown>[] = [];
  const supprimes: string[] = [];
  for (const id of [...ids].sort()) {
    const enregistrement = await depot.lireEnregistrement<Record<string, unknown>>(table, id);
    if (enregistrement && enregistrement['est_formation'] !== true) ecrits.push(enregistrement);
    else supprimes.push(id);
  }
  return `${JSON.stringify(table)}:${JSON.stringify({ ecrits, supprimes })}`;
}

async function construire(
  depot: Depot,
  invitationsAffichees: readonly unknown[],
  cache?: { memoire: Memoire; generation(table: string): number },
  partielle?: { seulement: ReadonlySet<string>; partiels: readonly string[] },
): Promise<string> {
  const seulement = partielle?.seulement;
  const tables: string[] = [];
  for (const module of CATALOGUE) {
    if (seulement && !seulement.has(module.table)) continue;
    // Read before the table: a write landing meanwhile makes the next build read it again.
    const generation = cache?.generation(module.table);
    let entree = cache?.memoire.get(module.table);
    if (!entree || entree.generation !== generation) {
      const lignes = await depot.lireTable<Record<string, unknown>>(module.table);
      entree = { generation: generation ?? 0, texte: JSON.stringify(lignes.filter((e) => e['est_formation'] !== true)) };
      cache?.memoire.set(module.table, entree);
    }
    tables.push(`${JSON.stringify(module.table)}:${entree.texte}`);
  }
  const stockees = await depot.lireMeta<unknown>(META_INVITATIONS);
  const invitations = Array.isArray(stockees) ? stockees : invitationsAffichees;
  const debut = JSON.stringify({
    app_nom: IDENTITE_APPLICATION.nom,
    app_version: IDENTITE_APPLICATION.version,
    identifiant_paquet: IDENTITE_APPLICATION.identifiantPaquet,
    structure: await lireStructure(depot),
    comptes: await depot.lireTable('comptes'),
    invitations: invitations.map(invitationPourServeur),
    ...(seulement ? { tables_partielles: true } : {}),
  });
  // The members in the order of the whole object: ..., invitations, tables, tombstones.
  const enregistrements = partielle ? `,"enregistrements_partiels":{${partielle.partiels.join(',')}}` : '';
  return `${debut.slice(0, -1)},"tables":{${tables.join(',')}}${enregistrements},"tombstones":${JSON.stringify(await depot.lireTombstones())}}`;
}
