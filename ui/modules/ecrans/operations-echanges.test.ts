import { describe, expect, it, vi } from 'vitest';

import { MESSAGE_IMPORT_REFUSE } from '../../documents/csv';
import { CATALOGUE } from '../../records/catalogue';
import { creerDepotMemoire } from '../../records/depot-memoire';
import { sourceExterne, sourceLocale, type IssueMutation, type MutationExterne, type SourceEnregistrements } from '../../partage/source';
import { importerOctetsCsv } from './operations-echanges';

const module3 = CATALOGUE[2]!;
const fichier = new TextEncoder().encode('N° devis / facture;Client / Entreprise;Voyages / Rotations;Tarif / voyage\nF-1;A;2;1000\nF-2;B;1;500\nF-3;C;3;100\n');

function contexte(source: SourceEnregistrements | null, peutEcrire = true) {
  const messages: [string, string | undefined][] = [];
  const apresImport = vi.fn(async () => undefined);
  return { ctx: { module: module3, source, peutEcrire, apresImport, signaler: (t: string, g?: string) => void messages.push([t, g]) }, messages, apresImport };
}

describe('import CSV par le chemin d’enregistrement de l’écran', () => {
  it('appareil secondaire : une mutation upsert par ligne ; conflit non compté, hors ligne compté', async () => {
    const envoyees: MutationExterne[] = [];
    const reponses: IssueMutation[] = [{ ok: true }, { conflit: true }, { horsLigne: true }];
    let n = 0;
    const source = sourceExterne({}, async (m) => (envoyees.push(m), reponses.shift() ?? {}), { nouvelId: () => `uuid-${++n}`, maintenant: () => new Date('2026-12-01T08:00:00.000Z') });
    const { ctx, messages, apresImport } = contexte(source);
    await importerOctetsCsv(ctx, fichier, new Date(2026, 11, 1));
    expect(messages).toEqual([
      ['2 ligne(s) importée(s) depuis le fichier CSV. 1 ligne(s) refusée(s) : ligne 3 : Conflit détecté : choisissez la version dans la fenêtre de résolution.', 'info'],
    ]);
    expect(apresImport).toHaveBeenCalledTimes(1);
    expect(envoyees.map((m) => m.type === 'upsert' && [m.table, m.base_version, m.record['numero_facture'], m.record['montant_total']])).toEqual([
      ['factures_demenagement', 0, 'F-1', 2000],
      ['factures_demenagement', 0, 'F-2', 500],
      ['factures_demenagement', 0, 'F-3', 300],
    ]);
    const premier = envoyees[0]!;
    expect(premier.type === 'upsert' && premier.record).toMatchObject({ id: 'uuid-1', version_enregistrement: 1, est_exemple: false, est_formation: false });
  });

  it('appareil secondaire : toutes les lignes refusées, l’import échoue avec la raison et la liste ne se recharge pas', async () => {
    const source = sourceExterne({}, async () => ({ ok: false, message: 'Rôle Lecteur : modification refusée.' }), {
      nouvelId: () => 'uuid',
      maintenant: () => new Date('2026-12-01T08:00:00.000Z'),
    });
    const { ctx, messages, apresImport } = contexte(source);
    await importerOctetsCsv(ctx, fichier, new Date(2026, 11, 1));
    expect(messages).toEqual([
      ["Import CSV échoué : aucune des 3 ligne(s) du fichier n'a été enregistrée (lignes 2, 3, 4 : Rôle Lecteur : modification refusée).", 'erreur'],
    ]);
    expect(apresImport).not.toHaveBeenCalled();
  });

  it('appareil maître : de nouveaux enregistrements dans le dépôt, version 1', async () => {
    const depot = creerDepotMemoire();
    const { ctx } = contexte(sourceLocale(depot, 'patron', false));
    await importerOctetsCsv(ctx, fichier, new Date(2026, 11, 1));
    const lus = await depot.lireTable(module3.table);
    expect(lus.map((e) => [e['numero_facture'], e['version_enregistrement'], e['est_exemple']])).toEqual([
      ['F-1', 1, false],
      ['F-2', 1, false],
      ['F-3', 1, false],
    ]);
  });

  it('rôle lecteur : refusé, rien d’envoyé, pas de rechargement', async () => {
    const enregistrer = vi.fn();
    const { ctx, messages, apresImport } = contexte({ lire: vi.fn(), supprimer: vi.fn(), enregistrer }, false);
    await importerOctetsCsv(ctx, fichier, new Date());
    expect(messages).toEqual([[MESSAGE_IMPORT_REFUSE, 'erreur']]);
    expect(enregistrer).not.toHaveBeenCalled();
    expect(apresImport).not.toHaveBeenCalled();
  });
});
