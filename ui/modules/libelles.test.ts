import { describe, expect, it } from 'vitest';

import { CATALOGUE, trouverModuleParId, type DefinitionChamp } from '../records/catalogue';
import { exempleSaisie, indicationChamp, libelleCourt, libelleCourtSansDevise, TABLE_ABREVIATIONS } from './libelles';

const champ = (libelle: string, type: DefinitionChamp['type'] = 'texte', cle = 'x'): DefinitionChamp => ({ cle, libelle, type });
const duCatalogue = (module: string, cle: string): DefinitionChamp => {
  const c = trouverModuleParId(module).champs.find((f) => f.cle === cle);
  if (!c) throw new Error(`champ ${cle} absent`);
  return c;
};

describe('short labels of the catalogue', () => {
  it.each([
    ['module2', 'observations', 'Étages, accès &'],
    ['module4', 'designation', 'Matériel / Fourniture'],
    ['module2', 'km_estimes', 'Distance'],
    ['module1', 'prix_unitaire', 'Tarif client (FCFA)'],
    ['module3', 'montant_total', 'Total TTC (FCFA)'],
    ['module3', 'reste_a_payer', 'Reste à payer (FCFA)'],
    // a computed field whose key names no money stays bare
    ['module1', 'marge_unitaire', 'Marge nette / course'],
    ['module3', 'numero_facture', 'N° devis / facture'],
  ])('%s %s → %s', (module, cle, attendu) => {
    expect(libelleCourt(duCatalogue(module, cle), 'FCFA')).toBe(attendu);
  });

  it('appends the organisation currency, FCFA when it has none', () => {
    const tarif = duCatalogue('module1', 'prix_unitaire');
    expect(libelleCourt(tarif, 'CDF')).toBe('Tarif client (CDF)');
    expect(libelleCourt(tarif, '  ')).toBe('Tarif client (FCFA)');
    expect(libelleCourtSansDevise(tarif)).toBe('Tarif client');
  });

  it('no abbreviation row matches a label of the catalogue', () => {
    const touches = CATALOGUE.flatMap((m) => m.champs)
      .filter((c) => TABLE_ABREVIATIONS.some(([motif]) => motif.test(c.libelle)))
      .map((c) => c.libelle);
    expect(touches).toEqual([]);
  });
});

describe('short labels of long administrative labels', () => {
  it.each([
    // rows of the abbreviation table, with or without a currency
    ['Numéro de téléphone', 'texte', 'Téléphone'],
    ['NUMERO DE TELEPHONE', 'texte', 'Téléphone'],
    ['Montant restant à payer (FCFA)', 'montant', 'Reste dû (FCFA)'],
    ['Date prévue pour la livraison', 'date', 'Livraison'],
    ['Nom complet de la personne signataire', 'texte', 'Signataire'],
    ['Nom complet du signataire', 'texte', 'Signataire'],
    ['Montant réellement versé (XAF)', 'montant', 'Versé (FCFA)'],
    // the generic replacements
    ["Numéro d'immatriculation", 'texte', 'N° immatriculation'],
    ['Numéro de la carte grise', 'texte', 'N° carte grise'],
    ['Montant total des frais (XAF)', 'montant', 'Total des frais (FCFA)'],
    ['Date d’expiration de la carte', 'date', 'Fin carte'],
    ['Date de mise en circulation', 'date', 'Date circulation'],
    ['Nombre total de cartons livrés', 'entier', 'Nb cartons livrés'],
    ['Référence du bon client', 'texte', 'Réf. bon client'],
    ['Quantité totale reçue', 'entier', 'Qté reçue'],
    ['Commission calculée', 'texte', 'Commission'],
    ['montant du loyer', 'texte', 'Loyer'],
    ['Poids (kg)', 'decimal', 'Poids'],
    ['Prime (en FCFA, par jour)', 'montant', 'Prime (FCFA)'],
    // longer than 24: cut at the first punctuation
    ['Observations diverses, remarques et réserves du client', 'texte', 'Observations diverses'],
    // longer than 22: cut between words, one trailing small word dropped
    ['Frais de route pour le convoyage', 'texte', 'Frais de route pour'],
    ['Indemnité forfaitaire de déplacement', 'texte', 'Indemnité forfaitaire'],
    // a first word longer than 22 is always taken
    ['Anticonstitutionnellement établi', 'texte', 'Anticonstitutionnellement'],
    // nothing left after the replacements: the label itself
    ['(Auto)', 'texte', '(Auto)'],
  ])('%s → %s', (libelle, type, attendu) => {
    expect(libelleCourt(champ(libelle, type as DefinitionChamp['type']), 'FCFA')).toBe(attendu);
  });

  it('uses the key when the label is empty', () => {
    expect(libelleCourt({ cle: 'ville', libelle: '  ', type: 'texte' }, 'FCFA')).toBe('Ville');
  });

  it('drops the organisation currency written in a table short label', () => {
    expect(libelleCourt(champ('Écart de caisse (USD)', 'calcule', 'ecart'), 'USD')).toBe('Écart de caisse (USD)');
    expect(libelleCourt(champ('Écart (CDF)', 'calcule', 'ecart'), 'FCFA')).toBe('Écart (FCFA)');
    expect(libelleCourt(champ('Moyenne montant', 'calcule', 'moyenne_montant'), 'FCFA')).toBe('Moyenne montant');
  });
});

describe('hints and placeholders', () => {
  it.each([
    [duCatalogue('module2', 'km_estimes'), 'Km', 'Ex. 1'],
    [duCatalogue('module1', 'prix_unitaire'), 'Chiffres uniquement (espaces auto)', 'Ex. 25 000'],
    [champ('Prix (FCFA)', 'montant'), 'Chiffres uniquement (espaces auto)', 'Ex. 25 000'],
    [champ('Code (auto)', 'texte'), 'Renseigner : code', 'Saisir code'],
    [duCatalogue('module3', 'montant_total'), 'Calcul automatique en temps réel', 'Saisir total ttc'],
    [duCatalogue('module3', 'mode_paiement'), 'Choisir une option', 'Saisir paiement'],
    [duCatalogue('module3', 'statut'), 'Choisir une option', 'Saisir état règlement'],
    [duCatalogue('module3', 'observations'), 'Notes facultatives', 'Précisions ou notes (facultatif)'],
    [duCatalogue('module3', 'telephone'), 'Renseigner : téléphone', 'Ex. +242 06 123 45 67'],
    [champ('WhatsApp', 'texte', 'whatsapp_client'), 'Renseigner : whatsapp', 'Ex. +242 06 123 45 67'],
    [champ('Taux', 'decimal'), 'Renseigner : taux', 'Ex. 10,5'],
    [duCatalogue('module2', 'nom_client'), 'Renseigner : client / commerçant', 'Saisir client / commerçant'],
    [champ('Numéro de téléphone', 'texte', 'contact'), 'Renseigner : téléphone', 'Saisir téléphone'],
  ])('%o', (c, indication, exemple) => {
    expect(indicationChamp(c)).toBe(indication);
    expect(exempleSaisie(c)).toBe(exemple);
  });
});
