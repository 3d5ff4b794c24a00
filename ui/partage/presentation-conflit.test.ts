import { describe, expect, it } from 'vitest';

import { CATALOGUE } from '../records/catalogue';
import { lignesComparaison, titreConflit } from './presentation-conflit';

describe('ce que montre la fenêtre de conflit', () => {
  it('titre au singulier pour un conflit, au pluriel au-delà', () => {
    expect([titreConflit(1), titreConflit(2), titreConflit(12)]).toEqual([
      'Conflit de synchronisation (1 restant)',
      'Conflit de synchronisation (2 restants)',
      'Conflit de synchronisation (12 restants)',
    ]);
  });

  it('une ligne par membre, ceux de la version locale d’abord, sans métadonnées ; libellé du champ ou clé ; « — » pour une absence', () => {
    const module = CATALOGUE[1]!;
    const [a, b] = module.champs.filter((c) => c.type === 'texte');
    const meta = { id: 'r1', op_uuid: 'x', cree_le: 'c', modifie_le: 'm', version_enregistrement: 4, est_exemple: false, est_formation: false };
    const lignes = lignesComparaison(
      {
        table: module.table,
        id: 'r1',
        local: { ...meta, [b!.cle]: 'B', note_libre: 'ici', [a!.cle]: 'A', vide: null },
        distant: { [a!.cle]: 'A', ...meta, [b!.cle]: 'B2', quantite_extra: 0 },
        source: 'wifi',
      },
      module,
    );
    expect(lignes.map((l) => [l.libelle, l.local, l.distant, l.different])).toEqual([
      [b!.libelle, 'B', 'B2', true],
      ['note_libre', 'ici', '—', true],
      [a!.libelle, 'A', 'A', false],
      ['vide', '—', '—', false],
      ['quantite_extra', '—', '0', true],
    ]);
  });
});
