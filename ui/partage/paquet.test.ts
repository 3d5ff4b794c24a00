import { describe, expect, it } from 'vitest';

import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { creerDepotMemoire } from '../records/depot-memoire';
import { base64EnOctets, type DemandeEnregistrement } from '../platform/enregistrer-fichier';
import { exporterPaquet, importerPaquet, resoudreConflit } from './operations-paquet';
import { lireConflitsStockes } from './conflits';

// Sync packets between two in-memory installations: export, import, tombstones, conflicts.

const T = CATALOGUE[1]!.table;
const maintenant = () => new Date('2026-07-01T12:00:00.000Z');

async function exporter(depot: DepotEnregistrements) {
  let demande: DemandeEnregistrement | undefined;
  const message = await exporterPaquet({
    depot,
    maintenant,
    enregistrer: async (d) => {
      demande = d;
      return { ok: true, chemin: d.nomFichier, message: `Fichier « ${d.nomFichier} » téléchargé.` };
    },
  });
  return { message, demande: demande!, texte: new TextDecoder().decode(base64EnOctets(demande!.contenuBase64)) };
}

const fiche = (id: string, version: number, autres: Record<string, unknown> = {}) => ({
  id, op_uuid: `op-${id}-${version}`, cree_le: '2026-01-01T00:00:00.000Z', modifie_le: '2026-01-01T00:00:00.000Z',
  version_enregistrement: version, est_exemple: false, est_formation: false, nom_client: 'Ngoma', ...autres,
});

describe('paquets de synchronisation', () => {
  it('exporte sans les fiches de formation, avec les tombstones ; même appareil émetteur d’un export à l’autre', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(T, { nom_client: 'Formation' }, 'chef', true);
    await depot.supprimerEnregistrements(T, ['a', 'b'], 'chef');
    const { message, demande, texte } = await exporter(depot);
    expect(message).toBe('Paquet de synchronisation exporté (incluant 2 suppression(s)). Fichier « sync-kvl-1782907200000.json » téléchargé.');
    expect(demande).toMatchObject({ nomFichier: 'sync-kvl-1782907200000.json', typeMime: 'application/json', ouvrirApres: false });
    const paquet = JSON.parse(texte);
    expect(texte).toBe(JSON.stringify(paquet, null, 2));
    expect(Object.keys(paquet)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
    expect(Object.keys(paquet.tables)).toEqual(CATALOGUE.map((m) => m.table));
    expect(Object.values(paquet.tables)).toEqual(CATALOGUE.map(() => []));
    expect(paquet.tombstones.map((t: { id: string }) => t.id)).toEqual(['a', 'b']);
    expect(paquet).toMatchObject({ version_format: 1, genere_le: '2026-07-01T12:00:00.000Z' });
    expect(paquet.appareil_emetteur).toMatch(/^kvl-[0-9a-f]{12}$/);
    expect(JSON.parse((await exporter(depot)).texte).appareil_emetteur).toBe(paquet.appareil_emetteur);
  });

  it('importe : ajoute avec les métadonnées de l’émetteur, remplace le plus récent, la tombstone gagne, conflits retrouvés au second import', async () => {
    const a = creerDepotMemoire();
    const b = creerDepotMemoire();
    for (const [depot, f] of [
      [a, fiche('nouvelle', 3)], [a, fiche('plus-recente', 3, { nom_client: 'A' })], [b, fiche('plus-recente', 2)],
      [a, fiche('plus-ancienne', 3)], [b, fiche('plus-ancienne', 4, { nom_client: 'B garde' })],
      [a, fiche('conflit', 4, { nom_client: 'Chez A' })], [b, fiche('conflit', 4, { nom_client: 'Chez B' })],
      [a, fiche('pareille', 2, { op_uuid: 'op-x', modifie_le: '2026-02-02T00:00:00.000Z' })], [b, fiche('pareille', 2)],
      [b, fiche('supprimee-chez-a', 9)],
    ] as const) await depot.ecrireLigne(T, f);
    await a.supprimerEnregistrements(T, ['supprimee-chez-a'], 'chef');
    const { texte } = await exporter(a);

    const premier = await importerPaquet({ depot: b, texte, utilisateur: 'patron' });
    expect(premier.message).toBe('Synchronisation : 1 ajouté(s), 1 mis à jour, 1 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(premier.conflits).toEqual([{ table: T, id: 'conflit', local: fiche('conflit', 4, { nom_client: 'Chez B' }), distant: fiche('conflit', 4, { nom_client: 'Chez A' }), source: 'paquet' }]);
    expect(await b.lireEnregistrement(T, 'nouvelle')).toEqual(fiche('nouvelle', 3));
    expect(await b.lireEnregistrement(T, 'plus-recente')).toEqual(fiche('plus-recente', 3, { nom_client: 'A' }));
    expect(await b.lireEnregistrement(T, 'plus-ancienne')).toEqual(fiche('plus-ancienne', 4, { nom_client: 'B garde' }));
    expect(await b.lireEnregistrement(T, 'supprimee-chez-a')).toBeUndefined();
    expect((await b.lireTombstones()).map((t) => t.id)).toEqual(['supprimee-chez-a']);
    // Each written record has its journal entry, written with it.
    expect((await b.dernieresEntreesJournal(10)).map((e) => [e.action, e.cible])).toEqual([
      ['MODIFICATION', `${T}:plus-recente`],
      ['CREATION', `${T}:nouvelle`],
      ['SYNC_TOMBSTONES', 'sync_locale'],
    ]);

    const second = await importerPaquet({ depot: b, texte, utilisateur: 'patron' });
    expect(second.message).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(second.conflits).toEqual(premier.conflits);
  });

  it('résoudre 4 contre 4 écrit 5 et le journalise ; le conflit ne revient plus', async () => {
    const a = creerDepotMemoire({ maintenant });
    const b = creerDepotMemoire({ maintenant });
    await a.ecrireLigne(T, fiche('c1-0123456789', 4, { nom_client: 'Chez A' }));
    await b.ecrireLigne(T, fiche('c1-0123456789', 4, { nom_client: 'Chez B' }));
    const { texte } = await exporter(a);
    const { conflits } = await importerPaquet({ depot: b, texte, utilisateur: 'patron' });
    const r = await resoudreConflit({ depot: b, conflit: conflits[0]!, choix: 'distant', utilisateur: 'patron', maintenant, nouvelId: () => 'op-resolu' });
    expect(r).toEqual({ ok: true, valeur: 'Conflit résolu sur c1-0123456 (version distante appliquée).' });
    expect(await b.lireEnregistrement(T, 'c1-0123456789')).toEqual(fiche('c1-0123456789', 5, { nom_client: 'Chez A', op_uuid: 'op-resolu', modifie_le: '2026-07-01T12:00:00.000Z' }));
    expect((await b.dernieresEntreesJournal(1))[0]).toMatchObject({ action: 'CONFLIT_RESOLU_DISTANT', cible: `${T}:c1-0123456789`, details: 'version=5', utilisateur: 'patron' });
    // Kept in the store until settled, dropped with the write.
    expect(await lireConflitsStockes(b)).toEqual([]);
    // The other side now sees a newer version: it takes it without a conflict.
    expect((await importerPaquet({ depot: a, texte: (await exporter(b)).texte, utilisateur: 'chef' })).message).toBe(
      'Synchronisation : 0 ajouté(s), 1 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
  });

  it('suppressions : la tombstone locale plus récente gagne, la tombstone du paquet plus ancienne qu’une modification locale devient un conflit', async () => {
    const t0 = '2026-03-01T00:00:00.000Z';
    const b = creerDepotMemoire({ maintenant: () => new Date('2026-05-01T00:00:00.000Z') });
    // Deleted here on 1 May; the packet's copies were last changed before (stays deleted) or after (comes back).
    await b.supprimerEnregistrements(T, ['supprimee-ici', 'recreee-ailleurs'], 'patron');
    // Edited here on 1 April, deleted by the sender on 1 March (conflict) / edited here on 1 Feb (deleted).
    await b.ecrireLigne(T, fiche('modifiee-ici', 2, { modifie_le: '2026-04-01T00:00:00.000Z' }));
    await b.ecrireLigne(T, fiche('vieille-ici', 2, { modifie_le: '2026-02-01T00:00:00.000Z' }));
    const paquet = {
      tables: { [T]: [fiche('supprimee-ici', 7, { modifie_le: t0 }), fiche('recreee-ailleurs', 7, { modifie_le: '2026-06-01T00:00:00.000Z' })] },
      tombstones: ['modifiee-ici', 'vieille-ici'].map((id) => ({ table: T, id, deleted_at: t0, deleted_by: 'chef' })),
    };
    const r = await importerPaquet({ depot: b, texte: JSON.stringify(paquet), utilisateur: 'patron' });
    expect(r.message).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 1 supprimé(s), 1 conflit(s) à arbitrer.');
    expect((await b.lireTable(T)).map((e) => e['id']).sort()).toEqual(['modifiee-ici', 'recreee-ailleurs']);
    expect(r.conflits).toEqual([expect.objectContaining({ id: 'modifiee-ici', source: 'paquet', supprimeDistant: true })]);
    expect((await lireConflitsStockes(b)).map((c) => c.id)).toEqual(['modifiee-ici']);
    // Choosing the packet's side deletes the record; the conflict leaves the store.
    expect((await resoudreConflit({ depot: b, conflit: r.conflits[0]!, choix: 'distant', utilisateur: 'patron', maintenant, nouvelId: () => 'op-r' })).ok).toBe(true);
    expect(await b.lireEnregistrement(T, 'modifiee-ici')).toBeUndefined();
    expect(await lireConflitsStockes(b)).toEqual([]);
  });

  it('fichiers invalides ou incomplets', async () => {
    const depot = creerDepotMemoire();
    for (const texte of ['pas du JSON', '[1,2]', 'null']) expect((await importerPaquet({ depot, texte, utilisateur: 'u' })).message).toBe('Fichier de synchronisation invalide.');
    expect((await importerPaquet({ depot, texte: JSON.stringify({ tables: { [T]: 'pas un tableau' } }), utilisateur: 'u' })).message).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    const r = await importerPaquet({ depot, texte: JSON.stringify({ tables: { [T]: [fiche('ok', 1), { id: 'x', nom_client: ['liste'] }, { id: 7 }] } }), utilisateur: 'u' });
    expect(r.message).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer. 2 fiche(s) invalide(s) ignorée(s).');
    expect((await depot.lireTable(T)).map((e) => e['id'])).toEqual(['ok']);
    // A store that fails part-way: the single message.
    const casse = { ...depot, ecrireEnregistrement: async () => Promise.reject(new Error('disque plein')) };
    expect((await importerPaquet({ depot: casse, texte: JSON.stringify({ tables: { [T]: [fiche('autre', 1)] } }), utilisateur: 'u' })).message).toBe('Fichier de synchronisation invalide.');
  });
});
