import { describe, expect, it } from 'vitest';

import type { Enregistrement } from '../records/catalogue';
import { ordreChargement } from '../partage/source';
import { episser, listeOrdonnee } from './ordre-liste';

// The list spliced after a change equals the list read again whole (the loaded order of the
// table in id order), for every kind of change.

const f = (id: string, modifie: string, autres: Record<string, unknown> = {}): Enregistrement => ({ id, modifie_le: `2026-01-01T00:00:${modifie}.000Z`, ...autres });
const parId = (liste: Enregistrement[]) => [...liste].sort((a, b) => (String(a['id']) < String(b['id']) ? -1 : 1));
const relu = (table: Enregistrement[], formation = false) => ordreChargement(parId(table).filter((e) => (e['est_formation'] === true) === formation));

const table = [f('a', '10'), f('b', '30'), f('c', '20'), f('d', '30'), f('e', '05'), f('t', '40', { est_formation: true })];

describe('liste épissée après des changements', () => {
  it.each<[string, Enregistrement[], string[]]>([
    ['une fiche modifiée passe en tête', [f('e', '50')], []],
    ['une fiche créée à égalité de date se place par id', [f('ab', '30')], []],
    ['une suppression', [], ['c']],
    ['une fiche qui passe en formation quitte la liste', [f('a', '60', { est_formation: true })], []],
    ['une suppression d’un id inconnu ne change rien', [], ['zz']],
    ['plusieurs à la fois, dont une date plus ancienne', [f('b', '01'), f('x', '25'), f('y', '99')], ['d', 'a']],
    ['une fiche sans date de modification va en fin', [{ id: 'sans' }], []],
  ])('%s', (_nom, ecrits, supprimes) => {
    const avant = listeOrdonnee(parId(table), false);
    expect(avant).toEqual(relu(table));
    const changes = [...ecrits.map((e) => String(e['id'])), ...supprimes];
    const apresTable = [...table.filter((e) => !changes.includes(String(e['id']))), ...ecrits];
    const lus = changes.map((id) => ecrits.find((e) => e['id'] === id));
    expect(episser(avant, changes, lus, false)).toEqual(relu(apresTable));
  });

  it('la même table gardée donne la même liste ordonnée ; le mode formation a la sienne', () => {
    const gardee = parId(table);
    expect(listeOrdonnee(gardee, false)).toBe(listeOrdonnee(gardee, false));
    expect(listeOrdonnee(gardee, true)).toEqual([table[5]]);
    expect(listeOrdonnee([...gardee], false)).not.toBe(listeOrdonnee(gardee, false));
  });
});
