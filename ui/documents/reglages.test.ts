import { describe, expect, it } from 'vitest';

import {
  alignementParDefaut,
  avecChoixCellule,
  avecChoixColonne,
  avecDensite,
  choixEffectif,
  CLE_ALIGNEMENTS,
  CLE_ORIENTATIONS,
  enregistrerAlignements,
  enregistrerOrientation,
  geometriePage,
  LIGNE_EN_TETE,
  lireAlignements,
  lireOrientation,
  lireOrientations,
  nombreChoix,
  reglagesAlignementParDefaut,
  reinitialiserAlignements,
  reinitialiserOrientations,
  type ReglagesAlignement,
} from './reglages';

function stockageMemoire(initial: Record<string, string> = {}) {
  const m = new Map<string, string>(Object.entries(initial));
  return { m, getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
}

const stockageEnPanne = {
  getItem: (): string | null => {
    throw new Error('SecurityError');
  },
  setItem: (): void => {
    throw new Error('QuotaExceededError');
  },
  removeItem: (): void => {
    throw new Error('SecurityError');
  },
};

const DEFAUTS = { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };

describe('orientations', () => {
  it.each([
    ['no key', undefined, DEFAUTS],
    ['text that does not parse', '{fiche', DEFAUTS],
    ['an array', '["landscape"]', DEFAUTS],
    ['null', 'null', DEFAUTS],
    ['one valid member and one bad one', '{"fiche":"landscape","liste":"paysage"}', { ...DEFAUTS, fiche: 'landscape' }],
    ['every member set', '{"fiche":"landscape","liste":"portrait","vierge":"portrait","contrat":"landscape","derniere":"landscape"}',
      { fiche: 'landscape', liste: 'portrait', vierge: 'portrait', contrat: 'landscape', derniere: 'landscape' }],
    ['a member in capitals', '{"fiche":"Landscape"}', DEFAUTS],
  ])('reads %s', (_cas, texte, attendu) => {
    const s = stockageMemoire(texte === undefined ? {} : { [CLE_ORIENTATIONS]: texte });
    expect(lireOrientations(s)).toEqual(attendu);
  });

  it('stores one kind as the last choice and leaves the others', () => {
    const s = stockageMemoire({ [CLE_ORIENTATIONS]: '{"fiche":"landscape"}' });
    const nouvelles = enregistrerOrientation(s, 'liste', 'portrait');
    expect(nouvelles).toEqual({ ...DEFAUTS, fiche: 'landscape', liste: 'portrait', derniere: 'portrait' });
    expect(JSON.parse(s.m.get(CLE_ORIENTATIONS) ?? '')).toEqual(nouvelles);
    expect(lireOrientation(s, 'liste')).toBe('portrait');
    expect(lireOrientation(s, 'vierge')).toBe('landscape');
    enregistrerOrientation(s, 'vierge', 'portrait');
    expect(lireOrientations(s).derniere).toBe('portrait');
    enregistrerOrientation(s, 'fiche', 'landscape');
    expect(lireOrientations(s).derniere).toBe('landscape');
  });

  it('resets by removing the key', () => {
    const s = stockageMemoire();
    enregistrerOrientation(s, 'fiche', 'landscape');
    expect(reinitialiserOrientations(s)).toEqual(DEFAUTS);
    expect(s.m.has(CLE_ORIENTATIONS)).toBe(false);
  });

  it('goes on with the defaults when the storage fails', () => {
    expect(lireOrientations(stockageEnPanne)).toEqual(DEFAUTS);
    expect(enregistrerOrientation(stockageEnPanne, 'fiche', 'landscape')).toEqual({ ...DEFAUTS, fiche: 'landscape', derniere: 'landscape' });
    expect(reinitialiserOrientations(stockageEnPanne)).toEqual(DEFAUTS);
  });

  it('has the A4 geometry of each orientation', () => {
    expect(geometriePage('portrait')).toEqual({
      largeurPt: 595.28, hauteurPt: 841.89, largeurUtilePt: 539, margePt: 28, margeCssMm: 12, maxColonnes: 6, maxChampsVierge: 5, taillePolicePt: 9,
    });
    expect(geometriePage('landscape')).toEqual({
      largeurPt: 841.89, hauteurPt: 595.28, largeurUtilePt: 786, margePt: 28, margeCssMm: 10, maxColonnes: 9, maxChampsVierge: 8, taillePolicePt: 8.5,
    });
    geometriePage('portrait').maxColonnes = 99;
    expect(geometriePage('portrait').maxColonnes).toBe(6);
  });
});

describe('alignment settings', () => {
  it.each<[string, string, ReglagesAlignement]>([
    ['text that does not parse', 'pas du json', reglagesAlignementParDefaut()],
    ['an entry that is not an object', '{"module2":"compact"}', reglagesAlignementParDefaut()],
    ['an unknown density', '{"module2":{"densiteGlobale":"serré"}}', reglagesAlignementParDefaut()],
    [
      'choices with bad members',
      JSON.stringify({
        module2: {
          densiteGlobale: 'confort',
          colonnes: { nom_client: { h: 'right', v: 'haut', pad: 3 }, statut: { h: 'justify' }, km_estimes: 'right' },
          cellules: { 'r1::nom_client': { v: 'bottom', extra: 1 }, 'r2::statut': {} },
        },
      }),
      { densiteGlobale: 'confort', colonnes: { nom_client: { h: 'right' } }, cellules: { 'r1::nom_client': { v: 'bottom' } } },
    ],
    ['columns that are a list', '{"module2":{"colonnes":[{"h":"left"}],"cellules":null}}', reglagesAlignementParDefaut()],
  ])('reads %s', (_cas, texte, attendu) => {
    expect(lireAlignements(stockageMemoire({ [CLE_ALIGNEMENTS]: texte }), 'module2')).toEqual(attendu);
  });

  it('keeps a key named like an object prototype as plain data', () => {
    const s = stockageMemoire({ [CLE_ALIGNEMENTS]: '{"module1":{"colonnes":{"__proto__":{"h":"right"}}}}' });
    const r = lireAlignements(s, 'module1');
    expect(Object.keys(r.colonnes)).toEqual(['__proto__']);
    expect(choixEffectif(r, 'r1', 'constructor', 'texte').h).toBe('left');
    expect(lireAlignements(s, '__proto__')).toEqual(reglagesAlignementParDefaut());
    const avec = avecChoixColonne(reglagesAlignementParDefaut(), '__proto__', { h: 'center' });
    expect(Object.getPrototypeOf(avec.colonnes)).toBe(Object.prototype);
    expect(nombreChoix(avec)).toBe(1);
  });

  it('stores one module sanitised and leaves the others', () => {
    const s = stockageMemoire({ [CLE_ALIGNEMENTS]: '{"module1":{"densiteGlobale":"compact","colonnes":{},"cellules":{}}}' });
    const sale = { densiteGlobale: 'large', colonnes: { designation: { h: 'right', v: 'nowhere' } }, cellules: {} } as unknown as ReglagesAlignement;
    const stocke = enregistrerAlignements(s, 'module4', sale);
    expect(stocke).toEqual({ densiteGlobale: 'normal', colonnes: { designation: { h: 'right' } }, cellules: {} });
    expect(lireAlignements(s, 'module4')).toEqual(stocke);
    expect(lireAlignements(s, 'module1').densiteGlobale).toBe('compact');
    expect(reinitialiserAlignements(s, 'module4')).toEqual(reglagesAlignementParDefaut());
    expect(Object.keys(JSON.parse(s.m.get(CLE_ALIGNEMENTS) ?? ''))).toEqual(['module1']);
  });

  it('goes on when the storage fails', () => {
    const r = avecDensite(reglagesAlignementParDefaut(), 'confort');
    expect(enregistrerAlignements(stockageEnPanne, 'module1', r)).toEqual(r);
    expect(lireAlignements(stockageEnPanne, 'module1')).toEqual(reglagesAlignementParDefaut());
    expect(reinitialiserAlignements(stockageEnPanne, 'module1')).toEqual(reglagesAlignementParDefaut());
  });

  it('lets a cell choice win over its column choice, header included', () => {
    let r = avecChoixColonne(reglagesAlignementParDefaut(), 'designation', { h: 'right' });
    r = avecChoixCellule(r, 'rec-2', 'designation', { h: 'left' });
    expect(choixEffectif(r, LIGNE_EN_TETE, 'designation', 'texte')).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
    expect(choixEffectif(r, 'rec-1', 'designation', 'texte')).toEqual({ h: 'right', v: 'middle', pad: 'normal' });
    expect(choixEffectif(r, 'rec-2', 'designation', 'texte')).toEqual({ h: 'left', v: 'middle', pad: 'normal' });
    expect(choixEffectif(r, 'rec-2', 'nom_client', 'texte').h).toBe('left');
  });

  it('merges a new member into an existing choice and takes the density last', () => {
    let r = avecDensite(reglagesAlignementParDefaut(), 'compact');
    r = avecChoixColonne(r, 'prix_unitaire', { v: 'top' });
    r = avecChoixColonne(r, 'prix_unitaire', { pad: 'confort' });
    r = avecChoixCellule(r, LIGNE_EN_TETE, 'prix_unitaire', { h: 'center' });
    r = avecChoixCellule(r, LIGNE_EN_TETE, 'prix_unitaire', { v: 'bottom' });
    expect(r.colonnes).toEqual({ prix_unitaire: { v: 'top', pad: 'confort' } });
    expect(r.cellules).toEqual({ '__header__::prix_unitaire': { h: 'center', v: 'bottom' } });
    expect(choixEffectif(r, LIGNE_EN_TETE, 'prix_unitaire', 'montant')).toEqual({ h: 'center', v: 'bottom', pad: 'confort' });
    expect(choixEffectif(r, 'r9', 'prix_unitaire', 'montant')).toEqual({ h: 'right', v: 'top', pad: 'confort' });
    expect(choixEffectif(r, 'r9', 'designation', 'texte')).toEqual({ h: 'left', v: 'middle', pad: 'compact' });
    expect(nombreChoix(r)).toBe(3);
  });

  it('counts a density other than normal as one choice, and a reset brings it back to zero', () => {
    const s = stockageMemoire();
    const r = enregistrerAlignements(s, 'module3', avecDensite(lireAlignements(s, 'module3'), 'confort'));
    expect(nombreChoix(r)).toBe(1);
    expect(nombreChoix(lireAlignements(s, 'module3'))).toBe(1);
    expect(nombreChoix(reinitialiserAlignements(s, 'module3'))).toBe(0);
    expect(nombreChoix(lireAlignements(s, 'module3'))).toBe(0);
  });

  it.each([
    ['date_mission', 'date', 'center'],
    ['montant_total', 'calcule', 'right'],
    ['code_formule', 'reference', 'center'],
    ['code_formule', 'texte', 'center'],
    ['nom_client', 'texte', 'left'],
    ['quantite', 'entier', 'right'],
    ['marge_unitaire', 'calcule', 'right'],
    ['note_finale', 'calcule', 'right'],
    ['note_finale', 'texte', 'left'],
    ['tarif_special', 'select', 'right'],
    ['etat_vehicule', 'select', 'center'],
    ['  numero_piece', 'texte', 'center'],
    ['id', 'texte', 'center'],
    ['idee', 'texte', 'left'],
    ['statut', 'statut', 'center'],
    ['designation', undefined, 'left'],
  ] as const)('%s (%s) aligns %s by default', (cle, type, attendu) => {
    expect(alignementParDefaut(cle, type)).toBe(attendu);
  });
});
