import { describe, expect, it } from 'vitest';

import {
  appliquerPreferencesAffichage,
  appliquerTheme,
  lirePreferencesAffichage,
  lireTheme,
  type ElementRacine,
  type StockageCles,
} from './affichage';
import { clavierOuvert, estDispositionTelephone, presentationPourLargeur } from './presentation';
import { ajusterTitre, type TitreMesurable } from '../../vue/titre';

function stockage(initial: Record<string, string> = {}): StockageCles & { cles: Map<string, string> } {
  const cles = new Map(Object.entries(initial));
  return { cles, getItem: (c) => cles.get(c) ?? null, setItem: (c, v) => void cles.set(c, v) };
}

function racine(): ElementRacine & { attributs: Record<string, string>; variables: Record<string, string> } {
  const attributs: Record<string, string> = {};
  const variables: Record<string, string> = {};
  return { attributs, variables, setAttribute: (n, v) => void (attributs[n] = v), style: { setProperty: (n, v) => void (variables[n] = v) } };
}

const casse: StockageCles = {
  getItem: () => {
    throw new Error('refusé');
  },
  setItem: () => {
    throw new Error('plein');
  },
};

describe('thème', () => {
  it.each<[Record<string, string>, string | undefined, string]>([
    [{ 'tavrin-theme-a': 'sombre', 'tavrin-theme': 'clair' }, 'a', 'sombre'],
    [{ 'tavrin-theme-a': 'clair', 'tavrin-theme': 'sombre' }, 'a', 'clair'],
    [{ 'tavrin-theme-a': 'rose', 'tavrin-theme': 'sombre' }, 'a', 'sombre'],
    [{ 'tavrin-theme': 'sombre' }, undefined, 'sombre'],
    [{ 'tavrin-theme': 'nuit' }, undefined, 'clair'],
    [{}, 'b', 'clair'],
  ])('lit %o pour le compte %s', (cles, compte, attendu) => {
    expect(lireTheme(stockage(cles), compte)).toBe(attendu);
  });

  it("écrit le thème de l'appareil et du compte, et ignore un stockage refusé", () => {
    const s = stockage();
    const r = racine();
    appliquerTheme(s, r, 'sombre', 'a');
    expect(r.attributs['data-theme']).toBe('sombre');
    expect(Object.fromEntries(s.cles)).toEqual({ 'tavrin-theme': 'sombre', 'tavrin-theme-a': 'sombre' });
    // An account without a theme of its own takes the device's last one.
    expect(lireTheme(s, 'b')).toBe('sombre');
    expect(lireTheme(casse, 'a')).toBe('clair');
    expect(() => appliquerTheme(casse, r, 'clair')).not.toThrow();
    expect(r.attributs['data-theme']).toBe('clair');
  });
});

describe("préférences d'affichage", () => {
  const json = (o: object) => JSON.stringify(o);

  it.each<[string, Record<string, string>, boolean, [number, number]]>([
    ['rien de stocké, grand écran', {}, false, [44, 8]],
    ['rien de stocké, téléphone', {}, true, [40, 2]],
    ['bornées', { 'tavrin-form-affichage': json({ hauteurChampPx: 70, espacementLibellePx: 1 }) }, false, [56, 2]],
    ['zéro et absent → défauts', { 'tavrin-form-affichage': json({ hauteurChampPx: 0 }) }, false, [44, 8]],
    ['texte numérique', { 'tavrin-form-affichage': json({ hauteurChampPx: '50', espacementLibellePx: 'x' }) }, false, [50, 8]],
    ['JSON illisible', { 'tavrin-form-affichage': '{oups' }, false, [44, 8]],
    ['le compte avant l\'appareil', { 'tavrin-form-affichage': json({ hauteurChampPx: 48 }), 'tavrin-form-affichage-a': json({ hauteurChampPx: 52, espacementLibellePx: 12 }) }, false, [52, 12]],
    ['famille du téléphone à part', { 'tavrin-form-affichage': json({ hauteurChampPx: 52 }) }, true, [40, 2]],
    ['44/8 choisis sur téléphone', { 'tavrin-form-affichage-android': json({ hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: true }) }, true, [44, 8]],
  ])('%s', (_cas, cles, telephone, [hauteur, ecart]) => {
    expect(lirePreferencesAffichage(stockage(cles), 'a', telephone)).toEqual({ hauteurChampPx: hauteur, espacementLibellePx: ecart });
  });

  it('remplace sur téléphone les 44/8 hérités par 40/2 et les réécrit', () => {
    const s = stockage({ 'tavrin-form-affichage-android-a': JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8 }) });
    expect(lirePreferencesAffichage(s, 'a', true)).toEqual({ hauteurChampPx: 40, espacementLibellePx: 2 });
    const ecrit = { hauteurChampPx: 40, espacementLibellePx: 2, personnaliseParUtilisateur: false, versionSchema: 2 };
    expect(JSON.parse(s.cles.get('tavrin-form-affichage-android') ?? '')).toEqual(ecrit);
    expect(JSON.parse(s.cles.get('tavrin-form-affichage-android-a') ?? '')).toEqual(ecrit);
  });

  it('applique les variables bornées et garde la marque de personnalisation', () => {
    const s = stockage({ 'tavrin-form-affichage-a': JSON.stringify({ hauteurChampPx: 50, personnaliseParUtilisateur: true }) });
    const r = racine();
    appliquerPreferencesAffichage(s, r, { hauteurChampPx: 99, espacementLibellePx: 10 }, 'a', false);
    expect(r.variables).toEqual({ '--tavrin-field-height': '56px', '--tavrin-label-gap': '10px' });
    const attendu = { hauteurChampPx: 56, espacementLibellePx: 10, personnaliseParUtilisateur: true, versionSchema: 2 };
    expect(JSON.parse(s.cles.get('tavrin-form-affichage') ?? '')).toEqual(attendu);
    expect(JSON.parse(s.cles.get('tavrin-form-affichage-a') ?? '')).toEqual(attendu);

    // A slider moved on a phone marks the choice, so 44/8 stay 44/8 at the next reading.
    const t = stockage();
    appliquerPreferencesAffichage(t, r, { hauteurChampPx: 44, espacementLibellePx: 8 }, 'a', true, true);
    expect(lirePreferencesAffichage(t, 'a', true)).toEqual({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(() => appliquerPreferencesAffichage(casse, r, { hauteurChampPx: 41, espacementLibellePx: 3 }, 'a', true)).not.toThrow();
    expect(r.variables['--tavrin-field-height']).toBe('41px');
  });
});

describe('présentation selon la fenêtre', () => {
  it('coupe à 640 et 1024 px et reconnaît la disposition téléphone', () => {
    expect([639, 640, 1023, 1024].map(presentationPourLargeur)).toEqual(['etroit', 'moyen', 'moyen', 'large']);
    expect(estDispositionTelephone({ largeur: 639, hauteur: 900, pointeurGrossier: false })).toBe(true);
    expect(estDispositionTelephone({ largeur: 640, hauteur: 400, pointeurGrossier: false })).toBe(false);
    expect(estDispositionTelephone({ largeur: 900, hauteur: 400, pointeurGrossier: true })).toBe(true);
    expect(estDispositionTelephone({ largeur: 921, hauteur: 400, pointeurGrossier: true })).toBe(false);
  });

  it.each<[number, number, { tagName: string; type?: string } | null, boolean]>([
    [390, 800, null, false],
    [390, 600, null, true],
    [390, 800, { tagName: 'INPUT', type: 'text' }, true],
    [390, 800, { tagName: 'INPUT', type: 'checkbox' }, false],
    [390, 800, { tagName: 'INPUT', type: 'range' }, false],
    [390, 800, { tagName: 'SELECT' }, true],
    [390, 800, { tagName: 'BUTTON' }, false],
    [700, 400, { tagName: 'TEXTAREA' }, false],
  ])('clavier : largeur %i, visible %i, focus %o → %s', (largeur, hauteurVisible, elementActif, attendu) => {
    expect(clavierOuvert({ largeur, hauteurInterieure: 800, hauteurVisible, elementActif })).toBe(attendu);
  });
});

describe('ajustement du titre', () => {
  // Text width proportional to the size, narrowed by letter spacing over `n` letters.
  function titre(largeurBoite: number, lettres: number): TitreMesurable & { taille: number; espacement: number | null } {
    const t = {
      taille: 0,
      espacement: null as number | null,
      largeurBoite: () => largeurBoite,
      largeurTexte: () => lettres * t.taille * (0.6 + (t.espacement ?? 0)),
      appliquer(taille: number, espacement: number | null) {
        t.taille = taille;
        t.espacement = espacement;
      },
    };
    return t;
  }

  it('garde la plus grande taille quand le texte tient, et ne touche à rien sous 40 px', () => {
    expect(ajusterTitre(titre(300, 13), 10, 16.5)).toEqual({ taillePx: 16.5, espacementEm: null });
    expect(ajusterTitre(titre(30, 13), 10, 16.5)).toEqual({ taillePx: 16.5, espacementEm: null });
  });

  it("réduit la taille jusqu'au palier de 11,2 px avant de resserrer les lettres", () => {
    // 13 letters × 0.6 = 7.8 px per px of size: 100 px fit at 12.82 px.
    const r = ajusterTitre(titre(100, 13), 10, 17);
    expect(r).toEqual({ taillePx: 12.6, espacementEm: null });
    // 85 px: the size stops at 11.2 (87.4 px wide), then the spacing tightens by 0.005 em steps.
    expect(ajusterTitre(titre(85, 13), 10, 17)).toEqual({ taillePx: 11.2, espacementEm: -0.015 });
  });

  it('descend au plus à 10 px et −0,04 em pour un nom trop long, sans boucler sans fin', () => {
    const t = titre(40, 40);
    expect(ajusterTitre(t, 10, 16.5)).toEqual({ taillePx: 10, espacementEm: -0.04 });
  });
});
