import { describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { chiffresGroupes, nombreEnLettres, phraseMontantArrete } from './montant-lettres';

// Traditional French spelling, the one invoices and cheques use in Central Africa.
const TABLE: [number, string][] = [
  [0, 'zéro'],
  [1, 'un'],
  [16, 'seize'],
  [17, 'dix-sept'],
  [21, 'vingt et un'],
  [71, 'soixante et onze'],
  [80, 'quatre-vingts'],
  [81, 'quatre-vingt-un'],
  [91, 'quatre-vingt-onze'],
  [100, 'cent'],
  [200, 'deux cents'],
  [201, 'deux cent un'],
  [1_000, 'mille'],
  [1_001, 'mille un'],
  [80_000, 'quatre-vingt mille'],
  [155_000, 'cent cinquante-cinq mille'],
  [200_000, 'deux cent mille'],
  [1_000_000, 'un million'],
  [1_200_000, 'un million deux cent mille'],
  [2_500_000_000, 'deux milliards cinq cents millions'],
];

describe('montant en lettres', () => {
  it.each(TABLE)('%d → %s', (n, mots) => {
    expect(nombreEnLettres(n)).toBe(mots);
  });

  it('rounds like the money format and groups the digits', () => {
    expect(nombreEnLettres(154_999.5)).toBe('cent cinquante-cinq mille');
    expect(chiffresGroupes(2_500_000_000)).toBe('2 500 000 000');
    expect(chiffresGroupes(999)).toBe('999');
  });

  it('writes the sentence of an invoice and of a quote, with the currency of the profile', () => {
    const cfa = structureParDefaut();
    const rdc = { ...cfa, devise: 'CDF' };
    expect(phraseMontantArrete('facture', 155_000, cfa)).toBe(
      'Arrêtée la présente facture à la somme de cent cinquante-cinq mille (155 000) francs CFA.',
    );
    expect(phraseMontantArrete('devis', 80_000, rdc)).toBe(
      'Arrêté le présent devis à la somme de quatre-vingt mille (80 000) francs congolais.',
    );
    expect(phraseMontantArrete('facture', 1_000_000, cfa)).toBe(
      "Arrêtée la présente facture à la somme d'un million (1 000 000) de francs CFA.",
    );
    expect(phraseMontantArrete('facture', 1, cfa)).toBe("Arrêtée la présente facture à la somme d'un (1) franc CFA.");
    expect(phraseMontantArrete('facture', 0, { devise: 'USD' })).toBe('Arrêtée la présente facture à la somme de zéro (0) USD.');
  });
});
