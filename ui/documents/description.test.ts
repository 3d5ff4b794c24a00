import { describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { CATALOGUE, calculerChamps, trouverModuleParId } from '../records/catalogue';
import { colonnesListe, descriptionFiche, descriptionListe, descriptionVierge, titreEtat } from './description';
import { construirePagePdf, espacementCellules, margeVerticale, taillePoliceTableau, texteBasDePage } from './page-pdf';
import type { ReglagesAlignement } from './reglages';

const maintenant = new Date(2026, 11, 13, 10, 0);
const structure = structureParDefaut();
const defaut: ReglagesAlignement = { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
const m3 = trouverModuleParId('module3');
const factures = m3.exemples.map((e, i) => ({ ...calculerChamps(m3, e), id: `facture-${i + 1}-0000-0000` }));
const nbsp = '\u00A0';

describe('list columns', () => {
  it.each([
    ['landscape', ['numero_facture', 'date_facture', 'nom_client', 'code_formule', 'quantite', 'montant_total', 'telephone', 'prix_unitaire', 'montant_verse'], 8],
    ['portrait', ['numero_facture', 'date_facture', 'nom_client', 'code_formule', 'quantite', 'montant_total'], 8.2],
  ] as const)('module 3 in %s', (orientation, cles, taille) => {
    expect(colonnesListe(m3, orientation)).toEqual(cles);
    expect(taillePoliceTableau(orientation, cles.length)).toBe(taille);
  });

  it('no list is wider than its page, whatever the module', () => {
    for (const m of CATALOGUE) {
      expect(colonnesListe(m, 'portrait').length).toBeLessThanOrEqual(6);
      expect(colonnesListe(m, 'landscape').length).toBeLessThanOrEqual(9);
      expect(colonnesListe(m, 'landscape')).not.toContain('observations');
    }
  });
});

describe('list document', () => {
  it('one record: no totals row, its first column as reference', () => {
    const d = descriptionListe(m3, factures.slice(0, 1), titreEtat(m3), defaut, { structure, orientation: 'portrait', maintenant });
    expect(d.ligneTotaux).toBeUndefined();
    expect(d.reference).toBe('FAC-KVL-201');
    expect(d.dateDocument).toBe('13/12/2026');
  });

  it('two invoices in portrait: TOTAL (2), the sum under the money column only', () => {
    const d = descriptionListe(m3, factures.slice(0, 2), titreEtat(m3), defaut, { structure, orientation: 'portrait', maintenant });
    expect(d.reference).toBeUndefined();
    expect(d.ligneTotaux).toEqual(['TOTAL (2)', '', '', '', '', `185${nbsp}000 FCFA`]);
    expect(d.lignes[1]).toEqual(['FAC-KVL-202', '29/11/2026', 'Éts Maman Ridelle (Marché Total)', 'FRM-KVL-003', '2', `90${nbsp}000 FCFA`]);
  });

  it('module 1: the net margin is an amount — money format, right-aligned, summed in the totals row', () => {
    const m1 = trouverModuleParId('module1');
    const formules = m1.exemples.map((e, i) => ({ ...calculerChamps(m1, e), id: `formule-${i + 1}` }));
    const d = descriptionListe(m1, formules, titreEtat(m1), defaut, { structure, orientation: 'portrait', maintenant });
    expect(d.entetes[5]).toBe('Marge nette / course');
    expect(d.lignes.map((l) => l[5])).toEqual([`53${nbsp}000 FCFA`, `20${nbsp}000 FCFA`, `27${nbsp}000 FCFA`]);
    expect(d.alignements[5]).toBe('right');
    expect(d.ligneTotaux).toEqual(['TOTAL (3)', '', '', `75${nbsp}000 FCFA`, `175${nbsp}000 FCFA`, `100${nbsp}000 FCFA`]);
  });

  it('a text amount counts in the total as its cell shows it; a missing amount shows 0', () => {
    const d = descriptionListe(
      m3,
      [{ ...factures[0], montant_total: '12 500', id: 'a' }, { ...factures[1], montant_total: undefined, id: 'b' }],
      titreEtat(m3),
      defaut,
      { structure: { ...structure, devise: 'CDF' }, orientation: 'portrait', maintenant },
    );
    expect(d.lignes.map((l) => l[5])).toEqual([`12${nbsp}500 CDF`, '0 CDF']);
    expect(d.ligneTotaux?.[5]).toBe(`12${nbsp}500 CDF`);
  });

  it('alignment choices: column choice on header and body, a cell choice wins, density carried', () => {
    const reglages: ReglagesAlignement = {
      densiteGlobale: 'confort',
      colonnes: { nom_client: { h: 'right' } },
      cellules: { 'facture-2-0000-0000::nom_client': { h: 'left', v: 'top' } },
    };
    const d = descriptionListe(m3, factures, titreEtat(m3), reglages, { structure, orientation: 'portrait', maintenant });
    expect(d.alignements).toEqual(['center', 'center', 'right', 'center', 'right', 'right']);
    expect(d.alignementsCellules?.[0]?.[2]).toEqual({ h: 'right', v: 'middle', pad: 'confort' });
    expect(d.alignementsCellules?.[1]?.[2]).toEqual({ h: 'left', v: 'top', pad: 'confort' });
    expect(d.densiteTableau).toBe('confort');
  });
});

describe('record sheet', () => {
  it('module 5 (9 fields) in landscape: 5 rows, the last with an empty second pair', () => {
    const m5 = trouverModuleParId('module5');
    const d = descriptionFiche(m5, { ...m5.exemples[0], id: 'abcdef12-3456' }, { structure, orientation: 'landscape', maintenant });
    expect(d.entetes).toEqual(['Rubrique', 'Information', 'Rubrique', 'Information']);
    expect(d.largeursColonnes).toEqual(['19%', '31%', '19%', '31%']);
    expect(d.lignes).toHaveLength(5);
    expect(d.lignes[0]).toEqual(['N° pièce', 'CAI-KVL-301', 'Entrée caisse', `155${nbsp}000 FCFA`]);
    expect(d.lignes[4]).toEqual(['Mode paiement', 'MTN Mobile Money', '', '']);
    expect(d.titre).toBe('Opération caisse');
    expect(d.reference).toBe('CAI-KVL-301');
  });

  it('portrait: one pair per row, empty values as a dash, reference from the id when the first column is empty', () => {
    const d = descriptionFiche(m3, { id: '0123456789abcdef', nom_client: '  Client  ' }, { structure, orientation: 'portrait', maintenant });
    expect(d.lignes).toHaveLength(m3.champs.length);
    expect(d.lignes[0]).toEqual(['N° devis / facture', '—']);
    expect(d.lignes[2]).toEqual(['Client / Entreprise', 'Client']);
    expect(d.lignes.find((l) => l[0] === 'Total TTC')).toEqual(['Total TTC', '0 FCFA']);
    expect(d.reference).toBe('01234567');
    expect(d.alignements).toEqual(['left', 'left']);
  });
});

describe('blank form', () => {
  it('module 1 in portrait: 8 columns, 12 numbered rows, not signable', () => {
    const d = descriptionVierge(trouverModuleParId('module1'), { structure, orientation: 'portrait', maintenant });
    expect(d.entetes).toEqual([
      'Repère', 'Code formule', 'Prestation / Formule', 'Catégorie service', 'Zone / Distance', 'Déménageurs inclus', 'Reporté', 'Réf. app',
    ]);
    expect(d.lignes).toHaveLength(12);
    expect(d.lignes[11]).toEqual(['12', '', '', '', '', '', '[ ]', '']);
    expect(d.signable).toBe(false);
    expect(d.titre).toBe('Fiche de saisie vierge — Grille tarifs, formules déménagement et manutention');
    expect(taillePoliceTableau('portrait', d.entetes.length)).toBe(8.2);
  });

  it('landscape: 8 fields that are not computed, 10 rows', () => {
    const d = descriptionVierge(m3, { structure, orientation: 'landscape', maintenant });
    expect(d.entetes).toHaveLength(11);
    expect(d.entetes).not.toContain('Total TTC');
    expect(d.lignes).toHaveLength(10);
  });
});

describe('page content', () => {
  it('text sizes, spacing and vertical placement by the rules of the page', () => {
    expect([taillePoliceTableau('landscape', 7), taillePoliceTableau('portrait', 5), taillePoliceTableau('portrait', 0)]).toEqual([8.5, 9, 9]);
    expect(espacementCellules('portrait', 'compact')).toEqual({ h: 3.5, v: 3 });
    expect(espacementCellules('portrait', 'confort')).toEqual({ h: 7, v: 7.2 });
    expect(espacementCellules('landscape', 'normal')).toEqual({ h: 5, v: 4.8 });
    expect(margeVerticale({ v: 'top', pad: 'confort' })).toEqual([0, 0, 0, 8]);
    expect(margeVerticale({ v: 'bottom', pad: 'compact' })).toEqual([0, 3, 0, 0]);
    expect(margeVerticale({ v: 'middle', pad: 'confort' })).toEqual([0, 4, 0, 4]);
    expect(margeVerticale({ v: 'middle', pad: 'normal' })).toBeUndefined();
    expect(texteBasDePage('landscape', 2, 3)).toBe('A4 Paysage · Page 2 sur 3');
  });

  it('the logo is left out when its switch is off, even when stored', () => {
    const logo = 'data:image/png;base64,AAAA';
    const d = descriptionVierge(m3, { structure: { ...structure, logoDataUrl: logo }, orientation: 'portrait', maintenant });
    expect(JSON.stringify(construirePagePdf(d).content)).not.toContain(logo);
    const avec = { ...d, structure: { ...d.structure, afficherLogo: true } };
    expect(JSON.stringify(construirePagePdf(avec).content)).toContain(logo);
  });

  it('the table repeats its header and never splits a row', () => {
    const d = descriptionListe(m3, factures, titreEtat(m3), defaut, { structure, orientation: 'landscape', maintenant });
    const table = construirePagePdf(d).content.find((c) => typeof c === 'object' && !Array.isArray(c) && c.table);
    expect(table).toMatchObject({ table: { headerRows: 1, dontBreakRows: true }, fontSize: 8 });
  });
});
