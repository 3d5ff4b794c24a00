// Roles and their rights: one fixed table read by every screen and every operation.

import table from '../../roles.json';

export type Role = 'proprietaire' | 'gestionnaire' | 'operateur' | 'lecteur';

export interface Droits {
  peutEcrire: boolean;
  peutSupprimer: boolean;
  peutGererEquipe: boolean;
  peutGererParametres: boolean;
  peutVoirAudit: boolean;
}

const AUCUN_DROIT: Droits = Object.freeze({
  peutEcrire: false,
  peutSupprimer: false,
  peutGererEquipe: false,
  peutGererParametres: false,
  peutVoirAudit: false,
});

// The one table of roles, shared with the core (roles.json, built into both).
const LIGNES: readonly { role: Role; libelle: string; droits: Droits }[] = (
  table.roles as { role: Role; libelle: string; droits: Droits }[]
).map((ligne) => Object.freeze({ ...ligne, droits: Object.freeze({ ...ligne.droits }) }));

const TABLE_DROITS: Readonly<Record<Role, Droits>> = Object.freeze(
  Object.fromEntries(LIGNES.map((ligne) => [ligne.role, ligne.droits])) as Record<Role, Droits>,
);

const LIBELLES: Readonly<Record<Role, string>> = Object.freeze(
  Object.fromEntries(LIGNES.map((ligne) => [ligne.role, ligne.libelle])) as Record<Role, string>,
);

/** Exact role text only: "Lecteur" or "PROPRIETAIRE" are not roles. */
export function estRole(role: unknown): role is Role {
  return typeof role === 'string' && Object.prototype.hasOwnProperty.call(TABLE_DROITS, role);
}

/** Rights of a role; an unknown role, or nobody signed in, has no right at all. */
export function droitsDuRole(role: unknown): Droits {
  return estRole(role) ? TABLE_DROITS[role] : AUCUN_DROIT;
}

/** Label of a role; any other value reads "Lecteur". */
export function libelleRole(role: unknown): string {
  return estRole(role) ? LIBELLES[role] : LIBELLES.lecteur;
}
