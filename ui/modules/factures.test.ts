import { describe, expect, it } from 'vitest';

import { CATALOGUE, calculerChamps, type Enregistrement } from '../records/catalogue';
import { actionsEnregistrement, factureDepuisDevis, facturesParDevis, mentionLien, valeursDupliquees } from './factures';

const [, module2, module3] = CATALOGUE as [(typeof CATALOGUE)[number], (typeof CATALOGUE)[number], (typeof CATALOGUE)[number]];
const F = module3.table;
const LE_14_DECEMBRE = new Date(2026, 11, 14, 10, 0, 0, 1234);

const devis: Enregistrement = calculerChamps(module3, {
  id: 'd1', op_uuid: 'op-d1', version_enregistrement: 3, cree_le: '2026-12-01T08:00:00.000Z', est_exemple: false,
  numero_facture: 'DEV-2026-0007', date_facture: '01/12/2026', nom_client: 'Famille Okemba', telephone: '+242 06 1',
  code_formule: 'FRM-KVL-001', quantite: 2, prix_unitaire: 75000, montant_verse: 50000, mode_paiement: 'Wave', statut: 'Devis envoyé', observations: '3e étage',
});

describe('devis transformé en facture', () => {
  it('reprend client, prestation, voyages, prix et paiement ; date du jour, numéro provisoire de facture, lien vers le devis, statut selon le versé', () => {
    const f = factureDepuisDevis(module3, devis, LE_14_DECEMBRE);
    expect(f).toMatchObject({
      numero_facture: 'FAC-2026-provisoire-1234', date_facture: '14/12/2026', nom_client: 'Famille Okemba', telephone: '+242 06 1',
      code_formule: 'FRM-KVL-001', quantite: 2, prix_unitaire: 75000, montant_total: 150000, montant_verse: 50000, reste_a_payer: 100000,
      mode_paiement: 'Wave', statut: 'Acompte versé', observations: '3e étage', devis_origine: 'DEV-2026-0007', devis_origine_id: 'd1', est_exemple: false,
    });
    for (const membre of ['id', 'op_uuid', 'version_enregistrement', 'cree_le']) expect(f).not.toHaveProperty(membre);
    expect(factureDepuisDevis(module3, { ...devis, montant_verse: 0 }, LE_14_DECEMBRE)['statut']).toBe('Solde livraison');
    expect(factureDepuisDevis(module3, { ...devis, montant_verse: 150000 }, LE_14_DECEMBRE)['statut']).toBe('Payée & Soldée');
  });

  it('le devis affiche ses factures (par id, ou par numéro pour une facture importée) ; la facture son devis', () => {
    const factures = [
      { id: 'f1', numero_facture: 'FAC-2026-0001', statut: 'Acompte versé', devis_origine: 'DEV-2026-0007', devis_origine_id: 'd1' },
      { id: 'f2', numero_facture: 'FAC-2026-0002', statut: 'Payée & Soldée', devis_origine: 'DEV-2026-0007' },
      { id: 'f3', numero_facture: 'FAC-2026-0003', statut: 'Payée & Soldée' },
    ];
    const liens = facturesParDevis(F, [devis, ...factures]);
    expect([...liens]).toEqual([['d1', ['FAC-2026-0001', 'FAC-2026-0002']]]);
    expect(mentionLien(F, devis, liens)).toBe('Facturé : FAC-2026-0001, FAC-2026-0002');
    expect(mentionLien(F, factures[0]!, liens)).toBe("Devis d'origine : DEV-2026-0007");
    expect(mentionLien(F, factures[2]!, liens)).toBeUndefined();
    expect(mentionLien(module2.table, devis, liens)).toBeUndefined();
  });
});

describe('actions d’une fiche', () => {
  const droits = { peutEcrire: true, peutSupprimer: true };
  it.each([
    ['devis envoyé, numérotation continue', devis, true, { transformer: true, annuler: false, supprimer: true }],
    ['facture, numérotation continue', { ...devis, statut: 'Acompte versé' }, true, { transformer: false, annuler: true, supprimer: false }],
    ['facture déjà annulée', { ...devis, statut: 'Annulée' }, true, { transformer: false, annuler: false, supprimer: false }],
    ['facture, réglage désactivé', { ...devis, statut: 'Acompte versé' }, false, { transformer: false, annuler: false, supprimer: true }],
    ['exemple chargé', { ...devis, statut: 'Payée & Soldée', est_exemple: true }, true, { transformer: false, annuler: false, supprimer: true }],
    ['fiche de formation', { ...devis, statut: 'Payée & Soldée', est_formation: true }, true, { transformer: false, annuler: false, supprimer: true }],
  ])('%s', (_nom, e, continu, attendu) => {
    expect(actionsEnregistrement(F, e, droits, continu)).toEqual(attendu);
  });

  it('suit les droits du rôle ; hors factures rien ne change', () => {
    expect(actionsEnregistrement(F, devis, { peutEcrire: false, peutSupprimer: false }, true)).toEqual({ transformer: false, annuler: false, supprimer: false });
    expect(actionsEnregistrement(module2.table, { statut: 'Planifiée' }, droits, true)).toEqual({ transformer: false, annuler: false, supprimer: true });
  });
});

describe('dupliquer', () => {
  it('copie les valeurs saisies, sans identité, numéro, date automatique ni calcul repris', () => {
    const v = valeursDupliquees(module3, { ...devis, montant_total: 999 }, LE_14_DECEMBRE);
    expect(v).toMatchObject({ numero_facture: 'FAC-2026-provisoire-1234', date_facture: '14/12/2026', nom_client: 'Famille Okemba', quantite: 2, montant_total: 150000, statut: 'Devis envoyé' });
    for (const membre of ['id', 'op_uuid', 'version_enregistrement', 'cree_le', 'est_exemple']) expect(v).not.toHaveProperty(membre);
    // A copy of a cancelled invoice starts on the default status; a mission gets a fresh code.
    expect(valeursDupliquees(module3, { ...devis, statut: 'Annulée' }, LE_14_DECEMBRE)['statut']).toBe('Payée & Soldée');
    const mission = valeursDupliquees(module2, { numero_mission: 'MIS-2026-0001', date_mission: '01/12/2026', nom_client: 'Kala', km_estimes: 12 }, LE_14_DECEMBRE);
    expect(mission).toMatchObject({ numero_mission: 'MIS-2026-1234', date_mission: '14/12/2026', nom_client: 'Kala', km_estimes: 12 });
  });
});
