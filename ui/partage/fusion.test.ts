import { describe, expect, it } from 'vitest';

import type { Enregistrement } from '../records/catalogue';
import { enregistrementResolu, fusionnerTable, messageResolution, versionResolue, type Conflit } from './fusion';

const T = 'missions_demenagement';
const base = (version: number, autres: Enregistrement = {}): Enregistrement => ({
  id: 'r1',
  op_uuid: 'op-a',
  cree_le: '2026-01-01T00:00:00.000Z',
  modifie_le: '2026-01-02T00:00:00.000Z',
  version_enregistrement: version,
  est_exemple: false,
  est_formation: false,
  nom_client: 'Mabiala',
  ...autres,
});

describe('fusionner une table', () => {
  // [case, local record (or none), incoming record, expected outcome]
  const cas: [string, Enregistrement | undefined, Enregistrement, 'ajoute' | 'remplace' | 'conflit' | 'rien'][] = [
    ['absent ici : ajouté', undefined, base(1), 'ajoute'],
    ['version reçue plus grande : remplace', base(2), base(3, { nom_client: 'Autre' }), 'remplace'],
    ['version reçue plus petite : ignorée', base(4), base(3, { nom_client: 'Autre' }), 'rien'],
    ['même version, seuls modifie_le et op_uuid changent : ignorée', base(2), base(2, { op_uuid: 'op-b', modifie_le: '2026-05-05T00:00:00.000Z' }), 'rien'],
    ['même version, contenu différent : conflit', base(2), base(2, { nom_client: 'Autre' }), 'conflit'],
    ['même version, cree_le différent : conflit', base(1), base(1, { cree_le: '2026-03-03T00:00:00.000Z' }), 'conflit'],
    ['même version, membres dans un autre ordre : conflit', base(2), { nom_client: 'Mabiala', ...base(2) }, 'conflit'],
    ['même version, un membre en plus : conflit', base(2), base(2, { note: '' }), 'conflit'],
    ['version absente des deux côtés compte 1', { ...base(1), version_enregistrement: undefined }, base(1, { nom_client: 'Autre' }), 'conflit'],
  ];

  it.each(cas)('%s', (_, local, entrant, attendu) => {
    const r = fusionnerTable(local ? [local] : [], [entrant], T);
    const obtenu = r.ajoutes.length ? 'ajoute' : r.remplaces.length ? 'remplace' : r.conflits.length ? 'conflit' : 'rien';
    expect(obtenu).toBe(attendu);
    if (attendu === 'ajoute' || attendu === 'remplace') expect([...r.ajoutes, ...r.remplaces][0]).toBe(entrant);
    if (attendu === 'conflit') expect(r.conflits[0]).toEqual({ table: T, id: 'r1', local, distant: entrant, source: 'paquet' });
  });

  it('laisse de côté les fiches locales que le paquet ne cite pas', () => {
    const r = fusionnerTable([base(1), { ...base(1), id: 'r2' }], [{ ...base(1), id: 'r3' }], T);
    expect(r.ajoutes.map((e) => e['id'])).toEqual(['r3']);
    expect(r.remplaces).toEqual([]);
  });
});

describe('résoudre un conflit', () => {
  const conflit = (vl: number | undefined, vd: number | undefined): Conflit => ({
    table: T,
    id: '0123456789abcdef',
    local: { ...base(1), version_enregistrement: vl, nom_client: 'Local' },
    distant: { ...base(1), version_enregistrement: vd, nom_client: 'Distant' },
    source: 'paquet',
  });

  it('écrit au-dessus des deux versions, le côté choisi entier, nouvelle opération et heure', () => {
    expect(versionResolue(conflit(4, 4))).toBe(5);
    expect(versionResolue(conflit(undefined, undefined))).toBe(2);
    expect(versionResolue(conflit(2, 6))).toBe(7);
    const r = enregistrementResolu(conflit(4, 4), 'distant', '2026-06-01T10:00:00.000Z', 'op-neuf');
    expect(r).toEqual({ ...conflit(4, 4).distant, version_enregistrement: 5, op_uuid: 'op-neuf', modifie_le: '2026-06-01T10:00:00.000Z' });
    expect(Object.keys(r)).toEqual(Object.keys(conflit(4, 4).distant));
    expect(messageResolution(conflit(4, 4), 'local')).toBe('Conflit résolu sur 0123456789 (version locale conservée).');
    expect(messageResolution(conflit(4, 4), 'distant')).toBe('Conflit résolu sur 0123456789 (version distante appliquée).');
  });
});
