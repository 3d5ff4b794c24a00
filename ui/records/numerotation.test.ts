import { describe, expect, it } from 'vitest';

import { estDevis, estFacture, estProvisoire, lireNumero, messageNumero, messageRenumerotes, numerotationDe, suppressionInterdite } from './numerotation';

const F = 'factures_demenagement';

describe('règles de numérotation', () => {
  it('tables numérotées, devis selon le statut, numéros provisoires et lisibles', () => {
    expect(numerotationDe(F)).toMatchObject({ champ: 'numero_facture', prefixe: 'FAC', devis: { prefixe: 'DEV' }, champDate: 'date_facture' });
    expect(numerotationDe('caisse_demenagement')).toMatchObject({ champ: 'numero_piece', prefixe: 'CAI', devis: undefined, recu: { prefixe: 'REC', membre: 'facture_id' }, champDate: 'date_operation' });
    expect(numerotationDe('missions_demenagement')).toBeUndefined();
    expect([estDevis(F, { statut: 'Devis envoyé' }), estFacture(F, { statut: 'Devis envoyé' }), estFacture(F, { statut: 'Annulée' })]).toEqual([true, false, true]);
    expect(['', '  ', undefined, 'FAC-2026-provisoire-1', 'Provisoire', 'FAC-2026-0001'].map(estProvisoire)).toEqual([true, true, true, true, true, false]);
    expect(lireNumero('FAC-2026-0012')).toEqual({ prefixe: 'FAC', annee: '2026', rang: 12 });
    expect(lireNumero('FAC-2026-12345')).toEqual({ prefixe: 'FAC', annee: '2026', rang: 12345 });
    expect([lireNumero('FAC-KVL-201'), lireNumero('FAC-2026-012'), lireNumero('FAC-2026-0012-bis')]).toEqual([undefined, undefined, undefined]);
  });

  it.each([
    ['numéro donné', { numero_facture: 'FAC-2026-provisoire-1' }, { numero_facture: 'FAC-2026-0003', statut: 'Acompte versé' }, 'Numéro attribué : FAC-2026-0003.'],
    ['numéro déjà pris', { numero_facture: 'FAC-2026-0001' }, { numero_facture: 'FAC-2026-0004', statut: 'Acompte versé' }, 'Le numéro FAC-2026-0001 était déjà pris : la fiche a reçu le numéro FAC-2026-0004.'],
    ['devis devenu facture', { numero_facture: 'DEV-2026-0002' }, { numero_facture: 'FAC-2026-0005', statut: 'Payée & Soldée' }, 'Le devis DEV-2026-0002 devient la facture FAC-2026-0005.'],
    ['numéro gardé', { numero_facture: 'FAC-KVL-201' }, { numero_facture: 'FAC-KVL-201' }, undefined],
  ])('message : %s', (_nom, donne, ecrit, attendu) => {
    expect(messageNumero(F, donne, ecrit)).toBe(attendu);
  });

  it('message des numéros remplacés à l’import ; factures gardées par la numérotation continue', () => {
    expect(messageRenumerotes([])).toBe('');
    expect(messageRenumerotes([{ avant: 'A', apres: 'B' }])).toBe('1 numéro déjà pris a été remplacé : A → B.');
    expect(messageRenumerotes(Array.from({ length: 6 }, (_, i) => ({ avant: `a${i}`, apres: `b${i}` })))).toBe(
      '6 numéros déjà pris ont été remplacés : a0 → b0, a1 → b1, a2 → b2, a3 → b3, a4 → b4…',
    );
    expect(suppressionInterdite(F, { statut: 'Acompte versé' })).toBe(true);
    // A record that still holds an invoice number stays, whatever its status.
    expect(suppressionInterdite(F, { statut: 'Devis envoyé', numero_facture: 'FAC-2026-0003' })).toBe(true);
    expect(suppressionInterdite(F, { statut: 'Devis envoyé', numero_facture: 'DEV-2026-0003' })).toBe(false);
    expect(suppressionInterdite(F, { statut: 'Payée & Soldée', est_formation: true })).toBe(false);
    expect(suppressionInterdite('caisse_demenagement', { statut: 'Validé' })).toBe(false);
  });
});
