// The record write rule shared with the LAN server's tests: both sides read the same cases.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import { expect, it } from 'vitest';

import type { Enregistrement } from './catalogue';
import { tamponnerEnregistrement } from './regles-depot';

interface CasEcriture {
  nom: string;
  stocke: Enregistrement | null;
  donne: Enregistrement;
  attendu: Enregistrement;
}

const fichier = fileURLToPath(new URL('../../tests/donnees/ecriture-enregistrement.json', import.meta.url));
const table = JSON.parse(readFileSync(fichier, 'utf8')) as { maintenant: string; op_uuid: string; cas: CasEcriture[] };

it.each(table.cas.map((c) => [c.nom, c] as const))('write case %s', (_nom, c) => {
  const ecrit = tamponnerEnregistrement(c.stocke ?? undefined, c.donne, {
    id: String(c.donne['id']),
    op: table.op_uuid,
    maintenant: table.maintenant,
    formation: false,
  });
  expect(ecrit).toEqual(c.attendu);
});
