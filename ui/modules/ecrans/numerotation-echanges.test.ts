// Invoice numbers along every road a record takes into the main store: a phone's offline queue
// pulled by the main device, a CSV import, a packet from another device. No duplicates, no
// holes, provisional numbers replaced.

import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto';
import { describe, expect, it, vi } from 'vitest';

import { CATALOGUE, type Enregistrement } from '../../records/catalogue';
import { ouvrirDepotIdb } from '../../records/depot-idb';
import { creerDepotMemoire } from '../../records/depot-memoire';
import { STATUT_ANNULEE } from '../../records/numerotation';
import { appliquerMutations } from '../../partage/cycle';
import { construireInstantane } from '../../partage/instantane';
import { construirePaquet } from '../../partage/paquet';
import { importerPaquet } from '../../partage/operations-paquet';
import { sourceExterne, sourceLocale, type MutationExterne } from '../../partage/source';
import { valeursNouveauFormulaire, enregistrementASauver } from '../formulaire';
import { importerOctetsCsv } from './operations-echanges';

const module3 = CATALOGUE[2]!;
const F = module3.table;
const LE_10_MARS = new Date(2026, 2, 10, 9, 0, 0);

const ouvrir = () => ouvrirDepotIdb({ fabrique: new IDBFactory() });
const numeros = async (depot: { lireTable(t: string): Promise<Enregistrement[]> }) => (await depot.lireTable(F)).map((e) => String(e['numero_facture'])).sort();
const suite = (prefixe: string, n: number) => Array.from({ length: n }, (_, i) => `${prefixe}-2026-${String(i + 1).padStart(4, '0')}`);

function nouvelleFacture(client: string, membres: Record<string, unknown> = {}): Enregistrement {
  const v = { ...valeursNouveauFormulaire(module3, null, LE_10_MARS), nom_client: client, code_formule: 'FRM-1', quantite: 1, prix_unitaire: 1000, montant_verse: 0, ...membres };
  return enregistrementASauver(module3, v, null);
}

describe('téléphone hors ligne puis synchronisé', () => {
  it('trois factures créées hors ligne reçoivent les numéros suivants à l’application, même modifiées avant de les voir', async () => {
    const depot = await ouvrir();
    const principal = sourceLocale(depot, 'patron', false);
    // The phone queues its changes while the network is away.
    const file: MutationExterne[] = [];
    let n = 0;
    const telephone = sourceExterne({}, async (m) => (file.push(m), { horsLigne: true }), { nouvelId: () => `tel-${++n}`, maintenant: () => LE_10_MARS });
    const issues = [];
    for (const client of ['A', 'B', 'C']) issues.push(await telephone.enregistrer(F, nouvelleFacture(client), null));
    expect(issues.every((i) => i.ok && /provisoire/.test(String(i.enregistrement['numero_facture'])))).toBe(true);
    // A second edit of the first invoice, still with its provisional number, queued after it.
    const premiere = file[0]!;
    if (premiere.type !== 'upsert') throw new Error('upsert attendu');
    file.push({ type: 'upsert', table: F, op_uuid: 'tel-modif', op_precedent: premiere.op_uuid, record: { ...premiere.record, op_uuid: 'tel-modif', observations: 'Étage 3' } });
    // Meanwhile the owner made two invoices on the main device.
    for (const client of ['P1', 'P2']) expect((await principal.enregistrer(F, nouvelleFacture(client), null)).ok).toBe(true);

    const issue = await appliquerMutations(depot, file.map((m) => ({ ...m, utilisateur: 'awa' })));
    expect(issue).toEqual({ appliquees: 4, conflits: [] });
    expect(await numeros(depot)).toEqual(suite('FAC', 5));
    const parClient = new Map((await depot.lireTable(F)).map((e) => [e['nom_client'], e]));
    expect(parClient.get('A')).toMatchObject({ numero_facture: 'FAC-2026-0003', observations: 'Étage 3' });
    // Applied twice (a pull handed again): nothing moves.
    expect(await appliquerMutations(depot, file.map((m) => ({ ...m, utilisateur: 'awa' })))).toEqual({ appliquees: 0, conflits: [] });
    expect(await numeros(depot)).toEqual(suite('FAC', 5));
    // The next snapshot carries the definitive numbers back to the phone.
    const instantane = await construireInstantane(depot);
    expect(instantane).not.toContain('provisoire');
    for (const numero of suite('FAC', 5)) expect(instantane).toContain(numero);
  });

  it('numérotation continue : une facture supprimée sur le téléphone est annulée sur l’appareil maître', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireParametre('structure', { numerotationContinue: true });
    const f = await depot.ecrireEnregistrement(F, nouvelleFacture('A'), 'patron');
    const issue = await appliquerMutations(depot, [{ type: 'delete', table: F, op_uuid: 'op-sup', id: f['id'], op_precedent: f['op_uuid'], utilisateur: 'awa' }]);
    expect(issue.appliquees).toBe(1);
    expect(await depot.lireEnregistrement(F, f['id'] as string)).toMatchObject({ statut: STATUT_ANNULEE, numero_facture: 'FAC-2026-0001', op_uuid: 'op-sup' });
    expect(await depot.lireTombstones()).toEqual([]);
  });
});

describe('import CSV de 50 lignes', () => {
  it('50 numéros à la suite, sans trou ; un numéro du fichier déjà pris reçoit le suivant et le message le dit', async () => {
    const depot = await ouvrir();
    const source = sourceLocale(depot, 'patron', false);
    expect((await source.enregistrer(F, nouvelleFacture('Déjà là'), null)).ok).toBe(true);
    const lignes = Array.from({ length: 50 }, (_, i) => `;Client ${i};1;1000`);
    const texte = ['N° devis / facture;Client / Entreprise;Voyages / Rotations;Tarif / voyage', 'FAC-2026-0001;Doublon;1;1000', ...lignes].join('\n');
    const messages: [string, string | undefined][] = [];
    const ctx = { module: module3, source, peutEcrire: true, apresImport: vi.fn(async () => undefined), signaler: (t: string, g?: string) => void messages.push([t, g]) };
    await importerOctetsCsv(ctx, new TextEncoder().encode(texte), LE_10_MARS);
    expect(await numeros(depot)).toEqual(suite('FAC', 52));
    expect(messages).toEqual([['51 ligne(s) importée(s) depuis le fichier CSV. 1 numéro déjà pris a été remplacé : FAC-2026-0001 → FAC-2026-0002.', 'info']]);
  });
});

describe('paquet d’un autre appareil', () => {
  it('les numéros du paquet déjà pris ici sont remplacés par les suivants ; le message le dit', async () => {
    const ici = await ouvrir();
    await ici.ecrireEnregistrement(F, nouvelleFacture('Ici'), 'patron');
    const ailleurs = creerDepotMemoire();
    for (const client of ['X', 'Y']) await ailleurs.ecrireEnregistrement(F, nouvelleFacture(client), 'autre');
    const tables = new Map(CATALOGUE.map((m) => [m.table, [] as Enregistrement[]]));
    tables.set(F, await ailleurs.lireTable(F));
    const paquet = JSON.stringify(construirePaquet('kvl-autre', '2026-03-10T10:00:00.000Z', tables, []));
    const { message } = await importerPaquet({ depot: ici, texte: paquet, utilisateur: 'patron' });
    expect(await numeros(ici)).toEqual(suite('FAC', 3));
    expect(message).toMatch(/2 numéros déjà pris ont été remplacés : FAC-2026-0001 → FAC-2026-0002, FAC-2026-0002 → FAC-2026-0003\.$/);
    // The same packet again changes nothing: the renumbered copies are newer here.
    await importerPaquet({ depot: ici, texte: paquet, utilisateur: 'patron' });
    expect(await numeros(ici)).toEqual(suite('FAC', 3));
  });

  it.each([
    [true, 'annulée, gardée'],
    [false, 'supprimée'],
  ])('une facture supprimée sur l’autre appareil, numérotation continue %s : %s', async (continue_) => {
    const ici = await ouvrir();
    await ici.ecrireParametre('structure', { numerotationContinue: continue_ });
    const facture = await ici.ecrireEnregistrement(F, nouvelleFacture('Ici'), 'patron');
    // Deleted on the other device after the last edit here.
    const tombstone = { table: F, id: String(facture['id']), deleted_at: '2099-01-01T00:00:00.000Z', deleted_by: 'autre' };
    const tables = new Map(CATALOGUE.map((m) => [m.table, [] as Enregistrement[]]));
    await importerPaquet({ depot: ici, texte: JSON.stringify(construirePaquet('kvl-autre', '2099-01-01T00:00:01.000Z', tables, [tombstone])), utilisateur: 'patron' });
    const apres = await ici.lireEnregistrement(F, String(facture['id']));
    if (continue_) expect(apres).toMatchObject({ numero_facture: 'FAC-2026-0001', statut: STATUT_ANNULEE });
    else expect(apres).toBeUndefined();
  });
});

