import { describe, expect, it } from 'vitest';

import type { Droits } from '../access/droits';
import {
  continuerSaisie,
  etapeRetour,
  etatNavigationInitial,
  naviguer,
  quitterSansEnregistrer,
  revenir,
  type EtatNavigation,
} from './etat-navigation';
import { depiler, empiler, emplacementsEgaux, peutOuvrirEcran, TAILLE_MAX_PILE, type Emplacement } from './navigation';

const TOUT: Droits = { peutEcrire: true, peutSupprimer: true, peutGererEquipe: true, peutGererParametres: true, peutVoirAudit: true };
const OPERATEUR: Droits = { peutEcrire: true, peutSupprimer: false, peutGererEquipe: false, peutGererParametres: false, peutVoirAudit: false };
const GESTIONNAIRE: Droits = { ...OPERATEUR, peutSupprimer: true, peutVoirAudit: true };
const proprietaire = { droits: TOUT, secondaire: false };

describe('pile de navigation', () => {
  it('compare les emplacements en prenant un module ou une sous-rubrique absents pour du texte vide', () => {
    expect(emplacementsEgaux({ ecran: 'aide' }, { ecran: 'aide', moduleId: '', sousRubrique: '' })).toBe(true);
    expect(emplacementsEgaux({ ecran: 'module', moduleId: 'module1' }, { ecran: 'module', moduleId: 'module2' })).toBe(false);
    expect(emplacementsEgaux({ ecran: 'aide', sousRubrique: 'a' }, { ecran: 'aide' })).toBe(false);
  });

  it("n'empile rien quand on reste au même endroit, et garde les 40 plus récents", () => {
    const m1: Emplacement = { ecran: 'module', moduleId: 'module1' };
    expect(empiler([], m1, { ecran: 'module', moduleId: 'module1' })).toEqual([]);
    let pile: Emplacement[] = [];
    for (let i = 0; i < TAILLE_MAX_PILE; i++) pile = empiler(pile, { ecran: 'module', moduleId: `m${i}` }, { ecran: 'aide' });
    expect(pile).toHaveLength(40);
    pile = empiler(pile, { ecran: 'formation' }, { ecran: 'aide' });
    expect(pile).toHaveLength(40);
    expect(pile[0]).toEqual({ ecran: 'module', moduleId: 'm1' });
    expect(pile[39]).toEqual({ ecran: 'formation' });
  });

  it.each<[string, Emplacement[], Emplacement, ReturnType<typeof depiler>]>([
    ['pile non vide', [{ ecran: 'aide' }, { ecran: 'formation' }], { ecran: 'apropos' }, { precedent: { ecran: 'formation' }, pile: [{ ecran: 'aide' }] }],
    ['sous-rubrique', [], { ecran: 'module', moduleId: 'module2', sousRubrique: 'x' }, { precedent: { ecran: 'module', moduleId: 'module2' }, pile: [] }],
    ['autre écran', [], { ecran: 'journal' }, { precedent: { ecran: 'accueil' }, pile: [] }],
    ['accueil', [], { ecran: 'accueil' }, undefined],
  ])('dépile : %s', (_cas, pile, courant, attendu) => {
    expect(depiler(pile, courant)).toEqual(attendu);
  });
});

describe('aller à un écran, ouvrir un module, retour', () => {
  it('refuse sans bruit les écrans du propriétaire sans le droit ou sur un appareil secondaire', () => {
    const etat = etatNavigationInitial('module1');
    for (const ecran of ['equipe', 'journal', 'parametres'] as const) {
      expect(naviguer(etat, { genre: 'ecran', ecran, reinitialiser: false }, { droits: OPERATEUR, secondaire: false }).arrivee).toBeNull();
      expect(naviguer(etat, { genre: 'ecran', ecran, reinitialiser: false }, { droits: TOUT, secondaire: true }).arrivee).toBeNull();
    }
    expect(peutOuvrirEcran('journal', GESTIONNAIRE, false)).toBe(true);
    expect(peutOuvrirEcran('equipe', GESTIONNAIRE, false)).toBe(false);
    // The document check needs the keys that only the main device keeps, whatever the role.
    expect([peutOuvrirEcran('verification', OPERATEUR, false), peutOuvrirEcran('verification', TOUT, true)]).toEqual([true, false]);
    expect(naviguer(etat, { genre: 'ecran', ecran: 'formation', reinitialiser: false }, { droits: OPERATEUR, secondaire: true }).arrivee).toBe('formation');
  });

  it("empile l'emplacement courant, vide la pile vers l'accueil ou sur demande, et ferme les menus", () => {
    let etat: EtatNavigation = { ...etatNavigationInitial('module1'), menuModules: true };
    etat = naviguer(etat, { genre: 'module', moduleId: 'module3' }, proprietaire).etat;
    expect(etat).toMatchObject({ ecran: 'module', moduleId: 'module3', pile: [{ ecran: 'accueil' }], menuModules: false });
    etat = naviguer(etat, { genre: 'module', moduleId: 'module3' }, proprietaire).etat;
    expect(etat.pile).toHaveLength(1);
    etat = naviguer(etat, { genre: 'ecran', ecran: 'aide', reinitialiser: false }, proprietaire).etat;
    expect(etat.pile).toEqual([{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module3' }]);
    expect(naviguer(etat, { genre: 'ecran', ecran: 'formation', reinitialiser: true }, proprietaire).etat.pile).toEqual([]);
    expect(naviguer(etat, { genre: 'ecran', ecran: 'accueil', reinitialiser: false }, proprietaire).etat.pile).toEqual([]);

    const retour = revenir(etat);
    expect(retour.arrivee).toBe('module');
    expect(retour.etat).toMatchObject({ ecran: 'module', moduleId: 'module3', pile: [{ ecran: 'accueil' }] });
    expect(revenir(revenir(retour.etat).etat).arrivee).toBeNull();
  });

  it('retient la navigation quand le formulaire est modifié, puis la laisse tomber ou la réalise', () => {
    let etat = naviguer(etatNavigationInitial('module1'), { genre: 'module', moduleId: 'module1' }, proprietaire).etat;
    etat = { ...etat, sale: true, vueModule: 'formulaire', menuPlus: true };
    const retenue = naviguer(etat, { genre: 'module', moduleId: 'module2' }, proprietaire);
    expect(retenue.arrivee).toBeNull();
    expect(retenue.etat).toMatchObject({ ecran: 'module', moduleId: 'module1', sale: true, vueModule: 'formulaire', menuPlus: false });
    expect(retenue.etat.enAttente).toEqual({ genre: 'module', moduleId: 'module2' });

    expect(continuerSaisie(retenue.etat)).toMatchObject({ enAttente: null, sale: true, moduleId: 'module1', vueModule: 'formulaire' });
    const quitte = quitterSansEnregistrer(retenue.etat);
    expect(quitte.arrivee).toBe('module');
    expect(quitte.etat).toMatchObject({ moduleId: 'module2', sale: false, vueModule: 'liste', enAttente: null });
  });

  it('choisit la première étape du retour qui agit', () => {
    const base = etatNavigationInitial('module1');
    const cas: [Partial<EtatNavigation>, boolean, number, string][] = [
      [{ enAttente: { genre: 'module', moduleId: 'module2' }, menuModules: true }, true, 2, 'protection'],
      [{ menuModules: true }, true, 2, 'sauvegarde'],
      [{ menuModules: true }, false, 2, 'conflits'],
      [{ menuPlus: true }, false, 0, 'menus'],
      [{}, false, 0, 'module-puis-pile'],
    ];
    for (const [etat, sauvegardeOuverte, nombreConflits, attendu] of cas) {
      expect(etapeRetour({ etat: { ...base, ...etat }, sauvegardeOuverte, nombreConflits })).toBe(attendu);
    }
  });
});
