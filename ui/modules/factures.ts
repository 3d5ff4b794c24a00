// Quotes and invoices on the module screen, and the copy of a record, as pure rules: turning a
// quote into its invoice, the link shown on each ("Facturé : FAC-…", "Devis d'origine : DEV-…"),
// which actions a record offers under continuous numbering, and the values of a duplicate.

import { calculerChamps, type DefinitionModule, type Enregistrement } from '../records/catalogue';
import { dateDuJour } from '../records/formats';
import { estDevis, estFacture, MEMBRE_DEVIS_ORIGINE, MEMBRE_DEVIS_ORIGINE_ID, numerotationDe, STATUT_ANNULEE } from '../records/numerotation';
import { valeursNouveauFormulaire, type Valeurs } from './formulaire';
import { texteValeur } from './liste';

/** The status a quote must have to be turned into an invoice. */
export const STATUT_DEVIS_ENVOYE = 'Devis envoyé';

export const MESSAGES_FACTURES = Object.freeze({
  dejaFacture: (numero: string) => `Ce devis est déjà facturé : ${numero}.`,
  pasUnDevis: 'Seul un devis au statut « Devis envoyé » peut être transformé en facture.',
  factureCreee: (numero: string, devis: string) => `Facture ${numero} créée depuis le devis ${devis}.`,
  annulee: (numero: string) => `Facture ${numero} annulée : elle reste dans la liste et sort des totaux.`,
  dejaAnnulee: 'Cette facture est déjà annulée.',
  duplique: 'Copie prête : vérifiez puis enregistrez.',
});

/** "Facturé : FAC-2026-0004" on a quote. */
export const mentionFacture = (numeros: readonly string[]) => `Facturé : ${numeros.join(', ')}`;
/** "Devis d'origine : DEV-2026-0002" on an invoice made from a quote. */
export const mentionDevis = (numero: string) => `Devis d'origine : ${numero}`;

const id = (e: Readonly<Enregistrement>) => texteValeur(e['id']);

/**
 * The invoices made from each quote, by the quote's id: an invoice names its quote by id, or, when
 * it has no id member (an import), by the quote's number.
 */
export function facturesParDevis(table: string, enregistrements: readonly Readonly<Enregistrement>[]): Map<string, string[]> {
  const n = numerotationDe(table);
  const liens = new Map<string, string[]>();
  if (!n?.devis) return liens;
  const devisParNumero = new Map<string, string>();
  for (const e of enregistrements) if (estDevis(table, e)) devisParNumero.set(texteValeur(e[n.champ]), id(e));
  for (const e of enregistrements) {
    if (!estFacture(table, e)) continue;
    const origine = texteValeur(e[MEMBRE_DEVIS_ORIGINE_ID]) || devisParNumero.get(texteValeur(e[MEMBRE_DEVIS_ORIGINE])) || '';
    if (origine === '') continue;
    liens.set(origine, [...(liens.get(origine) ?? []), texteValeur(e[n.champ])]);
  }
  return liens;
}

/** The line a record shows under its number in the list and on its sheet, if any. */
export function mentionLien(table: string, e: Readonly<Enregistrement>, liens: ReadonlyMap<string, readonly string[]>): string | undefined {
  if (!numerotationDe(table)?.devis) return undefined;
  const factures = liens.get(id(e));
  if (estDevis(table, e) && factures && factures.length > 0) return mentionFacture(factures);
  const origine = texteValeur(e[MEMBRE_DEVIS_ORIGINE]);
  if (estFacture(table, e) && origine !== '') return mentionDevis(origine);
  return undefined;
}

/** What a record offers beside open and edit. */
export interface ActionsEnregistrement {
  transformer: boolean;
  /** Continuous numbering: the invoice is cancelled instead of deleted. */
  annuler: boolean;
  supprimer: boolean;
}

export function actionsEnregistrement(
  table: string,
  e: Readonly<Enregistrement>,
  droits: { peutEcrire: boolean; peutSupprimer: boolean },
  numerotationContinue: boolean,
): ActionsEnregistrement {
  const facture = estFacture(table, e);
  const gardee = numerotationContinue && facture && e['est_exemple'] !== true && e['est_formation'] !== true;
  return {
    transformer: droits.peutEcrire && texteValeur(e['statut']) === STATUT_DEVIS_ENVOYE && numerotationDe(table)?.devis !== undefined,
    annuler: droits.peutSupprimer && gardee && texteValeur(e['statut']) !== STATUT_ANNULEE,
    supprimer: droits.peutSupprimer && !gardee,
  };
}

/**
 * The new invoice of a quote: the quote's customer, phone, service, trips, price and payment,
 * dated today, with a provisional number of the invoice series (the store gives the next one)
 * and its link to the quote. Its status follows what was already paid.
 */
export function factureDepuisDevis(module: DefinitionModule, devis: Readonly<Enregistrement>, maintenant: Date): Enregistrement {
  const n = numerotationDe(module.table);
  const valeurs: Valeurs = valeursNouveauFormulaire(module, null, maintenant);
  for (const champ of module.champs) {
    if (champ.auto || champ.type === 'calcule' || champ.cle === 'statut') continue;
    if (devis[champ.cle] !== undefined) valeurs[champ.cle] = devis[champ.cle];
  }
  if (n?.champDate) valeurs[n.champDate] = dateDuJour(maintenant);
  const calcule = calculerChamps(module, valeurs);
  const total = Number(calcule['montant_total']) || 0;
  const verse = Number(calcule['montant_verse']) || 0;
  calcule['statut'] = verse <= 0 ? 'Solde livraison' : verse >= total ? 'Payée & Soldée' : 'Acompte versé';
  calcule['est_exemple'] = false;
  if (n) calcule[MEMBRE_DEVIS_ORIGINE] = texteValeur(devis[n.champ]);
  calcule[MEMBRE_DEVIS_ORIGINE_ID] = id(devis);
  return calcule;
}

/**
 * Values of a copy for the new-record form: the record's own values, without its identity, its
 * generated codes and numbers, its automatic dates and its computed values (made afresh).
 */
export function valeursDupliquees(module: DefinitionModule, e: Readonly<Enregistrement>, maintenant: Date): Valeurs {
  const valeurs = valeursNouveauFormulaire(module, null, maintenant);
  for (const champ of module.champs) {
    if (champ.auto || champ.type === 'calcule') continue;
    const v = e[champ.cle];
    // A copy of a cancelled invoice is a new one: it starts on the default status.
    if (champ.type === 'statut' && v === STATUT_ANNULEE) continue;
    if (v !== undefined && v !== null) valeurs[champ.cle] = v;
  }
  return calculerChamps(module, valeurs);
}
