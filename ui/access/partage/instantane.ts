// The snapshot the main device hands the LAN server: every business record outside training,
// the accounts, the invitations, the tombstones and the profile. Pure over the store contract.

import { CATALOGUE, IDENTITE_APPLICATION } from '../../records/catalogue';
import type { DepotEnregistrements } from '../../records/depot';
import { lireStructure } from '../../organisation/structure';

/** Meta key of the stored invitation list. */
export const META_INVITATIONS = 'invitations_equipe';

type Depot = Pick<DepotEnregistrements, 'lireTable' | 'lireMeta' | 'lireTombstones' | 'lireParametre'>;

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
 * is the one a fresh build gives. With `seulement`, only those module tables go in, and the
 * snapshot says so (`tables_partielles` true): the server keeps its other tables as they are.
 */
export function creerConstructeurInstantane(depot: Depot & Pick<DepotEnregistrements, 'generationEcritures'>) {
  const memoire: Memoire = new Map();
  return (invitationsAffichees: readonly unknown[] = [], seulement?: ReadonlySet<string>) =>
    construire(depot, invitationsAffichees, { memoire, generation: (t) => depot.generationEcritures(t) }, seulement);
}

async function construire(
  depot: Depot,
  invitationsAffichees: readonly unknown[],
  cache?: { memoire: Memoire; generation(table: string): number },
  seulement?: ReadonlySet<string>,
): Promise<string> {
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
  return `${debut.slice(0, -1)},"tables":{${tables.join(',')}},"tombstones":${JSON.stringify(await depot.lireTombstones())}}`;
}
