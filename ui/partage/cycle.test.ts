import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto';
import { describe, expect, it, vi } from 'vitest';

import { ouvrirDepotIdb } from '../records/depot-idb';

import { creerDepotMemoire } from '../records/depot-memoire';
import type { DepotEnregistrements } from '../records/depot';
import { succes, echec, type Resultat } from '../platform/resultat';
import type { ResultatTirage } from '../platform/commandes-natives';
import { appliquerComptes, appliquerMutations, creerCyclePartage, fusionnerInvitations, type Acquittements } from './cycle';
import { lireConflitsStockes } from './conflits';
import { construireInstantane, creerConstructeurInstantane, META_INVITATIONS } from './instantane';

const TABLE = 'missions_demenagement';

/** A queued change; `precedent` is the op_uuid of the server's copy it replaced (none: a new record). */
function upsert(op: string, id: string, champs: Record<string, unknown> = {}, utilisateur = 'awa', precedent?: string) {
  return { type: 'upsert', table: TABLE, op_uuid: op, record: { id, op_uuid: op, ...champs }, utilisateur, ...(precedent ? { op_precedent: precedent } : {}) };
}
const supprimer = (op: string, id: string, utilisateur = 'awa', precedent?: string) => ({
  type: 'delete', table: TABLE, op_uuid: op, id, utilisateur, ...(precedent ? { op_precedent: precedent } : {}),
});

function tirage(partiel: Partial<ResultatTirage>): ResultatTirage {
  return { mutations: [], comptes_maj: null, invitations_maj: null, sessions: [], revision: 1, position: 0, instance: 'i1', ...partiel };
}

/**
 * A server that hands the same queue until a pull acknowledges its position; its revision rises
 * with every snapshot it takes and with `changer` (a phone's change), its run name with `redemarrer`.
 */
function serveurFactice(file: { position: number; mutation: Record<string, unknown> }[], extra: Partial<ResultatTirage> = {}) {
  const acquittements: (number | undefined)[] = [];
  const instantanes: string[] = [];
  let panne = false;
  let refusEnvoi = false;
  let revision = 1;
  let instance = 'i1';
  return {
    acquittements,
    instantanes,
    tomber: (v: boolean) => (panne = v),
    refuserEnvoi: (v: boolean) => (refusEnvoi = v),
    changer: () => revision++,
    redemarrer: () => (instance = `${instance}+`),
    file,
    commandes: {
      async tirerMutationsWifi(a?: Acquittements): Promise<Resultat<ResultatTirage>> {
        const acquitter = a?.acquitter;
        acquittements.push(acquitter);
        if (panne) return echec('Serveur arrêté');
        const reste = file.filter((m) => m.position > (acquitter ?? 0));
        const remis = { mutations: reste.map((m) => m.mutation), position: Math.max(0, ...reste.map((m) => m.position)) };
        return succes(tirage({ revision, instance, ...extra, ...remis }));
      },
      async majSnapshotWifi(texte: string): Promise<Resultat<{ ok: boolean; revision: number }>> {
        if (refusEnvoi) return echec('Serveur arrêté');
        instantanes.push(texte);
        return succes({ ok: true, revision: ++revision });
      },
    },
  };
}

async function journal(depot: DepotEnregistrements) {
  return (await depot.dernieresEntreesJournal(50)).map((e) => `${e.action} ${e.utilisateur} ${e.cible}`);
}

describe('appliquerMutations', () => {
  it("writes and deletes in the member's name and ignores what is not a module table", async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', { id: 'c1', identifiant: 'patron', role: 'proprietaire', actif: true });
    const issue = await appliquerMutations(depot, [
      upsert('o1', 'r1', { client: 'Kala' }),
      upsert('o2', 'r2', {}, ''),
      supprimer('o3', 'r2', 'bea', 'o2'),
      { type: 'upsert', table: 'comptes', op_uuid: 'o4', record: { id: 'c1', role: 'lecteur' }, utilisateur: 'awa' },
      { type: 'upsert', table: TABLE, op_uuid: 'o5', record: { client: 'sans id' } },
      { type: 'rename', table: TABLE, op_uuid: 'o6', id: 'r1' },
    ]);
    expect(issue).toEqual({ appliquees: 3, conflits: [] });
    expect(await depot.lireEnregistrement(TABLE, 'r1')).toMatchObject({ client: 'Kala', op_uuid: 'o1' });
    expect(await depot.lireEnregistrement(TABLE, 'r2')).toBeUndefined();
    expect((await depot.lireEnregistrement('comptes', 'c1'))?.['role']).toBe('proprietaire');
    expect(await journal(depot)).toEqual(
      expect.arrayContaining([`CREATION awa ${TABLE}:r1`, `CREATION collab_wifi ${TABLE}:r2`, `SUPPRESSION_GROUPEE bea ${TABLE}`]),
    );
  });

  it.each([
    ['two edits of one record', [upsert('o1', 'r1', { client: 'A' }, 'awa', 'op-0'), upsert('o2', 'r1', { client: 'B' }, 'awa', 'o1')]],
    ['an edit then its delete', [upsert('o1', 'r1', { client: 'A' }, 'awa', 'op-0'), supprimer('o2', 'r1', 'awa', 'o1')]],
    ['a delete then a new edit', [supprimer('o1', 'r1', 'awa', 'op-0'), upsert('o2', 'r1', { client: 'B' })]],
    ['a delete of an unknown id', [supprimer('o1', 'inconnu', 'awa', 'x')]],
  ])('a batch handed twice changes nothing the second time: %s', async (_nom, lot) => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'r1', op_uuid: 'op-0', client: 'Initial' }, 'patron');
    expect((await appliquerMutations(depot, lot)).conflits).toEqual([]);
    const avant = { table: await depot.lireTable(TABLE), tombstones: await depot.lireTombstones(), journal: await journal(depot) };
    expect(await appliquerMutations(depot, lot)).toEqual({ appliquees: 0, conflits: [] });
    expect({ table: await depot.lireTable(TABLE), tombstones: await depot.lireTombstones(), journal: await journal(depot) }).toEqual(avant);
  });

  it('never writes a phone change over a newer local version: the conflict is kept in the store, both versions shown', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'x', op_uuid: 'op-bureau-1', client: 'Initial', montant: 100 }, 'patron');
    // The office saved again after the last push; the phone edited the server's older copy.
    await depot.ecrireEnregistrement(TABLE, { id: 'x', op_uuid: 'op-bureau-2', montant: 150 }, 'patron');
    await depot.ecrireEnregistrement(TABLE, { id: 'y', op_uuid: 'op-y', client: 'Y' }, 'patron');
    const issue = await appliquerMutations(depot, [
      upsert('op-tel', 'x', { client: 'Téléphone', montant: 100 }, 'awa', 'op-bureau-1'),
      supprimer('op-tel-del', 'y', 'awa', 'op-y-ancien'),
      // The office deleted z; the phone edited it.
      upsert('op-tel-z', 'z', { client: 'Z' }, 'awa', 'op-z'),
      // A new record with an id the office already holds.
      upsert('op-tel-w', 'y', { client: 'W' }),
    ]);
    expect(issue.appliquees).toBe(0);
    expect(issue.conflits.map((c) => [c.id, c.source, c.local['op_uuid'] ?? null, c.distant['op_uuid'] ?? null, !!c.supprimeLocal, !!c.supprimeDistant])).toEqual([
      ['x', 'wifi', 'op-bureau-2', 'op-tel', false, false],
      ['y', 'wifi', 'op-y', null, false, true],
      ['z', 'wifi', null, 'op-tel-z', true, false],
      ['y', 'wifi', 'op-y', 'op-tel-w', false, false],
    ]);
    expect(await depot.lireEnregistrement(TABLE, 'x')).toMatchObject({ montant: 150, op_uuid: 'op-bureau-2' });
    expect(await depot.lireEnregistrement(TABLE, 'y')).toMatchObject({ client: 'Y' });
    expect(await depot.lireEnregistrement(TABLE, 'z')).toBeUndefined();
    // Kept until settled (one per record), and a redelivery raises nothing again.
    expect((await lireConflitsStockes(depot)).map((c) => c.id)).toEqual(['x', 'z', 'y']);
    expect(await appliquerMutations(depot, [upsert('op-tel', 'x', { client: 'Téléphone' }, 'awa', 'op-bureau-1')])).toEqual({ appliquees: 0, conflits: [] });
  });

  it('from a server that does not name the replaced record, an edit is checked against the version the server stamped', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'x', op_uuid: 'op-0', client: 'Initial' }, 'patron');
    // The server stamps one above the copy it replaced.
    const depuis = (op: string, version: number) => upsert(op, 'x', { client: op, version_enregistrement: version });
    expect((await appliquerMutations(depot, [depuis('op-a', 2), depuis('op-b', 3)])).appliquees).toBe(2);
    const issue = await appliquerMutations(depot, [depuis('op-c', 3), { ...depuis('op-d', 9), base_version: 3 }]);
    expect(issue.conflits.map((c) => [c.local['client'], c.distant['client']])).toEqual([['op-b', 'op-c']]);
    expect(await depot.lireEnregistrement(TABLE, 'x')).toMatchObject({ client: 'op-d', version_enregistrement: 4 });
  });

  it('a change handed over again after a later local edit (restart before the acknowledgement) is recognised, not re-applied', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'x', op_uuid: 'op-0', client: 'Initial' }, 'patron');
    const lot = [upsert('op-tel', 'x', { client: 'Téléphone' }, 'awa', 'op-0'), upsert('op-new', 'n', { client: 'Nouveau' })];
    expect((await appliquerMutations(depot, lot)).appliquees).toBe(2);
    await depot.ecrireEnregistrement(TABLE, { id: 'x', client: 'Bureau après' }, 'patron');
    await depot.supprimerEnregistrements(TABLE, ['n'], 'patron');
    expect(await appliquerMutations(depot, lot)).toEqual({ appliquees: 0, conflits: [] });
    expect(await depot.lireEnregistrement(TABLE, 'x')).toMatchObject({ client: 'Bureau après' });
    expect(await depot.lireEnregistrement(TABLE, 'n')).toBeUndefined();
  });
});

describe('appliquerMutations: a batch (a payment taken on a phone)', () => {
  const F = 'factures_demenagement';
  const C = 'caisse_demenagement';
  const paiement = (op: string, precedent = 'op-f0') => ({
    type: 'lot',
    op_uuid: op,
    table: F,
    utilisateur: 'awa',
    mutations: [
      { type: 'upsert', table: F, op_uuid: `${op}-f`, record: { id: 'f1', op_uuid: `${op}-f`, montant_verse: 90_000 }, op_precedent: precedent },
      {
        type: 'upsert',
        table: C,
        op_uuid: `${op}-c`,
        record: { id: `c-${op}`, op_uuid: `${op}-c`, facture_id: 'f1', numero_piece: 'REC-2026-provisoire-7', date_operation: '10/03/2026', montant_entree: 30_000 },
      },
    ],
  });
  async function depotAvecFacture() {
    const depot = await ouvrirDepotIdb({ fabrique: new IDBFactory(), nomBase: `lot-${Math.random()}` });
    await depot.ecrireEnregistrement(F, { id: 'f1', op_uuid: 'op-f0', numero_facture: 'FAC-2026-0001', montant_verse: 60_000 }, 'patron');
    return depot;
  }
  const etat = async (depot: DepotEnregistrements) => ({ factures: await depot.lireTable(F), caisse: await depot.lireTable(C), journal: await journal(depot) });

  it("writes every part in the member's name, numbered and journaled; handed again, even after a local edit, changes nothing", async () => {
    const depot = await depotAvecFacture();
    expect(await appliquerMutations(depot, [paiement('p1')])).toEqual({ appliquees: 2, conflits: [] });
    expect(await depot.lireEnregistrement(F, 'f1')).toMatchObject({ montant_verse: 90_000, op_uuid: 'p1-f', version_enregistrement: 2 });
    expect(await depot.lireEnregistrement(C, 'c-p1')).toMatchObject({ numero_piece: 'REC-2026-0001', facture_id: 'f1', montant_entree: 30_000 });
    expect(await journal(depot)).toEqual(expect.arrayContaining([`MODIFICATION awa ${F}:f1`, `CREATION awa ${C}:c-p1`]));
    await depot.ecrireEnregistrement(F, { id: 'f1', observations: 'vu au bureau' }, 'patron');
    const avant = await etat(depot);
    expect(await appliquerMutations(depot, [paiement('p1')])).toEqual({ appliquees: 0, conflits: [] });
    expect(await etat(depot)).toEqual(avant);
  });

  it('a part over a newer local version writes nothing: every part is kept as a conflict, once', async () => {
    const depot = await depotAvecFacture();
    await depot.ecrireEnregistrement(F, { id: 'f1', op_uuid: 'op-bureau', montant_verse: 75_000 }, 'patron');
    const avant = await etat(depot);
    const issue = await appliquerMutations(depot, [paiement('p2')]);
    expect(issue.appliquees).toBe(0);
    expect(issue.conflits.map((c) => [c.table, c.id, c.local['op_uuid'] ?? null, c.distant['op_uuid'], !!c.supprimeLocal])).toEqual([
      [F, 'f1', 'op-bureau', 'p2-f', false],
      [C, 'c-p2', null, 'p2-c', true],
    ]);
    expect(await etat(depot)).toEqual(avant);
    expect((await lireConflitsStockes(depot)).map((c) => c.id)).toEqual(['f1', 'c-p2']);
    expect(await appliquerMutations(depot, [paiement('p2')])).toEqual({ appliquees: 0, conflits: [] });
  });

  it('a batch holding a deletion is checked whole before any part is applied', async () => {
    const depot = await depotAvecFacture();
    await depot.ecrireEnregistrement(C, { id: 'vieille', op_uuid: 'op-v' }, 'patron');
    const lot = (op: string, precedent: string) => ({
      ...paiement(op),
      mutations: [paiement(op).mutations[1], { type: 'delete', table: C, op_uuid: `${op}-d`, id: 'vieille', op_precedent: precedent }],
    });
    expect((await appliquerMutations(depot, [lot('p3', 'op-autre')])).conflits).toHaveLength(2);
    expect(await depot.lireEnregistrement(C, 'c-p3')).toBeUndefined();
    expect(await appliquerMutations(depot, [lot('p4', 'op-v')])).toEqual({ appliquees: 2, conflits: [] });
    expect((await depot.lireTable(C)).map((e) => e['id'])).toEqual(['c-p4']);
  });
});

describe('comptes et invitations tirés', () => {
  it('writes only the credentials over the stored row: a revocation made meanwhile stays', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', { id: 'c2', identifiant: 'awa', role: 'operateur', sel_hex: 's1', pin_hash_hex: 'p1', actif: false, premier_acces: true });
    const n = await appliquerComptes(depot, [
      { id: 'c2', identifiant: 'pirate', role: 'proprietaire', actif: true, sel_hex: 's2', pin_hash_hex: 'p2', mot_de_passe_hash_hex: 'm2', premier_acces: false },
      { id: 'inconnu', sel_hex: 'x', pin_hash_hex: 'y' },
    ]);
    expect(n).toBe(1);
    expect(await depot.lireTable('comptes')).toEqual([
      { id: 'c2', identifiant: 'awa', role: 'operateur', sel_hex: 's2', pin_hash_hex: 'p2', mot_de_passe_hash_hex: 'm2', actif: false, premier_acces: false },
    ]);
  });

  it('merges invitations by code: the server sets states, new local invitations stay, unknown codes are ignored', () => {
    const stockees = [{ code: '111111', statut: 'active', compte_id: 'a' }, { code: '222222', statut: 'active', compte_id: 'b' }];
    expect(fusionnerInvitations(stockees, [{ code: '111111', statut: 'consommee', consommee_le: 't' }, { code: '999999', statut: 'consommee' }])).toEqual([
      { code: '111111', statut: 'consommee', compte_id: 'a', consommee_le: 't' },
      { code: '222222', statut: 'active', compte_id: 'b' },
    ]);
  });
});

describe('creerCyclePartage', () => {
  it('acknowledges a pull only once the store committed it, and applies a change once', async () => {
    const serveur = serveurFactice([{ position: 4, mutation: upsert('o1', 'r1', { client: 'Kala' }) }]);
    const depot = creerDepotMemoire();
    let refuser = true;
    const fragile: DepotEnregistrements = {
      ...depot,
      async ecrireEnregistrement(...args) {
        if (refuser) throw new Error('disque plein');
        return depot.ecrireEnregistrement(...args);
      },
    };
    const donnees: number[] = [];
    const cycle = creerCyclePartage(fragile, serveur.commandes, { surDonnees: (n) => donnees.push(n) });
    expect(await cycle.executer()).toBe(false);
    expect(cycle.aAcquitter).toBe(0);
    refuser = false;
    expect(await cycle.executer()).toBe(true);
    expect(cycle.aAcquitter).toBe(4);
    // The acknowledgement goes with the next pull; until then the server hands it again.
    expect(await cycle.executer()).toBe(true);
    expect(serveur.acquittements).toEqual([0, 0, 4]);
    expect(donnees).toEqual([1]);
    expect((await journal(depot)).filter((l) => l.startsWith('CREATION'))).toEqual([`CREATION awa ${TABLE}:r1`]);
    // Each successful run ends with a snapshot holding the change.
    expect(JSON.parse(serveur.instantanes.at(-1)!).tables[TABLE].map((e: { id: string }) => e.id)).toEqual(['r1']);
  });

  it("the store's kept tables show what a pull wrote and deleted", async () => {
    const depot = await ouvrirDepotIdb({ fabrique: new IDBFactory(), nomBase: `cycle-${Math.random()}` });
    await depot.ecrireEnregistrement(TABLE, { id: 'r2', client: 'Mavoungou' }, 'patron');
    const lue = await depot.lireTable(TABLE);
    const serveur = serveurFactice([
      { position: 1, mutation: upsert('o1', 'r1', { client: 'Kala' }) },
      { position: 2, mutation: supprimer('o2', 'r2', 'awa', lue[0]!['op_uuid'] as string) },
    ]);
    expect(await creerCyclePartage(depot, serveur.commandes).executer()).toBe(true);
    expect((await depot.lireTable(TABLE)).map((e) => `${String(e['id'])} ${String(e['client'])}`)).toEqual(['r1 Kala']);
    depot.fermer();
  });

  it('never runs twice at once, and a failing pull is silent', async () => {
    const serveur = serveurFactice([]);
    const cycle = creerCyclePartage(creerDepotMemoire(), serveur.commandes);
    const [a, b] = await Promise.all([cycle.executer(), cycle.executer()]);
    expect([a, b]).toEqual([true, false]);
    expect(serveur.acquittements).toHaveLength(1);
    serveur.tomber(true);
    expect(await cycle.executer()).toBe(false);
    expect(serveur.instantanes).toHaveLength(1);
  });

  it('stores updated accounts and invitations, acknowledges each by its own position, and reports sessions', async () => {
    const compte = { id: 'c2', identifiant: 'awa', role: 'operateur', sel_hex: 's', pin_hash_hex: 'p2', actif: true, premier_acces: false };
    const invitations = [{ code: '012345', statut: 'consommee' }];
    const serveur = serveurFactice([], { comptes_maj: [compte], position_comptes: 7, invitations_maj: invitations, position_invitations: 3, sessions: [{ token: 'f' }], revision: 9 });
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', { ...compte, pin_hash_hex: 'p1', premier_acces: true });
    await depot.ecrireMeta(META_INVITATIONS, [{ code: '012345', statut: 'active' }]);
    const vus: unknown[] = [];
    const cycle = creerCyclePartage(depot, serveur.commandes, {
      surComptes: (c) => vus.push(c.map((x) => x.pin_hash_hex)),
      surInvitations: (i) => vus.push(i),
      surStatut: (s) => vus.push(s),
    });
    expect(await cycle.executer()).toBe(true);
    expect(await depot.lireEnregistrement('comptes', 'c2')).toMatchObject({ pin_hash_hex: 'p2', premier_acces: false });
    expect(await depot.lireMeta(META_INVITATIONS)).toEqual(invitations);
    expect(vus).toEqual([['p2'], invitations, { sessions: [{ token: 'f' }], revision: 9 }]);
    expect(cycle.acquittements).toEqual({ acquitter: 0, acquitter_comptes: 7, acquitter_invitations: 3 });
  });

  it('sends the last acknowledgement before sharing stops and when the window closes', async () => {
    const vus: (Acquittements | undefined)[] = [];
    const file = [{ position: 2, mutation: upsert('o1', 'r1') }];
    const depot = creerDepotMemoire();
    const cycle = creerCyclePartage(depot, {
      async tirerMutationsWifi(a) {
        vus.push(a);
        const reste = file.filter((m) => m.position > (a?.acquitter ?? 0));
        return succes(tirage({ mutations: reste.map((m) => m.mutation), position: Math.max(0, ...reste.map((m) => m.position)) }));
      },
      async majSnapshotWifi() {
        return succes({ ok: true, revision: 2 });
      },
    });
    cycle.acquitterSansAttendre();
    expect(vus).toEqual([]);
    expect(await cycle.executer()).toBe(true);
    await cycle.terminer();
    // The run that stored position 2, then one pull that carried it and was handed nothing more.
    expect(vus.map((a) => a?.acquitter)).toEqual([0, 2]);
    cycle.acquitterSansAttendre();
    expect(vus.at(-1)).toEqual({ acquitter: 2, acquitter_comptes: 0, acquitter_invitations: 0 });
  });
});

describe('creerCyclePartage: pushing only what the server may not have', () => {
  type Banc = { depot: DepotEnregistrements; serveur: ReturnType<typeof serveurFactice>; affichees: unknown[] };
  it.each<[string, (b: Banc) => Promise<unknown> | unknown, boolean]>([
    ['nothing happened', () => undefined, false],
    ['a record written on the main device', (b) => b.depot.ecrireEnregistrement(TABLE, { id: 'nouveau' }, 'patron'), true],
    ['a record deleted on the main device', (b) => b.depot.supprimerEnregistrements(TABLE, ['r0'], 'patron'), true],
    ['the profile saved', (b) => b.depot.ecrireParametre('structure', { nomOrganisme: 'Autre' }), true],
    ['an account stored', (b) => b.depot.ecrireLigne('comptes', { id: 'c9', identifiant: 'neuf', role: 'lecteur', actif: true }), true],
    ['a journal entry only', (b) => b.depot.ajouterJournal('TEST', 'x', 'y', 'patron'), true],
    ['a change accepted by the server', (b) => b.serveur.changer(), true],
    ['the server restarted at the same revision', (b) => b.serveur.redemarrer(), true],
    ['another invitation shown', (b) => b.affichees.push({ code: '000111' }), true],
  ])('%s → pushed: %s', async (_nom, agir, attendu) => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'r0' }, 'patron');
    const serveur = serveurFactice([]);
    const affichees: unknown[] = [];
    const cycle = creerCyclePartage(depot, serveur.commandes, { invitationsAffichees: () => affichees });
    expect(await cycle.executer()).toBe(true);
    expect(await cycle.executer()).toBe(true);
    expect(serveur.instantanes).toHaveLength(1);
    await agir({ depot, serveur, affichees });
    expect(await cycle.executer()).toBe(true);
    expect(serveur.instantanes).toHaveLength(attendu ? 2 : 1);
    // Settled again either way.
    expect(await cycle.executer()).toBe(true);
    expect(serveur.instantanes).toHaveLength(attendu ? 2 : 1);
  });

  it('pushes the change it pulled, again once acknowledged, then stops; a failed push is retried', async () => {
    const serveur = serveurFactice([{ position: 3, mutation: upsert('o1', 'r1', { client: 'Kala' }) }]);
    const depot = creerDepotMemoire();
    const cycle = creerCyclePartage(depot, serveur.commandes);
    expect(await cycle.executer()).toBe(true);
    expect(JSON.parse(serveur.instantanes[0]!).tables[TABLE].map((e: { client: string }) => e.client)).toEqual(['Kala']);
    // This pull acknowledges position 3: the server drops its queued copy and takes the store's.
    expect(await cycle.executer()).toBe(true);
    expect(serveur.acquittements.at(-1)).toBe(3);
    expect(serveur.instantanes).toHaveLength(2);
    serveur.file.length = 0;
    expect(await cycle.executer()).toBe(true);
    expect(serveur.instantanes).toHaveLength(2);

    await depot.ecrireEnregistrement(TABLE, { id: 'r2' }, 'patron');
    serveur.refuserEnvoi(true);
    expect(await cycle.executer()).toBe(false);
    serveur.refuserEnvoi(false);
    expect(await cycle.executer()).toBe(true);
    expect(JSON.parse(serveur.instantanes.at(-1)!).tables[TABLE].map((e: { id: string }) => e.id).sort()).toEqual(['r1', 'r2']);
    expect(serveur.instantanes).toHaveLength(3);
  });
});

describe('creerCyclePartage: what a push holds', () => {
  type Partiels = Record<string, { ecrits: { id: string; client?: string; version_enregistrement?: number }[]; supprimes: string[] }>;
  const contenu = (texte: string) => {
    const o = JSON.parse(texte) as { tables: Record<string, unknown[]>; tables_partielles?: boolean; enregistrements_partiels?: Partiels };
    return { tables: Object.keys(o.tables).sort(), partielle: o.tables_partielles === true, partiels: o.enregistrements_partiels };
  };
  /** Per table: the ids written and the ids deleted. */
  const resume = (partiels: Partiels | undefined) =>
    Object.fromEntries(Object.entries(partiels ?? {}).map(([t, p]) => [t, { ecrits: p.ecrits.map((e) => e.id), supprimes: p.supprimes }]));
  const TOUTES = ['caisse_demenagement', 'factures_demenagement', 'materiel_demenagement', 'missions_demenagement', 'tarifs_demenagement'];
  const ouvrir = (nomBase = `cycle-${Math.random()}`, fabrique = new IDBFactory()) => ouvrirDepotIdb({ fabrique, nomBase });

  it('the records written on the main device since the last push, whole tables only when the server may hold something else', async () => {
    const depot = await ouvrir();
    await depot.ecrireEnregistrement(TABLE, { id: 'm0' }, 'patron');
    await depot.ecrireEnregistrement(TABLE, { id: 'm2' }, 'patron');
    const serveur = serveurFactice([]);
    const cycle = creerCyclePartage(depot, serveur.commandes);
    expect(await cycle.executer()).toBe(true);
    expect(contenu(serveur.instantanes.at(-1)!)).toEqual({ tables: TOUTES, partielle: false, partiels: undefined });

    await depot.ecrireEnregistrement(TABLE, { id: 'm1' }, 'patron');
    await depot.supprimerEnregistrements(TABLE, ['m0'], 'patron');
    // A training record never reaches the server: it goes as deleted.
    await depot.ecrireEnregistrement(TABLE, { id: 'essai' }, 'patron', true);
    await depot.ecrireEnregistrement('caisse_demenagement', { id: 'k1' }, 'patron');
    await depot.ecrireParametre('structure', { nomOrganisme: 'Autre' });
    expect(await cycle.executer()).toBe(true);
    const partielle = JSON.parse(serveur.instantanes.at(-1)!);
    expect(contenu(serveur.instantanes.at(-1)!)).toMatchObject({ tables: [], partielle: true });
    expect(resume(partielle.enregistrements_partiels)).toEqual({
      [TABLE]: { ecrits: ['m1'], supprimes: ['essai', 'm0'] },
      caisse_demenagement: { ecrits: ['k1'], supprimes: [] },
    });
    expect(partielle.structure.nomOrganisme).toBe('Autre');
    expect(partielle.tombstones.map((t: { id: string }) => t.id)).toEqual(['m0']);

    // The server's revision moved with nothing handed over, or it is another run: everything.
    for (const agir of [() => serveur.changer(), () => serveur.redemarrer()]) {
      agir();
      expect(await cycle.executer()).toBe(true);
      expect(contenu(serveur.instantanes.at(-1)!)).toEqual({ tables: TOUTES, partielle: false, partiels: undefined });
    }
    depot.fermer();
  });

  it.each<[string, (d: DepotEnregistrements) => Promise<unknown>]>([
    ['samples loaded', (d) => d.chargerExemples('patron')],
    ['a row written as it is', (d) => d.ecrireLigne(TABLE, { id: 'brut' })],
    ['a table restored from a backup', (d) => d.remplacerTablesSauvegarde({ [TABLE]: [{ id: 'r9' }] }, 'patron')],
  ])('a write that does not name its records sends its table whole: %s', async (_nom, ecrire) => {
    const depot = await ouvrir();
    const serveur = serveurFactice([]);
    const cycle = creerCyclePartage(depot, serveur.commandes);
    expect(await cycle.executer()).toBe(true);
    await depot.ecrireEnregistrement(TABLE, { id: 'm1' }, 'patron');
    await ecrire(depot);
    expect(await cycle.executer()).toBe(true);
    const { tables, partielle, partiels } = contenu(serveur.instantanes.at(-1)!);
    expect(partielle).toBe(true);
    expect(tables).toContain(TABLE);
    expect(Object.keys(partiels ?? {})).not.toContain(TABLE);
    depot.fermer();
  });

  it("another window's write goes record by record; one that names no records sends its table whole", async () => {
    const fabrique = new IDBFactory();
    const nomBase = `cycle-${Math.random()}`;
    const depot = await ouvrir(nomBase, fabrique);
    const autre = await ouvrir(nomBase, fabrique);
    const serveur = serveurFactice([]);
    const cycle = creerCyclePartage(depot, serveur.commandes);
    expect(await cycle.executer()).toBe(true);
    await autre.ecrireEnregistrement(TABLE, { id: 'ailleurs' }, 'patron');
    await vi.waitFor(() => expect(depot.generationEcritures(TABLE)).toBeGreaterThan(0));
    expect(await cycle.executer()).toBe(true);
    expect(resume(contenu(serveur.instantanes.at(-1)!).partiels)).toEqual({ [TABLE]: { ecrits: ['ailleurs'], supprimes: [] } });
    // A row written as it is names no record: the table goes whole.
    const avant = depot.generationEcritures(TABLE);
    await autre.ecrireLigne(TABLE, { id: 'brut' });
    await vi.waitFor(() => expect(depot.generationEcritures(TABLE)).toBeGreaterThan(avant));
    expect(await cycle.executer()).toBe(true);
    const apresAutre = JSON.parse(serveur.instantanes.at(-1)!);
    expect(apresAutre.tables[TABLE].map((e: { id: string }) => e.id)).toEqual(['ailleurs', 'brut']);
    await depot.ecrireEnregistrement(TABLE, { id: 'ici' }, 'patron');
    expect(await cycle.executer()).toBe(true);
    expect(contenu(serveur.instantanes.at(-1)!)).toMatchObject({ tables: [], partielle: true });
    expect(resume(contenu(serveur.instantanes.at(-1)!).partiels)).toEqual({ [TABLE]: { ecrits: ['ici'], supprimes: [] } });
    autre.fermer();
    depot.fermer();
  });

  it("a phone's change goes record by record, and the store's version of it again once acknowledged", async () => {
    const depot = await ouvrir();
    await depot.ecrireEnregistrement(TABLE, { id: 'm0' }, 'patron');
    const serveur = serveurFactice([]);
    const cycle = creerCyclePartage(depot, serveur.commandes);
    expect(await cycle.executer()).toBe(true);
    serveur.file.push({ position: 2, mutation: upsert('o1', 'r1', { client: 'Kala', modifie_le: 'heure du serveur' }) });
    serveur.changer();
    expect(await cycle.executer()).toBe(true);
    expect(contenu(serveur.instantanes.at(-1)!)).toMatchObject({ tables: [], partielle: true });
    expect(resume(contenu(serveur.instantanes.at(-1)!).partiels)).toEqual({ [TABLE]: { ecrits: ['r1'], supprimes: [] } });
    // This pull acknowledges position 2: the server drops its queued copy, so the store's goes back.
    expect(await cycle.executer()).toBe(true);
    expect(serveur.acquittements.at(-1)).toBe(2);
    const apres = contenu(serveur.instantanes.at(-1)!);
    expect(apres).toMatchObject({ tables: [], partielle: true });
    const stocke = await depot.lireEnregistrement(TABLE, 'r1');
    expect(apres.partiels?.[TABLE]?.ecrits).toEqual([stocke]);
    expect(stocke?.['modifie_le']).not.toBe('heure du serveur');
    // Then nothing more.
    serveur.file.length = 0;
    expect(await cycle.executer()).toBe(true);
    expect(serveur.instantanes).toHaveLength(3);
    depot.fermer();
  });

  it('changes handed on two runs in a row: each is sent again once acknowledged', async () => {
    const depot = await ouvrir();
    const serveur = serveurFactice([]);
    const cycle = creerCyclePartage(depot, serveur.commandes);
    expect(await cycle.executer()).toBe(true);
    serveur.file.push({ position: 2, mutation: upsert('o1', 'r1') });
    expect(await cycle.executer()).toBe(true);
    await depot.ecrireEnregistrement(TABLE, { id: 'r0', op_uuid: 'op-r0' }, 'patron');
    serveur.file.push({ position: 3, mutation: supprimer('o2', 'r0', 'awa', 'op-r0') }, { position: 4, mutation: upsert('o3', 'r2') });
    expect(await cycle.executer()).toBe(true);
    expect(resume(contenu(serveur.instantanes.at(-1)!).partiels)).toEqual({ [TABLE]: { ecrits: ['r1', 'r2'], supprimes: ['r0'] } });
    expect(await cycle.executer()).toBe(true);
    expect(serveur.acquittements.at(-1)).toBe(4);
    expect(resume(contenu(serveur.instantanes.at(-1)!).partiels)).toEqual({ [TABLE]: { ecrits: ['r2'], supprimes: ['r0'] } });
    depot.fermer();
  });
});

describe('construireInstantane', () => {
  it('leaves training records out and gives invitations their expiry in ms', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'vrai' }, 'patron');
    await depot.ecrireEnregistrement(TABLE, { id: 'essai' }, 'patron', true);
    await depot.supprimerEnregistrements(TABLE, ['vieux'], 'patron');
    const affichees = [{ code: '000042', expire_le: '2026-01-01T00:15:00.000Z' }];
    const sans = JSON.parse(await construireInstantane(depot, affichees));
    expect(sans.tables[TABLE].map((e: { id: string }) => e.id)).toEqual(['vrai']);
    expect(Object.keys(sans.tables)).toHaveLength(5);
    expect(sans.invitations).toEqual([{ ...affichees[0], expire_le_ms: Date.parse('2026-01-01T00:15:00.000Z') }]);
    expect(sans.tombstones.map((t: { id: string }) => t.id)).toEqual(['vieux']);
    expect(sans.identifiant_paquet).toBe('com.tavrin.movara');
    expect(sans.structure.nomOrganisme).toBeTypeOf('string');
    await depot.ecrireMeta(META_INVITATIONS, [{ code: '111111', expire_le_ms: 5 }]);
    expect(JSON.parse(await construireInstantane(depot, affichees)).invitations).toEqual([{ code: '111111', expire_le_ms: 5 }]);
  });

  it('built again, reads only the tables written since and gives the text of a fresh build', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(TABLE, { id: 'm1', nom_client: 'Kala' }, 'patron');
    await depot.ecrireEnregistrement('caisse_demenagement', { id: 'k1' }, 'patron');
    // Counts by table, as the IndexedDB store does.
    const comptes = new Map<string, number>();
    const lues: string[] = [];
    const suivi = {
      ...depot,
      generationEcritures: (table?: string) => comptes.get(table ?? '') ?? 0,
      lireTable: <T,>(table: string) => {
        lues.push(table);
        return depot.lireTable<T>(table);
      },
    };
    const construire = creerConstructeurInstantane(suivi);
    expect(await construire()).toBe(await construireInstantane(depot));
    const modules = (liste: string[]) => liste.filter((t) => t !== 'comptes');
    expect(modules(lues)).toHaveLength(5);

    lues.length = 0;
    expect(await construire()).toBe(await construireInstantane(depot));
    expect(modules(lues)).toEqual([]);
    await depot.ecrireEnregistrement(TABLE, { id: 'm1', nom_client: 'Kala-Mbemba' }, 'patron');
    await depot.ecrireEnregistrement(TABLE, { id: 'essai' }, 'patron', true);
    await depot.ecrireParametre('structure', { nomOrganisme: 'Autre' });
    comptes.set(TABLE, 1);
    const texte = await construire();
    expect(modules(lues)).toEqual([TABLE]);
    expect(texte).toBe(await construireInstantane(depot));
    expect(JSON.parse(texte).tables[TABLE].map((e: { nom_client?: string }) => e.nom_client)).toEqual(['Kala-Mbemba']);
  });
});
