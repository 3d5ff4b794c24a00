import { describe, expect, it } from 'vitest';

import { calculerChamps, trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { changementRelance, joindreMentions, mentionRelance, peutRelancer } from './relances';

const m3 = trouverModuleParId('module3');
const facture = (autres: Record<string, unknown> = {}): Enregistrement => ({
  ...calculerChamps(m3, { numero_facture: 'FAC-2026-0007', quantite: 2, prix_unitaire: 45000, montant_verse: 60000, statut: 'Acompte versé', ...autres }),
  id: 'f-1',
});

describe('relance', () => {
  it.each([
    ['invoice with something left', facture(), true, true],
    ['reader role', facture(), false, false],
    ['paid in full', facture({ montant_verse: 90000, statut: 'Payée & Soldée' }), true, false],
    ['quote by its status', facture({ numero_facture: 'X-1', statut: 'Devis envoyé', montant_verse: 0 }), true, false],
    ['quote by its number', facture({ numero_facture: 'DEV-2026-0001', statut: 'Solde livraison' }), true, false],
    ['cancelled invoice', facture({ statut: 'Annulée' }), true, false],
  ])('%s → %s', (_cas, e, peutEcrire, attendu) => {
    expect(peutRelancer('factures_demenagement', e, peutEcrire)).toBe(attendu);
  });

  it('only invoices of the invoice table', () => {
    expect(peutRelancer('caisse_demenagement', facture(), true)).toBe(false);
  });

  it('writes today on the record alone; the list line reads it back', () => {
    const changement = changementRelance(facture(), new Date(2026, 11, 13, 23, 59));
    expect(changement).toEqual({ id: 'f-1', derniere_relance: '13/12/2026' });
    expect(mentionRelance({ ...facture(), ...changement })).toBe('Relancé le 13/12/2026');
    expect(mentionRelance(facture())).toBeUndefined();
    expect(joindreMentions("Devis d'origine : DEV-2026-0002", 'Relancé le 13/12/2026')).toBe("Devis d'origine : DEV-2026-0002 · Relancé le 13/12/2026");
    expect(joindreMentions(undefined, '')).toBeUndefined();
  });
});
