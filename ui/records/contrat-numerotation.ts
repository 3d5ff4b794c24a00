// Contract suite of the numbering done by Write record and of the deletion rule of continuous
// numbering, run against every store implementation. Not a test file itself.

import { describe, expect, it } from 'vitest';

import { horlogeManuelle, type FabriqueDepot } from './contrat-depot';
import type { DepotEnregistrements } from './depot';
import { CLE_COMPTEURS, FactureNonSupprimable, MESSAGE_SUPPRESSION_FACTURE } from './numerotation';

const F = 'factures_demenagement';
const C = 'caisse_demenagement';
const PROV = 'FAC-2026-provisoire-1234';

function facture(membres: Record<string, unknown> = {}) {
  return { numero_facture: PROV, date_facture: '10/03/2026', nom_client: 'Client', statut: 'Acompte versé', ...membres };
}

const numeros = async (depot: DepotEnregistrements, table = F, champ = 'numero_facture') =>
  (await depot.lireTable(table)).map((e) => e[champ]).sort();

export function suiteContratNumerotation(nom: string, fabrique: FabriqueDepot): void {
  describe(`numérotation des factures : ${nom}`, () => {
    const ouvrir = () => fabrique({ maintenant: horlogeManuelle('2026-03-10T08:00:00.000Z').maintenant });

    it('séries séparées, séquentielles par année (année de la date d’émission), compteurs dans meta', async () => {
      const depot = await ouvrir();
      const cas: [string, Record<string, unknown>, string][] = [
        [F, facture(), 'FAC-2026-0001'],
        [F, facture({ numero_facture: '' }), 'FAC-2026-0002'],
        [F, facture({ statut: 'Devis envoyé' }), 'DEV-2026-0001'],
        [F, facture({ statut: 'Devis envoyé', numero_facture: 'DEV-2026-provisoire-9' }), 'DEV-2026-0002'],
        [F, facture({ date_facture: '31/12/2025' }), 'FAC-2025-0001'],
        [F, facture(), 'FAC-2026-0003'],
        [C, { numero_piece: 'CAI-2026-provisoire-1', date_operation: '10/03/2026', statut: 'Validé' }, 'CAI-2026-0001'],
        // A cash line that pays an invoice is a receipt, whatever provisional number it came with.
        [C, { numero_piece: 'REC-2026-provisoire-1', date_operation: '10/03/2026', statut: 'Validé', facture_id: 'f1' }, 'REC-2026-0001'],
        [C, { numero_piece: 'CAI-2026-provisoire-2', date_operation: '10/03/2026', statut: 'Validé', facture_id: 'f2' }, 'REC-2026-0002'],
        [C, { numero_piece: '', date_operation: '02/01/2027', statut: 'Validé', facture_id: 'f3' }, 'REC-2027-0001'],
        [C, { numero_piece: 'REC-2026-0001', date_operation: '10/03/2026', statut: 'Validé', facture_id: 'f4' }, 'REC-2026-0003'],
        [C, { numero_piece: '', date_operation: '10/03/2026', statut: 'Validé', facture_id: '' }, 'CAI-2026-0002'],
      ];
      for (const [table, e, attendu] of cas) {
        const champ = table === F ? 'numero_facture' : 'numero_piece';
        expect((await depot.ecrireEnregistrement(table, e, 'u'))[champ]).toBe(attendu);
      }
      expect(await depot.lireMeta(CLE_COMPTEURS)).toEqual({ 'FAC-2026': 3, 'DEV-2026': 2, 'FAC-2025': 1, 'CAI-2026': 2, 'REC-2026': 3, 'REC-2027': 1 });
      // A training record counts apart and never takes a real number.
      expect((await depot.ecrireEnregistrement(F, facture(), 'u', true))['numero_facture']).toBe('FAC-2026-0001');
      expect((await depot.ecrireEnregistrement(F, facture(), 'u'))['numero_facture']).toBe('FAC-2026-0004');
      // Other records are not numbered.
      expect((await depot.ecrireEnregistrement('missions_demenagement', { numero_mission: 'provisoire' }, 'u'))['numero_mission']).toBe('provisoire');
    });

    it('démarre au-dessus des numéros existants ; anciens numéros jamais renumérotés ; un numéro supprimé n’est jamais redonné', async () => {
      const depot = await ouvrir();
      // Stored before numbering existed: a sample number and a clock-based one.
      await depot.ecrireLigne(F, { id: 'ancien-1', numero_facture: 'FAC-KVL-201', statut: 'Payée & Soldée' });
      await depot.ecrireLigne(F, { id: 'ancien-2', numero_facture: 'FAC-2026-4821', statut: 'Devis envoyé' });
      const nouvelle = await depot.ecrireEnregistrement(F, facture(), 'u');
      expect(nouvelle['numero_facture']).toBe('FAC-2026-4822');
      expect((await depot.ecrireEnregistrement(F, { id: 'ancien-2', observations: 'revu' }, 'u'))['numero_facture']).toBe('FAC-2026-4821');
      expect((await depot.ecrireEnregistrement(F, { id: 'ancien-1', statut: 'Devis envoyé' }, 'u'))['numero_facture']).toBe('FAC-KVL-201');
      await depot.supprimerEnregistrements(F, [nouvelle['id'] as string], 'u');
      expect((await depot.ecrireEnregistrement(F, facture(), 'u'))['numero_facture']).toBe('FAC-2026-4823');
    });

    it('un numéro déjà pris reçoit le suivant ; un numéro libre saisi est gardé ; une modification qui garde son numéro n’est pas renumérotée', async () => {
      const depot = await ouvrir();
      const a = await depot.ecrireEnregistrement(F, facture(), 'u');
      expect(a['numero_facture']).toBe('FAC-2026-0001');
      expect((await depot.ecrireEnregistrement(F, facture({ numero_facture: 'FAC-2026-0001' }), 'u'))['numero_facture']).toBe('FAC-2026-0002');
      expect((await depot.ecrireEnregistrement(F, facture({ numero_facture: 'F-PAPIER-17' }), 'u'))['numero_facture']).toBe('F-PAPIER-17');
      expect((await depot.ecrireEnregistrement(F, facture({ numero_facture: 'F-PAPIER-17' }), 'u'))['numero_facture']).toBe('FAC-2026-0003');
      // Two records that already shared a number before numbering: editing one keeps it.
      await depot.ecrireLigne(F, { id: 'double', numero_facture: 'FAC-2026-0001', statut: 'Payée & Soldée' });
      expect((await depot.ecrireEnregistrement(F, { id: 'double', nom_client: 'Revu' }, 'u'))['numero_facture']).toBe('FAC-2026-0001');
      expect((await depot.ecrireEnregistrement(F, { id: a['id'], numero_facture: 'FAC-2026-0001', nom_client: 'Revu' }, 'u'))['numero_facture']).toBe('FAC-2026-0001');
      expect(new Set(await numeros(depot)).size).toBe(4);
    });

    it('le compteur passe au-dessus d’un numéro libre saisi ; un numéro posé hors du dépôt juste au-dessus du compteur est sauté', async () => {
      const depot = await ouvrir();
      expect((await depot.ecrireEnregistrement(F, facture(), 'u'))['numero_facture']).toBe('FAC-2026-0001');
      expect((await depot.ecrireEnregistrement(F, facture({ numero_facture: 'FAC-2026-0010' }), 'u'))['numero_facture']).toBe('FAC-2026-0010');
      expect(await depot.lireMeta(CLE_COMPTEURS)).toEqual({ 'FAC-2026': 10 });
      // As a restore leaves it: numbers above the counter that the counter never saw.
      await depot.ecrireLigne(F, { id: 'restaure-1', numero_facture: 'FAC-2026-0011', statut: 'Payée & Soldée' });
      await depot.ecrireLigne(F, { id: 'restaure-2', numero_facture: 'FAC-2026-0013', statut: 'Payée & Soldée' });
      expect((await depot.ecrireEnregistrement(F, facture(), 'u'))['numero_facture']).toBe('FAC-2026-0014');
      expect(new Set(await numeros(depot)).size).toBe(5);
    });

    it('une modification encore provisoire (téléphone) garde le numéro définitif ; un devis devenu facture prend le numéro suivant', async () => {
      const depot = await ouvrir();
      const a = await depot.ecrireEnregistrement(F, facture(), 'u');
      expect((await depot.ecrireEnregistrement(F, { id: a['id'], numero_facture: PROV, nom_client: 'Modifié' }, 'u'))['numero_facture']).toBe('FAC-2026-0001');
      const devis = await depot.ecrireEnregistrement(F, facture({ statut: 'Devis envoyé' }), 'u');
      expect(devis['numero_facture']).toBe('DEV-2026-0001');
      const facturee = await depot.ecrireEnregistrement(F, { id: devis['id'], statut: 'Acompte versé' }, 'u');
      expect(facturee).toMatchObject({ numero_facture: 'FAC-2026-0002', devis_origine: 'DEV-2026-0001' });
    });

    it('un enregistrement reçu d’un paquet qui heurte un numéro local est renuméroté et devient une modification d’ici', async () => {
      const depot = await ouvrir();
      await depot.ecrireEnregistrement(F, facture(), 'u');
      const recu = { ...facture({ numero_facture: 'FAC-2026-0001' }), id: 'distant', op_uuid: 'op-distant', version_enregistrement: 3, cree_le: '2026-03-01T00:00:00.000Z', modifie_le: '2026-03-02T00:00:00.000Z' };
      const ecrit = await depot.ecrireEnregistrement(F, recu, 'u', { recu: true });
      expect(ecrit).toMatchObject({ numero_facture: 'FAC-2026-0002', version_enregistrement: 4, modifie_le: '2026-03-10T08:00:00.000Z', cree_le: '2026-03-01T00:00:00.000Z' });
      expect(ecrit['op_uuid']).not.toBe('op-distant');
      // Without a clash it is written as it came.
      const sans = await depot.ecrireEnregistrement(F, { ...recu, id: 'distant-2', op_uuid: 'op-2', numero_facture: 'FAC-2026-0007' }, 'u', { recu: true });
      expect(sans).toMatchObject({ numero_facture: 'FAC-2026-0007', version_enregistrement: 3, op_uuid: 'op-2' });
      expect((await depot.ecrireEnregistrement(F, facture(), 'u'))['numero_facture']).toBe('FAC-2026-0008');
    });

    it('numérotation continue : une facture ne se supprime pas (rien n’est supprimé), un devis oui ; réglage absent : suppression comme avant', async () => {
      const depot = await ouvrir();
      const f = (await depot.ecrireEnregistrement(F, facture(), 'u'))['id'] as string;
      const d = (await depot.ecrireEnregistrement(F, facture({ statut: 'Devis envoyé' }), 'u'))['id'] as string;
      const essai = (await depot.ecrireEnregistrement(F, facture(), 'u', true))['id'] as string;
      await depot.ecrireParametre('structure', { nomOrganisme: 'X', numerotationContinue: true });
      const refus = await depot.supprimerEnregistrements(F, [d, f], 'u').then(
        () => undefined,
        (e: unknown) => e,
      );
      expect(refus).toBeInstanceOf(FactureNonSupprimable);
      expect((refus as FactureNonSupprimable).ids).toEqual([f]);
      expect((refus as Error).message).toBe(MESSAGE_SUPPRESSION_FACTURE);
      expect((await depot.lireTable(F)).length).toBe(3);
      expect(await depot.lireTombstones()).toEqual([]);
      expect(await depot.supprimerEnregistrements(F, [d, essai], 'u')).toBe(2);
      // The cash book is not held by the setting.
      const piece = (await depot.ecrireEnregistrement(C, { numero_piece: '', statut: 'Validé' }, 'u'))['id'] as string;
      expect(await depot.supprimerEnregistrements(C, [piece], 'u')).toBe(1);

      await depot.ecrireParametre('structure', { nomOrganisme: 'X' });
      expect(await depot.supprimerEnregistrements(F, [f], 'u')).toBe(1);
    });
  });
}
