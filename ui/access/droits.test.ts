import { expect, it } from 'vitest';

import { droitsDuRole, libelleRole } from './droits';

// role → [écrire, supprimer, équipe, paramètres, audit], label
it.each([
  ['proprietaire', [1, 1, 1, 1, 1], 'Propriétaire'],
  ['gestionnaire', [1, 1, 0, 0, 1], 'Gestionnaire'],
  ['operateur', [1, 0, 0, 0, 0], 'Opérateur'],
  ['lecteur', [0, 0, 0, 0, 0], 'Lecteur'],
  ['Lecteur', [0, 0, 0, 0, 0], 'Lecteur'],
  ['PROPRIETAIRE', [0, 0, 0, 0, 0], 'Lecteur'],
  [' proprietaire', [0, 0, 0, 0, 0], 'Lecteur'],
  ['toString', [0, 0, 0, 0, 0], 'Lecteur'],
  ['__proto__', [0, 0, 0, 0, 0], 'Lecteur'],
  [undefined, [0, 0, 0, 0, 0], 'Lecteur'],
  [null, [0, 0, 0, 0, 0], 'Lecteur'],
  [42, [0, 0, 0, 0, 0], 'Lecteur'],
])('role %j has rights %j and reads %j', (role, attendus, libelle) => {
  const d = droitsDuRole(role);
  expect([d.peutEcrire, d.peutSupprimer, d.peutGererEquipe, d.peutGererParametres, d.peutVoirAudit].map(Number)).toEqual(attendus);
  expect(libelleRole(role)).toBe(libelle);
});

it('hands out rights that callers cannot widen', () => {
  const d = droitsDuRole('lecteur');
  expect(() => {
    (d as { peutEcrire: boolean }).peutEcrire = true;
  }).toThrow();
  expect(droitsDuRole('lecteur').peutEcrire).toBe(false);
});
