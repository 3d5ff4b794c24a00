import { describe, expect, it } from 'vitest';

import { CATALOGUE, trouverModuleParId, type DefinitionModule } from '../records/catalogue';
import { boutonsPagesAide, pageModuleAide, texteParagraphe } from './aide';

describe("pages d'aide", () => {
  it('« Prise en main » puis un bouton par module, nom court ou nom', () => {
    const sansNomCourt = CATALOGUE.map((m, i) => (i === 1 ? { ...m, nomCourt: undefined } : m)) as DefinitionModule[];
    expect(boutonsPagesAide(sansNomCourt).map((b) => b.libelle)).toEqual([
      'Prise en main',
      'Tarifs & Formules',
      'Planning tournées camion plateau et missions équipe',
      'Devis & Factures',
      'Matériel & Camion',
      'Caisse & Bénéfice',
    ]);
  });

  it('étape 2 : les champs obligatoires ; sans champ obligatoire, les quatre premiers libellés', () => {
    const m1 = trouverModuleParId('module1');
    const page = pageModuleAide(m1);
    expect(page.titre).toBe('Module : Grille tarifs, formules déménagement et manutention');
    expect(texteParagraphe(page.objet)).toBe(
      'Objet géré : Formule / Prestation · Document associé : Grille officielle des tarifs déménagement, camion plateau et manutention A4.',
    );
    expect(page.etapes[1]).toEqual([
      { texte: 'Renseignez les champs obligatoires : ' },
      { texte: 'Code formule, Prestation / Formule, Catégorie service, Zone / Distance, Déménageurs inclus, Coût gasoil & équipe, Tarif client, Disponibilité', gras: true },
      { texte: '.' },
    ]);

    const libre: DefinitionModule = { ...m1, champs: m1.champs.map((c) => ({ ...c, obligatoire: false })), documents: [] };
    const pageLibre = pageModuleAide(libre);
    expect(texteParagraphe(pageLibre.etapes[1] ?? [])).toBe('Renseignez les champs obligatoires : Code formule, Prestation / Formule, Catégorie service, Zone / Distance.');
    expect(texteParagraphe(pageLibre.objet)).toContain('Document associé : Document A4.');
  });
});
