// Reminders of unpaid invoices, as pure rules: which record may be reminded, the change that keeps
// the day of the last reminder on it, and the line that shows that day under its number.

import { lireNombreFormule, type Enregistrement } from '../records/catalogue';
import { dateDuJour } from '../records/formats';
import { estFacture, STATUT_ANNULEE } from '../records/numerotation';
import { natureDe } from '../documents/facture';
import { texteValeur } from './liste';

/** Member of an invoice: the day ("JJ/MM/AAAA") its last reminder was opened. */
export const MEMBRE_DERNIERE_RELANCE = 'derniere_relance';

/** An invoice (not a quote, not cancelled) with something left to pay, for a role that writes. */
export function peutRelancer(table: string, e: Readonly<Enregistrement>, peutEcrire: boolean): boolean {
  return (
    peutEcrire &&
    estFacture(table, e) &&
    natureDe(e) === 'facture' &&
    texteValeur(e['statut']) !== STATUT_ANNULEE &&
    lireNombreFormule(e['reste_a_payer']) > 0
  );
}

/** The change a reminder writes: the record's id and today's date, nothing else. */
export function changementRelance(e: Readonly<Enregistrement>, maintenant: Date): Enregistrement {
  return { id: texteValeur(e['id']), [MEMBRE_DERNIERE_RELANCE]: dateDuJour(maintenant) };
}

/** "Relancé le 13/12/2026", when the invoice was reminded. */
export function mentionRelance(e: Readonly<Enregistrement>): string | undefined {
  const date = texteValeur(e[MEMBRE_DERNIERE_RELANCE]).trim();
  return date !== '' ? `Relancé le ${date}` : undefined;
}

/** The lines under a record's number, joined: the quote's invoice (or the invoice's quote) and the last reminder. */
export const joindreMentions = (...mentions: (string | undefined)[]) => mentions.filter((m) => m !== undefined && m !== '').join(' · ') || undefined;
