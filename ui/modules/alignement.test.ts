import { describe, expect, it } from 'vitest';

import { choixEffectif, LIGNE_EN_TETE, nombreChoix, reglagesAlignementParDefaut } from '../documents/reglages';
import {
  appliquerChoix,
  basculerOutil,
  choixAffiche,
  etatOutilInitial,
  libelleBoutonAlignement,
  selectionnerCellule,
  selectionnerEnTete,
  selectionnerEtActiver,
  texteCible,
} from './alignement';

const IDS = ['r3', 'r1', 'r2'];
const COLONNES = ['code_formule', 'designation'];

describe('alignment tool target', () => {
  it('targets the first listed record and first column when turned on without a target', () => {
    const etat = basculerOutil(etatOutilInitial(), IDS, COLONNES);
    expect(etat).toEqual({ actif: true, cible: { ligneId: 'r3', cle: 'code_formule' }, portee: 'cellule' });
    expect(texteCible(etat.cible, 'Code formule', IDS)).toBe('Ligne 1 · Code formule');
    expect(basculerOutil(etat, IDS, COLONNES)).toEqual({ ...etat, actif: false });
  });

  it.each([
    ['an empty list', [], COLONNES],
    ['no column', IDS, []],
  ])('turns on without a target over %s', (_cas, ids, colonnes) => {
    expect(basculerOutil(etatOutilInitial(), ids, colonnes)).toEqual({ actif: true, cible: undefined, portee: 'cellule' });
  });

  it('replaces a target whose record left the list when turned on again', () => {
    const ancien = { actif: false, cible: { ligneId: 'efface', cle: 'designation' }, portee: 'colonne' as const };
    expect(basculerOutil(ancien, IDS, COLONNES).cible).toEqual({ ligneId: 'r3', cle: 'code_formule' });
  });

  it('sets the scope from what is selected and describes it', () => {
    const enTete = selectionnerEnTete(etatOutilInitial(), 'designation');
    expect(enTete.portee).toBe('colonne');
    expect(texteCible(enTete.cible, 'Prestation / Formule', IDS)).toBe('En-tête · Prestation / Formule');
    const cellule = selectionnerCellule(enTete, 'r2', 'designation');
    expect(cellule.portee).toBe('cellule');
    expect(texteCible(cellule.cible, 'Prestation / Formule', IDS)).toBe('Ligne 3 · Prestation / Formule');
    expect(texteCible(undefined, 'x', IDS)).toBe('Cliquez sur une cellule du tableau');
    expect(texteCible({ ligneId: 'parti', cle: 'designation' }, 'x', IDS)).toBe('Cliquez sur une cellule du tableau');
    expect(selectionnerEtActiver(etatOutilInitial(), LIGNE_EN_TETE, 'designation')).toEqual({
      actif: true,
      cible: { ligneId: LIGNE_EN_TETE, cle: 'designation' },
      portee: 'colonne',
    });
  });

  it.each([
    [0, 'Alignement'],
    [3, 'Alignement (3)'],
  ])('labels the toggle with %i choices as %s', (n, texte) => {
    expect(libelleBoutonAlignement(n)).toBe(texte);
  });
});

describe('alignment tool choices', () => {
  const defaut = reglagesAlignementParDefaut();

  it('stores a column choice that reaches the header and every body cell', () => {
    const r = appliquerChoix(defaut, { ligneId: 'r1', cle: 'designation' }, 'colonne', { h: 'right' });
    expect(r.colonnes).toEqual({ designation: { h: 'right' } });
    expect(choixEffectif(r, LIGNE_EN_TETE, 'designation', 'texte').h).toBe('right');
    expect(choixEffectif(r, 'r2', 'designation', 'texte').h).toBe('right');
  });

  it('stores a header choice for the header cell alone when the scope is Cellule', () => {
    const r = appliquerChoix(defaut, { ligneId: LIGNE_EN_TETE, cle: 'designation' }, 'cellule', { v: 'bottom' });
    expect(r.cellules).toEqual({ '__header__::designation': { v: 'bottom' } });
    expect(choixEffectif(r, 'r1', 'designation', 'texte').v).toBe('middle');
  });

  it('without a target only the spacing acts, as the density of the table', () => {
    expect(appliquerChoix(defaut, undefined, 'cellule', { h: 'right' })).toBe(defaut);
    const r = appliquerChoix(defaut, undefined, 'colonne', { pad: 'confort' });
    expect(r).toEqual({ ...defaut, densiteGlobale: 'confort' });
    expect(nombreChoix(r)).toBe(1);
    expect(choixAffiche(r, undefined, undefined)).toEqual({ h: 'left', v: 'middle', pad: 'confort' });
  });

  it('highlights the target effective choice', () => {
    const r = appliquerChoix(defaut, { ligneId: 'r1', cle: 'prix_unitaire' }, 'cellule', { pad: 'compact' });
    expect(choixAffiche(r, { ligneId: 'r1', cle: 'prix_unitaire' }, 'montant')).toEqual({ h: 'right', v: 'middle', pad: 'compact' });
    expect(choixAffiche(r, { ligneId: 'r2', cle: 'prix_unitaire' }, 'montant')).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
  });
});
