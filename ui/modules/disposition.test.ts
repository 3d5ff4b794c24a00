import { describe, expect, it } from 'vitest';

import { trouverModuleParId, type DefinitionChamp } from '../records/catalogue';
import {
  disposerChamps,
  largeurTexteEm,
  placementsMobiles,
  pourcentagesRangee,
  profilLargeur,
  type DispositionChamp,
} from './disposition';

const champs = (id: string) => trouverModuleParId(id).champs;
const resume = (d: DispositionChamp[]) => d.map((c) => [c.cle, c.ratioPct, c.ligne]);

describe('wide form layout of the catalogue', () => {
  it('lays module 3 out in four rows', () => {
    expect(resume(disposerChamps(champs('module3'), 1280))).toEqual([
      ['numero_facture', 20, 1],
      ['date_facture', 20, 1],
      ['nom_client', 40, 1],
      ['telephone', 20, 1],
      ['code_formule', 29, 2],
      ['quantite', 14, 2],
      ['prix_unitaire', 29, 2],
      ['montant_total', 28, 2],
      ['montant_verse', 25, 3],
      ['reste_a_payer', 25, 3],
      ['mode_paiement', 25, 3],
      ['statut', 25, 3],
      ['observations', 100, 4],
    ]);
  });

  it('gives the orphan status of module 2 the last field of the row before', () => {
    const d = disposerChamps(champs('module2'), 768);
    expect(resume(d)).toEqual([
      ['numero_mission', 20, 1],
      ['date_mission', 20, 1],
      ['creneau', 20, 1],
      ['nom_client', 40, 1],
      ['trajet_resume', 50, 2],
      ['code_formule', 33, 2],
      ['nb_manoeuvres', 17, 2],
      ['km_estimes', 33, 3],
      ['statut', 67, 3],
      ['observations', 100, 4],
    ]);
    expect(d.map((c) => c.profil)).toEqual([
      'modere', 'modere', 'modere', 'etendu', 'genereux', 'modere', 'compact', 'compact', 'modere', 'pleine_largeur',
    ]);
  });

  it('puts every field alone at full width below 768 px', () => {
    const d = disposerChamps(champs('module3'), 767);
    expect(d.every((c) => c.ratioPct === 100)).toBe(true);
    expect(d.map((c) => c.ligne)).toEqual(d.map((_, i) => i + 1));
  });

  it('sums every row of every module to 100 %', () => {
    for (const id of ['module1', 'module2', 'module3', 'module4', 'module5']) {
      const parLigne = new Map<number, number>();
      for (const c of disposerChamps(champs(id), 1024)) parLigne.set(c.ligne, (parLigne.get(c.ligne) ?? 0) + c.ratioPct);
      expect([...parLigne.values()].every((t) => t === 100), id).toBe(true);
    }
  });
});

const champ = (cle: string, type: DefinitionChamp['type'], extra: Partial<DefinitionChamp> = {}): DefinitionChamp => ({
  cle,
  libelle: extra.libelle ?? cle,
  type,
  ...extra,
});

describe('packing and orphans', () => {
  it('lets an orphan join a row of fewer than four fields up to a weight of 115', () => {
    const d = disposerChamps(
      [champ('objet', 'texte'), champ('motif', 'texte'), champ('date_x', 'date'), champ('taux', 'texte'), champ('notes_long', 'texte')],
      1024,
    );
    expect(resume(d)).toEqual([
      ['objet', 36, 1],
      ['motif', 36, 1],
      ['date_x', 18, 1],
      ['taux', 10, 1],
      ['notes_long', 100, 2],
    ]);
  });

  it('leaves an orphan after a full-width field alone', () => {
    const d = disposerChamps([champ('a', 'textarea'), champ('date_x', 'date'), champ('b', 'textarea')], 1024);
    expect(resume(d)).toEqual([
      ['a', 100, 1],
      ['date_x', 100, 2],
      ['b', 100, 3],
    ]);
  });

  it('closes a row at four fields even when its weight is below 100', () => {
    const d = disposerChamps(['taux', 'rang', 'pax', 'score', 'cp'].map((c) => champ(c, 'texte')), 1024);
    // the fifth field joins nothing (the row before holds four) and takes "score" along
    expect(resume(d)).toEqual([
      ['taux', 34, 1],
      ['rang', 33, 1],
      ['pax', 33, 1],
      ['score', 50, 2],
      ['cp', 50, 2],
    ]);
  });

  it.each([
    [[], []],
    [[30], [100]],
    [[40, 60], [40, 60]],
    [[20, 10, 20, 20], [29, 14, 29, 28]],
    [[30, 20, 10], [50, 33, 17]],
    [[40, 40, 30], [37, 36, 27]],
    [[10, 20], [33, 67]],
    // the 10 % floor pushes the total over 100: points come off the largest first
    [[100, 10, 10], [80, 10, 10]],
  ])('row weights %j give %j', (poids, attendu) => {
    expect(pourcentagesRangee(poids)).toEqual(attendu);
  });
});

describe('width profiles', () => {
  it.each([
    [champ('details', 'textarea'), 'pleine_largeur'],
    [champ('remarque_client', 'texte'), 'pleine_largeur'],
    [champ('nb_cartons', 'texte'), 'compact'],
    [champ('tranche', 'texte', { libelle: 'Age du client' }), 'compact'],
    // \b sees only ASCII word characters: no word start before "Â"
    [champ('tranche', 'texte', { libelle: 'Âge du client' }), 'genereux'],
    [champ('poids', 'entier'), 'compact'],
    [champ('km_compteur', 'entier', { court: true }), 'modere'],
    [champ('prix_achat', 'decimal'), 'genereux'],
    [champ('ok', 'booleen'), 'modere'],
    [champ('ref_client', 'texte'), 'modere'],
    [champ('ville', 'select', { options: ['Brazzaville', 'Pointe-Noire'] }), 'modere'],
    [champ('categorie', 'select', { options: ['A'] }), 'genereux'],
    [champ('genre', 'select', { options: ['Une option qui a plus de 24 signes'] }), 'genereux'],
    [champ('email', 'texte'), 'etendu'],
    [champ('x', 'texte', { libelle: 'Nom complet' }), 'etendu'],
    [champ('adresse_livraison', 'texte'), 'genereux'],
    [champ('x', 'texte', { libelle: 'Adresse' }), 'genereux'],
    [champ('quartier', 'texte'), 'modere'],
    [champ('x', 'texte', { libelle: 'Localité' }), 'genereux'],
    [champ('x', 'texte', { libelle: 'Localite' }), 'modere'],
    [champ('x', 'texte', { court: true }), 'modere'],
    [champ('x', 'texte'), 'genereux'],
  ])('%o is %s', (c, attendu) => {
    expect(profilLargeur(c).profil).toBe(attendu);
  });
});

describe('phone pairing', () => {
  const date = (cle: string) => champ(cle, 'date', { libelle: 'Date' });
  it.each([
    ['two short fields share a row', [date('a'), date('b')], ['half', 'half']],
    ['a waiting field whose next cannot pair stays full', [date('a'), champ('b', 'textarea'), date('c'), date('d')], ['full', 'full', 'half', 'half']],
    ['an odd field at the end is full', [date('a'), date('b'), date('c')], ['half', 'half', 'full']],
    ['reference fields never pair', [champ('r', 'reference', { libelle: 'Réf' }), date('a')], ['full', 'full']],
    ['a select with an option over 20 characters is full', [champ('s', 'select', { libelle: 'Choix', options: ['Vingt et un caractère'] }), date('a')], ['full', 'full']],
    ['plain text pairs only when marked short', [champ('t', 'texte', { libelle: 'Code' }), date('a'), champ('u', 'texte', { libelle: 'Code', court: true })], ['full', 'half', 'half']],
    ['a label wider than 8.6 em is full', [champ('d', 'date', { libelle: 'Date de la mission' }), date('a')], ['full', 'full']],
  ])('%s', (_cas, liste, attendu) => {
    expect(placementsMobiles(liste as DefinitionChamp[], 'FCFA')).toEqual(attendu);
  });

  it('counts the currency suffix and the required mark in the label width', () => {
    // "Encaissé" fits; "Encaissé (FCFA) *" does not
    const montant = champ('montant_verse', 'montant', { libelle: 'Encaissé', obligatoire: true });
    expect(placementsMobiles([montant, date('a')], 'FCFA')).toEqual(['full', 'full']);
    expect(placementsMobiles([{ ...montant, type: 'entier' }, date('a')], 'FCFA')).toEqual(['half', 'half']);
  });

  it.each([
    ['M', 0.92],
    ['W@#%', 3.68],
    ['ABÉÜ', 2.72],
    ['mw', 1.56],
    ['Il1!.,;:\'’|()[] ', 0.68 + 0.32 * 15],
    ['frtj-/', 2.52],
    ['ab*', 1.68],
    ['', 0],
  ])('estimates %j at %f em', (texte, em) => {
    expect(largeurTexteEm(texte)).toBeCloseTo(em, 10);
  });
});
