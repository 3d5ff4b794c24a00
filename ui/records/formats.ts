// Input and display formats of values: dates "JJ/MM/AAAA", numbers typed in and shown in entry
// fields, money, and the country table. Pure: the current time is always passed in.

function deuxChiffres(n: number): string {
  return String(n).padStart(2, '0');
}

/** Today's local calendar date as "JJ/MM/AAAA". */
export function dateDuJour(maintenant: Date): string {
  const annee = String(maintenant.getFullYear()).padStart(4, '0');
  return `${deuxChiffres(maintenant.getDate())}/${deuxChiffres(maintenant.getMonth() + 1)}/${annee}`;
}

// ---------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------

export const ANNEE_MIN_SAISIE = 1900;
export const ANNEE_MAX_SAISIE = 2100;

export const MESSAGES_DATE = Object.freeze({
  format: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).',
  mois: 'Le mois doit être compris entre 01 et 12.',
  annee: "L'année doit être comprise entre 1900 et 2100.",
  jour: 'Le jour doit être compris entre 01 et 31.',
  obligatoire: 'La date est obligatoire (format JJ/MM/AAAA).',
  inexistante: (texte: string) => `La date ${texte} n'existe pas dans le calendrier.`,
});

export type ControleDate = { valide: true; iso: string } | { valide: false; message: string };
export type ControleSaisie = { valide: true } | { valide: false; message: string };

const FORME_AFFICHAGE = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const DEBUT_ISO = /^(\d{4})-(\d{2})-(\d{2})/;

export function estBissextile(annee: number): boolean {
  return (annee % 4 === 0 && annee % 100 !== 0) || annee % 400 === 0;
}

/** Number of days of a month (1 to 12) in the Gregorian calendar. */
export function joursDansMois(annee: number, mois: number): number {
  if (mois === 2) return estBissextile(annee) ? 29 : 28;
  return [4, 6, 9, 11].includes(mois) ? 30 : 31;
}

/** Empty cells before day 1 in a week that starts on Monday (0 for a Monday, 6 for a Sunday). */
export function decalageLundi(annee: number, mois: number): number {
  const d = new Date(Date.UTC(2000, mois - 1, 1));
  d.setUTCFullYear(annee);
  return (d.getUTCDay() + 6) % 7;
}

export function dateAffichee(annee: number, mois: number, jour: number): string {
  return `${deuxChiffres(jour)}/${deuxChiffres(mois)}/${String(annee).padStart(4, '0')}`;
}

/** Full check of a typed date. */
export function verifierDate(texte: string): ControleDate {
  const t = texte.trim();
  const m = FORME_AFFICHAGE.exec(t);
  if (!m) return { valide: false, message: MESSAGES_DATE.format };
  const [, jj, mm, aaaa] = m as unknown as [string, string, string, string];
  const jour = Number(jj);
  const mois = Number(mm);
  const annee = Number(aaaa);
  if (mois < 1 || mois > 12) return { valide: false, message: MESSAGES_DATE.mois };
  if (annee < ANNEE_MIN_SAISIE || annee > ANNEE_MAX_SAISIE) return { valide: false, message: MESSAGES_DATE.annee };
  if (jour < 1 || jour > joursDansMois(annee, mois)) return { valide: false, message: MESSAGES_DATE.inexistante(t) };
  return { valide: true, iso: `${aaaa}-${mm}-${jj}` };
}

/** Check while typing: an incomplete date is not reported, an impossible day or month is. */
export function verifierDateSaisie(texte: string, obligatoire: boolean): ControleSaisie {
  const t = texte.trim();
  if (t === '') return obligatoire ? { valide: false, message: MESSAGES_DATE.obligatoire } : { valide: true };
  const chiffres = t.replace(/\D/g, '');
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return { valide: false, message: MESSAGES_DATE.jour };
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return { valide: false, message: MESSAGES_DATE.mois };
  }
  if (t.length === 10) {
    const complet = verifierDate(t);
    return complet.valide ? { valide: true } : complet;
  }
  return { valide: true };
}

/** "AAAA-MM-JJ…" (after trimming) as "JJ/MM/AAAA"; any other text unchanged. */
export function isoVersAffichage(texte: string): string {
  const m = DEBUT_ISO.exec(texte.trim());
  return m ? `${m[3]}/${m[2]}/${m[1]}` : texte;
}

/** Mask applied to the whole date text after every change. */
export function masquerDate(texte: string): string {
  if (DEBUT_ISO.test(texte.trim())) return isoVersAffichage(texte);
  const c = texte.replace(/\D/g, '').slice(0, 8);
  if (c.length <= 2) return c;
  if (c.length <= 4) return `${c.slice(0, 2)}/${c.slice(2)}`;
  return `${c.slice(0, 2)}/${c.slice(2, 4)}/${c.slice(4)}`;
}

/** Sort key: "JJ/MM/AAAA" becomes "AAAA-MM-JJ"; any other text is its own key. */
export function cleTriDate(texte: string): string {
  const m = FORME_AFFICHAGE.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

// ---------------------------------------------------------------------------
// Numbers in entry fields
// ---------------------------------------------------------------------------

export type TypeNumerique = 'entier' | 'montant' | 'decimal';

const BLANCS = /[\s\u00A0\u202F]/g;
const FORME_NOMBRE = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;
const ESPACE_FINE = '\u202F';
const ESPACE_INSECABLE = '\u00A0';

function grouper(chiffres: string, separateur: string): string {
  return chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, separateur);
}

/** Digits of a whole number without exponent notation, even beyond 1e21. */
function chiffresEntier(n: number): string {
  return BigInt(Math.trunc(Math.abs(n))).toString();
}

function decimalFrancais(n: number): string {
  const [entier = '0', fraction = ''] = Math.abs(n).toFixed(4).split('.');
  const grande = Math.abs(n) >= 1e21 ? chiffresEntier(n) : entier;
  const f = fraction.replace(/0+$/, '');
  const corps = grouper(grande, ESPACE_FINE) + (f ? `,${f}` : '');
  return n < 0 && /[1-9]/.test(grande + f) ? `-${corps}` : corps;
}

/** Text an entry field shows for a stored number (grouped with U+202F unless focused). */
export function nombreAffiche(valeur: unknown, type: TypeNumerique, aLeFocus: boolean): string {
  if (valeur === undefined || valeur === null || valeur === '') return '';
  const texte = String(valeur);
  if (aLeFocus) return texte;
  const lu = texte.replace(BLANCS, '').replace(',', '.');
  if (!FORME_NOMBRE.test(lu)) return texte;
  const n = Number(lu);
  if (!Number.isFinite(n)) return texte;
  if (type === 'decimal') return decimalFrancais(n);
  return (n < 0 ? '-' : '') + grouper(chiffresEntier(n), ESPACE_FINE);
}

/** Value read from an entry field after a change: a number, or '' when nothing usable was typed. */
export function lireNombreSaisi(texte: string, decimal: boolean): number | '' {
  const sansBlancs = texte.replace(BLANCS, '').replace(',', '.');
  const garde = sansBlancs.replace(decimal ? /[^\d.-]/g : /[^\d-]/g, '');
  if (garde === '' || garde === '-' || garde === '.' || garde === '-.') return '';
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(garde)) return '';
  const n = Number(garde);
  return Number.isFinite(n) ? n : '';
}

// ---------------------------------------------------------------------------
// Money
// ---------------------------------------------------------------------------

export const DEVISE_PAR_DEFAUT = 'FCFA';

function nombreOuZero(valeur: unknown): number {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : 0;
  if (typeof valeur !== 'string') return 0;
  const t = valeur.replace(BLANCS, '').replace(',', '.');
  if (!FORME_NOMBRE.test(t)) return 0;
  const n = Number(t);
  return Number.isFinite(n) ? n : 0;
}

/** "1 250 000 FCFA": rounded halves upwards, U+00A0 groups, one ordinary space, the currency label. */
export function formaterMonnaie(valeur: unknown, devise: string = DEVISE_PAR_DEFAUT): string {
  const arrondi = Math.round(nombreOuZero(valeur)); // halves go up: 2.5 → 3, −2.5 → −2
  const signe = arrondi < 0 ? '-' : '';
  return `${signe}${grouper(chiffresEntier(arrondi), ESPACE_INSECABLE)} ${devise}`;
}

// ---------------------------------------------------------------------------
// Countries
// ---------------------------------------------------------------------------

export interface Pays {
  readonly nom: string;
  readonly code: string;
  readonly indicatif: string;
  readonly devise: string;
  readonly deviseAffichee: string;
}

const pays = (nom: string, code: string, indicatif: string, devise: string, deviseAffichee: string): Pays =>
  Object.freeze({ nom, code, indicatif, devise, deviseAffichee });

/** The supported countries, in the order of the country lists. */
export const PAYS: readonly Pays[] = Object.freeze([
  pays('Cameroun', 'CM', '+237', 'XAF', 'FCFA'),
  pays('République centrafricaine', 'CF', '+236', 'XAF', 'FCFA'),
  pays('République du Congo', 'CG', '+242', 'XAF', 'FCFA'),
  pays('Gabon', 'GA', '+241', 'XAF', 'FCFA'),
  pays('Tchad', 'TD', '+235', 'XAF', 'FCFA'),
  pays('Bénin', 'BJ', '+229', 'XOF', 'FCFA'),
  pays('Burkina Faso', 'BF', '+226', 'XOF', 'FCFA'),
  pays("Côte d'Ivoire", 'CI', '+225', 'XOF', 'FCFA'),
  pays('Mali', 'ML', '+223', 'XOF', 'FCFA'),
  pays('Niger', 'NE', '+227', 'XOF', 'FCFA'),
  pays('Sénégal', 'SN', '+221', 'XOF', 'FCFA'),
  pays('Togo', 'TG', '+228', 'XOF', 'FCFA'),
  pays('République démocratique du Congo', 'CD', '+243', 'CDF', 'CDF'),
]);

export const CODE_PAYS_PAR_DEFAUT = 'CG';

/** Row of a country code; an unknown or missing code gives the default country (République du Congo). */
export function paysParCode(code: string | null | undefined): Pays {
  return PAYS.find((p) => p.code === code) ?? PAYS.find((p) => p.code === CODE_PAYS_PAR_DEFAUT)!;
}

/** Entry of a country list: "République du Congo (+242 — FCFA)". */
export function libellePays(p: Pays): string {
  return `${p.nom} (${p.indicatif} \u2014 ${p.deviseAffichee})`;
}

/** What the organisation profile takes from a chosen country. */
export function profilPays(p: Pays): { paysCode: string; devise: string; mentionsDroite: string } {
  return { paysCode: p.code, devise: p.deviseAffichee, mentionsDroite: `${p.nom}\nDevise : ${p.deviseAffichee} (${p.devise})` };
}
