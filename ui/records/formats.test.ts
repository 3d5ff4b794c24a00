import { describe, expect, it } from 'vitest';

import {
  PAYS,
  cleTriDate,
  dateDuJour,
  decalageLundi,
  formaterMonnaie,
  isoVersAffichage,
  libellePays,
  lireNombreSaisi,
  masquerDate,
  nombreAffiche,
  paysParCode,
  profilPays,
  verifierDate,
  verifierDateSaisie,
} from './formats';

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MOIS = 'Le mois doit être compris entre 01 et 12.';
const ANNEE = "L'année doit être comprise entre 1900 et 2100.";
const JOUR = 'Le jour doit être compris entre 01 et 31.';
const OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';
const existePas = (t: string) => `La date ${t} n'existe pas dans le calendrier.`;

describe('dates', () => {
  it.each([
    // texte, contrôle complet, contrôle en saisie (non obligatoire)
    ['29/11/2026', '2026-11-29', null],
    ['  29/02/2028 ', '2028-02-29', null],
    ['29/02/2027', existePas('29/02/2027'), existePas('29/02/2027')],
    ['29/02/2000', '2000-02-29', null],
    ['29/02/1900', existePas('29/02/1900'), existePas('29/02/1900')],
    ['31/04/2026', existePas('31/04/2026'), existePas('31/04/2026')],
    ['00/05/2026', existePas('00/05/2026'), JOUR],
    ['32/05/2026', existePas('32/05/2026'), JOUR],
    ['15/13/2026', MOIS, MOIS],
    ['15/06/1899', ANNEE, ANNEE],
    ['15/06/2101', ANNEE, ANNEE],
    ['01/01/1900', '1900-01-01', null],
    ['31/12/2100', '2100-12-31', null],
    ['5/6/2026', FORMAT, JOUR], // digits 562026: day 56
    ['2026-11-29', FORMAT, MOIS], // digits 20261129: month 26
    ['', FORMAT, null],
    ['29', FORMAT, null],
    ['32', FORMAT, JOUR],
    ['29/1', FORMAT, null],
    ['29/13', FORMAT, MOIS],
    ['29/00/2', FORMAT, MOIS],
    ['29/11/202', FORMAT, null],
  ])('« %s »', (texte, complet, saisie) => {
    const c = verifierDate(texte);
    expect(c.valide ? c.iso : c.message).toBe(complet);
    const s = verifierDateSaisie(texte, false);
    expect(s.valide ? null : s.message).toBe(saisie);
  });

  it('une date obligatoire vide est signalée en saisie', () => {
    expect(verifierDateSaisie('  ', true)).toEqual({ valide: false, message: OBLIGATOIRE });
    expect(verifierDateSaisie('2911', true)).toEqual({ valide: true });
  });

  it.each([
    ['2911', '29/11'],
    ['29112026', '29/11/2026'],
    ['291120261234', '29/11/2026'],
    ['2', '2'],
    ['291', '29/1'],
    ['29/11/20', '29/11/20'],
    ['29-11-2026', '29/11/2026'],
    ['2a9b', '29'],
    ['2026-11-29T10:00', '29/11/2026'],
    [' 2026-11-29 ', '29/11/2026'],
    ['', ''],
  ])('masque « %s » → « %s »', (saisi, attendu) => {
    expect(masquerDate(saisi)).toBe(attendu);
  });

  it('ISO vers affichage, clé de tri, date du jour, semaine commençant le lundi', () => {
    expect(isoVersAffichage(' 2026-11-29T10:00:00Z')).toBe('29/11/2026');
    expect(isoVersAffichage('29/11/2026')).toBe('29/11/2026');
    expect(isoVersAffichage('2026-1-29')).toBe('2026-1-29');
    expect(cleTriDate('29/11/2026')).toBe('2026-11-29');
    expect(cleTriDate(' 29/11/2026')).toBe(' 29/11/2026');
    expect(['01/12/2025', '29/11/2026', '30/01/2026'].sort((a, b) => (cleTriDate(a) < cleTriDate(b) ? -1 : 1))).toEqual(['01/12/2025', '30/01/2026', '29/11/2026']);
    expect(dateDuJour(new Date(2026, 0, 5, 23, 59))).toBe('05/01/2026');
    expect([decalageLundi(2026, 6), decalageLundi(2026, 3), decalageLundi(1920, 1)]).toEqual([0, 6, 3]); // Mon, Sun, Thu
  });
});

describe('nombres des champs de saisie', () => {
  const F = '\u202F';
  it.each([
    // valeur, type, focus, affiché
    [1250000, 'montant', false, `1${F}250${F}000`],
    [1250000, 'montant', true, '1250000'],
    [`1${F}250${F}000`, 'montant', false, `1${F}250${F}000`],
    [-1234.9, 'entier', false, `-1${F}234`],
    [999, 'entier', false, '999'],
    ['12,5', 'montant', false, '12'],
    [1234.56789, 'decimal', false, `1${F}234,5679`],
    [2.5, 'decimal', false, '2,5'],
    [-0.00001, 'decimal', false, '0'],
    [3, 'decimal', false, '3'],
    ['abc', 'montant', false, 'abc'],
    ['0x10', 'entier', false, '0x10'],
    ['', 'montant', false, ''],
    [null, 'montant', true, ''],
    [undefined, 'decimal', false, ''],
  ] as const)('%j (%s, focus %s) s’affiche « %s »', (valeur, type, focus, attendu) => {
    expect(nombreAffiche(valeur, type, focus)).toBe(attendu);
  });

  it.each([
    // texte saisi, décimal, valeur lue
    [`1${F}250${F}000`, false, 1250000],
    ['1 250\u00A0000', false, 1250000],
    ['12,5', false, 125],
    ['12,5', true, 12.5],
    ['12,5,3', true, 12.53], // only the first comma is a decimal one
    ['-42', false, -42],
    ['1-2', false, ''],
    ['-', false, ''],
    ['.', true, ''],
    ['-.', true, ''],
    ['.5', true, 0.5],
    ['12 kg', true, 12],
    ['abc', false, ''],
    ['', true, ''],
  ] as const)('« %s » (décimal %s) se lit %j', (texte, decimal, attendu) => {
    expect(lireNombreSaisi(texte, decimal)).toBe(attendu);
  });
});

describe('monnaie', () => {
  const N = '\u00A0';
  it.each([
    [1250000, 'FCFA', `1${N}250${N}000 FCFA`],
    [-1234.5, 'FCFA', `-1${N}234 FCFA`],
    [2.5, 'FCFA', '3 FCFA'],
    [-2.5, 'FCFA', '-2 FCFA'],
    [-0.4, 'FCFA', '0 FCFA'],
    ['', 'FCFA', '0 FCFA'],
    [undefined, 'FCFA', '0 FCFA'],
    ['n/a', 'FCFA', '0 FCFA'],
    ['1 500,6', 'CDF', `1${N}501 CDF`],
    [999, 'CDF', '999 CDF'],
    [1000, 'FCFA', `1${N}000 FCFA`],
  ])('%j en %s → « %s »', (valeur, devise, attendu) => {
    expect(formaterMonnaie(valeur, devise)).toBe(attendu);
  });

  it('FCFA par défaut', () => {
    expect(formaterMonnaie(220000)).toBe(`220${N}000 FCFA`);
  });
});

describe('pays', () => {
  it('table, libellé de liste, pays par défaut, profil', () => {
    expect(PAYS.length).toBe(13);
    expect(PAYS.map((p) => p.code).join(' ')).toBe('CM CF CG GA TD BJ BF CI ML NE SN TG CD');
    expect(libellePays(paysParCode('CG'))).toBe('République du Congo (+242 \u2014 FCFA)');
    expect(paysParCode('ZZ')).toBe(paysParCode('CG'));
    expect(paysParCode(undefined).deviseAffichee).toBe('FCFA');
    expect(profilPays(paysParCode('CD'))).toEqual({
      paysCode: 'CD',
      devise: 'CDF',
      mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)',
    });
  });
});
