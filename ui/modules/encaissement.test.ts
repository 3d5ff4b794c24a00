import { describe, expect, it } from 'vitest';

import { trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { ConflitEcriture } from '../records/depot';
import { creerDepotMemoire } from '../records/depot-memoire';
import {
  contradictionStatut,
  encaisserSurDepot,
  factureApresPaiement,
  facturesAEncaisser,
  lignePaiement,
  peutEncaisser,
  saisieInitiale,
  verifierPaiement,
  type Paiement,
} from './encaissement';

const FACTURES = trouverModuleParId('module3');
const CAISSE = trouverModuleParId('module5');
const maintenant = new Date(2026, 2, 10, 9, 30);
const NBSP = '\u00A0';

/** An invoice of `total` (one trip) with `verse` paid. */
const facture = (total: number, verse: number, statut: string, autres: Enregistrement = {}): Enregistrement => ({
  id: 'f1',
  numero_facture: 'FAC-2026-0004',
  date_facture: '01/03/2026',
  nom_client: 'Éts Maman Ridelle',
  telephone: '+242 05 000 00 02',
  quantite: 1,
  prix_unitaire: total,
  montant_verse: verse,
  mode_paiement: 'Espèces',
  statut,
  ...autres,
});

describe('encaisser une facture', () => {
  it.each([
    ['facture avec un reste', facture(90_000, 60_000, 'Acompte versé'), true, true],
    ['facture à solder à la livraison, rien versé', facture(35_000, 0, 'Solde livraison'), true, true],
    ['facture marquée payée mais avec un reste', facture(35_000, 5_000, 'Payée & Soldée'), true, true],
    ['lecteur seulement', facture(90_000, 60_000, 'Acompte versé'), false, false],
    ['devis', facture(90_000, 0, 'Devis envoyé'), true, false],
    ['facture annulée', facture(90_000, 0, 'Annulée'), true, false],
    ['rien ne reste', facture(90_000, 90_000, 'Payée & Soldée'), true, false],
    ['trop versé', facture(90_000, 95_000, 'Payée & Soldée'), true, false],
  ])('« Encaisser » proposé : %s', (_nom, e, peutEcrire, attendu) => {
    expect(peutEncaisser(FACTURES, e, { peutEcrire })).toBe(attendu);
  });

  it('« Encaisser » n’existe pas hors des factures ; la saisie part du reste, du mode de la facture et du jour', () => {
    expect(peutEncaisser(CAISSE, { montant_entree: 5, statut: 'Validé' }, { peutEcrire: true })).toBe(false);
    expect(saisieInitiale(FACTURES, facture(90_000, 60_000, 'Acompte versé', { mode_paiement: 'Wave' }), maintenant)).toEqual({ montant: '30000', mode: 'Wave', date: '10/03/2026' });
    expect(saisieInitiale(FACTURES, facture(90_000, 60_000, 'Acompte versé', { mode_paiement: 'Chèque' }), maintenant).mode).toBe('Espèces');
  });

  it.each([
    ['reste exact', { montant: '30 000', mode: 'Wave', date: '10/03/2026' }, { genre: 'ok', paiement: { montant: 30_000, mode: 'Wave', date: '10/03/2026' } }],
    ['espaces insécables', { montant: `12${NBSP}500`, mode: 'Espèces', date: ' 10/03/2026 ' }, { genre: 'ok', paiement: { montant: 12_500, mode: 'Espèces', date: '10/03/2026' } }],
    ['zéro', { montant: '0', mode: 'Espèces', date: '10/03/2026' }, { genre: 'erreur', champ: 'montant' }],
    ['négatif', { montant: '-500', mode: 'Espèces', date: '10/03/2026' }, { genre: 'erreur', champ: 'montant' }],
    ['décimal', { montant: '12,5', mode: 'Espèces', date: '10/03/2026' }, { genre: 'erreur', champ: 'montant' }],
    ['vide', { montant: '', mode: 'Espèces', date: '10/03/2026' }, { genre: 'erreur', champ: 'montant' }],
    ['mode inconnu', { montant: '100', mode: 'Chèque', date: '10/03/2026' }, { genre: 'erreur', champ: 'mode' }],
    ['date impossible', { montant: '100', mode: 'Espèces', date: '30/02/2026' }, { genre: 'erreur', champ: 'date', message: "La date 30/02/2026 n'existe pas dans le calendrier." }],
    ['date mal écrite', { montant: '100', mode: 'Espèces', date: '2026-03-10' }, { genre: 'erreur', champ: 'date' }],
    [
      'plus que le reste',
      { montant: '40000', mode: 'Espèces', date: '10/03/2026' },
      { genre: 'confirmation', excedent: 10_000, message: `Ce montant dépasse le reste à payer (30${NBSP}000 FCFA) de 10${NBSP}000 FCFA. Confirmez pour encaisser quand même ce trop-perçu.` },
    ],
  ])('saisie : %s', (_nom, saisie, attendu) => {
    expect(verifierPaiement(FACTURES, facture(90_000, 60_000, 'Acompte versé'), saisie, 'FCFA')).toMatchObject(attendu);
  });

  // [case, invoice before, amount, status after, paid after, left after]
  const paiements: [string, Enregistrement, number, string, number, number][] = [
    ['acompte partiel', facture(90_000, 60_000, 'Acompte versé'), 10_000, 'Acompte versé', 70_000, 20_000],
    ['solde exact', facture(90_000, 60_000, 'Acompte versé'), 30_000, 'Payée & Soldée', 90_000, 0],
    ['trop-perçu confirmé', facture(90_000, 60_000, 'Acompte versé'), 40_000, 'Payée & Soldée', 100_000, 0],
    ['premier versement', facture(35_000, 0, 'Payée & Soldée'), 5_000, 'Acompte versé', 5_000, 30_000],
    ['solde à la livraison gardé', facture(35_000, 15_000, 'Solde livraison'), 5_000, 'Solde livraison', 20_000, 15_000],
    ['solde à la livraison réglé', facture(35_000, 15_000, 'Solde livraison'), 20_000, 'Payée & Soldée', 35_000, 0],
  ];
  it.each(paiements)('paiement : %s', (_nom, avant, montant, statut, verse, reste) => {
    const paiement: Paiement = { montant, mode: 'MTN Mobile Money', date: '09/03/2026' };
    const apres = factureApresPaiement(FACTURES, avant, paiement);
    expect(apres).toMatchObject({ id: 'f1', statut, montant_verse: verse, reste_a_payer: reste, montant_total: avant['prix_unitaire'], mode_paiement: 'MTN Mobile Money' });
    const ligne = lignePaiement(CAISSE, FACTURES, apres, paiement, maintenant);
    expect(ligne).toEqual({
      numero_piece: expect.stringMatching(/^REC-2026-provisoire-\d{4}$/) as unknown,
      date_operation: '09/03/2026',
      type_operation: 'Recette déménagement / transport',
      libelle_operation: 'Encaissement FAC-2026-0004',
      mode_paiement: 'MTN Mobile Money',
      montant_entree: montant,
      montant_sortie: 0,
      statut: 'Validé',
      observations: '',
      facture_id: 'f1',
      numero_facture: 'FAC-2026-0004',
      nom_client: 'Éts Maman Ridelle',
      telephone: '+242 05 000 00 02',
      total_facture: avant['prix_unitaire'],
      encaisse_apres: verse,
      reste_apres: reste,
    });
  });

  it('un paiement d’une fiche de formation écrit une ligne de formation', () => {
    const apres = factureApresPaiement(FACTURES, facture(90_000, 0, 'Solde livraison', { est_formation: true }), { montant: 1, mode: 'Espèces', date: '10/03/2026' });
    expect(lignePaiement(CAISSE, FACTURES, apres, { montant: 1, mode: 'Espèces', date: '10/03/2026' }, maintenant)['est_formation']).toBe(true);
  });
});

describe('état de la facture et montants', () => {
  it.each([
    ['payée avec un reste, acompte versé', facture(90_000, 60_000, 'Payée & Soldée'), "La facture est « Payée & Soldée » alors qu'il reste 30\u00A0000 FCFA à payer.", 'Acompte versé'],
    ['payée sans rien versé', facture(90_000, 0, 'Payée & Soldée'), "La facture est « Payée & Soldée » alors qu'il reste 90\u00A0000 FCFA à payer.", 'Solde livraison'],
    ['acompte de 0', facture(90_000, 0, 'Acompte versé'), "La facture est « Acompte versé » alors que rien n'a été encaissé.", 'Solde livraison'],
    ['tout versé, encore en acompte', facture(90_000, 90_000, 'Acompte versé'), 'Tout est encaissé (90\u00A0000 FCFA sur 90\u00A0000 FCFA) mais la facture est « Acompte versé ».', 'Payée & Soldée'],
    ['trop versé, à solder à la livraison', facture(90_000, 95_000, 'Solde livraison'), 'Tout est encaissé (95\u00A0000 FCFA sur 90\u00A0000 FCFA) mais la facture est « Solde livraison ».', 'Payée & Soldée'],
  ])('contradiction : %s', (_nom, e, message, statut) => {
    expect(contradictionStatut(FACTURES, e, 'FCFA')).toEqual({ message, statut });
  });

  it.each([
    ['payée et soldée', facture(90_000, 90_000, 'Payée & Soldée')],
    ['acompte', facture(90_000, 30_000, 'Acompte versé')],
    ['solde à la livraison avec acompte', facture(90_000, 30_000, 'Solde livraison')],
    ['solde à la livraison sans acompte', facture(90_000, 0, 'Solde livraison')],
    ['devis', facture(90_000, 0, 'Devis envoyé')],
    ['annulée', facture(90_000, 0, 'Annulée')],
    ['rien de facturé', facture(0, 0, 'Acompte versé')],
    ['état venu d’ailleurs', facture(90_000, 0, 'Réglée')],
  ])('pas de contradiction : %s', (_nom, e) => {
    expect(contradictionStatut(FACTURES, e, 'FCFA')).toBeUndefined();
  });

  it('le tableau de bord compte les factures à encaisser : ni devis, ni annulées, ni formation ; les exemples seulement s’il n’y a qu’eux', () => {
    const exemples = FACTURES.exemples.map((e, i) => ({ ...e, id: `ex-${i}`, est_exemple: true }));
    expect(facturesAEncaisser(FACTURES, exemples)).toEqual({ nombre: 2, reste: 50_000 });
    const reelles = [
      facture(90_000, 60_000, 'Acompte versé', { id: 'a' }),
      facture(35_000, 0, 'Solde livraison', { id: 'b' }),
      facture(20_000, 20_000, 'Payée & Soldée', { id: 'c' }),
      facture(50_000, 0, 'Devis envoyé', { id: 'd' }),
      facture(50_000, 0, 'Annulée', { id: 'e' }),
      facture(50_000, 0, 'Solde livraison', { id: 'f', est_formation: true }),
    ];
    expect(facturesAEncaisser(FACTURES, [...exemples, ...reelles])).toEqual({ nombre: 2, reste: 65_000 });
    expect(facturesAEncaisser(FACTURES, [])).toEqual({ nombre: 0, reste: 0 });
  });
});

describe('paiements écrits dans le dépôt', () => {
  it('partiel, partiel, trop-perçu : facture et lignes de caisse d’accord, reçus REC à la suite ; une copie périmée est un conflit sans rien écrire', async () => {
    const depot = creerDepotMemoire({ maintenant: () => maintenant });
    const options = { utilisateur: 'caissier', formation: false, maintenant };
    const initiale = await depot.ecrireEnregistrement(FACTURES.table, facture(90_000, 20_000, 'Acompte versé', { numero_facture: '' }), 'patron');
    let courante = initiale;
    // [amount, status after, left after]
    const etapes: [number, string, number][] = [
      [30_000, 'Acompte versé', 40_000],
      [25_000, 'Acompte versé', 15_000],
      [20_000, 'Payée & Soldée', 0],
    ];
    for (const [i, [montant, statut, reste]] of etapes.entries()) {
      const { facture: ecrite, ligne } = await encaisserSurDepot(depot, FACTURES, courante, { montant, mode: 'Wave', date: '10/03/2026' }, options);
      expect(ecrite).toMatchObject({ statut, reste_a_payer: reste, version_enregistrement: i + 2, numero_facture: 'FAC-2026-0001' });
      expect(ligne).toMatchObject({ numero_piece: `REC-2026-000${i + 1}`, montant_entree: montant, numero_facture: 'FAC-2026-0001', encaisse_apres: ecrite['montant_verse'], reste_apres: reste });
      courante = ecrite;
    }
    const lignes = await depot.lireTable(CAISSE.table);
    expect(20_000 + lignes.reduce((n, l) => n + Number(l['montant_entree']), 0)).toBe(courante['montant_verse']);
    expect(courante['montant_verse']).toBe(95_000);

    // The first copy, shown before any of these payments: refused, nothing written.
    const journal = (await depot.dernieresEntreesJournal(100)).length;
    await expect(encaisserSurDepot(depot, FACTURES, initiale, { montant: 5_000, mode: 'Wave', date: '10/03/2026' }, options)).rejects.toBeInstanceOf(ConflitEcriture);
    expect(await depot.lireTable(CAISSE.table)).toHaveLength(3);
    expect(await depot.lireEnregistrement(FACTURES.table, String(initiale['id']))).toEqual(courante);
    expect((await depot.dernieresEntreesJournal(100)).length).toBe(journal);
    expect(await depot.lireMeta('compteurs_numerotation')).toEqual({ 'FAC-2026': 1, 'REC-2026': 3 });
  });
});
