import { describe, expect, it } from 'vitest';

import { envoyerEncaissement } from './encaissement-lan';
import type { IssueMutation, MutationExterne, OptionsEnvoi } from './source';

const F = 'factures_demenagement';
const C = 'caisse_demenagement';
const affichee = { id: 'f1', op_uuid: 'op-affiche', version_enregistrement: 3, numero_facture: 'FAC-2026-0004', montant_verse: 60_000, statut: 'Acompte versé' };
const envoi = {
  facture: { table: F, modification: { id: 'f1', montant_verse: 90_000, reste_a_payer: 0, statut: 'Payée & Soldée' }, versionBase: 3 },
  ligne: { table: C, enregistrement: { numero_piece: 'REC-2026-provisoire-1234', montant_entree: 30_000, facture_id: 'f1' } },
};

async function envoyerAvec(reponse: IssueMutation) {
  const envoyees: MutationExterne[] = [];
  const options: (OptionsEnvoi | undefined)[] = [];
  let n = 0;
  const issue = await envoyerEncaissement(
    { [F]: [affichee] },
    async (m, o) => {
      envoyees.push(m);
      options.push(o);
      return reponse;
    },
    envoi,
    { maintenant: () => new Date('2026-03-10T08:00:00.000Z'), nouvelId: () => `uuid-${++n}` },
  );
  return { issue, envoyees, options };
}

describe('paiement envoyé depuis un téléphone', () => {
  it('part en un seul lot : la facture sur la version affichée, puis la ligne de caisse', async () => {
    const stockee = { ...affichee, montant_verse: 90_000, version_enregistrement: 4 };
    const { issue, envoyees, options } = await envoyerAvec({ ok: true, records: [stockee, { id: 'l1', numero_piece: 'REC-2026-0007' }] });
    expect(envoyees).toHaveLength(1);
    // A refusal leaves no conflict to settle on the phone.
    expect(options).toEqual([{ sansConflit: true }]);
    const lot = envoyees[0]!;
    if (lot.type !== 'lot') throw new Error('un lot était attendu');
    expect(lot.table).toBe(F);
    expect(lot.mutations.map((m) => [m.type, m.table, m.base_version, m.op_precedent])).toEqual([
      ['upsert', F, 3, 'op-affiche'],
      ['upsert', C, 0, undefined],
    ]);
    // The shown copy travels with the invoice's part, to be the phone's side of a conflict.
    expect(lot.mutations[0]!.affiche).toEqual(affichee);
    const [facture, ligne] = lot.mutations.map((m) => (m.type === 'upsert' ? m.record : {}));
    expect(facture).toMatchObject({ id: 'f1', numero_facture: 'FAC-2026-0004', montant_verse: 90_000, statut: 'Payée & Soldée', version_enregistrement: 4 });
    expect(ligne).toMatchObject({ numero_piece: 'REC-2026-provisoire-1234', montant_entree: 30_000, facture_id: 'f1', version_enregistrement: 1 });
    expect(new Set([lot.op_uuid, ...lot.mutations.map((m) => m.op_uuid)]).size).toBe(3);
    expect(issue).toEqual({ ok: true, facture: stockee, ligne: { id: 'l1', numero_piece: 'REC-2026-0007' }, horsLigne: false });
  });

  it.each([
    ['conflit : rien n’est enregistré', { ok: false, conflit: true, message: 'Paiement non enregistré.' }, { ok: false, conflit: true, facturePayee: false, message: 'Paiement non enregistré.' }],
    ['refus', { ok: false, message: 'Rôle insuffisant.' }, { ok: false, conflit: false, facturePayee: false, message: 'Rôle insuffisant.' }],
    ['hors ligne : le lot attend dans la file', { ok: true, horsLigne: true }, { ok: true, horsLigne: true, facture: { id: 'f1', montant_verse: 90_000 } }],
    ['ancien appareil maître : la facture prise, la ligne refusée', { ok: false, partiel: true, message: 'Refusé.' }, { ok: false, conflit: false, facturePayee: true }],
  ] as [string, IssueMutation, Record<string, unknown>][])('%s', async (_nom, reponse, attendu) => {
    const { issue, envoyees } = await envoyerAvec(reponse);
    expect(envoyees).toHaveLength(1);
    expect(issue).toMatchObject(attendu);
    if (reponse.partiel) expect(issue).toMatchObject({ message: expect.stringContaining('(Refusé.)') });
  });
});
