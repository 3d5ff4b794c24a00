// Numbering of invoices, quotes and cash pieces: "FAC-2026-0001", "DEV-2026-0001",
// "CAI-2026-0001" and "REC-2026-0001" (a cash line that pays an invoice), sequential per series and year, never given twice. The store gives the
// number inside the record's write transaction (two windows cannot take the same one): a new
// record carries a provisional number until then (the form's, a phone's, an imported row's).
//
// A record of module3 is a quote while its status is a quote status ("Devis envoyé"); any other
// status (paid, deposit, balance on delivery, cancelled) makes it an invoice. A cash line that
// carries the id of the invoice it pays is a receipt and takes the receipt series. Numbers of
// another form (FAC-KVL-201, the former clock-based ones) stay as they are; the counters only
// start above the highest number of the same series and year.
//
// Pure: the store hands in what it read in its transaction.

import { CATALOGUE, MOT_PROVISOIRE, type DefinitionModule, type Enregistrement, type SerieDevis, type SerieRecu } from './catalogue';
import { ErreurDepot } from './depot';

/** `meta` key of the counters: { "FAC-2026": last number given, … }; training records count apart. */
export const CLE_COMPTEURS = 'compteurs_numerotation';
/** Status of a cancelled invoice: kept in lists, out of the money sums. */
export const STATUT_ANNULEE = 'Annulée';
/** The quote an invoice was made from: its number, and its id (the number of a phone's quote may still change). */
export const MEMBRE_DEVIS_ORIGINE = 'devis_origine';
export const MEMBRE_DEVIS_ORIGINE_ID = 'devis_origine_id';
/** `parametres` key of the organisation profile, which holds the setting below. */
export const CLE_PARAMETRE_STRUCTURE = 'structure';
/** Member of the organisation profile: invoices are cancelled, never deleted. */
export const MEMBRE_NUMEROTATION_CONTINUE = 'numerotationContinue';

export interface Numerotation {
  readonly table: string;
  /** The numbered field. */
  readonly champ: string;
  readonly prefixe: string;
  readonly devis: SerieDevis | undefined;
  readonly recu: SerieRecu | undefined;
  /** The date field whose year the number carries (the issue date). */
  readonly champDate: string | undefined;
}

function depuisModule(m: DefinitionModule): Numerotation | undefined {
  const champ = m.champs.find((c) => c.auto?.genre === 'numero');
  if (!champ || champ.auto?.genre !== 'numero') return undefined;
  return { table: m.table, champ: champ.cle, prefixe: champ.auto.prefixe, devis: champ.auto.devis, recu: champ.auto.recu, champDate: m.champs.find((c) => c.type === 'date')?.cle };
}

const NUMEROTATIONS: ReadonlyMap<string, Numerotation> = new Map(
  CATALOGUE.map(depuisModule)
    .filter((n): n is Numerotation => n !== undefined)
    .map((n) => [n.table, n]),
);

/** The numbering of a module table; undefined for tables without a numbered field. */
export function numerotationDe(table: string): Numerotation | undefined {
  return NUMEROTATIONS.get(table);
}

const texte = (v: unknown): string => (typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** A number still to be given: empty, or the provisional marker. */
export function estProvisoire(valeur: unknown): boolean {
  const t = texte(valeur);
  return t === '' || t.toLowerCase().includes(MOT_PROVISOIRE);
}

/** Whether a module3 record is a quote (its status is a quote status). */
export function estDevis(table: string, e: Readonly<Enregistrement>): boolean {
  const n = numerotationDe(table);
  return n?.devis !== undefined && n.devis.statuts.includes(texte(e['statut']));
}

/** Whether a record is an invoice: a numbered record of a table with quotes, not a quote. */
export function estFacture(table: string, e: Readonly<Enregistrement>): boolean {
  const n = numerotationDe(table);
  return n?.devis !== undefined && !estDevis(table, e);
}

/** Series a record's number belongs in: the quote series for a quote, the receipt series for a payment's cash line, else the table's. */
export function prefixePour(n: Numerotation, e: Readonly<Enregistrement>): string {
  if (n.devis && n.devis.statuts.includes(texte(e['statut']))) return n.devis.prefixe;
  if (n.recu && texte(e[n.recu.membre]) !== '') return n.recu.prefixe;
  return n.prefixe;
}

const FORME_NUMERO = /^([A-Z]+)-(\d{4})-(\d{4,})$/;

/** "FAC-2026-0012" read as its series, year and rank; undefined for any other form. */
export function lireNumero(valeur: unknown): { prefixe: string; annee: string; rang: number } | undefined {
  const m = FORME_NUMERO.exec(texte(valeur));
  if (!m) return undefined;
  const rang = Number(m[3]);
  return Number.isSafeInteger(rang) ? { prefixe: m[1]!, annee: m[2]!, rang } : undefined;
}

export function formerNumero(prefixe: string, annee: string, rang: number): string {
  return `${prefixe}-${annee}-${String(rang).padStart(4, '0')}`;
}

/** Year of the record's issue date "JJ/MM/AAAA", else the current local year. */
export function anneeNumero(n: Numerotation, e: Readonly<Enregistrement>, maintenant: Date): string {
  const m = /^\d{2}\/\d{2}\/(\d{4})$/.exec(texte(n.champDate ? e[n.champDate] : ''));
  return m ? m[1]! : String(maintenant.getFullYear()).padStart(4, '0');
}

/** Key of a series' counter; training records have counters of their own. */
export function cleCompteur(debutSerie: string, formation: boolean): string {
  return formation ? `formation:${debutSerie}` : debutSerie;
}

/** The stored counters as checked values. */
export function lireCompteurs(valeur: unknown): Record<string, number> {
  const compteurs: Record<string, number> = {};
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return compteurs;
  for (const [cle, v] of Object.entries(valeur as Record<string, unknown>)) {
    if (typeof v === 'number' && Number.isSafeInteger(v) && v >= 0) compteurs[cle] = v;
  }
  return compteurs;
}

export type RaisonNumero = 'attribue' | 'doublon' | 'facture';

/** What numbering needs before it decides, read by the store in the write's transaction. */
export interface DemandeNumerotation {
  numerotation: Numerotation;
  /** "FAC-2026-": the series the record belongs in, read with every number that starts so. */
  debutSerie: string;
  /** The record's number, when it has to be checked against the others (a new or changed number). */
  aVerifier: string | undefined;
}

/**
 * What the store must read for this write, or undefined when the record is not numbered or
 * keeps its stored number as it is.
 */
export function demandeNumerotation(table: string, nouveau: Readonly<Enregistrement>, stocke: Readonly<Enregistrement> | undefined, maintenant: Date): DemandeNumerotation | undefined {
  const n = numerotationDe(table);
  if (!n) return undefined;
  const donne = nouveau[n.champ];
  const ancien = stocke?.[n.champ];
  const prefixe = prefixePour(n, nouveau);
  const debutSerie = `${prefixe}-${anneeNumero(n, nouveau, maintenant)}-`;
  if (estProvisoire(donne)) return { numerotation: n, debutSerie, aVerifier: undefined };
  const lu = lireNumero(donne);
  // A quote of this numbering that became an invoice takes an invoice number.
  if (n.devis && lu?.prefixe === n.devis.prefixe && prefixe === n.prefixe) return { numerotation: n, debutSerie, aVerifier: undefined };
  if (stocke && texte(donne) === texte(ancien)) return undefined;
  return { numerotation: n, debutSerie, aVerifier: texte(donne) };
}

/** Numbers probed above a series' counter before reading the whole series. */
export const FENETRE_COMPTEUR = 50;

/**
 * What the store reads of a series: with a counter, only the numbers just above it, from
 * `debut` to `fin` (same width, so text order is number order); without one (first number of
 * the series and year on this device), every number of the series. `cle` names the counter.
 */
export function plageALire(demande: DemandeNumerotation, compteurs: unknown, formation: boolean): { debut: string; fin: string } | undefined {
  const [prefixe, annee] = demande.debutSerie.split('-') as [string, string];
  const courant = lireCompteurs(compteurs)[cleCompteur(`${prefixe}-${annee}`, formation)];
  if (courant === undefined) return undefined;
  const debut = formerNumero(prefixe, annee, courant + 1);
  const fin = formerNumero(prefixe, annee, courant + FENETRE_COMPTEUR);
  return debut.length === fin.length ? { debut, fin } : undefined;
}

/** Whether every number of the window is taken: the whole series has to be read. */
export function fenetrePleine(plage: { debut: string; fin: string }, numeros: readonly unknown[]): boolean {
  const pris = new Set(numeros.map(lireNumero).map((n) => n?.rang));
  const de = lireNumero(plage.debut)!.rang;
  for (let r = de; r < de + FENETRE_COMPTEUR; r++) if (!pris.has(r)) return false;
  return true;
}

/** What the store read: the others records' numbers (same training flag, another id). */
export interface NumerosLus {
  compteurs: unknown;
  /** Numbers of the other records that start with `debutSerie`. */
  numerosSerie: readonly unknown[];
  /** Whether another record already carries the number to check. */
  numeroPris: boolean;
}

export interface IssueNumerotation {
  enregistrement: Enregistrement;
  /** The counters to store, when a number was given. */
  compteurs?: Record<string, number>;
  changement?: { avant: string; apres: string; raison: RaisonNumero };
}

/**
 * Gives the record its number: a provisional one the stored definitive number when the record
 * had one (a phone's edit made before it saw it), else the next of its series; a quote turned
 * invoice the next invoice number (its quote number kept in `devis_origine`); a number another
 * record carries the next of its series. The next is one above both the counter and the highest
 * number of the series in the table, and never one another record carries.
 */
export function numeroter(
  demande: DemandeNumerotation,
  nouveau: Readonly<Enregistrement>,
  stocke: Readonly<Enregistrement> | undefined,
  lus: NumerosLus,
): IssueNumerotation {
  const { numerotation: n, debutSerie } = demande;
  const enregistrement: Enregistrement = { ...nouveau };
  const donne = texte(nouveau[n.champ]);
  const ancien = texte(stocke?.[n.champ]);
  if (estProvisoire(donne) && ancien !== '' && !estProvisoire(ancien) && ancien.startsWith(debutSerie)) {
    enregistrement[n.champ] = ancien;
    return { enregistrement };
  }
  const formation = nouveau['est_formation'] === true;
  const cle = cleCompteur(debutSerie.slice(0, -1), formation);
  const compteurs = lireCompteurs(lus.compteurs);
  if (demande.aVerifier !== undefined && !lus.numeroPris) {
    // A free number of the series typed or received: the counter goes above it, so it is never given again.
    const lu = lireNumero(demande.aVerifier);
    const courant = compteurs[cle];
    if (lu && `${lu.prefixe}-${lu.annee}-` === debutSerie && courant !== undefined && lu.rang > courant) {
      return { enregistrement, compteurs: { ...compteurs, [cle]: lu.rang } };
    }
    return { enregistrement };
  }

  const pris = new Set<number>();
  let plusHaut = compteurs[cle] ?? 0;
  for (const v of lus.numerosSerie) {
    const lu = lireNumero(v);
    if (!lu || `${lu.prefixe}-${lu.annee}-` !== debutSerie) continue;
    pris.add(lu.rang);
    plusHaut = Math.max(plusHaut, lu.rang);
  }
  let rang = plusHaut + 1;
  while (pris.has(rang)) rang++;
  const [prefixe, annee] = debutSerie.split('-') as [string, string];
  const apres = formerNumero(prefixe, annee, rang);
  enregistrement[n.champ] = apres;
  const raison: RaisonNumero = estProvisoire(donne) ? 'attribue' : demande.aVerifier !== undefined ? 'doublon' : 'facture';
  if (raison === 'facture' && texte(enregistrement[MEMBRE_DEVIS_ORIGINE]) === '') enregistrement[MEMBRE_DEVIS_ORIGINE] = donne;
  return { enregistrement, compteurs: { ...compteurs, [cle]: rang }, changement: { avant: donne, apres, raison } };
}

/** Whether another record (same training flag, another id) is listed. */
export function autreQue(id: string, formation: boolean) {
  return (e: Readonly<Enregistrement>): boolean => e['id'] !== id && (e['est_formation'] === true) === formation;
}

/**
 * How a saved record's number differs from the one it was given: given now (it was provisional),
 * a quote turned invoice, or a number already taken; undefined when it kept it.
 */
export function changementNumero(
  table: string,
  donne: Readonly<Enregistrement>,
  ecrit: Readonly<Enregistrement>,
): { raison: RaisonNumero; avant: string; apres: string } | undefined {
  const n = numerotationDe(table);
  if (!n) return undefined;
  const avant = texte(donne[n.champ]);
  const apres = texte(ecrit[n.champ]);
  if (apres === '' || apres === avant || estProvisoire(apres)) return undefined;
  if (estProvisoire(avant)) return { raison: 'attribue', avant, apres };
  const lu = lireNumero(avant);
  if (n.devis && lu?.prefixe === n.devis.prefixe && !estDevis(table, ecrit)) return { raison: 'facture', avant, apres };
  return { raison: 'doublon', avant, apres };
}

/** The sentence that tells the user which number a saved record took, when it is not the one the form showed. */
export function messageNumero(table: string, donne: Readonly<Enregistrement>, ecrit: Readonly<Enregistrement>): string | undefined {
  const c = changementNumero(table, donne, ecrit);
  if (!c) return undefined;
  if (c.raison === 'attribue') return `Numéro attribué : ${c.apres}.`;
  if (c.raison === 'facture') return `Le devis ${c.avant} devient la facture ${c.apres}.`;
  return `Le numéro ${c.avant} était déjà pris : la fiche a reçu le numéro ${c.apres}.`;
}

/** Numbers already taken that an import or a packet had to change: "2 numéros déjà pris ont été remplacés : A → B, C → D." */
export function messageRenumerotes(liste: readonly { avant: string; apres: string }[]): string {
  if (liste.length === 0) return '';
  const vus = liste.slice(0, 5).map((c) => `${c.avant} → ${c.apres}`).join(', ');
  const fin = liste.length > 5 ? '…' : '.';
  return liste.length === 1 ? `1 numéro déjà pris a été remplacé : ${vus}.` : `${liste.length} numéros déjà pris ont été remplacés : ${vus}${fin}`;
}

/** Sentence of a phone's save: the main device gives the number. */
export const MESSAGE_NUMERO_PROVISOIRE = "Numéro provisoire : l'appareil maître donnera le numéro définitif à la prochaine synchronisation.";

/** Whether the profile's value asks for continuous invoice numbering (absent: no). */
export function numerotationContinueDe(structure: unknown): boolean {
  return typeof structure === 'object' && structure !== null && (structure as Record<string, unknown>)[MEMBRE_NUMEROTATION_CONTINUE] === true;
}

/** Invoices that continuous numbering keeps: real (not training, not sample) invoices. */
export function suppressionInterdite(table: string, e: Readonly<Enregistrement> | undefined): boolean {
  if (!e || e['est_formation'] === true || e['est_exemple'] === true) return false;
  const n = numerotationDe(table);
  if (!n?.devis) return false;
  return estFacture(table, e) || lireNumero(e[n.champ])?.prefixe === n.prefixe;
}

export const MESSAGE_SUPPRESSION_FACTURE =
  'Numérotation continue des factures : une facture ne peut pas être supprimée, seulement annulée (statut « Annulée »).';

/** Deletion refused by continuous numbering; nothing was deleted. `ids`: the invoices kept. */
export class FactureNonSupprimable extends ErreurDepot {
  override name = 'FactureNonSupprimable';
  constructor(readonly ids: readonly string[]) {
    super(MESSAGE_SUPPRESSION_FACTURE, 'refus');
  }
}

/** Whether deleting from this table has to look at the profile's numbering setting. */
export function suppressionSurveillee(table: string): boolean {
  return numerotationDe(table)?.devis !== undefined;
}

/**
 * Numbering inside a record write: the numbered record and the counters to store. A record
 * received whole from another device that had to take another number becomes a change of this
 * device (new operation, version one above, modified now), so the new number travels back.
 */
export function numeroterEcriture(
  demande: DemandeNumerotation,
  nouveau: Readonly<Enregistrement>,
  stocke: Readonly<Enregistrement> | undefined,
  lus: NumerosLus,
  recu: { op: string; maintenant: string } | undefined,
): { enregistrement: Enregistrement; compteurs?: Record<string, number> } {
  const issue = numeroter(demande, nouveau, stocke, lus);
  const e = issue.enregistrement;
  if (recu && issue.changement) {
    const v = e['version_enregistrement'];
    e['op_uuid'] = recu.op;
    e['version_enregistrement'] = (typeof v === 'number' && Number.isSafeInteger(v) ? v : 1) + 1;
    e['modifie_le'] = recu.maintenant;
  }
  return issue.compteurs ? { enregistrement: e, compteurs: issue.compteurs } : { enregistrement: e };
}
