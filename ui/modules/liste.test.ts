import { describe, expect, it } from 'vitest';

import { CATALOGUE, calculerChamps, trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { estChampMonnaie } from '../records/monnaie';
import {
  colonnesTelephone,
  couleurStatut,
  enteteCourt,
  filtrerDepuis,
  filtrerEnregistrements,
  ligneCompte,
  normaliserRecherche,
  ordreChargement,
  texteValeur,
  totalColonne,
  TOUS,
  trierEnregistrements,
  preparerRecherche,
  triApresClic,
  tuilesIndicateurs,
  type ListeFiltree,
} from './liste';

const m1 = trouverModuleParId('module1');
const m2 = trouverModuleParId('module2');
const m3 = trouverModuleParId('module3');
const m4 = trouverModuleParId('module4');
const nbsp = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ');

function exemples(moduleId: string): Enregistrement[] {
  const m = trouverModuleParId(moduleId);
  return m.exemples.map((e, i) => ({ ...calculerChamps(m, e), id: `ex-${moduleId}-${i + 1}`, est_exemple: true, est_formation: false }));
}

describe('recherche et filtre', () => {
  it.each([
    ['  Étages ', 'etages'],
    ['MANŒUVRE', 'manœuvre'],
    ['Déménagement Complet', 'demenagement complet'],
  ])('« %s » se normalise en « %s »', (texte, attendu) => {
    expect(normaliserRecherche(texte)).toBe(attendu);
  });

  it('trouve sans accents ni casse dans toutes les valeurs, métadonnées comprises, et applique le statut exactement', () => {
    const liste: Enregistrement[] = [
      { id: 'a', designation: 'Salon', observations: 'Trois Étages sans ascenseur', statut: 'Tarif actif', cout_revient: 42000 },
      { id: 'b', designation: 'Frigo', observations: 'rez-de-chaussée', statut: 'Archivé', modifie_le: '2026-11-29T10:00:00.000Z' },
      { id: 'c', designation: 'Bureau', statut: 'Tarif actif ', cout_revient: { casse: true } },
    ];
    const ids = (r: readonly Enregistrement[]) => r.map((e) => e['id']);
    expect(ids(filtrerEnregistrements(liste, m1, 'etages', TOUS))).toEqual(['a']);
    expect(ids(filtrerEnregistrements(liste, m1, '42000', TOUS))).toEqual(['a']);
    expect(ids(filtrerEnregistrements(liste, m1, '2026-11-29', TOUS))).toEqual(['b']);
    expect(ids(filtrerEnregistrements(liste, m1, 'casse', TOUS))).toEqual(['c']);
    expect(ids(filtrerEnregistrements(liste, m1, '   ', TOUS))).toEqual(['a', 'b', 'c']);
    expect(ids(filtrerEnregistrements(liste, m1, '', 'Tarif actif'))).toEqual(['a']);
    expect(ids(filtrerEnregistrements(liste, m1, 'frigo', 'Tarif actif'))).toEqual([]);
  });

  it('saisie lettre à lettre : chaque résultat, tiré du précédent quand il le peut, est celui du filtrage de toute la liste', () => {
    const modes = ['Espèces', 'Wave', 'Airtel Money', 'Orange Money'];
    const statuts = m3.champs.find((c) => c.type === 'statut')?.options ?? [];
    const liste: Enregistrement[] = Array.from({ length: 80 }, (_, i) => ({
      id: `f${i}`,
      nom_client: i % 7 === 0 ? `Société Wéré ${i}` : `Client ${i}`,
      mode_paiement: modes[i % modes.length],
      statut: statuts[i % statuts.length],
      // Only in a member no column shows: the search still finds it.
      observations: i % 11 === 0 ? 'Piano à queue, waterproof' : '',
    }));
    const ids = (r: readonly Enregistrement[]) => r.map((e) => e['id']);
    let precedent: ListeFiltree | null = null;
    const etapes: [string, string][] = [
      ['', TOUS],
      ['w', TOUS],
      ['wa', TOUS],
      ['wav', TOUS],
      ['wave', TOUS],
      ['wav', TOUS], // a letter erased: filtered again from the whole list
      ['ewav', TOUS], // a letter typed before: still contains the previous text
      ['w', statuts[1] ?? TOUS],
      ['wat', statuts[1] ?? TOUS],
      ['were', TOUS],
      ['WÉRÉ', TOUS],
      ['water', TOUS],
      ['zzz', TOUS],
    ];
    for (const [recherche, statut] of etapes) {
      const suivant: ListeFiltree = filtrerDepuis(precedent, liste, m3, recherche, statut);
      expect(ids(suivant.resultat), `« ${recherche} » / ${statut}`).toEqual(ids(filtrerEnregistrements(liste, m3, recherche, statut)));
      precedent = suivant;
    }
    expect(ids(filtrerDepuis(null, liste, m3, 'waterproof', TOUS).resultat)).toEqual(['f0', 'f11', 'f22', 'f33', 'f44', 'f55', 'f66', 'f77']);
    // Nothing left out: the list itself; the same search again: the same result.
    const tout = filtrerDepuis(null, liste, m3, '  ', TOUS);
    expect(tout.resultat).toBe(liste);
    expect(filtrerDepuis(tout, liste, m3, '', TOUS)).toBe(tout);
  });

  it('filtrer la liste triée donne la liste filtrée triée : ordre français des noms accentués, égalités dans l’ordre chargé', () => {
    const clients: Enregistrement[] = ['élodie', 'Zoé', 'Albert', 'Émile', 'eric', 'Élodie', 'zoe', 'Ève', 'élodie'].map((nom, i) => ({ id: String(i), nom_client: nom, mode_paiement: i % 2 ? 'Wave' : 'Espèces' }));
    const ids = (r: readonly Enregistrement[]) => r.map((e) => e['id']);
    for (const sens of ['asc', 'desc'] as const) {
      const triee = trierEnregistrements(clients, m3, 'nom_client', sens);
      for (const recherche of ['', 'e', 'el', 'wave', 'o']) {
        expect(ids(filtrerDepuis(null, triee, m3, recherche, TOUS).resultat)).toEqual(ids(trierEnregistrements(filtrerEnregistrements(clients, m3, recherche, TOUS), m3, 'nom_client', sens)));
      }
    }
    expect(ids(trierEnregistrements(clients, m3, 'nom_client', 'asc'))).toEqual(['2', '0', '8', '5', '3', '4', '7', '6', '1']);
  });
});

describe('tri', () => {
  const missions: Enregistrement[] = [
    { id: '1', date_mission: '05/12/2026', nb_manoeuvres: 3, nom_client: 'élodie' },
    { id: '2', date_mission: '29/11/2026', nb_manoeuvres: '', nom_client: 'Zoé' },
    { id: '3', date_mission: 'bientôt', nb_manoeuvres: 12, nom_client: 'Albert' },
    { id: '4', date_mission: '01/01/2027', nb_manoeuvres: 2 },
  ];
  const ordre = (colonne: string | null, sens: 'asc' | 'desc') => trierEnregistrements(missions, m2, colonne, sens).map((e) => e['id']);

  it('les dates JJ/MM/AAAA se comparent en année-mois-jour : 05/12/2026 vient après 29/11/2026', () => {
    expect(ordre('date_mission', 'asc')).toEqual(['2', '1', '4', '3']);
    expect(ordre('date_mission', 'desc')).toEqual(['3', '4', '1', '2']);
  });

  it('les nombres numériquement (vide = 0), les textes en ordre français, sans colonne l’ordre chargé', () => {
    expect(ordre('nb_manoeuvres', 'asc')).toEqual(['2', '4', '1', '3']);
    expect(ordre('nom_client', 'asc')).toEqual(['4', '3', '1', '2']);
    expect(ordre(null, 'asc')).toEqual(['1', '2', '3', '4']);
  });

  it('les montants calculés et saisis se trient comme des nombres, même stockés en texte', () => {
    const factures: Enregistrement[] = [
      { id: 'a', montant_total: 90000 },
      { id: 'b', montant_total: '9 500' },
      { id: 'c', montant_total: 100000 },
    ];
    expect(trierEnregistrements(factures, m3, 'montant_total', 'asc').map((e) => e['id'])).toEqual(['b', 'a', 'c']);
  });

  it('clés de tri préparées : une fiche modifiée (nouvel objet) se trie sur sa nouvelle date, les autres gardent les leurs', () => {
    const liste = missions.map((e) => Object.freeze({ ...e }));
    // Prepared at once, two records per step.
    preparerRecherche(liste, (suite) => (suite(), () => undefined), 2, { module: m2, colonnes: ['date_mission', 'nb_manoeuvres'] });
    expect(trierEnregistrements(liste, m2, 'date_mission', 'asc').map((e) => e['id'])).toEqual(['2', '1', '4', '3']);
    // Mission 2 moved from 29/11/2026 to 02/01/2027: the list holds its new copy.
    const apres = liste.map((e) => (e['id'] === '2' ? Object.freeze({ ...e, date_mission: '02/01/2027', nb_manoeuvres: 20 }) : e));
    expect(trierEnregistrements(apres, m2, 'date_mission', 'asc').map((e) => e['id'])).toEqual(['1', '4', '2', '3']);
    expect(trierEnregistrements(apres, m2, 'nb_manoeuvres', 'desc').map((e) => e['id'])).toEqual(['2', '3', '1', '4']);
    expect(trierEnregistrements(apres, m2, 'nom_client', 'asc').map((e) => e['id'])).toEqual(['4', '3', '1', '2']);
  });

  it('préparation en tranches : une étape s’arrête quand son temps est écoulé, jamais avant quelques fiches, et la suivante reprend', () => {
    const liste = Array.from({ length: 40 }, (_, i) => Object.freeze({ id: String(i), date_mission: `${String(28 - (i % 28)).padStart(2, '0')}/11/2026`, nom_client: i === 39 ? 'Zoé' : 'Albert' }));
    let etapes = 0;
    const planifier = (suite: (finie?: () => boolean) => void) => {
      etapes++;
      // Time is always spent: each step still prepares its first records.
      suite(() => true);
      return () => undefined;
    };
    preparerRecherche(liste, planifier, 500, { module: m2, colonnes: ['date_mission'] });
    expect(etapes).toBe(3);
    expect(trierEnregistrements(liste, m2, 'date_mission', 'asc')[0]?.['id']).toBe('27');
    expect(filtrerEnregistrements(liste, m2, 'zoe', TOUS).map((e) => e['id'])).toEqual(['39']);
  });

  it('clic sur l’en-tête : la colonne courante bascule, une autre part en ascendant', () => {
    expect(triApresClic({ colonne: 'a', sens: 'asc' }, 'a')).toEqual({ colonne: 'a', sens: 'desc' });
    expect(triApresClic({ colonne: 'a', sens: 'desc' }, 'b')).toEqual({ colonne: 'b', sens: 'asc' });
    expect(triApresClic({ colonne: null, sens: 'desc' }, 'b')).toEqual({ colonne: 'b', sens: 'asc' });
  });

  it('l’ordre de chargement met la modification la plus récente en tête, sans date à la fin', () => {
    const l = [{ id: 'x' }, { id: 'y', modifie_le: '2026-01-02T00:00:00.000Z' }, { id: 'z', modifie_le: '2026-03-01T00:00:00.000Z' }];
    expect(ordreChargement(l).map((e) => e['id'])).toEqual(['z', 'y', 'x']);
  });
});

describe('couleurs de statut', () => {
  it.each([
    ['Stock bas', 'orange'],
    ['Tarif actif', 'vert'],
    ['Archivé', 'gris'],
    ['Sur devis', null],
    ['Payée & Soldée', 'vert'],
    ['Reportée', null],
    ['Justificatif manquant', null],
    ['En attente', 'orange'],
    ['Annulée', 'rouge'],
    [42, null],
  ])('%s → %s', (statut, couleur) => {
    expect(couleurStatut(statut)).toBe(couleur);
  });
});

describe('ligne d’en-tête et tuiles', () => {
  it('compte au pluriel au-delà de 1, « (exemples) » quand tout est exemple, « · Lecture seule » sans droit d’écriture', () => {
    expect(ligneCompte([], true)).toBe('0 élément');
    expect(ligneCompte([{ est_exemple: false }], true)).toBe('1 élément');
    expect(ligneCompte(exemples('module1'), true)).toBe('3 éléments (exemples)');
    expect(ligneCompte([...exemples('module1'), { id: 'r' }], false)).toBe('4 éléments · Lecture seule');
  });

  it('les tuiles comptent les exemples quand il n’y a qu’eux, puis les laissent de côté', () => {
    const ex = exemples('module1');
    const tuiles = (l: Enregistrement[]) => tuilesIndicateurs(m1, l, 'FCFA').map((t) => nbsp(t.valeur));
    expect(tuiles(ex)).toEqual(['75 000 FCFA', '3', '3']);
    expect(tuiles([...ex, { id: 'r', cout_revient: 10000, statut: 'Sur devis', est_exemple: false }])).toEqual(['10 000 FCFA', '0', '1']);
    expect(tuilesIndicateurs(m4, exemples('module4'), 'CDF').map((t) => nbsp(t.valeur))).toEqual(['237 000 CDF', '1', '2', '3']);
  });

  it('caisse : sorties et solde de la période, un solde négatif garde son signe', () => {
    const m5 = trouverModuleParId('module5');
    expect(tuilesIndicateurs(m5, exemples('module5'), 'FCFA').map((t) => [t.libelle, nbsp(t.valeur)])).toEqual([
      ['Total entrée caisse', '155 000 FCFA'],
      ['Total sorties', '61 000 FCFA'],
      ['Solde de la période', '94 000 FCFA'],
      ['Caisse & Bénéfice (Validé)', '3'],
      ['Total caisse & bénéfice', '3'],
    ]);
    const sorties = exemples('module5').filter((e) => e['montant_sortie'] !== 0);
    expect(nbsp(tuilesIndicateurs(m5, sorties, 'FCFA')[2]!.valeur)).toBe('-61 000 FCFA');
  });
});

describe('tableau du téléphone', () => {
  it('module 1 : code_formule, designation, cout_revient (le montant remplace type_service), en-têtes courts', () => {
    const c = colonnesTelephone(m1);
    expect(c.map((x) => x.champ.cle)).toEqual(['code_formule', 'designation', 'cout_revient']);
    expect(c.map((x) => x.entete)).toEqual(['Code formule', 'Prestation', 'Coût']);
    expect(c.map((x) => x.alignement)).toEqual(['left', 'left', 'right']);
    expect(c.map((x) => x.monnaie)).toEqual([false, false, true]);
  });

  it('chaque module garde au plus trois colonnes, la première toujours, un statut en dernier', () => {
    for (const m of CATALOGUE) {
      const c = colonnesTelephone(m);
      expect(c.length).toBeLessThanOrEqual(3);
      expect(c[0]?.champ.cle).toBe(m.colonnes[0]);
    }
    const avecStatut = { ...m4, colonnes: ['code_stock', 'statut', 'designation', 'famille', 'prix_unitaire'] };
    expect(colonnesTelephone(avecStatut).map((x) => x.champ.cle)).toEqual(['code_stock', 'prix_unitaire', 'statut']);
    const sansColonnes = { ...m2, colonnes: [] };
    expect(colonnesTelephone(sansColonnes).map((x) => [x.champ.cle, x.entete, x.alignement])).toEqual([
      ['numero_mission', 'Réf.', 'left'],
      ['date_mission', 'Date', 'center'],
      ['creneau', 'Créneau', 'left'],
    ]);
  });

  it.each([
    ['Immatriculation du camion', 'Véhicule'],
    ['N° devis / facture', 'Réf.'],
    ['Montant réellement versé', 'Versé'],
    ['Reste à verser', 'Arriéré'],
    ['Coût total (FCFA)', 'Coût'],
    ['Distance (km)', 'Distance'],
    ['Matériel / Fourniture / Pièce camion', 'Matériel'],
    ['Un très long libellé', 'Un très long'],
    ['Anticonstitutionnellement payé', 'Anticonstitu'],
  ])('en-tête court de « %s » : « %s »', (libelle, court) => {
    expect(enteteCourt(libelle)).toBe(court);
  });

  it('le total additionne les valeurs finies et arrondit à deux décimales', () => {
    expect(totalColonne([{ v: 1.005 }, { v: '2,25' }, { v: '' }, { v: 'abc' }, {}], 'v')).toBe(3.26);
    expect(totalColonne([{ v: 100 }, { v: 40, statut: 'Annulée' }], 'v')).toBe(100);
  });
});

describe('valeurs abîmées', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    [12, '12'],
    [Number.NaN, ''],
    [true, 'true'],
    [{ a: 1 }, '{"a":1}'],
    [['x'], '["x"]'],
  ])('%s s’affiche « %s »', (valeur, texte) => {
    expect(texteValeur(valeur)).toBe(texte);
  });

  it('seuls montant et calculé aux clés de montant (marge comprise) sont des montants', () => {
    const champ = (cle: string, type: 'calcule' | 'montant' | 'entier') => ({ cle, libelle: cle, type });
    expect([champ('montant_total', 'calcule'), champ('reste_a_payer', 'calcule'), champ('prix', 'montant'), champ('marge_unitaire', 'calcule'), champ('cout', 'entier'), champ('nb_jours', 'calcule')].map(estChampMonnaie)).toEqual([
      true,
      true,
      true,
      true,
      false,
      false,
    ]);
  });
});
