import { describe, expect, it } from 'vitest';

import { fusionnerStructure, structureParDefaut } from '../../organisation/structure';
import { gabaritImpression } from '../../documents/gabarit-impression';
import { descriptionFiche } from '../../documents/description';
import { lignesIdentite } from '../../documents/identite';
import { trouverModuleParId } from '../../records/catalogue';
import { avecMembre, nombreSaisi } from './identite-legale';

describe('identité légale du profil', () => {
  it('keeps filled members of the right type and range, drops the rest; absent means off', () => {
    const lu = fusionnerStructure({
      rccm: 'CG-BZV-01',
      niu: '',
      banque: 42,
      assujettiTva: 'oui',
      tauxTva: 150,
      validiteDevisJours: 15,
      conditionsPaiement: 'À réception.',
    });
    expect(lu).toMatchObject({ rccm: 'CG-BZV-01', validiteDevisJours: 15, conditionsPaiement: 'À réception.' });
    for (const absent of ['niu', 'banque', 'assujettiTva', 'tauxTva']) expect(lu).not.toHaveProperty(absent);
    expect(fusionnerStructure({ assujettiTva: true, tauxTva: 5.5, validiteDevisJours: 0 })).toMatchObject({ assujettiTva: true, tauxTva: 5.5 });
    expect(fusionnerStructure({ validiteDevisJours: 0 })).not.toHaveProperty('validiteDevisJours');
    // A profile without them prints exactly as before.
    expect(lignesIdentite(structureParDefaut())).toEqual([]);
  });

  it('an emptied field removes its member; numbers are read within bounds', () => {
    const s = avecMembre(structureParDefaut(), 'rccm', 'X');
    expect(s.rccm).toBe('X');
    expect(avecMembre(s, 'rccm', '  ')).not.toHaveProperty('rccm');
    expect([nombreSaisi('18', 0, 100, false), nombreSaisi('5,5', 0, 100, false), nombreSaisi('101', 0, 100, false), nombreSaisi('', 0, 100, false)]).toEqual([18, 5.5, undefined, undefined]);
    expect([nombreSaisi('30', 1, 365, true), nombreSaisi('2.5', 1, 365, true), nombreSaisi('-3', 1, 365, true)]).toEqual([30, undefined, undefined]);
  });

  it('prints the identity under the name on the print template, escaped', () => {
    const structure = { ...structureParDefaut(), rccm: '<b>RC</b>', niu: 'N1', adressePostale: 'BP 12\nBrazzaville', mobileMoneyAirtel: '05 444 56 78' };
    expect(lignesIdentite(structure)).toEqual(['RCCM : <b>RC</b> · NIU : N1', 'BP 12, Brazzaville', 'Airtel Money : 05\u00a0444\u00a056\u00a078']);
    const m3 = trouverModuleParId('module3');
    const html = gabaritImpression(descriptionFiche(m3, { id: 'x' }, { structure, orientation: 'portrait', maintenant: new Date(2026, 0, 1) }));
    expect(html).toContain('RCCM : &lt;b&gt;RC&lt;/b&gt; · NIU : N1');
    expect(html).not.toContain('<b>RC</b>');
  });
});
