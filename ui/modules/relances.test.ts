import { describe, expect, it } from 'vitest';

import { sourceExterne, type MutationExterne } from '../partage/source';
import { calculerChamps, trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { versionDeBase } from './formulaire';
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

describe('relance sur un téléphone', () => {
  it('one upsert over the version shown: the whole invoice as displayed, with the day added', async () => {
    const affichee = { ...facture(), version_enregistrement: 3, op_uuid: 'op-3', telephone: '+242 05 000 00 02' };
    const envoyees: MutationExterne[] = [];
    const source = sourceExterne({ factures_demenagement: [affichee] }, async (m) => {
      envoyees.push(m);
      return { ok: true };
    }, { maintenant: () => new Date('2026-12-13T10:00:00Z'), nouvelId: () => 'op-4' });
    const issue = await source.enregistrer('factures_demenagement', changementRelance(affichee, new Date(2026, 11, 13)), versionDeBase(affichee));
    expect(issue.ok).toBe(true);
    expect(envoyees).toHaveLength(1);
    const m = envoyees[0]!;
    expect(m).toMatchObject({ type: 'upsert', table: 'factures_demenagement', base_version: 3, op_precedent: 'op-3' });
    const record = (m as { record: Enregistrement }).record;
    expect(record).toMatchObject({ id: 'f-1', numero_facture: 'FAC-2026-0007', reste_a_payer: 30000, telephone: '+242 05 000 00 02', derniere_relance: '13/12/2026', version_enregistrement: 4 });
  });
});
