import { describe, expect, it } from 'vitest';

import { trouverModuleParId, type Enregistrement } from '../records/catalogue';
import {
  brouillonAEcrire,
  changerValeur,
  champsCreationRapide,
  champsRestaures,
  cleBrouillon,
  ecrireBrouillon,
  enregistrementASauver,
  lireBrouillon,
  validerFormulaire,
  valeursEdition,
  valeursNouveauFormulaire,
  verifierCreationRapide,
  versionDeBase,
  type StockageBrouillon,
} from './formulaire';

const m1 = trouverModuleParId('module1');
const m2 = trouverModuleParId('module2');
const m3 = trouverModuleParId('module3');
const LE_29_NOVEMBRE = new Date(2026, 10, 29, 10, 0, 0);

function stockage(initial: Record<string, string> = {}, casse = false): StockageBrouillon & { donnees: Record<string, string> } {
  const donnees = { ...initial };
  return {
    donnees,
    getItem: (k) => donnees[k] ?? null,
    setItem: (k, v) => {
      if (casse) throw new Error('QuotaExceededError');
      donnees[k] = v;
    },
    removeItem: (k) => void delete donnees[k],
  };
}

describe('nouveau formulaire et brouillon', () => {
  it('valeurs par défaut : code généré, date du jour, première option, texte vide', () => {
    const v = valeursNouveauFormulaire(m3, null, LE_29_NOVEMBRE);
    expect(v['numero_facture']).toMatch(/^FAC-2026-provisoire-\d{4}$/);
    expect(v['date_facture']).toBe('29/11/2026');
    expect(v['mode_paiement']).toBe('Espèces');
    expect(v['statut']).toBe('Payée & Soldée');
    expect(v['nom_client']).toBe('');
    expect(v['montant_total']).toBe(0);
  });

  it('le brouillon remplace les valeurs non vides, les vides prennent le défaut ; un brouillon cassé ne compte pas', () => {
    const cle = cleBrouillon('module3', false, 'caisse1');
    const s = stockage();
    ecrireBrouillon(s, cle, { nom_client: 'Mme Mavoungou', quantite: 2, prix_unitaire: 45000, date_facture: '', mode_paiement: '  ' });
    const v = valeursNouveauFormulaire(m3, lireBrouillon(s, cle), LE_29_NOVEMBRE);
    expect(v).toMatchObject({ nom_client: 'Mme Mavoungou', quantite: 2, montant_total: 90000, date_facture: '29/11/2026', mode_paiement: 'Espèces' });

    for (const texte of ['{pas du json', '[1,2]', 'null', '"texte"']) expect(lireBrouillon(stockage({ [cle]: texte }), cle)).toBeNull();
    expect(() => ecrireBrouillon(stockage({}, true), cle, { a: 1 })).not.toThrow();
    expect(cleBrouillon('module2', true, 'proprietaire')).toBe('tavrin-draft-module2-form-proprietaire');
    expect(cleBrouillon('module2', false, 'Awa K')).toBe('tavrin-draft-module2-op-Awa%20K');
  });

  it('le brouillon ne garde que ce qui a été saisi, jamais un code généré, une date automatique ni un calcul', () => {
    // An old draft written with every value (code, today's date, total) by an earlier version.
    const ancien = { numero_facture: 'FAC-2026-0001', date_facture: '01/11/2026', montant_total: 123, nom_client: 'Mme Mavoungou', quantite: 2, prix_unitaire: 45000 };
    const v = valeursNouveauFormulaire(m3, ancien, LE_29_NOVEMBRE);
    expect(v['numero_facture']).not.toBe('FAC-2026-0001');
    expect(v).toMatchObject({ date_facture: '29/11/2026', montant_total: 90000, nom_client: 'Mme Mavoungou' });
    expect(champsRestaures(m3, ancien).sort()).toEqual(['nom_client', 'prix_unitaire', 'quantite']);
    expect(champsRestaures(m3, null)).toEqual([]);

    // Written now: only the fields the user changed, generated ones left out even when retyped.
    const saisies = { ...v, nom_client: 'M. Okemba', numero_facture: 'FAC-X' };
    expect(brouillonAEcrire(m3, saisies, new Set(['nom_client', 'numero_facture', 'montant_total']))).toEqual({ nom_client: 'M. Okemba' });
  });
});

describe('changement de champ et prix de référence', () => {
  const formules: Enregistrement[] = [
    { id: 'f1', code_formule: 'FRM-1', designation: 'Transport frigo', prix_unitaire: 35000, est_formation: false },
    { id: 'f2', code_formule: 'FRM-2', designation: 'Sans prix', prix_unitaire: '', est_formation: false },
  ];
  const refs = { tarifs_demenagement: formules };

  it('choisir une formule par sa clé d’affichage copie son prix et recalcule total et reste', () => {
    let v = valeursNouveauFormulaire(m3, null, LE_29_NOVEMBRE);
    v = changerValeur(m3, v, 'quantite', 2, refs, false);
    v = changerValeur(m3, v, 'montant_verse', 20000, refs, false);
    v = changerValeur(m3, v, 'code_formule', ' Transport frigo ', refs, false);
    expect(v).toMatchObject({ prix_unitaire: 35000, montant_total: 70000, reste_a_payer: 50000 });
  });

  it('une formule tapée par son code ou choisie « code — désignation » copie son prix ; la fiche garde le code', () => {
    const base = valeursNouveauFormulaire(m3, null, LE_29_NOVEMBRE);
    expect(changerValeur(m3, base, 'code_formule', 'FRM-1', refs, false)).toMatchObject({ code_formule: 'FRM-1', prix_unitaire: 35000 });
    expect(changerValeur(m3, base, 'code_formule', 'FRM-1 — Transport frigo', refs, false)).toMatchObject({ code_formule: 'FRM-1', prix_unitaire: 35000 });
  });

  it('une formule inconnue, sans prix ou d’un autre mode ne change pas le prix ; un module sans prix_unitaire non plus', () => {
    const base = { ...valeursNouveauFormulaire(m3, null, LE_29_NOVEMBRE), prix_unitaire: 1000 };
    expect(changerValeur(m3, base, 'code_formule', 'FRM-9', refs, false)['prix_unitaire']).toBe(1000);
    expect(changerValeur(m3, base, 'code_formule', 'Sans prix', refs, false)['prix_unitaire']).toBe(1000);
    expect(changerValeur(m3, base, 'code_formule', 'Transport frigo', refs, true)['prix_unitaire']).toBe(1000);
    expect(changerValeur(m2, {}, 'code_formule', 'Transport frigo', refs, false)['prix_unitaire']).toBeUndefined();
  });

  it.each([
    // prix présent, édition → prix attendu
    [1000, true, 1000], // a negotiated price on an existing record stays
    ['', true, 35000], // an empty price on an existing record is filled
    [1000, false, 35000], // a new record takes the list price
  ])('prix %j, fiche existante %j → %j', (prix, edition, attendu) => {
    const base = { ...valeursNouveauFormulaire(m3, null, LE_29_NOVEMBRE), quantite: 2, prix_unitaire: prix };
    const v = changerValeur(m3, base, 'code_formule', 'FRM-1', refs, false, edition);
    expect(v['prix_unitaire']).toBe(attendu);
    expect(v['montant_total']).toBe(2 * attendu);
  });
});

describe('validation', () => {
  it('obligatoire vide ou blanc, date invalide, entier ou montant négatif ; le premier problème de chaque champ', () => {
    const v = {
      ...valeursNouveauFormulaire(m3, null, LE_29_NOVEMBRE),
      nom_client: '   ',
      date_facture: '31/04/2026',
      quantite: -1,
      prix_unitaire: '',
      montant_verse: 0,
      code_formule: 'X',
    };
    expect(validerFormulaire(m3, v)).toEqual({
      nom_client: 'Le champ « Client / Entreprise » est obligatoire.',
      date_facture: "La date 31/04/2026 n'existe pas dans le calendrier.",
      quantite: 'Le champ « Voyages / Rotations » ne peut pas être négatif.',
      prix_unitaire: 'Le champ « Tarif / voyage » est obligatoire.',
    });
    expect(validerFormulaire(m3, { ...v, nom_client: 'A', date_facture: '01/12/2026', quantite: 1, prix_unitaire: 5 })).toEqual({});
  });
});

describe('édition et enregistrement', () => {
  it('un enregistrement abîmé s’ouvre quand même : nombre dans un texte, objet, membre manquant', () => {
    const abime: Enregistrement = { id: 'x', code_formule: 1234, designation: { texte: 'Salon' }, cout_revient: '15 000', version_enregistrement: 'trois' };
    const v = valeursEdition(m1, abime);
    expect(v).toMatchObject({ code_formule: '1234', designation: '{"texte":"Salon"}', cout_revient: '15 000', type_service: '', prix_unitaire: '' });
    expect(v['marge_unitaire']).toBe(-15000);
    expect(versionDeBase(abime)).toBe(1);
    expect(versionDeBase({ version_enregistrement: 4 })).toBe(4);
  });

  it('l’enregistrement sauvé porte les valeurs calculées, est_exemple faux, l’id en édition et aucun identifiant d’opération', () => {
    const v = { ...valeursEdition(m3, { quantite: 2, prix_unitaire: 45000, montant_verse: 60000 }), hors_champ: 'x' };
    const e = enregistrementASauver(m3, v, 'ex-module3-2');
    expect(e).toMatchObject({ id: 'ex-module3-2', est_exemple: false, montant_total: 90000, reste_a_payer: 30000 });
    expect(e).not.toHaveProperty('op_uuid');
    expect(e).not.toHaveProperty('hors_champ');
    expect(enregistrementASauver(m3, v, null)).not.toHaveProperty('id');
  });
});

describe('création rapide', () => {
  it('montre les six premiers champs ni calculés ni multilignes, plus tout champ obligatoire au-delà (le tarif client du module 1)', () => {
    expect(champsCreationRapide(m1).map((c) => c.cle)).toEqual([
      'code_formule',
      'designation',
      'type_service',
      'zone_trajet',
      'nb_manoeuvres',
      'cout_revient',
      'prix_unitaire',
      'statut',
    ]);
  });

  it('vérifie tous les champs montrés et rend la première erreur', () => {
    const v = valeursNouveauFormulaire(m1, null, LE_29_NOVEMBRE);
    expect(verifierCreationRapide(m1, v)).toBe('Le champ « Prestation / Formule » est obligatoire.');
    expect(verifierCreationRapide(m1, { ...v, designation: 'D', nb_manoeuvres: 2, cout_revient: 1 })).toBe('Le champ « Tarif client » est obligatoire.');
    expect(verifierCreationRapide(m1, { ...v, designation: 'D', nb_manoeuvres: 2, cout_revient: 1, prix_unitaire: 5 })).toBeNull();
    const mission = { ...valeursNouveauFormulaire(m2, null, LE_29_NOVEMBRE), date_mission: '32/01/2026' };
    expect(verifierCreationRapide(m2, mission)).toBe("Date mission : La date 32/01/2026 n'existe pas dans le calendrier.");
  });
});
