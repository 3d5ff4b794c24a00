// The snapshot the main device hands the LAN server: every business record outside training,
// the accounts, the invitations, the tombstones and the profile. Pure over the store contract.

import { CATALOGUE, IDENTITE_APPLICATION } from '../../records/catalogue';
import type { DepotEnregistrements } from '../../records/depot';
import { lireStructure } from '../../organisation/structure';

/** Meta key of the stored invitation list. */
export const META_INVITATIONS = 'invitations_equipe';

type Depot = Pick<DepotEnregistrements, 'lireTable' | 'lireMeta' | 'lireTombstones' | 'lireParametre'>;

/** An invitation as the server reads it: `expire_le_ms` added from `expire_le` when missing. */
export function invitationPourServeur(invitation: unknown): unknown {
  if (typeof invitation !== 'object' || invitation === null || Array.isArray(invitation)) return invitation;
  const o = invitation as Record<string, unknown>;
  if (o['expire_le_ms'] !== undefined) return o;
  const ms = typeof o['expire_le'] === 'string' ? Date.parse(o['expire_le']) : NaN;
  return { ...o, expire_le_ms: Number.isFinite(ms) ? ms : 0 };
}

/** Build snapshot: the stored invitation list, else the one on screen. */
export async function construireInstantane(depot: Depot, invitationsAffichees: readonly unknown[] = []): Promise<string> {
  const tables: Record<string, unknown[]> = {};
  for (const module of CATALOGUE) {
    const lignes = await depot.lireTable<Record<string, unknown>>(module.table);
    tables[module.table] = lignes.filter((e) => e['est_formation'] !== true);
  }
  const stockees = await depot.lireMeta<unknown>(META_INVITATIONS);
  const invitations = Array.isArray(stockees) ? stockees : invitationsAffichees;
  return JSON.stringify({
    app_nom: IDENTITE_APPLICATION.nom,
    app_version: IDENTITE_APPLICATION.version,
    identifiant_paquet: IDENTITE_APPLICATION.identifiantPaquet,
    structure: await lireStructure(depot),
    comptes: await depot.lireTable('comptes'),
    invitations: invitations.map(invitationPourServeur),
    tables,
    tombstones: await depot.lireTombstones(),
  });
}
