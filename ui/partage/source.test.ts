import { describe, expect, it } from 'vitest';

import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import type { Enregistrement } from '../records/catalogue';
import { ErreurDepot } from '../records/depot';
import { creerDepotMemoire } from '../records/depot-memoire';
import { sourceExterne, sourceLocale, type IssueMutation, type MutationExterne } from './source';

const TABLE = 'factures_demenagement';
const table = JSON.parse(readFileSync(fileURLToPath(new URL('../../tests/donnees/ecriture-enregistrement.json', import.meta.url)), 'utf8')) as {
  maintenant: string;
  op_uuid: string;
  cas: { nom: string; stocke: Enregistrement | null; donne: Enregistrement; attendu: Enregistrement }[];
};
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

describe('source locale : pas d’écrasement silencieux', () => {
  it('un formulaire ouvert sur la version 1 ne recouvre pas la version 2 arrivée entre-temps : conflit « Cet ordinateur », rien d’écrit', async () => {
    const depot = creerDepotMemoire();
    const conflits: unknown[] = [];
    const source = sourceLocale(depot, 'patron', false, (c) => void conflits.push(c));
    const cree = await source.enregistrer(TABLE, { numero_facture: 'F-1', montant_paye: 0 }, null);
    const id = cree.ok ? String(cree.enregistrement['id']) : '';
    // A payment pulled from a phone while the office's form was open.
    await depot.ecrireEnregistrement(TABLE, { id, montant_paye: 5000 }, 'caissier');
    const issue = await source.enregistrer(TABLE, { id, numero_facture: 'F-1 bis', montant_paye: 0 }, 1);
    expect(issue).toEqual({ ok: false, conflit: true, message: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.' });
    expect(await depot.lireEnregistrement(TABLE, id)).toMatchObject({ montant_paye: 5000, version_enregistrement: 2 });
    expect(conflits).toEqual([
      expect.objectContaining({ table: TABLE, id, source: 'local', local: expect.objectContaining({ numero_facture: 'F-1 bis' }), distant: expect.objectContaining({ montant_paye: 5000 }) }),
    ]);
    // The same edit based on the stored version goes through.
    expect((await source.enregistrer(TABLE, { id, numero_facture: 'F-1 bis' }, 2)).ok).toBe(true);
  });
});

describe('source externe (appareil secondaire)', () => {
  it('lit les lignes du snapshot hors formation ; une table absente est vide', async () => {
    const { source } = envoiEnregistre([]);
    const s = source({ [TABLE]: [{ id: 'a', modifie_le: '1' }, { id: 'b', est_formation: true }, 'abîmé', null, { id: 'c', modifie_le: '2' }] });
    expect((await s.lire(TABLE)).map((e) => e['id'])).toEqual(['c', 'a']);
    expect(await s.lire('missions_demenagement')).toEqual([]);
  });

  it('tamponne par la règle partagée depuis la fiche affichée : version au-dessus de la base et du stocké, op_precedent, création gardée', async () => {
    const { envoyees, source } = envoiEnregistre([{ ok: true }, { ok: true, record: { id: 'x', version_enregistrement: 6 } }, { ok: true }]);
    const affichee = { id: 'x', numero_facture: 'A', op_uuid: 'op-maitre', version_enregistrement: 5, cree_le: '2026-01-01T00:00:00.000Z', est_exemple: false, est_formation: false };
    const s = source({ [TABLE]: [affichee] });
    const nouveau = await s.enregistrer(TABLE, { numero_facture: 'N' }, null);
    const modifie = await s.enregistrer(TABLE, { id: 'x', numero_facture: 'M', version_enregistrement: 99, cree_le: 'x' }, 5);
    await s.enregistrer(TABLE, { id: 'y', numero_facture: 'Y' }, 4);
    const maintenant = MAINTENANT.toISOString();
    expect(envoyees).toEqual([
      {
        op_uuid: 'uuid-2', type: 'upsert', table: TABLE, base_version: 0,
        record: { numero_facture: 'N', id: 'uuid-1', op_uuid: 'uuid-2', version_enregistrement: 1, cree_le: maintenant, modifie_le: maintenant, est_exemple: false, est_formation: false },
      },
      {
        op_uuid: 'uuid-3', type: 'upsert', table: TABLE, base_version: 5, op_precedent: 'op-maitre',
        record: { ...affichee, numero_facture: 'M', op_uuid: 'uuid-3', version_enregistrement: 6, modifie_le: maintenant },
      },
      {
        op_uuid: 'uuid-4', type: 'upsert', table: TABLE, base_version: 4,
        record: { id: 'y', numero_facture: 'Y', op_uuid: 'uuid-4', version_enregistrement: 5, cree_le: maintenant, modifie_le: maintenant, est_exemple: false, est_formation: false },
      },
    ]);
    expect(nouveau).toMatchObject({ ok: true, enregistrement: { id: 'uuid-1' } });
    expect(modifie).toEqual({ ok: true, enregistrement: { id: 'x', version_enregistrement: 6 } });
  });

  it('donne la même fiche que l’écriture du dépôt pour chaque cas de la table partagée', async () => {
    const cas = table.cas.filter((c) => c.stocke === null || typeof c.stocke['cree_le'] === 'string');
    for (const c of cas) {
      const { envoyees } = envoiEnregistre([]);
      const s = sourceExterne(c.stocke ? { [TABLE]: [c.stocke] } : {}, async (m) => (envoyees.push(m), { ok: true }), { maintenant: () => new Date(table.maintenant) });
      const versionStockee = c.stocke?.['version_enregistrement'];
      await s.enregistrer(TABLE, { ...c.donne, op_uuid: table.op_uuid }, typeof versionStockee === 'number' ? versionStockee : null);
      expect(envoyees[0]!.type === 'upsert' && envoyees[0]!.record, c.nom).toEqual(c.attendu);
    }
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
    expect(envoyees).toEqual(['a', 'b', 'c'].map((id, i) => ({ op_uuid: `uuid-${i + 1}`, type: 'delete', table: TABLE, id })));
    const tout = envoiEnregistre([{ ok: true }, { ok: true }]);
    expect(await tout.source().supprimer(TABLE, ['a', 'b'])).toEqual({ ok: true, nombre: 2 });
  });
});

