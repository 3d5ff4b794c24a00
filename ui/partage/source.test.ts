import { describe, expect, it } from 'vitest';

import { ErreurDepot } from '../records/depot';
import { creerDepotMemoire } from '../records/depot-memoire';
import { sourceExterne, sourceLocale, type IssueMutation, type MutationExterne } from './source';

const TABLE = 'factures_demenagement';
const MAINTENANT = new Date('2026-12-01T08:00:00.000Z');

function envoiEnregistre(reponses: (IssueMutation | Error)[]) {
  const envoyees: MutationExterne[] = [];
  const envoyer = async (m: MutationExterne): Promise<IssueMutation> => {
    envoyees.push(structuredClone(m));
    const r = reponses.shift() ?? { ok: true };
    if (r instanceof Error) throw r;
    return r;
  };
  let n = 0;
  const source = (tables = {}) => sourceExterne(tables, envoyer, { maintenant: () => MAINTENANT, nouvelId: () => `uuid-${++n}` });
  return { envoyees, source };
}

describe('source locale', () => {
  it('lit selon le mode formation, la modification la plus récente en tête, en ignorant ce qui n’est pas un objet', async () => {
    let t = 0;
    const depot = creerDepotMemoire({ maintenant: () => new Date(Date.UTC(2026, 0, 1, 0, 0, t++)) });
    await depot.ecrireEnregistrement(TABLE, { numero_facture: 'A' }, 'patron');
    await depot.ecrireEnregistrement(TABLE, { numero_facture: 'B' }, 'patron');
    await depot.ecrireEnregistrement(TABLE, { numero_facture: 'F' }, 'patron', true);
    const lire = async (formation: boolean) => (await sourceLocale(depot, 'patron', formation).lire(TABLE)).map((e) => e['numero_facture']);
    expect(await lire(false)).toEqual(['B', 'A']);
    expect(await lire(true)).toEqual(['F']);
  });

  it('écrit par Write record (la version monte), supprime par Delete records, et rend le message du dépôt quand il refuse', async () => {
    const depot = creerDepotMemoire();
    const source = sourceLocale(depot, 'patron', false);
    const cree = await source.enregistrer(TABLE, { numero_facture: 'A', est_exemple: false }, null);
    expect(cree.ok && cree.enregistrement['version_enregistrement']).toBe(1);
    const id = cree.ok ? String(cree.enregistrement['id']) : '';
    const modifie = await source.enregistrer(TABLE, { id, numero_facture: 'A2', est_exemple: false }, 1);
    expect(modifie.ok && modifie.enregistrement['version_enregistrement']).toBe(2);
    expect(await source.supprimer(TABLE, [id, 'absent'])).toEqual({ ok: true, nombre: 2 });
    expect(await depot.lireTable(TABLE)).toEqual([]);
    expect((await depot.dernieresEntreesJournal(5)).map((e) => e.action)).toEqual(['SUPPRESSION_GROUPEE', 'MODIFICATION', 'CREATION']);

    const refusant = { ...depot, ecrireEnregistrement: async () => Promise.reject(new ErreurDepot("Impossible d'écrire dans la base locale : disque plein")) };
    expect(await sourceLocale(refusant, 'patron', false).enregistrer(TABLE, { numero_facture: 'X' }, null)).toEqual({
      ok: false,
      conflit: false,
      message: "Impossible d'écrire dans la base locale : disque plein",
    });
  });
});

describe('source externe (appareil secondaire)', () => {
  it('lit les lignes du snapshot hors formation ; une table absente est vide', async () => {
    const { source } = envoiEnregistre([]);
    const s = source({ [TABLE]: [{ id: 'a', modifie_le: '1' }, { id: 'b', est_formation: true }, 'abîmé', null, { id: 'c', modifie_le: '2' }] });
    expect((await s.lire(TABLE)).map((e) => e['id'])).toEqual(['c', 'a']);
    expect(await s.lire('missions_demenagement')).toEqual([]);
  });

  it('prépare l’enregistrement envoyé : nouveaux id et op_uuid, version = base + 1, cree_le gardé, modifie_le maintenant, hors formation', async () => {
    const { envoyees, source } = envoiEnregistre([{ ok: true }, { ok: true, record: { id: 'x', version_enregistrement: 5 } }]);
    const s = source();
    const nouveau = await s.enregistrer(TABLE, { numero_facture: 'N' }, null);
    const modifie = await s.enregistrer(TABLE, { id: 'x', numero_facture: 'M', cree_le: '2026-01-01T00:00:00.000Z' }, 4);
    expect(envoyees).toEqual([
      {
        type: 'upsert',
        table: TABLE,
        base_version: 0,
        record: { numero_facture: 'N', id: 'uuid-1', op_uuid: 'uuid-2', version_enregistrement: 1, cree_le: MAINTENANT.toISOString(), modifie_le: MAINTENANT.toISOString(), est_formation: false },
      },
      {
        type: 'upsert',
        table: TABLE,
        base_version: 4,
        record: { id: 'x', numero_facture: 'M', cree_le: '2026-01-01T00:00:00.000Z', op_uuid: 'uuid-3', version_enregistrement: 5, modifie_le: MAINTENANT.toISOString(), est_formation: false },
      },
    ]);
    expect(nouveau).toMatchObject({ ok: true, enregistrement: { id: 'uuid-1' } });
    expect(modifie).toEqual({ ok: true, enregistrement: { id: 'x', version_enregistrement: 5 } });
  });

  it.each([
    [{ conflit: true }, { ok: false, conflit: true, message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.' }],
    [{ conflit: true, message: 'Version 3 sur le maître' }, { ok: false, conflit: true, message: 'Version 3 sur le maître' }],
    [{ horsLigne: true }, { ok: true, message: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.' }],
    [{ ok: false }, { ok: false, conflit: false, message: "Enregistrement refusé par l'appareil maître." }],
    [{ ok: false, message: 'Rôle insuffisant' }, { ok: false, conflit: false, message: 'Rôle insuffisant' }],
    [new Error('réseau coupé'), { ok: false, conflit: false, message: 'réseau coupé' }],
  ])('issue %j', async (reponse, attendu) => {
    const { source } = envoiEnregistre([reponse]);
    expect(await source().enregistrer(TABLE, { numero_facture: 'N' }, null)).toMatchObject(attendu);
  });

  it('supprime par une mutation par id et s’arrête au premier refus', async () => {
    const { envoyees, source } = envoiEnregistre([{ ok: true }, { horsLigne: true }, { ok: false }, { ok: true }]);
    const issue = await source().supprimer(TABLE, ['a', 'b', 'c', 'd']);
    expect(issue).toEqual({ ok: false, message: "Suppression refusée par l'appareil maître." });
    expect(envoyees).toEqual(['a', 'b', 'c'].map((id) => ({ type: 'delete', table: TABLE, id })));
    const tout = envoiEnregistre([{ ok: true }, { ok: true }]);
    expect(await tout.source().supprimer(TABLE, ['a', 'b'])).toEqual({ ok: true, nombre: 2 });
  });
});

