// Contract suite of the record store, run against every implementation (in memory, IndexedDB).
// Imported by the *.test.ts files of each implementation; not a test file itself.

import { describe, expect, it } from 'vitest';

import { CATALOGUE } from './catalogue';
import { ConflitEcriture, ErreurDepot, type DepotEnregistrements, type EntreeJournal, type Tombstone } from './depot';
import { FORME_UUID_V4 } from './identifiants';
import { HASH_INITIAL } from './journal';
import { CLE_CONFLITS, CLE_OPS_APPLIQUEES, CLE_TOMBSTONES, MAX_TOMBSTONES, type OptionsDepot } from './regles-depot';

export type FabriqueDepot = (options: OptionsDepot) => Promise<DepotEnregistrements>;

/** A clock that moves only when told to (or by `pas` ms at each reading). */
export function horlogeManuelle(debut = '2026-03-10T08:00:00.000Z', pas = 0) {
  let ms = Date.parse(debut);
  return {
    maintenant: () => {
      const d = new Date(ms);
      ms += pas;
      return d;
    },
    avancer: (delta: number) => {
      ms += delta;
    },
    iso: () => new Date(ms).toISOString(),
  };
}

const T = 'missions_demenagement';

async function journal(depot: DepotEnregistrements): Promise<EntreeJournal[]> {
  return (await depot.dernieresEntreesJournal(100_000)).reverse();
}

export function suiteContratDepot(nom: string, fabrique: FabriqueDepot): void {
  describe(`contrat du dépôt : ${nom}`, () => {
    async function nouveauDepot(options: OptionsDepot = {}) {
      const horloge = horlogeManuelle();
      const depot = await fabrique({ maintenant: horloge.maintenant, ...options });
      return { depot, horloge };
    }

    it('crée puis modifie un enregistrement : métadonnées, ordre des membres, version prise du stocké, journal', async () => {
      const { depot, horloge } = await nouveauDepot();
      const cree = await depot.ecrireEnregistrement(T, { nom_client: 'Mabiala', numero_mission: 'M-1', version_enregistrement: 9 }, 'chef');
      expect(cree['id']).toMatch(FORME_UUID_V4);
      expect(cree['op_uuid']).toMatch(FORME_UUID_V4);
      expect(cree).toMatchObject({ version_enregistrement: 1, cree_le: '2026-03-10T08:00:00.000Z', modifie_le: '2026-03-10T08:00:00.000Z', est_exemple: false, est_formation: false });

      horloge.avancer(60_000);
      const id = cree['id'] as string;
      await depot.ecrireLigne(T, { ...cree, version_enregistrement: 3 }); // as a restore would leave it
      const modifie = await depot.ecrireEnregistrement(
        T,
        { trajet_resume: 'Poto-Poto → Bacongo', id, nom_client: 'Mabiala Jean', version_enregistrement: 7, cree_le: 'x', est_exemple: true },
        'chef',
      );
      expect(modifie).toMatchObject({ version_enregistrement: 4, cree_le: '2026-03-10T08:00:00.000Z', modifie_le: '2026-03-10T08:01:00.000Z', est_exemple: true });
      expect(modifie['op_uuid']).not.toBe(cree['op_uuid']);
      // Stored members keep their order; new ones are appended.
      expect(Object.keys(modifie)).toEqual(Object.keys(cree).concat('trajet_resume'));
      expect(await depot.lireEnregistrement(T, id)).toEqual(modifie);
      expect(Object.keys((await depot.lireEnregistrement(T, id))!)).toEqual(Object.keys(modifie));

      const entrees = await journal(depot);
      expect(entrees.map((e) => [e.utilisateur, e.action, e.cible, e.details])).toEqual([
        ['chef', 'CREATION', `${T}:${id}`, 'version=1'],
        ['chef', 'MODIFICATION', `${T}:${id}`, 'version=4'],
      ]);
      expect(entrees[0]!.hash_precedent).toBe(HASH_INITIAL);
      expect(entrees[1]!.hash_precedent).toBe(entrees[0]!.hash_courant);
    });

    it("rejoue une opération déjà appliquée sans rien changer ; l'exemple modifié devient réel", async () => {
      const { depot } = await nouveauDepot();
      const premier = await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-a', nom_client: 'A' }, 'u');
      const rejoue = await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-a', nom_client: 'B' }, 'u');
      expect(rejoue).toEqual(premier);
      expect((await journal(depot)).length).toBe(1);
      const autre = await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-b', est_exemple: false }, 'u');
      expect(autre['version_enregistrement']).toBe(2);
    });

    it("refuse sans rien écrire une écriture dont la base a bougé ; l'écriture tenue passe au-dessus de la version donnée", async () => {
      const { depot } = await nouveauDepot();
      const v1 = await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-a', nom_client: 'A' }, 'u');
      await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-b', nom_client: 'B' }, 'u');
      const cas: [string, Parameters<DepotEnregistrements['ecrireEnregistrement']>[3]][] = [
        ['version de base dépassée', { versionBase: 1 }],
        ['fiche nouvelle déjà stockée', { versionBase: null }],
        ['op_uuid précédent dépassé', { opPrecedent: 'op-a' }],
        ['fiche absente attendue', { opPrecedent: null }],
      ];
      for (const [libelle, options] of cas) {
        const refus = await depot.ecrireEnregistrement(T, { id: 'r1', nom_client: 'C' }, 'u', options).then(
          () => null,
          (e: unknown) => e,
        );
        expect(refus, libelle).toBeInstanceOf(ConflitEcriture);
        expect((refus as ConflitEcriture).stocke, libelle).toMatchObject({ nom_client: 'B', op_uuid: 'op-b', version_enregistrement: 2 });
      }
      expect((await journal(depot)).length).toBe(2);
      // A missing record is a conflict for a change based on it, and a replay wins over the check.
      await expect(depot.ecrireEnregistrement(T, { id: 'r9', nom_client: 'X' }, 'u', { versionBase: 3 })).rejects.toBeInstanceOf(ConflitEcriture);
      expect(await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-b' }, 'u', { opPrecedent: 'op-a' })).toMatchObject({ nom_client: 'B' });
      expect(v1['version_enregistrement']).toBe(1);
      // A row stored without a version (an old backup) is edited from version 1, as the form reads
      // it, and becomes version 2: a second form still open on it can no longer pass as current.
      await depot.ecrireLigne(T, { id: 'ancien', nom_client: 'Sans version' });
      expect(await depot.ecrireEnregistrement(T, { id: 'ancien', nom_client: 'Modifié' }, 'u', { versionBase: 1 })).toMatchObject({ version_enregistrement: 2 });
      await expect(depot.ecrireEnregistrement(T, { id: 'ancien', nom_client: 'Autre fenêtre' }, 'u', { versionBase: 1 })).rejects.toBeInstanceOf(ConflitEcriture);

      await depot.ecrireMeta(CLE_CONFLITS, [{ table: T, id: 'r1' }, { table: T, id: 'r2' }]);
      const tenue = await depot.ecrireEnregistrement(T, { id: 'r1', nom_client: 'D' }, 'u', {
        versionBase: 2,
        opPrecedent: 'op-b',
        versionAuDessusDe: 7,
        action: 'CONFLIT_RESOLU_LOCAL',
        conflitResolu: true,
      });
      expect(tenue).toMatchObject({ nom_client: 'D', version_enregistrement: 8 });
      expect(await depot.lireMeta(CLE_CONFLITS)).toEqual([{ table: T, id: 'r2' }]);
      expect((await journal(depot)).at(-1)).toMatchObject({ action: 'CONFLIT_RESOLU_LOCAL', details: 'version=8' });
    });

    it('note l’op_uuid d’une modification tirée avec son écriture ; modifie seulement les membres donnés d’une ligne', async () => {
      const { depot } = await nouveauDepot();
      await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-a' }, 'u', { noterOp: 'op-a' });
      await depot.supprimerEnregistrements(T, ['r1'], 'u', { noterOp: 'op-b' });
      expect(await depot.lireMeta(CLE_OPS_APPLIQUEES)).toEqual(['op-a', 'op-b']);
      await expect(depot.ecrireEnregistrement(T, { id: 'r2', op_uuid: 'op-c' }, 'u', { opPrecedent: 'x', noterOp: 'op-c' })).rejects.toBeInstanceOf(ConflitEcriture);
      expect(await depot.lireMeta(CLE_OPS_APPLIQUEES)).toEqual(['op-a', 'op-b']);

      await depot.ecrireLigne('comptes', { id: 'c1', identifiant: 'awa', actif: true, sel_hex: 'a' });
      expect(await depot.modifierLigne('comptes', 'c1', { actif: false })).toEqual({ id: 'c1', identifiant: 'awa', actif: false, sel_hex: 'a' });
      await depot.modifierLigne('comptes', 'c1', { sel_hex: 'b' });
      expect(await depot.lireEnregistrement('comptes', 'c1')).toEqual({ id: 'c1', identifiant: 'awa', actif: false, sel_hex: 'b' });
      expect(await depot.modifierLigne('comptes', 'absent', { actif: false })).toBeUndefined();
      expect(await depot.lireTable('comptes')).toHaveLength(1);
    });

    it('supprime seulement les fiches qui portent encore l’op_uuid attendu, sinon rien', async () => {
      const { depot } = await nouveauDepot();
      await depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-a' }, 'u');
      await depot.ecrireEnregistrement(T, { id: 'r2', op_uuid: 'op-b' }, 'u');
      await expect(depot.supprimerEnregistrements(T, ['r1', 'r2'], 'u', { opPrecedents: { r1: 'op-a', r2: 'op-z' } })).rejects.toBeInstanceOf(ConflitEcriture);
      expect((await depot.lireTable(T)).length).toBe(2);
      expect(await depot.lireTombstones()).toEqual([]);
      expect(await depot.supprimerEnregistrements(T, ['r1'], 'u', { opPrecedents: { r1: 'op-a' } })).toBe(1);
      expect((await depot.lireTable(T)).map((e) => e['id'])).toEqual(['r2']);
    });

    it('formation : pas de journal, la tombstone du même id reste', async () => {
      const { depot } = await nouveauDepot();
      await depot.supprimerEnregistrements(T, ['r1'], 'u');
      const avant = await journal(depot);
      const e = await depot.ecrireEnregistrement(T, { id: 'r1', nom_client: 'Essai' }, 'u', true);
      expect(e['est_formation']).toBe(true);
      expect(await journal(depot)).toEqual(avant);
      expect((await depot.lireTombstones()).map((t) => t.id)).toEqual(['r1']);
      // A real write of the same record removes its tombstone.
      await depot.ecrireEnregistrement(T, { id: 'r1' }, 'u');
      expect(await depot.lireTombstones()).toEqual([]);
    });

    it('supprime : tombstones une par paire, à leur place, journal par appel, nombre donné', async () => {
      const { depot, horloge } = await nouveauDepot();
      for (const id of ['a', 'b']) await depot.ecrireEnregistrement(T, { id }, 'u');
      expect(await depot.supprimerEnregistrements(T, [], 'u')).toBe(0);
      expect(await depot.supprimerEnregistrements(T, ['a', 'b', 'absent'], 'chef')).toBe(3);
      expect(await depot.lireTable(T)).toEqual([]);
      horloge.avancer(5000);
      await depot.supprimerEnregistrements('caisse_demenagement', ['z'], 'u');
      await depot.supprimerEnregistrements(T, ['a'], 'gerant');
      const t = await depot.lireTombstones();
      expect(t.map((x) => `${x.table}|${x.id}`)).toEqual([`${T}|a`, `${T}|b`, `${T}|absent`, 'caisse_demenagement|z']);
      expect(t[0]).toEqual({ table: T, id: 'a', deleted_at: '2026-03-10T08:00:05.000Z', deleted_by: 'gerant' });
      expect(Object.keys(t[0]!)).toEqual(['table', 'id', 'deleted_at', 'deleted_by']);
      const suppressions = (await journal(depot)).filter((e) => e.action === 'SUPPRESSION_GROUPEE');
      expect(suppressions.map((e) => [e.cible, e.details, e.utilisateur])).toEqual([
        [T, 'nb=3', 'chef'],
        ['caisse_demenagement', 'nb=1', 'u'],
        [T, 'nb=1', 'gerant'],
      ]);
    });

    it('la 2001e suppression distincte fait sortir la plus ancienne tombstone', async () => {
      const { depot } = await nouveauDepot();
      const anciennes: Tombstone[] = Array.from({ length: MAX_TOMBSTONES }, (_, i) => ({ table: T, id: `t${i}`, deleted_at: 'x', deleted_by: 'u' }));
      expect((await depot.fusionnerTombstones(anciennes)).length).toBe(MAX_TOMBSTONES);
      await depot.supprimerEnregistrements(T, ['nouvelle'], 'u');
      const t = await depot.lireTombstones();
      expect(t.length).toBe(MAX_TOMBSTONES);
      expect(t[0]!.id).toBe('t1');
      expect(t.at(-1)!.id).toBe('nouvelle');
    });

    it('exemples : 15 puis 0, une entrée de journal à chaque fois ; effacer garde un exemple modifié', async () => {
      const { depot } = await nouveauDepot();
      await depot.fusionnerTombstones([{ table: T, id: 'ex-module2-1', deleted_at: 'x', deleted_by: 'u' }]);
      expect(await depot.chargerExemples('u')).toBe(15);
      expect(await depot.chargerExemples('u')).toBe(0);
      const ex = await depot.lireEnregistrement(CATALOGUE[2]!.table, 'ex-module3-2');
      expect(ex).toMatchObject({ op_uuid: 'op-ex-module3-2', version_enregistrement: 1, est_exemple: true, est_formation: false });
      const calcule = CATALOGUE[2]!.champs.find((c) => c.type === 'calcule')!;
      expect(typeof ex![calcule.cle]).toBe('number');
      expect((await depot.lireTombstones()).length).toBe(1); // untouched

      await depot.ecrireEnregistrement(CATALOGUE[0]!.table, { id: 'ex-module1-1', est_exemple: false }, 'u');
      expect(await depot.effacerExemples('u')).toBe(14);
      expect((await depot.lireTable(CATALOGUE[0]!.table)).map((e) => e['id'])).toEqual(['ex-module1-1']);
      expect((await depot.lireTombstones()).length).toBe(1);
      const actions = (await journal(depot)).map((e) => `${e.action} ${e.cible} ${e.details}`);
      expect(actions.filter((a) => !a.startsWith('MODIFICATION'))).toEqual([
        'GENERATION_EXEMPLES tous_modules nb=15',
        'GENERATION_EXEMPLES tous_modules nb=0',
        'EFFACEMENT_EXEMPLES tous_modules nb=14',
      ]);
    });

    it('applique des tombstones reçues : table inconnue gardée sans rien supprimer, journal seulement si supprimé', async () => {
      const { depot } = await nouveauDepot();
      await depot.ecrireEnregistrement(T, { id: 'r1' }, 'u');
      expect(await depot.appliquerTombstones([], 'u')).toBe(0);
      const recues: Tombstone[] = [
        { table: 'inconnue', id: 'r1', deleted_at: 'd', deleted_by: 'pc2' },
        { table: T, id: '', deleted_at: 'd', deleted_by: 'pc2' },
        { table: T, id: 'absent', deleted_at: 'd', deleted_by: 'pc2' },
      ];
      expect(await depot.appliquerTombstones(recues, 'u')).toBe(0);
      expect((await journal(depot)).map((e) => e.action)).toEqual(['CREATION']);
      expect(await depot.appliquerTombstones([{ table: T, id: 'r1', deleted_at: 'd', deleted_by: 'pc2' }], 'moi')).toBe(1);
      expect(await depot.lireEnregistrement(T, 'r1')).toBeUndefined();
      expect((await depot.lireTombstones()).map((t) => `${t.table}|${t.id}`)).toEqual(['inconnue|r1', `${T}|`, `${T}|absent`, `${T}|r1`]);
      expect((await journal(depot)).at(-1)).toMatchObject({ action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=1', utilisateur: 'moi' });
    });

    describe('écriture de plusieurs fiches ensemble', () => {
      const F = 'factures_demenagement';
      const C = 'caisse_demenagement';
      const ligneCaisse = (membres: Record<string, unknown> = {}) => ({ numero_piece: 'CAI-2026-provisoire-1', date_operation: '10/03/2026', statut: 'Validé', ...membres });

      it('deux tables dans une transaction : rendues dans l’ordre, numérotées, journalisées à la suite, nommées au compteur', async () => {
        const { depot } = await nouveauDepot();
        await depot.supprimerEnregistrements(C, ['k1'], 'u');
        const facture = await depot.ecrireEnregistrement(F, { id: 'f1', numero_facture: 'FAC-2026-provisoire-1', date_facture: '10/03/2026', statut: 'Acompte versé', montant_verse: 0 }, 'u');
        const g = { f: depot.generationEcritures(F), c: depot.generationEcritures(C) };
        const ecrits = await depot.ecrireLot(
          [
            { table: F, enregistrement: { id: facture['id'] as string, montant_verse: 30_000 }, options: { versionBase: 1 } },
            { table: C, enregistrement: ligneCaisse({ id: 'k1' }) },
            { table: C, enregistrement: ligneCaisse({ id: 'k2' }) },
          ],
          'caissier',
        );
        expect(ecrits.map((e) => [e['id'], e['version_enregistrement'], e['numero_facture'] ?? e['numero_piece']])).toEqual([
          ['f1', 2, 'FAC-2026-0001'],
          ['k1', 1, 'CAI-2026-0001'],
          ['k2', 1, 'CAI-2026-0002'],
        ]);
        expect(await depot.lireEnregistrement(F, 'f1')).toEqual(ecrits[0]);
        expect(await depot.lireTable(C)).toEqual([ecrits[1], ecrits[2]]);
        expect((await journal(depot)).slice(-3).map((e) => [e.utilisateur, e.action, e.cible])).toEqual([
          ['caissier', 'MODIFICATION', `${F}:f1`],
          ['caissier', 'CREATION', `${C}:k1`],
          ['caissier', 'CREATION', `${C}:k2`],
        ]);
        expect((await depot.verifierJournal()).intact).toBe(true);
        expect(await depot.lireTombstones()).toEqual([]);
        expect([...depot.changementsDepuis(F, g.f)!]).toEqual(['f1']);
        expect([...depot.changementsDepuis(C, g.c)!].sort()).toEqual(['k1', 'k2']);
        expect(await depot.ecrireLot([], 'u')).toEqual([]);
      });

      it('un refus ou un échec sur une fiche suivante ne laisse rien : première fiche, journal, compteurs, tombstones', async () => {
        const { depot } = await nouveauDepot();
        await depot.ecrireEnregistrement(F, { id: 'f1', numero_facture: 'FAC-2026-provisoire-1', date_facture: '10/03/2026', statut: 'Acompte versé', montant_verse: 0 }, 'u');
        await depot.ecrireEnregistrement(C, ligneCaisse({ id: 'k0' }), 'u');
        await depot.supprimerEnregistrements(C, ['k1'], 'u');
        const etat = async () => ({
          f: await depot.lireTable(F),
          c: await depot.lireTable(C),
          j: await journal(depot),
          t: await depot.lireTombstones(),
          meta: await depot.lireMeta('compteurs_numerotation'),
        });
        const avant = await etat();
        const paiement = { table: F, enregistrement: { id: 'f1', montant_verse: 30_000 }, options: { versionBase: 1 } };
        const cas: [string, Parameters<DepotEnregistrements['ecrireLot']>[0], new (...args: never[]) => ErreurDepot][] = [
          ['conflit sur la seconde', [{ table: C, enregistrement: ligneCaisse({ id: 'k1' }) }, { ...paiement, options: { versionBase: 0 } }], ConflitEcriture],
          ['fiche périmée après la bonne', [paiement, { table: C, enregistrement: { id: 'k0', montant_entree: 1 }, options: { versionBase: 5 } }], ConflitEcriture],
          ['table inconnue', [paiement, { table: 'inconnue', enregistrement: { id: 'x' } }], ErreurDepot],
          ['valeur non enregistrable', [{ table: C, enregistrement: ligneCaisse({ id: 'k1' }) }, { table: F, enregistrement: { id: 'f1', rappel: () => 1 } }], ErreurDepot],
        ];
        for (const [libelle, lot, genre] of cas) {
          await expect(depot.ecrireLot(lot, 'u'), libelle).rejects.toBeInstanceOf(genre);
          expect(await etat(), libelle).toEqual(avant);
        }
        // Nothing was used: the batch, once current, takes the next numbers.
        const ecrits = await depot.ecrireLot([paiement, { table: C, enregistrement: ligneCaisse({ id: 'k1' }) }], 'u');
        expect(ecrits.map((e) => e['numero_piece'] ?? e['montant_verse'])).toEqual([30_000, 'CAI-2026-0002']);
        expect((await depot.verifierJournal()).intact).toBe(true);
      });
    });

    it('une écriture qui échoue dans sa transaction laisse enregistrement, tombstones et journal intacts', async () => {
      let idForce: string | undefined;
      const { depot } = await nouveauDepot({ nouvelId: () => idForce ?? crypto.randomUUID() });
      await depot.ecrireEnregistrement(T, { id: 'r1', nom_client: 'Avant' }, 'u');
      await depot.supprimerEnregistrements(T, ['r1'], 'u');
      await depot.ecrireEnregistrement(T, { id: 'r2', nom_client: 'Avant' }, 'u');
      const avant = { t: await depot.lireTombstones(), j: await journal(depot), r: await depot.lireTable(T) };
      // The journal entry's key already exists: its insertion, the last step, fails.
      idForce = avant.j[0]!.id;
      await expect(depot.ecrireEnregistrement(T, { id: 'r1', op_uuid: 'op-x', nom_client: 'Après' }, 'u')).rejects.toBeInstanceOf(ErreurDepot);
      await expect(depot.ecrireEnregistrement(T, { id: 'r2', op_uuid: 'op-y', nom_client: 'Après' }, 'u')).rejects.toBeInstanceOf(ErreurDepot);
      await expect(depot.supprimerEnregistrements(T, ['r2'], 'u')).rejects.toBeInstanceOf(ErreurDepot);
      expect({ t: await depot.lireTombstones(), j: await journal(depot), r: await depot.lireTable(T) }).toEqual(avant);
      // A value that cannot be stored is refused too, and nothing is journaled.
      idForce = undefined;
      await expect(depot.ecrireEnregistrement(T, { id: 'r3', rappel: () => 1 }, 'u')).rejects.toBeInstanceOf(ErreurDepot);
      expect(await journal(depot)).toEqual(avant.j);
      expect((await depot.verifierJournal()).intact).toBe(true);
    });

    it("le compteur d'écritures monte à chaque écriture et jamais à une lecture", async () => {
      const { depot } = await nouveauDepot();
      const ecritures: [string, () => Promise<unknown>][] = [
        ['ecrireEnregistrement', () => depot.ecrireEnregistrement(T, { id: 'g1', nom_client: 'A' }, 'u')],
        ['supprimerEnregistrements', () => depot.supprimerEnregistrements(T, ['g1'], 'u')],
        ['chargerExemples', () => depot.chargerExemples('u')],
        ['effacerExemples', () => depot.effacerExemples('u')],
        ['remplacerTablesSauvegarde', () => depot.remplacerTablesSauvegarde({ [T]: [] }, 'u')],
        ['fusionnerTombstones', () => depot.fusionnerTombstones([{ table: T, id: 'g2', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'u' }])],
        ['ajouterJournal', () => depot.ajouterJournal('TEST', 'c', 'd', 'u')],
        ['ecrireLigne', () => depot.ecrireLigne('comptes', { id: 'c1', identifiant: 'x' })],
        ['supprimerLigne', () => depot.supprimerLigne('comptes', 'c1')],
        ['ajouterLigneSiTableVide', () => depot.ajouterLigneSiTableVide('comptes', { id: 'c2', identifiant: 'y' })],
        ['ecrireParametre', () => depot.ecrireParametre('structure', { nomOrganisme: 'X' })],
        ['ecrireMeta', () => depot.ecrireMeta('invitations_equipe', [])],
      ];
      for (const [nomEcriture, ecrire] of ecritures) {
        const avant = depot.generationEcritures();
        await ecrire();
        expect(depot.generationEcritures(), nomEcriture).toBeGreaterThan(avant);
      }
      const avant = depot.generationEcritures();
      await depot.lireTable(T);
      await depot.lireEnregistrement(T, 'g1');
      await depot.lireTombstones();
      await depot.lireParametre('structure');
      await depot.lireMeta('invitations_equipe');
      await depot.dernieresEntreesJournal(5);
      await depot.verifierJournal();
      expect(depot.generationEcritures()).toBe(avant);
    });

    it('nomme les fiches écrites ou supprimées depuis un compteur, ou dit ne plus savoir', async () => {
      const { depot } = await nouveauDepot();
      const ids = (depuis: number) => {
        const c = depot.changementsDepuis(T, depuis);
        return c === undefined ? undefined : [...c].sort();
      };
      const g0 = depot.generationEcritures(T);
      await depot.ecrireEnregistrement(T, { id: 'a1', nom_client: 'A' }, 'u');
      const g1 = depot.generationEcritures(T);
      await depot.supprimerEnregistrements(T, ['a2', 'a3'], 'u');
      await depot.ecrireEnregistrement(T, { id: 'f1' }, 'u', true);
      await depot.ecrireParametre('structure', { nomOrganisme: 'X' });
      await depot.ecrireEnregistrement(CATALOGUE.find((m) => m.table !== T)!.table, { id: 'autre' }, 'u');
      expect(ids(g0)).toEqual(['a1', 'a2', 'a3', 'f1']);
      expect(ids(g1)).toEqual(['a2', 'a3', 'f1']);
      expect(ids(depot.generationEcritures(T))).toEqual([]);
      // Clearing samples names no record: what came before is no longer known, what comes after is.
      const g2 = depot.generationEcritures(T);
      await depot.effacerExemples('u');
      expect(ids(g2)).toBeUndefined();
      expect(ids(g0)).toBeUndefined();
      const g3 = depot.generationEcritures(T);
      await depot.ecrireEnregistrement(T, { id: 'a4' }, 'u');
      expect(ids(g3)).toEqual(['a4']);
    });

    describe('remplacer les tables depuis une sauvegarde', () => {
      const [M1, M2, M3] = [CATALOGUE[0]!.table, CATALOGUE[1]!.table, CATALOGUE[2]!.table];
      const fiche = (id: string, version: number, autres: Record<string, unknown> = {}) => ({
        id, op_uuid: `op-${id}`, cree_le: '2025-01-01T00:00:00.000Z', modifie_le: '2025-02-01T00:00:00.000Z',
        version_enregistrement: version, est_exemple: false, est_formation: false, ...autres,
      });

      async function depotRempli() {
        const { depot } = await nouveauDepot();
        await depot.ecrireEnregistrement(M1, { id: 'local-1' }, 'u');
        await depot.ecrireEnregistrement(M2, { id: 'local-2' }, 'u');
        await depot.ecrireEnregistrement(M3, { id: 'garde-3' }, 'u');
        await depot.supprimerEnregistrements(M1, ['parti'], 'u');
        await depot.ecrireParametre('structure', { nomOrganisme: 'Avant' });
        await depot.ecrireLigne('comptes', { id: 'c1', identifiant: 'chef', role: 'proprietaire', actif: true });
        return depot;
      }

      async function etat(depot: DepotEnregistrements) {
        const tables: Record<string, unknown> = {};
        for (const m of CATALOGUE) tables[m.table] = await depot.lireTable(m.table);
        return { tables, structure: await depot.lireParametre('structure'), tombstones: await depot.lireTombstones(), journal: await journal(depot), comptes: await depot.lireTable('comptes') };
      }

      it('remplace les tables présentes telles quelles, vide une table vide, laisse les absentes ; une entrée de journal', async () => {
        const depot = await depotRempli();
        const avant = await etat(depot);
        const formation = fiche('f1', 7, { est_exemple: true, est_formation: true, nom_client: 'Essai' });
        const r = await depot.remplacerTablesSauvegarde(
          { application: 'com.tavrin.movara', structure: { nomOrganisme: 'Après' }, [M2]: [fiche('b', 4), formation], [M1]: [], inconnue: [fiche('x', 1)] },
          'patron',
        );
        expect(r).toEqual({ tablesRestaurees: 2, lignesRestaurees: 2, structure: { nomOrganisme: 'Après' } });
        expect(await depot.lireTable(M1)).toEqual([]);
        const m2 = await depot.lireTable(M2);
        expect(m2).toEqual([fiche('b', 4), formation]);
        expect(Object.keys(m2[1]!)).toEqual(Object.keys(formation));
        expect(await depot.lireTable(M3)).toEqual(avant.tables[M3]);
        expect(await depot.lireParametre('structure')).toEqual({ nomOrganisme: 'Après' });
        expect(await depot.lireTombstones()).toEqual(avant.tombstones);
        expect(await depot.lireTable('comptes')).toEqual(avant.comptes);
        const entrees = await journal(depot);
        expect(entrees.slice(0, -1)).toEqual(avant.journal);
        expect(entrees.at(-1)).toMatchObject({ action: 'RESTAURATION_SAUVEGARDE', cible: 'base_locale', details: 'tables=2;lignes=2', utilisateur: 'patron' });
        expect((await depot.verifierJournal()).intact).toBe(true);

        // Without a profile the stored one stays.
        expect(await depot.remplacerTablesSauvegarde({ structure: 'pas un objet', [M3]: [] }, 'patron')).toEqual({ tablesRestaurees: 1, lignesRestaurees: 0 });
        expect(await depot.lireParametre('structure')).toEqual({ nomOrganisme: 'Après' });
      });

      it('un échec au milieu laisse la base exactement comme avant', async () => {
        const depot = await depotRempli();
        const avant = await etat(depot);
        // The first two tables go through; a record of the third cannot be stored.
        const casses = [
          { [M1]: [fiche('a', 2)], [M2]: [fiche('b', 3)], [M3]: [fiche('c', 1), fiche('d', 1, { rappel: () => 1 })], structure: { nomOrganisme: 'Après' } },
          { [M1]: [fiche('a', 2)], [M2]: [fiche('b', 3)], [M3]: [{ nom_client: 'sans id' }] },
        ];
        for (const texte of casses) {
          await expect(depot.remplacerTablesSauvegarde(texte, 'patron')).rejects.toBeInstanceOf(ErreurDepot);
          expect(await etat(depot)).toEqual(avant);
        }
      });

      it('un échec après des milliers de fiches déjà écrites remet chaque table comme avant', async () => {
        const depot = await depotRempli();
        const serie = (prefixe: string, n: number) => Array.from({ length: n }, (_, i) => fiche(`${prefixe}-${String(i).padStart(5, '0')}`, 1 + (i % 3)));
        await depot.remplacerTablesSauvegarde({ [M1]: serie('m1', 3000), [M3]: serie('m3', 700) }, 'patron');
        const avant = await etat(depot);
        // Two whole tables of 6,000 go through; the third fails at its 5,201st record.
        const casse = serie('nouveau3', 6000);
        casse[5200] = fiche('illisible', 1, { rappel: () => 1 });
        await expect(depot.remplacerTablesSauvegarde({ [M1]: serie('nouveau1', 6000), [M2]: serie('nouveau2', 6000), [M3]: casse }, 'patron')).rejects.toBeInstanceOf(ErreurDepot);
        expect(await etat(depot)).toEqual(avant);
        // The store still works, and a good restore afterwards goes through whole.
        const r = await depot.remplacerTablesSauvegarde({ [M2]: serie('nouveau2', 6000) }, 'patron');
        expect(r.lignesRestaurees).toBe(6000);
        expect((await depot.lireTable(M2)).length).toBe(6000);
        expect(await depot.lireTable(M1)).toEqual(avant.tables[M1]);
      }, 60_000);
    });

    it('refuse une table inconnue avec un message en français', async () => {
      const { depot } = await nouveauDepot();
      await expect(depot.ecrireEnregistrement('inconnue', {}, 'u')).rejects.toThrow(/Table inconnue dans la base locale : inconnue/);
      await expect(depot.supprimerEnregistrements('journal', ['x'], 'u')).rejects.toBeInstanceOf(ErreurDepot);
      await expect(depot.lireTable('inconnue')).rejects.toBeInstanceOf(ErreurDepot);
    });

    it('accès simple : paramètres, meta, lignes ; une liste de tombstones illisible se lit vide', async () => {
      const { depot } = await nouveauDepot();
      await depot.ecrireParametre('structure', { nomOrganisme: 'Déménageurs du Pool' });
      expect(await depot.lireParametre('structure')).toEqual({ nomOrganisme: 'Déménageurs du Pool' });
      expect(await depot.lireParametre('absent')).toBeUndefined();
      await depot.ecrireMeta(CLE_TOMBSTONES, 'abîmé');
      expect(await depot.lireTombstones()).toEqual([]);
      await depot.ecrireLigne('comptes', { id: 'c1', identifiant: 'chef', role: 'proprietaire', actif: true });
      expect(await depot.lireTable('comptes')).toEqual([{ id: 'c1', identifiant: 'chef', role: 'proprietaire', actif: true }]);
      await depot.supprimerLigne('comptes', 'c1');
      expect(await depot.lireEnregistrement('comptes', 'c1')).toBeUndefined();
      await depot.ecrireMeta('invitations_equipe', [{ code: '123456' }]);
      expect(await depot.lireMeta('invitations_equipe')).toEqual([{ code: '123456' }]);
    });

    it('un paramètre et son entrée de journal s’écrivent ensemble, ou ni l’un ni l’autre', async () => {
      const force: { id?: string } = {};
      const { depot } = await nouveauDepot({ nouvelId: () => force.id ?? crypto.randomUUID() });
      const entree = await depot.ecrireParametreJournalise('clotures_caisse', [{ jour: '01/12/2026' }], { action: 'CLOTURE_CAISSE', cible: 'caisse', details: 'a' }, 'caissier');
      expect(entree).toMatchObject({ action: 'CLOTURE_CAISSE', cible: 'caisse', details: 'a', utilisateur: 'caissier' });
      expect(await depot.lireParametre('clotures_caisse')).toEqual([{ jour: '01/12/2026' }]);
      expect(await journal(depot)).toEqual([entree]);
      // The entry's key already exists: the value stays as it was.
      force.id = entree.id;
      await expect(
        depot.ecrireParametreJournalise('clotures_caisse', [{ jour: '02/12/2026' }], { action: 'CLOTURE_CAISSE', cible: 'caisse', details: 'b' }, 'caissier'),
      ).rejects.toBeInstanceOf(ErreurDepot);
      expect(await depot.lireParametre('clotures_caisse')).toEqual([{ jour: '01/12/2026' }]);
      expect(await journal(depot)).toEqual([entree]);
      expect((await depot.verifierJournal()).intact).toBe(true);
    });

    it('ajout dans une table vide seulement : deux ajouts simultanés, un seul écrit', async () => {
      const { depot } = await nouveauDepot();
      const resultats = await Promise.all([
        depot.ajouterLigneSiTableVide('comptes', { id: 'a', identifiant: 'a' }),
        depot.ajouterLigneSiTableVide('comptes', { id: 'b', identifiant: 'b' }),
      ]);
      expect(resultats.filter(Boolean)).toHaveLength(1);
      expect(await depot.lireTable('comptes')).toHaveLength(1);
      expect(await depot.ajouterLigneSiTableVide('comptes', { id: 'c', identifiant: 'c' })).toBe(false);
      await expect(depot.ajouterLigneSiTableVide('inconnue', { id: 'x' })).rejects.toMatchObject({ genre: 'refus' });
    });

    describe('journal', () => {
      it('une rafale dans la même milliseconde, écritures et ajouts mêlés, reste dans l’ordre et vérifie intacte', async () => {
        const { depot } = await nouveauDepot(); // the clock never moves
        await depot.ecrireEnregistrement(T, { id: 'r0' }, 'u');
        const travaux: Promise<unknown>[] = [];
        for (let i = 0; i < 30; i++) {
          travaux.push(depot.ajouterJournal('MAJ_PARAMETRES', 'structure', `n${i}`, 'u'));
          travaux.push(depot.ecrireEnregistrement(T, { id: `r${i % 3}` }, 'u'));
          if (i % 10 === 0) travaux.push(depot.supprimerEnregistrements(T, [`x${i}`], 'u'));
        }
        await Promise.all(travaux);
        const entrees = await journal(depot);
        expect(entrees.length).toBe(64);
        for (let i = 1; i < entrees.length; i++) expect(entrees[i]!.horodatage > entrees[i - 1]!.horodatage).toBe(true);
        expect(entrees.filter((e) => e.action === 'MAJ_PARAMETRES').map((e) => e.details)).toEqual(Array.from({ length: 30 }, (_, i) => `n${i}`));
        expect(await depot.verifierJournal()).toEqual({ intact: true, total: 64 });
      });

      it('12 entrées intactes ; les dernières entrées viennent les plus récentes en premier', async () => {
        const { depot } = await nouveauDepot({ maintenant: horlogeManuelle(undefined, 1000).maintenant });
        expect(await depot.verifierJournal()).toEqual({ intact: true, total: 0 });
        for (let i = 0; i < 12; i++) await depot.ajouterJournal('MAJ_PARAMETRES', 'structure', `n${i}`, 'u');
        expect(await depot.verifierJournal()).toEqual({ intact: true, total: 12 });
        const dernieres = await depot.dernieresEntreesJournal(3);
        expect(dernieres.map((e) => e.details)).toEqual(['n11', 'n10', 'n9']);
        expect(Object.keys(dernieres[0]!)).toEqual(['id', 'horodatage', 'utilisateur', 'action', 'cible', 'details', 'hash_precedent', 'hash_courant']);
      });

      it.each(['utilisateur', 'action', 'cible', 'details', 'hash_precedent', 'hash_courant', 'horodatage'] as const)(
        'une entrée dont on change « %s » est trouvée à sa position',
        async (membre) => {
          const { depot } = await nouveauDepot({ maintenant: horlogeManuelle(undefined, 1000).maintenant });
          for (let i = 0; i < 5; i++) await depot.ajouterJournal('MAJ_PARAMETRES', 'structure', `n${i}`, 'u');
          const cible = (await journal(depot))[2]!;
          // Same position in the chain order, even for the time stamp.
          const valeur = membre === 'horodatage' ? new Date(Date.parse(cible.horodatage) + 1).toISOString() : `${cible[membre]}x`;
          const altere = { ...cible, [membre]: valeur };
          await depot.ecrireLigne('journal', altere);
          expect(await depot.verifierJournal()).toMatchObject({ intact: false, total: 5, anomalieIndex: 2 });
        },
      );

      it("supprimer une entrée est vu à l'entrée suivante ; supprimer la plus récente ne l'est pas", async () => {
        const { depot } = await nouveauDepot();
        for (let i = 0; i < 5; i++) await depot.ajouterJournal('MAJ_PARAMETRES', 'structure', `n${i}`, 'u');
        const entrees = await journal(depot);
        await depot.supprimerLigne('journal', entrees[4]!.id);
        expect(await depot.verifierJournal()).toEqual({ intact: true, total: 4 });
        await depot.supprimerLigne('journal', entrees[1]!.id);
        expect(await depot.verifierJournal()).toMatchObject({ intact: false, total: 3, anomalieIndex: 1 });
      });
    });
  });
}
