// Taking a payment on an invoice ("Encaisser") and the agreement of an invoice's status with its
// amounts, as pure rules: which records offer a payment, the check of what was typed, the invoice
// and the cash-book line a payment writes together, the status that matches given amounts, and
// the contradictions a save is warned about.

import { CATALOGUE, calculerChamps, lireNombreFormule, numeroProvisoire, type DefinitionModule, type Enregistrement } from '../records/catalogue';
import { dateDuJour, formaterMonnaie, verifierDate } from '../records/formats';
import { estFacture, numerotationDe, STATUT_ANNULEE } from '../records/numerotation';
import type { DepotEnregistrements } from '../records/depot';
import { versionDeBase } from './formulaire';
import { texteValeur } from './liste';

export const STATUT_PAYEE = 'Payée & Soldée';
export const STATUT_ACOMPTE = 'Acompte versé';
export const STATUT_SOLDE_LIVRAISON = 'Solde livraison';

/** The cash line of a payment. */
export const TYPE_OPERATION_PAIEMENT = 'Recette déménagement / transport';
export const STATUT_LIGNE_PAIEMENT = 'Validé';
export const libellePaiement = (numeroFacture: string) => `Encaissement ${numeroFacture}`;

/** Members a payment's cash line carries beside the catalogue fields (they travel with it). */
export const MEMBRES_PAIEMENT = Object.freeze({
  factureId: 'facture_id',
  numeroFacture: 'numero_facture',
  nomClient: 'nom_client',
  telephone: 'telephone',
  totalFacture: 'total_facture',
  encaisseApres: 'encaisse_apres',
  resteApres: 'reste_apres',
});

export const MESSAGES_ENCAISSEMENT = Object.freeze({
  montant: 'Le montant doit être un nombre entier de francs, supérieur à 0 (ex. 30 000).',
  mode: (modes: readonly string[]) => `Choisissez le mode de paiement : ${modes.join(', ')}.`,
  pasEncaissable: 'Rien à encaisser sur cette fiche : seule une facture avec un reste à payer peut être encaissée.',
  excedent: (excedent: string, reste: string) =>
    `Ce montant dépasse le reste à payer (${reste}) de ${excedent}. Confirmez pour encaisser quand même ce trop-perçu.`,
  enregistre: (montant: string, facture: string, recu: string) => `Paiement de ${montant} enregistré pour ${facture} : reçu ${recu}.`,
  conflit: (facture: string) =>
    `La facture ${facture} a été modifiée entre-temps (un autre paiement ?) : rien n'a été encaissé. Rouvrez-la pour voir ce qui reste à payer.`,
});

/** The amounts of an invoice, computed as the catalogue computes them. */
export interface Montants {
  total: number;
  verse: number;
  reste: number;
}

export function montantsDe(module: DefinitionModule, facture: Readonly<Enregistrement>): Montants {
  const calcule = calculerChamps(module, facture);
  return {
    total: lireNombreFormule(calcule['montant_total']),
    verse: lireNombreFormule(calcule['montant_verse']),
    reste: lireNombreFormule(calcule['reste_a_payer']),
  };
}

/** Whether the table is the one of quotes and invoices (the table whose numbering has quotes). */
export function estTableFactures(table: string): boolean {
  return numerotationDe(table)?.devis !== undefined;
}

/** An invoice (not a quote, not cancelled) with something left to pay. */
export function resteAEncaisser(module: DefinitionModule, e: Readonly<Enregistrement>): boolean {
  if (!estTableFactures(module.table) || !estFacture(module.table, e)) return false;
  if (texteValeur(e['statut']) === STATUT_ANNULEE) return false;
  return montantsDe(module, e).reste > 0;
}

/** Whether a record offers "Encaisser" to this account. */
export function peutEncaisser(module: DefinitionModule, e: Readonly<Enregistrement>, droits: { peutEcrire: boolean }): boolean {
  return droits.peutEcrire && resteAEncaisser(module, e);
}

/** Options of the invoice's payment field, in order. */
export function modesPaiement(module: DefinitionModule): readonly string[] {
  return module.champs.find((c) => c.cle === 'mode_paiement')?.options ?? [];
}

/** What the dialog shows first: what is left, the invoice's mode (or the first), today. */
export function saisieInitiale(module: DefinitionModule, facture: Readonly<Enregistrement>, maintenant: Date): SaisiePaiement {
  const modes = modesPaiement(module);
  const mode = texteValeur(facture['mode_paiement']);
  return { montant: String(montantsDe(module, facture).reste), mode: modes.includes(mode) ? mode : (modes[0] ?? ''), date: dateDuJour(maintenant) };
}

/** What the clerk typed. */
export interface SaisiePaiement {
  montant: string;
  mode: string;
  date: string;
}

/** A checked payment. */
export interface Paiement {
  montant: number;
  mode: string;
  /** "JJ/MM/AAAA". */
  date: string;
}

export type ControlePaiement =
  | { genre: 'ok'; paiement: Paiement }
  /** More than what is left: allowed once confirmed; `message` names the excess. */
  | { genre: 'confirmation'; paiement: Paiement; excedent: number; message: string }
  /** Field in error and its French message. */
  | { genre: 'erreur'; champ: keyof SaisiePaiement; message: string };

const BLANCS = /[\s\u00A0\u202F]/g;

/** A whole number of francs above 0 as typed ("30 000", "30000"); undefined for anything else. */
export function lireMontantPaiement(texte: string): number | undefined {
  const t = texte.replace(BLANCS, '');
  if (!/^\d+$/.test(t)) return undefined;
  const n = Number(t);
  return Number.isSafeInteger(n) && n > 0 ? n : undefined;
}

/** Checks the entry against the invoice; `devise` names the money in the messages. */
export function verifierPaiement(module: DefinitionModule, facture: Readonly<Enregistrement>, saisie: SaisiePaiement, devise: string): ControlePaiement {
  const montant = lireMontantPaiement(saisie.montant);
  if (montant === undefined) return { genre: 'erreur', champ: 'montant', message: MESSAGES_ENCAISSEMENT.montant };
  const modes = modesPaiement(module);
  if (!modes.includes(saisie.mode)) return { genre: 'erreur', champ: 'mode', message: MESSAGES_ENCAISSEMENT.mode(modes) };
  const date = verifierDate(saisie.date);
  if (!date.valide) return { genre: 'erreur', champ: 'date', message: date.message };
  const paiement: Paiement = { montant, mode: saisie.mode, date: saisie.date.trim() };
  const { reste } = montantsDe(module, facture);
  const excedent = montant - reste;
  if (excedent > 0) {
    return { genre: 'confirmation', paiement, excedent, message: MESSAGES_ENCAISSEMENT.excedent(formaterMonnaie(excedent, devise), formaterMonnaie(reste, devise)) };
  }
  return { genre: 'ok', paiement };
}

/**
 * The status that matches the amounts: "Payée & Soldée" when something was billed and nothing is
 * left; otherwise "Solde livraison" kept as it is, "Acompte versé" when something was paid, and
 * "Solde livraison" when nothing was.
 */
export function statutSelonMontants(montants: Montants, statut: string): string {
  if (montants.total > 0 && montants.reste <= 0) return STATUT_PAYEE;
  if (statut === STATUT_SOLDE_LIVRAISON) return STATUT_SOLDE_LIVRAISON;
  return montants.verse > 0 ? STATUT_ACOMPTE : STATUT_SOLDE_LIVRAISON;
}

/** The invoice after a payment: paid amount raised, computed fields, status and mode following it. */
export function factureApresPaiement(module: DefinitionModule, facture: Readonly<Enregistrement>, paiement: Paiement): Enregistrement {
  const { verse } = montantsDe(module, facture);
  const calcule = calculerChamps(module, { ...facture, montant_verse: verse + paiement.montant, mode_paiement: paiement.mode });
  calcule['statut'] = statutSelonMontants(montantsDe(module, calcule), texteValeur(facture['statut']));
  return calcule;
}

/** Members of the invoice a payment changes. */
const MEMBRES_CHANGES = ['montant_verse', 'montant_total', 'reste_a_payer', 'statut', 'mode_paiement'] as const;

/**
 * What a payment writes on the invoice: its id and the changed members only (the store keeps
 * the rest as stored; the shown copy's stamp would read as a replay).
 */
export function modificationPaiement(apres: Readonly<Enregistrement>): Enregistrement {
  const modification: Enregistrement = { id: apres['id'] };
  for (const cle of MEMBRES_CHANGES) modification[cle] = apres[cle];
  return modification;
}

/** The cash-book module: the one whose numbering has a receipt series. */
export function moduleCaisse(): DefinitionModule | undefined {
  return CATALOGUE.find((m) => numerotationDe(m.table)?.recu !== undefined);
}

/**
 * The cash-book line of a payment, with a provisional number of the receipt series (the store
 * gives the next one). `apres` is the invoice after the payment.
 */
export function lignePaiement(caisse: DefinitionModule, factures: DefinitionModule, apres: Readonly<Enregistrement>, paiement: Paiement, maintenant: Date): Enregistrement {
  const n = numerotationDe(caisse.table);
  const montants = montantsDe(factures, apres);
  const numeroFacture = texteValeur(apres['numero_facture']);
  const ligne: Enregistrement = {
    numero_piece: numeroProvisoire(n?.recu?.prefixe ?? n?.prefixe ?? 'REC', maintenant),
    date_operation: paiement.date,
    type_operation: TYPE_OPERATION_PAIEMENT,
    libelle_operation: libellePaiement(numeroFacture),
    mode_paiement: paiement.mode,
    montant_entree: paiement.montant,
    montant_sortie: 0,
    statut: STATUT_LIGNE_PAIEMENT,
    observations: '',
    [MEMBRES_PAIEMENT.factureId]: texteValeur(apres['id']),
    [MEMBRES_PAIEMENT.numeroFacture]: numeroFacture,
    [MEMBRES_PAIEMENT.nomClient]: texteValeur(apres['nom_client']),
    [MEMBRES_PAIEMENT.telephone]: texteValeur(apres['telephone']),
    [MEMBRES_PAIEMENT.totalFacture]: montants.total,
    [MEMBRES_PAIEMENT.encaisseApres]: montants.verse,
    [MEMBRES_PAIEMENT.resteApres]: montants.reste,
  };
  if (apres['est_formation'] === true) ligne['est_formation'] = true;
  return calculerChamps(caisse, ligne);
}

/** An invoice's status that its amounts contradict, with the sentence that names it. */
export interface Contradiction {
  message: string;
  /** The status that matches the amounts. */
  statut: string;
}

/**
 * The contradiction between an invoice's status and its amounts, if any: paid in full with
 * something left, a deposit with nothing paid, nothing left but another status. Quotes,
 * cancelled invoices and invoices with nothing billed are not checked.
 */
export function contradictionStatut(module: DefinitionModule, facture: Readonly<Enregistrement>, devise: string): Contradiction | undefined {
  if (!estTableFactures(module.table) || !estFacture(module.table, facture)) return undefined;
  const statut = texteValeur(facture['statut']);
  // Cancelled, or a status of another program (an import): not this check's to judge.
  if (![STATUT_PAYEE, STATUT_ACOMPTE, STATUT_SOLDE_LIVRAISON].includes(statut)) return undefined;
  const montants = montantsDe(module, facture);
  if (montants.total <= 0) return undefined;
  const attendu = statutSelonMontants(montants, statut);
  if (attendu === statut) return undefined;
  const argent = (n: number) => formaterMonnaie(n, devise);
  let message: string;
  if (statut === STATUT_PAYEE) message = `La facture est « ${STATUT_PAYEE} » alors qu'il reste ${argent(montants.reste)} à payer.`;
  else if (statut === STATUT_ACOMPTE && montants.verse <= 0) message = `La facture est « ${STATUT_ACOMPTE} » alors que rien n'a été encaissé.`;
  else message = `Tout est encaissé (${argent(montants.verse)} sur ${argent(montants.total)}) mais la facture est « ${statut} ».`;
  return { message, statut: attendu };
}

/**
 * Invoices with something left to pay, for the home screen: count and total left. Training
 * records never count; samples count only while the table holds nothing else.
 */
export function facturesAEncaisser(module: DefinitionModule, enregistrements: readonly Readonly<Enregistrement>[]): { nombre: number; reste: number } {
  const reels = enregistrements.filter((e) => e['est_formation'] !== true);
  const hors = reels.filter((e) => e['est_exemple'] !== true);
  let nombre = 0;
  let reste = 0;
  for (const e of hors.length > 0 ? hors : reels) {
    if (!resteAEncaisser(module, e)) continue;
    nombre++;
    reste += montantsDe(module, e).reste;
  }
  return { nombre, reste };
}

/**
 * Takes a payment on the local store: the invoice, over the version it was shown at, and its
 * cash line in one transaction. Rejects with the store's `ConflitEcriture` when the invoice moved
 * on meanwhile (nothing written), or with its `ErreurDepot`.
 */
export async function encaisserSurDepot(
  depot: Pick<DepotEnregistrements, 'ecrireLot'>,
  factures: DefinitionModule,
  facture: Readonly<Enregistrement>,
  paiement: Paiement,
  options: { utilisateur: string; formation: boolean; maintenant: Date },
): Promise<{ facture: Enregistrement; ligne: Enregistrement }> {
  const caisse = moduleCaisse();
  if (!caisse) throw new Error('module de caisse absent du catalogue');
  const apres = factureApresPaiement(factures, facture, paiement);
  const ligne = lignePaiement(caisse, factures, apres, paiement, options.maintenant);
  const [ecrite, ecrit] = await depot.ecrireLot(
    [
      { table: factures.table, enregistrement: modificationPaiement(apres), options: { formation: options.formation, versionBase: versionDeBase(facture) } },
      { table: caisse.table, enregistrement: ligne, options: { formation: options.formation, versionBase: null } },
    ],
    options.utilisateur,
  );
  return { facture: ecrite!, ligne: ecrit! };
}
