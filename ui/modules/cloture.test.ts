import { describe, expect, it } from 'vitest';

import type { Enregistrement } from '../records/catalogue';
import { enregistrerCloture, lireCloturesStockees, lireClotures, TABLE_CAISSE } from '../records/clotures';
import { creerDepotMemoire } from '../records/depot-memoire';
import { structureParDefaut } from '../organisation/structure';
import { calculerCloture, descriptionCloture, ecartsCloture, messageJourClos } from './cloture';

const C = TABLE_CAISSE;
const nbsp = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ');

function ligne(date: string, entree: number, sortie: number, autres: Enregistrement = {}): Enregistrement {
  return {
    date_operation: date,
    type_operation: entree > 0 ? 'Recette déménagement / transport' : 'Carburant gasoil camion',
    libelle_operation: 'op',
    mode_paiement: 'Espèces',
    montant_entree: entree,
    montant_sortie: sortie,
    statut: 'Validé',
    ...autres,
  };
}

async function depotCaisse(lignes: Enregistrement[]) {
  const depot = creerDepotMemoire({ maintenant: () => new Date('2026-12-31T18:00:00.000Z') });
  for (const l of lignes) await depot.ecrireEnregistrement(C, l, 'caissier');
  return depot;
}

async function cloturer(depot: Awaited<ReturnType<typeof depotCaisse>>, jour: string, quand = '2026-12-31T18:00:00.000Z') {
  const cloture = calculerCloture({ lignes: await depot.lireTable(C), clotures: await lireCloturesStockees(depot), jour, utilisateur: 'caissier', maintenant: new Date(quand) });
  return { cloture, ...(await enregistrerCloture(depot, cloture, 'caissier')) };
}

describe('clôture du jour', () => {
  it('sans clôture précédente, l’ouverture est le solde de toutes les lignes d’avant ; puis chaque jour reprend la clôture de la veille', async () => {
    const depot = await depotCaisse([
      ligne('30/12/2026', 50000, 0),
      ligne('30/12/2026', 0, 8000),
      ligne('31/12/2026', 100000, 0, { mode_paiement: 'MTN Mobile Money' }),
      ligne('31/12/2026', 0, 25000),
      ligne('31/12/2026', 0, 36000, { type_operation: 'Paie journalière déménageurs' }),
      ligne('31/12/2026', 999999, 0, { statut: 'Annulée' }),
      ligne('31/12/2026', 777, 0, { est_exemple: true }),
      ligne('01/01/2027', 20000, 0),
    ]);

    const { cloture: c31 } = await cloturer(depot, '31/12/2026');
    expect(c31).toMatchObject({ solde_ouverture: 42000, ouverture_depuis: '', total_entrees: 100000, total_sorties: 61000, solde_cloture: 81000, nombre_lignes: 3 });
    expect(c31.par_mode).toEqual([
      { libelle: 'Espèces', entrees: 0, sorties: 61000 },
      { libelle: 'MTN Mobile Money', entrees: 100000, sorties: 0 },
    ]);
    expect(c31.par_type.map((t) => t.libelle)).toEqual(['Recette déménagement / transport', 'Carburant gasoil camion', 'Paie journalière déménageurs']);

    // The next day opens on the stored closing, whatever the earlier lines say now.
    await depot.ecrireEnregistrement(C, ligne('15/12/2026', 0, 5000), 'caissier');
    const { cloture: c01 } = await cloturer(depot, '01/01/2027');
    expect(c01).toMatchObject({ solde_ouverture: 81000, ouverture_depuis: '31/12/2026', report_non_clotures: 0, solde_cloture: 101000 });
    expect((await lireCloturesStockees(depot)).map((c) => c.jour)).toEqual(['31/12/2026', '01/01/2027']);

    const journal = await depot.dernieresEntreesJournal(3);
    expect(journal.filter((e) => e.action !== 'CREATION').map((e) => [e.action, e.cible])).toEqual([
      ['CLOTURE_CAISSE', 'caisse_demenagement:01/01/2027'],
      ['CLOTURE_CAISSE', 'caisse_demenagement:31/12/2026'],
    ]);
  });

  it('un jour non clôturé entre deux clôtures entre dans l’ouverture du jour suivant, et le document le dit', async () => {
    const depot = await depotCaisse([ligne('27/02/2028', 10000, 0), ligne('28/02/2028', 4000, 1000), ligne('29/02/2028', 0, 20000)]);
    await cloturer(depot, '27/02/2028');
    const { cloture } = await cloturer(depot, '29/02/2028');
    expect(cloture).toMatchObject({ solde_ouverture: 13000, ouverture_depuis: '27/02/2028', report_non_clotures: 3000, solde_cloture: -7000 });
    const d = descriptionCloture(cloture, { structure: structureParDefaut(), enregistree: true, ecarts: [] });
    const texte = nbsp(d.lignes.map((l) => l.join(' | ')).join('\n'));
    expect(texte).toContain('Repris du solde de clôture du 27/02/2028.');
    expect(texte).toContain('Dont 3 000 FCFA des opérations des jours non clôturés depuis le 27/02/2028.');
    expect(nbsp(d.ligneTotaux!.join(' | '))).toBe('Solde de clôture |  |  | -7 000 FCFA');
  });

  it('clôturer à nouveau remplace la clôture du jour, au journal ; une ligne changée après se voit', async () => {
    const depot = await depotCaisse([ligne('14/12/2026', 30000, 0)]);
    const premiere = await cloturer(depot, '14/12/2026', '2026-12-14T17:00:00.000Z');
    expect(premiere.remplacee).toBe(false);

    const [l] = await depot.lireTable(C);
    await depot.ecrireEnregistrement(C, { ...l, op_uuid: '', montant_entree: 35000 }, 'caissier');
    const maintenant = calculerCloture({ lignes: await depot.lireTable(C), clotures: await lireCloturesStockees(depot), jour: '14/12/2026', utilisateur: 'x', maintenant: new Date() });
    const [ecart] = ecartsCloture(premiere.cloture, maintenant, 'FCFA');
    expect(nbsp(ecart!)).toBe("Les opérations de cette journée ont changé depuis la clôture : aujourd'hui 1 opération(s), entrées 35 000 FCFA, sorties 0 FCFA.");
    expect(ecartsCloture(premiere.cloture, premiere.cloture, 'FCFA')).toEqual([]);

    const seconde = await cloturer(depot, '14/12/2026', '2026-12-14T19:00:00.000Z');
    expect(seconde.remplacee).toBe(true);
    expect(seconde.entree.details).toBe('solde=35000;entrees=35000;sorties=0;remplace=1');
    expect(await lireCloturesStockees(depot)).toEqual([seconde.cloture]);
    expect((await depot.verifierJournal()).intact).toBe(true);
  });

  it('une clôture stockée abîmée est écartée, une par jour, dans l’ordre des jours', () => {
    const bonne = { jour: '02/01/2027', solde_ouverture: 0, ouverture_depuis: '', report_non_clotures: 0, total_entrees: 1, total_sorties: 0, solde_cloture: 1, nombre_lignes: 1, par_mode: [], par_type: [], cloture_par: 'a', cloture_le: 'x' };
    expect(lireClotures([{ ...bonne, jour: '31/12/2026' }, bonne, { ...bonne, jour: '30/02/2027' }, { ...bonne, solde_cloture: '1' }, { ...bonne, par_mode: [{ libelle: 'x' }] }, null]).map((c) => c.jour)).toEqual([
      '31/12/2026',
      '02/01/2027',
    ]);
    expect(lireClotures('abîmé')).toEqual([]);
  });

  it('une écriture qui touche un jour clôturé (avant ou après le changement) demande confirmation', async () => {
    const depot = await depotCaisse([ligne('14/12/2026', 1000, 0)]);
    const { cloture } = await cloturer(depot, '14/12/2026', '2026-12-14T17:05:00.000Z');
    const clotures = [cloture];
    const clos = { date_operation: '14/12/2026' };
    const ouvert = { date_operation: '15/12/2026' };
    expect(messageJourClos(clotures, [clos, { ...clos, montant_entree: 2 }])).toMatch(/^Cette journée est clôturée \(14\/12\/2026, le 14\/12\/2026 à \d{2}:05 par caissier\)\. Modifier quand même \?$/);
    expect(messageJourClos(clotures, [ouvert, clos])).toBeDefined();
    expect(messageJourClos(clotures, [clos, ouvert])).toBeDefined();
    expect(messageJourClos(clotures, [undefined, clos])).toBeDefined();
    expect(messageJourClos(clotures, [ouvert, { date_operation: '' }])).toBeUndefined();
    expect(messageJourClos(clotures, [ouvert, clos, clos], true)).toBe('Ces opérations touchent une journée clôturée (14/12/2026). Supprimer quand même ?');
  });
});
