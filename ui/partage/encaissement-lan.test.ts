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

async function envoyerAvec(reponses: IssueMutation[]) {
  const envoyees: MutationExterne[] = [];
  const options: (OptionsEnvoi | undefined)[] = [];
  let n = 0;
  const issue = await envoyerEncaissement(
    { [F]: [affichee] },
    async (m, o) => {
      envoyees.push(m);
      options.push(o);
      return reponses.shift() ?? { ok: true };
    },
    envoi,
    { maintenant: () => new Date('2026-03-10T08:00:00.000Z'), nouvelId: () => `uuid-${++n}` },
  );
  return { issue, envoyees, options };
}

describe('paiement envoyé depuis un téléphone', () => {
  it('la facture part d’abord sur la version affichée, puis la ligne de caisse', async () => {
    const { issue, envoyees, options } = await envoyerAvec([{ ok: true }, { ok: true }]);
    // A refusal leaves no conflict to settle on the phone.
    expect(options).toEqual([{ sansConflit: true }, { sansConflit: true }]);
    expect(envoyees.map((m) => [m.type, m.table, m.base_version, m.op_precedent])).toEqual([
      ['upsert', F, 3, 'op-affiche'],
      ['upsert', C, 0, undefined],
    ]);
    const [facture, ligne] = envoyees.map((m) => (m.type === 'upsert' ? m.record : {}));
    expect(facture).toMatchObject({ id: 'f1', numero_facture: 'FAC-2026-0004', montant_verse: 90_000, statut: 'Payée & Soldée', version_enregistrement: 4 });
    expect(ligne).toMatchObject({ numero_piece: 'REC-2026-provisoire-1234', montant_entree: 30_000, facture_id: 'f1', version_enregistrement: 1 });
    expect(issue).toMatchObject({ ok: true, horsLigne: false });
  });

  it.each([
    ['conflit : rien d’autre n’est envoyé', [{ ok: false, conflit: true }], 1, { ok: false, conflit: true, facturePayee: false }],
    ['refus de la facture : rien d’autre', [{ ok: false, message: 'Rôle insuffisant.' }], 1, { ok: false, conflit: false, facturePayee: false, message: 'Rôle insuffisant.' }],
    ['hors ligne : les deux attendent dans la file', [{ ok: true, horsLigne: true }, { ok: true, horsLigne: true }], 2, { ok: true, horsLigne: true }],
    ['ligne refusée après la facture', [{ ok: true }, { ok: false, message: 'Refusé.' }], 2, { ok: false, facturePayee: true }],
  ] as [string, IssueMutation[], number, Record<string, unknown>][])('%s', async (_nom, reponses, nombre, attendu) => {
    const { issue, envoyees } = await envoyerAvec(reponses);
    expect(envoyees).toHaveLength(nombre);
    expect(issue).toMatchObject(attendu);
  });
});
