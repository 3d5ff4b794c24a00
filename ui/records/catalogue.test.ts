import { describe, expect, it } from 'vitest';
import {
  CATALOGUE,
  calculerChamps,
  cleAffichage,
  evaluerIndicateur,
  genererCode,
  lireNombreFormule,
  nomDossierApplication,
  prixDeReference,
  produireValeurAuto,
  suggestionsReference,
  valeurReference,
  trouverModuleParId,
  trouverModuleParTable,
  valeursInitiales,
  type DefinitionChamp,
  type DefinitionModule,
  type Enregistrement,
} from './catalogue';
import { dateDuJour } from './formats';

function module(id: string): DefinitionModule {
  const m = CATALOGUE.find((x) => x.id === id);
  if (!m) throw new Error(`module absent : ${id}`);
  return m;
}

function champ(m: DefinitionModule, cle: string): DefinitionChamp {
  const c = m.champs.find((x) => x.cle === cle);
  if (!c) throw new Error(`champ absent : ${cle}`);
  return c;
}

/** Examples as they are once loaded: computed members added. */
function exemplesCharges(m: DefinitionModule): Enregistrement[] {
  return m.exemples.map((e) => calculerChamps(m, e));
}

function indicateur(m: DefinitionModule, libelle: string, enregistrements: readonly Enregistrement[]): number {
  const ind = m.indicateurs.find((i) => i.libelle === libelle);
  if (!ind) throw new Error(`indicateur absent : ${libelle}`);
  return evaluerIndicateur(ind, enregistrements);
}

describe('catalogue structure', () => {
  it('keeps its definitions consistent', () => {
    expect(CATALOGUE.map((m) => m.id)).toEqual(['module1', 'module2', 'module3', 'module4', 'module5']);
    expect(new Set(CATALOGUE.map((m) => m.table)).size).toBe(5);
    for (const m of CATALOGUE) {
      const cles = m.champs.map((c) => c.cle);
      expect(new Set(cles).size, m.id).toBe(cles.length);
      expect(m.champs.filter((c) => c.type === 'statut'), m.id).toHaveLength(1);
      for (const col of [...m.colonnes, m.triDefaut.colonne]) expect(cles, m.id).toContain(col);
      for (const c of m.champs) {
        expect(c.type === 'calcule', `${m.id}.${c.cle}`).toBe(c.calcule !== undefined);
        if (c.type === 'reference') expect(trouverModuleParTable(c.reference), c.cle).toBeDefined();
      }
      // Each example has exactly the non-computed fields, with allowed options.
      const saisis = m.champs.filter((c) => c.type !== 'calcule');
      expect(m.exemples).toHaveLength(3);
      for (const e of m.exemples) {
        expect(Object.keys(e).sort()).toEqual(saisis.map((c) => c.cle).sort());
        for (const c of saisis) if (c.options) expect(c.options, c.cle).toContain(e[c.cle]);
      }
    }
  });

  it('cannot be changed by a caller', () => {
    const exemple = module('module1').exemples[0] as Enregistrement;
    expect(() => {
      exemple['prix_unitaire'] = 1;
    }).toThrow(TypeError);
    expect(Object.isFrozen(module('module3').champs[0])).toBe(true);
  });
});

describe('indicators over the fifteen examples', () => {
  it.each([
    ['module1', 'Total coût gasoil & équipe', 75000],
    ['module1', 'Tarifs & Formules (Tarif actif)', 3],
    ['module1', 'Total tarifs & formules', 3],
    ['module2', 'Planning Camion (Terminée & Livrée)', 2],
    ['module2', 'Total planning camion', 3],
    ['module3', 'Total total ttc', 220000],
    ['module3', 'Reste à recouvrer', 50000],
    ['module3', 'Devis & Factures (Payée & Soldée)', 1],
    ['module3', 'Total devis & factures', 3],
    ['module4', 'Valeur totale du stock', 237000],
    ['module4', 'Articles en alerte stock', 1],
    ['module4', 'Matériel & Camion (Disponible)', 2],
    ['module4', 'Total matériel & camion', 3],
    ['module5', 'Total entrée caisse', 155000],
    ['module5', 'Total sorties', 61000],
    ['module5', 'Solde de la période', 94000],
    ['module5', 'Caisse & Bénéfice (Validé)', 3],
    ['module5', 'Total caisse & bénéfice', 3],
  ])('%s « %s » = %d', (id, libelle, attendu) => {
    const m = module(id);
    expect(indicateur(m, libelle, exemplesCharges(m))).toBe(attendu);
  });

  it('leaves "Annulée" out of money sums but counts it in the total', () => {
    const m = module('module3');
    const annulee = calculerChamps(m, { ...m.exemples[0], statut: 'Annulée' });
    const lot = [...exemplesCharges(m), annulee];
    expect(indicateur(m, 'Total total ttc', lot)).toBe(220000);
    expect(indicateur(m, 'Total devis & factures', lot)).toBe(4);
    // Only the exact text is excluded.
    const presque = calculerChamps(m, { ...m.exemples[0], statut: 'annulée' });
    expect(indicateur(m, 'Total total ttc', [presque])).toBe(95000);
  });

  it('cash balance: entries less outgoings, cancelled lines left out, negative when more went out', () => {
    const m = module('module5');
    const lot = [
      { montant_entree: 10000, montant_sortie: 0, statut: 'Validé' },
      { montant_entree: 0, montant_sortie: 25000, statut: 'En attente' },
      { montant_entree: 90000, montant_sortie: 90000, statut: 'Annulée' },
      { montant_entree: '', montant_sortie: '1 000' },
    ];
    expect(indicateur(m, 'Total sorties', lot)).toBe(26000);
    expect(indicateur(m, 'Solde de la période', lot)).toBe(-16000);
  });

  it('counts missing, empty or unreadable values as 0 in sums', () => {
    const m = module('module5');
    const lot = [{ montant_entree: '' }, {}, { montant_entree: 'abc' }, { montant_entree: '1 500' }, { montant_entree: 200 }];
    expect(indicateur(m, 'Total entrée caisse', lot)).toBe(1700);
  });

  it.each([
    ['neither quantity nor threshold', {}, 1],
    ['empty texts', { quantite_stock: '', seuil_alerte: '' }, 1],
    ['at threshold', { quantite_stock: 5, seuil_alerte: 5 }, 1],
    ['above threshold', { quantite_stock: 6, seuil_alerte: 5 }, 0],
    ['"Stock bas" above threshold', { quantite_stock: 50, seuil_alerte: 5, statut: 'Stock bas' }, 1],
  ])('stock alert: %s', (_cas, enregistrement, attendu) => {
    expect(indicateur(module('module4'), 'Articles en alerte stock', [enregistrement])).toBe(attendu);
  });
});

describe('computed fields', () => {
  it.each([
    ['module1', 'marge_unitaire', [53000, 20000, 27000]],
    ['module3', 'montant_total', [95000, 90000, 35000]],
    ['module3', 'reste_a_payer', [0, 30000, 20000]],
    ['module4', 'valeur_stock', [54000, 57000, 126000]],
  ])('%s.%s of the examples', (id, cle, attendus) => {
    expect(exemplesCharges(module(id)).map((e) => e[cle])).toEqual(attendus);
  });

  it.each([
    ['overpaid invoice', { quantite: 1, prix_unitaire: 1000, montant_verse: 5000 }, 1000, 0],
    ['negative quantity', { quantite: -2, prix_unitaire: 1000, montant_verse: 0 }, 0, 0],
    ['text operands', { quantite: '2', prix_unitaire: '1 500,5', montant_verse: '' }, 3001, 3001],
    ['missing operands', {}, 0, 0],
  ])('invoice: %s', (_cas, enregistrement, total, reste) => {
    const calcule = calculerChamps(module('module3'), enregistrement);
    expect([calcule['montant_total'], calcule['reste_a_payer']]).toEqual([total, reste]);
  });

  it('keeps a loss visible in marge_unitaire and returns a new record', () => {
    const m = module('module1');
    const source = { cout_revient: 50000, prix_unitaire: 40000 };
    const calcule = calculerChamps(m, source);
    expect(calcule['marge_unitaire']).toBe(-10000);
    expect(source).not.toHaveProperty('marge_unitaire');
  });

  it('evaluates in field order: later formulas see earlier results', () => {
    const m: DefinitionModule = {
      ...module('module1'),
      champs: [
        { cle: 'a', libelle: 'A', type: 'calcule', calcule: (e) => lireNombreFormule(e['x']) * 2 },
        { cle: 'b', libelle: 'B', type: 'calcule', calcule: (e) => lireNombreFormule(e['a']) + 1 },
      ],
    };
    expect(calculerChamps(m, { x: 5, a: 100 })).toEqual({ x: 5, a: 10, b: 11 });
  });

  it.each([
    [42, 42],
    [-3.5, -3.5],
    ['12,5', 12.5],
    ['1\u202F250\u00A0000', 1250000],
    ['', 0],
    ['abc', 0],
    ['1-2', 0],
    ['0x10', 0],
    [Number.NaN, 0],
    [null, 0],
    [undefined, 0],
    [true, 0],
  ])('reads %j as %d', (valeur, attendu) => {
    expect(lireNombreFormule(valeur)).toBe(attendu);
  });
});

describe('new records', () => {
  // 14 March 2026, 10:15 local time; the epoch milliseconds end in 0042.
  const maintenant = new Date(2026, 2, 14, 10, 15, 0);
  maintenant.setTime(Math.floor(maintenant.getTime() / 10000) * 10000 + 42);

  it.each([
    ['module1', 'Tarif actif'],
    ['module2', 'Terminée & Livrée'],
    ['module3', 'Payée & Soldée'],
    ['module4', 'Disponible'],
    ['module5', 'Validé'],
  ])('%s starts on status %s', (id, statut) => {
    expect(valeursInitiales(module(id), maintenant)['statut']).toBe(statut);
  });

  it('fills generators, dates, first options, empty texts and computed fields', () => {
    const facture = valeursInitiales(module('module3'), maintenant);
    // The store gives the definitive number at the write; a new form shows a provisional one.
    expect(facture['numero_facture']).toBe('FAC-2026-provisoire-0042');
    expect(valeursInitiales(module('module5'), maintenant)['numero_piece']).toBe('CAI-2026-provisoire-0042');
    expect(valeursInitiales(module('module2'), maintenant)['numero_mission']).toBe('MIS-2026-0042');
    expect(facture).toMatchObject({
      date_facture: '14/03/2026',
      mode_paiement: 'Espèces',
      nom_client: '',
      quantite: '',
      montant_total: 0,
      reste_a_payer: 0,
    });
    expect(Object.keys(facture)).toEqual(module('module3').champs.map((c) => c.cle));
    expect(valeursInitiales(module('module1'), maintenant)).toMatchObject({
      type_service: 'Déménagement complet logement',
      zone_trajet: 'Même quartier (< 5 km)',
      marge_unitaire: 0,
    });
    expect(valeursInitiales(module('module4'), maintenant)['date_maj']).toBe('14/03/2026');
  });

  it('gives the same code to records made 10 seconds apart, another one second later', () => {
    const dixSecondes = new Date(maintenant.getTime() + 10_000);
    const uneSeconde = new Date(maintenant.getTime() + 1_000);
    expect(genererCode('MIS', dixSecondes)).toBe(genererCode('MIS', maintenant));
    expect(genererCode('MIS', uneSeconde)).not.toBe(genererCode('MIS', maintenant));
  });

  it.each([
    [1700000000042, 'CAI-2023-0042'],
    [1700000004821, 'CAI-2023-4821'],
    [7, 'CAI-1970-0007'],
  ])('code at %d ms', (ms, attendu) => {
    expect(genererCode('CAI', new Date(ms))).toBe(attendu);
  });

  it('shares generators with the CSV import', () => {
    expect(produireValeurAuto({ genre: 'date_du_jour' }, new Date(2026, 0, 5))).toBe('05/01/2026');
    expect(produireValeurAuto({ genre: 'code', prefixe: 'TAR' }, new Date(1700000001234))).toBe('TAR-2023-1234');
    expect(dateDuJour(new Date(2026, 10, 29, 23, 59))).toBe('29/11/2026');
  });
});

describe('finding modules', () => {
  it.each([
    ['module4', 'module4'],
    ['module9', 'module1'],
    ['', 'module1'],
    [null, 'module1'],
    [undefined, 'module1'],
  ])('by id %j gives %s', (id, attendu) => {
    expect(trouverModuleParId(id).id).toBe(attendu);
  });

  it('by table, or undefined for a table outside the catalogue', () => {
    expect(trouverModuleParTable('caisse_demenagement')?.id).toBe('module5');
    expect(trouverModuleParTable('comptes')).toBeUndefined();
  });
});

describe('reference fields', () => {
  const tarifs = module('module1');
  const factures = module('module3');
  const formule = champ(factures, 'code_formule');
  const references: Enregistrement[] = [
    { id: 'a', designation: 'Formule A', prix_unitaire: 95000, est_formation: false },
    { id: 'b', designation: 'Formule B', prix_unitaire: '', est_formation: false },
    { id: 'c', designation: 'Formule A', prix_unitaire: 1000, est_formation: true },
    { id: 'd', designation: 'Formule D', prix_unitaire: 7000 },
    { id: 'e', code_formule: 'FRM-KVL-005', designation: 'Formule E', prix_unitaire: 45000, est_formation: false },
  ];

  it.each([
    ['exact display key', 'Formule A', false, 95000],
    ['surrounding blanks', '  Formule A ', false, 95000],
    ['training record', 'Formule A', true, 1000],
    ['missing flag counts as real data', 'Formule D', false, 7000],
    ['other training flag', 'Formule D', true, undefined],
    ['referenced record without price', 'Formule B', false, undefined],
    ['unknown text', 'Formule Z', false, undefined],
    ['the id is no code', 'a', false, undefined],
    ['the formula code, as invoices hold it', 'FRM-KVL-005', false, 45000],
    ['a chosen suggestion "code — designation"', 'FRM-KVL-005 — Formule E', false, 45000],
    ['a code of the other training flag', 'FRM-KVL-005', true, undefined],
  ])('%s', (_cas, texte, estFormation, attendu) => {
    expect(prixDeReference(factures, formule, texte, references, estFormation)).toBe(attendu);
  });

  it('copies nothing into a module without prix_unitaire', () => {
    const missions = module('module2');
    expect(prixDeReference(missions, champ(missions, 'code_formule'), 'Formule A', references, false)).toBeUndefined();
  });

  it('offers "code — display key" (or the display key alone) of records with the same training flag', () => {
    expect(suggestionsReference(references, false)).toEqual(['Formule A', 'Formule B', 'Formule D', 'FRM-KVL-005 — Formule E']);
    expect(suggestionsReference(references, true)).toEqual(['Formule A']);
  });

  it('a chosen suggestion keeps the code alone; any other text stays as typed', () => {
    expect(valeurReference(references, 'FRM-KVL-005 — Formule E', false)).toBe('FRM-KVL-005');
    expect(valeurReference(references, 'Formule E', false)).toBe('Formule E');
    expect(valeurReference(references, 'FRM-KVL-005 — Autre', false)).toBe('FRM-KVL-005 — Autre');
  });

  it.each([
    ['designation of a tariff', tarifs.exemples[0] as Enregistrement, 'Déménagement Complet Appartement 3 Pièces (Camion Plateau + 4 Agents)'],
    ['stored record: id before any other code', { designation: '  ', code_formule: 'TAR-2026-0001', id: 'x' }, 'x'],
    ['record without id: first numero/reference/code member', { nom_client: 'N', reference_x: ' ', code_formule: 'TAR-1', numero_facture: 'FAC-1' }, 'TAR-1'],
    ['nothing to show', { nom_client: 'Ndalavo' }, ''],
  ])('display key: %s', (_cas, enregistrement, attendu) => {
    expect(cleAffichage(enregistrement)).toBe(attendu);
  });
});

describe('application folder name', () => {
  it.each([
    ['TAVRIN Movara', 'TAVRIN Movara'],
    ['  Société Élan_2-B  ', 'Societe Elan_2-B'],
    ['Manœuvres', 'Manoeuvres'],
    ['../..\\C:', 'C'],
    ['***', 'TAVRIN'],
    ['', 'TAVRIN'],
  ])('%j gives %j', (nom, attendu) => {
    expect(nomDossierApplication(nom)).toBe(attendu);
  });

  it('defaults to the application name', () => {
    expect(nomDossierApplication()).toBe('TAVRIN Movara');
  });
});
