// The amount in words of invoices and quotes ("Arrêtée la présente facture à la somme de …").
// Pure. French words come from n2words in the traditional spelling (hyphens only inside the tens
// and units below one hundred, "et" in 21, 31 … 71, "quatre-vingts" and "deux cents" plural only at
// the end of the number or before million/milliard).

import { toCardinal } from 'n2words/fr-FR';

import type { Structure } from '../organisation/structure';

/** Whole amount in French words; negative amounts read as "moins …". Rounded like the money format. */
export function nombreEnLettres(montant: number): string {
  const n = Math.round(Number.isFinite(montant) ? montant : 0);
  return toCardinal(BigInt(n));
}

/** "155 000": digits grouped by three with ordinary spaces, as the sentence prints them. */
export function chiffresGroupes(montant: number): string {
  const n = Math.round(Number.isFinite(montant) ? montant : 0);
  const chiffres = String(Math.abs(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
  return n < 0 ? `-${chiffres}` : chiffres;
}

/** Currency in words: the profile's label spelled out ("francs CFA", "francs congolais"); other labels as typed. */
export function deviseEnLettres(structure: Pick<Structure, 'devise'>, montant: number): string {
  const pluriel = Math.abs(Math.round(montant)) >= 2;
  const franc = pluriel ? 'francs' : 'franc';
  switch (structure.devise.trim().toUpperCase()) {
    case 'FCFA':
    case 'XAF':
    case 'XOF':
    case 'CFA':
      return `${franc} CFA`;
    case 'CDF':
    case 'FC':
      return `${franc} congolais`;
    default:
      return structure.devise.trim();
  }
}

export type NatureDocument = 'facture' | 'devis';

/**
 * "la somme de cent cinquante-cinq mille (155 000) francs CFA": "d'un" for amounts read from
 * "un …", and "de" before the currency after a round million or milliard ("la somme d'un million
 * (1 000 000) de francs CFA").
 */
export function laSommeDe(montant: number, structure: Pick<Structure, 'devise'>): string {
  const mots = nombreEnLettres(montant);
  const somme = /^un(\s|$)/.test(mots) ? `d'${mots}` : `de ${mots}`;
  const devise = deviseEnLettres(structure, montant);
  const liaison = /(millions?|milliards?)$/.test(mots) && /^francs?\s/.test(devise) ? 'de ' : '';
  return `la somme ${somme} (${chiffresGroupes(montant)}) ${liaison}${devise}`;
}

/**
 * "Arrêtée la présente facture à la somme de cent cinquante-cinq mille (155 000) francs CFA."
 * A quote: "Arrêté le présent devis à la somme de …".
 */
export function phraseMontantArrete(nature: NatureDocument, montant: number, structure: Pick<Structure, 'devise'>): string {
  const debut = nature === 'devis' ? 'Arrêté le présent devis' : 'Arrêtée la présente facture';
  return `${debut} à ${laSommeDe(montant, structure)}.`;
}
