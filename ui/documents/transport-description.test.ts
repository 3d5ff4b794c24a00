import { describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { calculerChamps, trouverModuleParId } from '../records/catalogue';
import { descriptionListe, titreEtat } from './description';
import { construirePagePdf } from './page-pdf';
import { reglagesAlignementParDefaut, type ReglagesAlignement } from './reglages';
import { ecrireCorps, encoderTransport, LIGNES_PAR_TRANCHE, lireTransport, texteTransport } from './transport-description';

const m3 = trouverModuleParId('module3');
const factures = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ ...calculerChamps(m3, m3.exemples[i % 3]!), id: `f-${i}`, numero_facture: `FAC-${i}`, nom_client: i === 1 ? 'Guillemet " et \\ barre — « Élodie »\n2e ligne' : `Client ${i}` }));
// A few cells and a column with choices of their own, beside the defaults.
const reglages: ReglagesAlignement = {
  ...reglagesAlignementParDefaut(),
  colonnes: { nom_client: { h: 'center', pad: 'confort' } },
  cellules: { 'f-2::montant_total': { v: 'top' }, 'f-3::numero_facture': { h: 'right', v: 'bottom', pad: 'compact' } },
};
const liste = (n: number) =>
  descriptionListe(m3, factures(n), titreEtat(m3), reglages, { structure: structureParDefaut(), orientation: 'landscape', maintenant: new Date(2026, 11, 13) });

async function allerRetour(d: ReturnType<typeof liste>) {
  let cessions = 0;
  const texte = texteTransport(d, await ecrireCorps(d, async () => void cessions++));
  return { texte, cessions, lue: lireTransport(encoderTransport(texte)) };
}

// Layout functions compare by their results, not by identity.
const sansFonctions = (page: object) => JSON.parse(JSON.stringify(page)) as unknown;

describe('description sent to the PDF worker', () => {
  it('comes back whole: same page laid out, odd texts and cell choices included, in less than half the plain JSON', async () => {
    const d = liste(2 * LIGNES_PAR_TRANCHE + 10);
    const { texte, cessions, lue } = await allerRetour(d);
    expect(lue).toEqual(d);
    expect(sansFonctions(construirePagePdf(lue))).toEqual(sansFonctions(construirePagePdf(d)));
    // Three slices of rows: the page's thread is given back twice.
    expect(cessions).toBe(2);
    expect(texte.length).toBeLessThan(JSON.stringify(d).length / 2);
  });

  it('rows without choices, an empty list and a sheet without any choice stay as they were', async () => {
    const d = liste(3);
    const trouee = { ...d, alignementsCellules: [d.alignementsCellules![0]!] };
    const { lue } = await allerRetour(trouee);
    expect(sansFonctions(construirePagePdf(lue))).toEqual(sansFonctions(construirePagePdf(trouee)));

    const vide = { ...d, lignes: [], alignementsCellules: [] };
    expect((await allerRetour(vide)).lue).toEqual(vide);
    const { alignementsCellules: _sans, ...fiche } = d;
    const lueFiche = (await allerRetour(fiche)).lue;
    expect(lueFiche).toEqual(fiche);
    expect('alignementsCellules' in lueFiche).toBe(false);
  });
});
