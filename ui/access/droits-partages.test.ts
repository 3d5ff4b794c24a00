// The role table shared with the LAN server's tests: both sides read the same cases.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { expect, it } from 'vitest';

import { droitsDuRole, libelleRole, type Droits } from './droits';

interface CasRole {
  nom: string;
  role?: unknown;
  libelle: string;
  droits: Droits;
}

const fichier = fileURLToPath(new URL('../../tests/donnees/droits-roles.json', import.meta.url));
const { cas } = JSON.parse(readFileSync(fichier, 'utf8')) as { cas: CasRole[] };

it.each(cas.map((c) => [c.nom, c] as const))('role case %s', (_nom, c) => {
  const role = 'role' in c ? c.role : undefined;
  expect({ ...droitsDuRole(role) }).toEqual(c.droits);
  expect(libelleRole(role)).toBe(c.libelle);
});
