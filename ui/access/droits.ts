// Roles and their rights: one fixed table read by every screen and every operation.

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

function droits(ecrire: boolean, supprimer: boolean, equipe: boolean, parametres: boolean, audit: boolean): Droits {
  return Object.freeze({
    peutEcrire: ecrire,
    peutSupprimer: supprimer,
    peutGererEquipe: equipe,
    peutGererParametres: parametres,
    peutVoirAudit: audit,
  });
}

const TABLE_DROITS: Readonly<Record<Role, Droits>> = Object.freeze({
  proprietaire: droits(true, true, true, true, true),
  gestionnaire: droits(true, true, false, false, true),
  operateur: droits(true, false, false, false, false),
  lecteur: AUCUN_DROIT,
});

const LIBELLES: Readonly<Record<Role, string>> = Object.freeze({
  proprietaire: 'Propriétaire',
  gestionnaire: 'Gestionnaire',
  operateur: 'Opérateur',
  lecteur: 'Lecteur',
});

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
