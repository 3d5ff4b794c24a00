import { describe, expect, it } from 'vitest';

import { ligneJournal } from './journal';

describe('journal row drawn from a stored entry', () => {
  it('shows a sound entry with its time stamp in UTC and a short digest', () => {
    expect(ligneJournal({ horodatage: '2026-03-10T08:00:00.000Z', utilisateur: 'chef', action: 'MAJ_PARAMETRES', cible: 'structure', hash_courant: 'a'.repeat(64) })).toEqual({
      horodatage: '2026-03-10 08:00:00',
      utilisateur: 'chef',
      action: 'MAJ_PARAMETRES',
      cible: 'structure',
      empreinte: 'aaaaaaaaaaaa',
    });
  });

  it.each([
    ['missing members', {}, { horodatage: '', utilisateur: '', empreinte: '' }],
    ['a number for a time stamp and a digest', { horodatage: 1741593600000, hash_courant: 42 }, { horodatage: '1741593600000', empreinte: '42' }],
    ['an object for a user, an array for a time stamp', { utilisateur: { nom: 'x' }, horodatage: ['2026'] }, { utilisateur: '{"nom":"x"}', horodatage: '["2026"]' }],
    ['not an object at all', null, { horodatage: '', action: '' }],
  ])('draws a tampered entry with %s', (_cas, entree, attendu) => {
    expect(ligneJournal(entree)).toMatchObject(attendu);
  });
});
