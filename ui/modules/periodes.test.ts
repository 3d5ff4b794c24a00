import { describe, expect, it } from 'vitest';

import { trouverModuleParId, type Enregistrement } from '../records/catalogue';
import {
  bornesPeriode,
  champDatePeriode,
  CLE_PERIODES,
  filtrerParPeriode,
  memoriserPeriode,
  periodeMemorisee,
  titreAvecPeriode,
  verifierPlage,
  type Periode,
} from './periodes';

/** Local noon of a "JJ/MM/AAAA" day. */
function le(jour: string): Date {
  const [j, m, a] = jour.split('/').map(Number) as [number, number, number];
  return new Date(a, m - 1, j, 12);
}

const iso = (jour: string) => jour.split('/').reverse().join('-');

describe('bornes des périodes', () => {
  it.each<[string, Periode, string, string, string]>([
    ['aujourd’hui', { genre: 'aujourdhui' }, '29/02/2028', '29/02/2028', '29/02/2028'],
    ['hier, au premier de l’an', { genre: 'hier' }, '01/01/2027', '31/12/2026', '31/12/2026'],
    ['hier, le lendemain du jour bissextile', { genre: 'hier' }, '01/03/2028', '29/02/2028', '29/02/2028'],
    ['semaine à cheval sur deux années (jeudi)', { genre: 'semaine' }, '31/12/2026', '28/12/2026', '03/01/2027'],
    ['semaine à cheval sur deux mois, un lundi', { genre: 'semaine' }, '30/11/2026', '30/11/2026', '06/12/2026'],
    ['semaine vue un dimanche', { genre: 'semaine' }, '03/01/2027', '28/12/2026', '03/01/2027'],
    ['semaine du jour bissextile', { genre: 'semaine' }, '29/02/2028', '28/02/2028', '05/03/2028'],
    ['ce mois, le dernier jour de l’année', { genre: 'mois' }, '31/12/2026', '01/12/2026', '31/12/2026'],
    ['ce mois de février bissextile', { genre: 'mois' }, '10/02/2028', '01/02/2028', '29/02/2028'],
    ['ce mois de février ordinaire', { genre: 'mois' }, '10/02/2027', '01/02/2027', '28/02/2027'],
    ['mois dernier en janvier', { genre: 'mois_dernier' }, '15/01/2027', '01/12/2026', '31/12/2026'],
    ['mois dernier, février bissextile', { genre: 'mois_dernier' }, '31/03/2028', '01/02/2028', '29/02/2028'],
    ['cette année', { genre: 'annee' }, '29/02/2028', '01/01/2028', '31/12/2028'],
    ['plage dans l’ordre', { genre: 'plage', du: '01/12/2026', au: '31/12/2026' }, '14/12/2026', '01/12/2026', '31/12/2026'],
    ['plage inversée, lue dans le bon sens', { genre: 'plage', du: '05/01/2027', au: '28/12/2026' }, '14/12/2026', '28/12/2026', '05/01/2027'],
  ])('%s', (_nom, periode, jour, debut, fin) => {
    expect(bornesPeriode(periode, le(jour))).toEqual({ debut: iso(debut), fin: iso(fin) });
  });

  it('toutes les dates n’a pas de bornes', () => {
    expect(bornesPeriode({ genre: 'toutes' }, le('14/12/2026'))).toBeUndefined();
  });
});

describe('filtre par période', () => {
  const caisse = trouverModuleParId('module5');
  const lignes: Enregistrement[] = [
    { id: 'a', date_operation: '31/12/2026' },
    { id: 'b', date_operation: '01/01/2027' },
    { id: 'c', date_operation: '29/02/2028' },
    { id: 'd', date_operation: '' },
    { id: 'e', date_operation: '31/02/2027' },
    { id: 'f' },
    { id: 'g', date_operation: 20261231 },
  ];
  const ids = (p: Periode, jour: string) => filtrerParPeriode(lignes, caisse, p, le(jour)).map((e) => e['id']);

  it('garde les fiches de la période par la première date du module, bornes comprises', () => {
    expect(ids({ genre: 'mois' }, '15/12/2026')).toEqual(['a']);
    expect(ids({ genre: 'semaine' }, '31/12/2026')).toEqual(['a', 'b']);
    expect(ids({ genre: 'mois' }, '01/02/2028')).toEqual(['c']);
    expect(ids({ genre: 'plage', du: '31/12/2026', au: '01/01/2027' }, '14/12/2026')).toEqual(['a', 'b']);
  });

  it('une date vide ou illisible ne se montre que sous « Toutes les dates »', () => {
    expect(ids({ genre: 'toutes' }, '15/12/2026')).toEqual(['a', 'b', 'c', 'd', 'e', 'f', 'g']);
    expect(ids({ genre: 'plage', du: '01/01/1900', au: '31/12/2100' }, '15/12/2026')).toEqual(['a', 'b', 'c']);
  });

  it('les tarifs n’ont pas de date : aucun choix de période, la liste reste entière', () => {
    const tarifs = trouverModuleParId('module1');
    expect(champDatePeriode(tarifs)).toBeUndefined();
    expect(filtrerParPeriode([{ id: 'x' }], tarifs, { genre: 'aujourdhui' }, le('14/12/2026'))).toHaveLength(1);
    expect(['module2', 'module3', 'module4', 'module5'].map((id) => champDatePeriode(trouverModuleParId(id))?.cle)).toEqual([
      'date_mission',
      'date_facture',
      'date_maj',
      'date_operation',
    ]);
  });
});

describe('titre et plage saisie', () => {
  it('le titre dit la période', () => {
    const jour = le('14/12/2026');
    expect(titreAvecPeriode('État — Caisse', { genre: 'mois' }, jour)).toBe('État — Caisse — Du 01/12/2026 au 31/12/2026');
    expect(titreAvecPeriode('État — Caisse', { genre: 'hier' }, jour)).toBe('État — Caisse — Journée du 13/12/2026');
    expect(titreAvecPeriode('État — Caisse', { genre: 'toutes' }, jour)).toBe('État — Caisse');
  });

  it.each([
    ['', '31/12/2026', 'Indiquez les deux dates de la période (format JJ/MM/AAAA).'],
    ['29/02/2027', '31/12/2027', "Date de début : La date 29/02/2027 n'existe pas dans le calendrier."],
    ['01/12/2026', '12/2026', 'Date de fin : Format attendu : JJ/MM/AAAA (ex. 20/11/2026).'],
  ])('plage « %s » – « %s » refusée', (du, au, message) => {
    expect(verifierPlage(du, au)).toEqual({ ok: false, message });
  });
});

describe('choix mémorisé par module', () => {
  function stockage(initial: Record<string, string> = {}) {
    const m = new Map(Object.entries(initial));
    return { getItem: (c: string) => m.get(c) ?? null, setItem: (c: string, v: string) => void m.set(c, v), removeItem: (c: string) => void m.delete(c) };
  }

  it('chaque module garde son choix', () => {
    const s = stockage();
    memoriserPeriode(s, 'module5', { genre: 'mois' });
    memoriserPeriode(s, 'module3', { genre: 'plage', du: '01/12/2026', au: '31/12/2026' });
    expect(periodeMemorisee(s, 'module5')).toEqual({ genre: 'mois' });
    expect(periodeMemorisee(s, 'module3')).toEqual({ genre: 'plage', du: '01/12/2026', au: '31/12/2026' });
    expect(periodeMemorisee(s, 'module2')).toEqual({ genre: 'toutes' });
  });

  it.each([
    ['pas du JSON', '{'],
    ['un tableau', '[]'],
    ['un genre inconnu', JSON.stringify({ module5: { genre: 'decennie' } })],
    ['une plage illisible', JSON.stringify({ module5: { genre: 'plage', du: '31/02/2026', au: '01/03/2026' } })],
  ])('une valeur stockée abîmée (%s) revient à « Toutes les dates »', (_nom, brut) => {
    expect(periodeMemorisee(stockage({ [CLE_PERIODES]: brut }), 'module5')).toEqual({ genre: 'toutes' });
  });

  it('un stockage qui refuse n’empêche rien', () => {
    const refus = { getItem: () => { throw new Error('bloqué'); }, setItem: () => { throw new Error('plein'); }, removeItem: () => undefined };
    expect(() => memoriserPeriode(refus, 'module5', { genre: 'mois' })).not.toThrow();
    expect(periodeMemorisee(refus, 'module5')).toEqual({ genre: 'toutes' });
  });
});
