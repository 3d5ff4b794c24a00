// Verification code of invoices, quotes and receipts: the number, the date and the total, with a
// keyed digest (HMAC-SHA-256) that only the company's own device can make and check. The printed
// code carries the date and the total it was made for, so a check can tell a document whose record
// changed since it was issued from one the company never issued. Pure: the key is handed in.

import { hmac } from '@noble/hashes/hmac.js';
import { sha256 } from '@noble/hashes/sha2.js';
import { utf8ToBytes } from '@noble/hashes/utils.js';

import { lireNombreFormule, type Enregistrement } from '../records/catalogue';

/** What a code vouches for. */
export interface DonneesVerifiees {
  numero: string;
  /** As stored: "JJ/MM/AAAA". */
  date: string;
  total: number;
}

/** Tables whose documents carry a code, with the members read from their records. */
export interface SourceVerifiable {
  table: string;
  numero: string;
  date: string;
  total(e: Readonly<Enregistrement>): number;
}

export const SOURCES_VERIFIABLES: readonly SourceVerifiable[] = Object.freeze([
  { table: 'factures_demenagement', numero: 'numero_facture', date: 'date_facture', total: (e) => lireNombreFormule(e['montant_total']) },
  // Receipts of the cash book: the amount received, else the amount paid out.
  {
    table: 'caisse_demenagement',
    numero: 'numero_piece',
    date: 'date_operation',
    total: (e) => lireNombreFormule(e['montant_entree']) || lireNombreFormule(e['montant_sortie']),
  },
]);

const texte = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');

export function donneesDe(source: SourceVerifiable, e: Readonly<Enregistrement>): DonneesVerifiees {
  return { numero: texte(e[source.numero]), date: texte(e[source.date]), total: source.total(e) };
}

/** Numbers are compared as the user may type them: spaces around and letter case do not count. */
export const numeroNormalise = (numero: string) => numero.trim().toUpperCase();
const chiffresDate = (date: string) => date.replace(/\D/g, '').padStart(8, '0').slice(-8);
const totalEntier = (total: number) => String(Math.max(0, Math.round(Number.isFinite(total) ? total : 0)));

// Crockford's base 32: no I, L, O or U, so what is read aloud or typed is not mistaken.
const ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
/** 10 characters of 5 bits: 50 bits of the digest. */
const CARACTERES_EMPREINTE = 10;
export const OCTETS_CLE = 32;

function empreinte(cle: Uint8Array, numero: string, dateChiffres: string, total: string): string {
  const message = utf8ToBytes(`TAVRIN-VERIF-1\n${numeroNormalise(numero)}\n${dateChiffres}\n${total}`);
  const mac = hmac(sha256, cle, message);
  let bits = 0;
  let reserve = 0;
  let sortie = '';
  for (const octet of mac) {
    reserve = (reserve << 8) | octet;
    bits += 8;
    while (bits >= 5 && sortie.length < CARACTERES_EMPREINTE) {
      sortie += ALPHABET[(reserve >> (bits - 5)) & 31];
      bits -= 5;
    }
    reserve &= (1 << bits) - 1;
    if (sortie.length === CARACTERES_EMPREINTE) break;
  }
  return sortie;
}

/** The printed code: "29112026-155000-7KQ4M-9XD2P" (date digits, total, digest in two groups). */
export function codeVerification(d: DonneesVerifiees, cle: Uint8Array): string {
  const date = chiffresDate(d.date);
  const total = totalEntier(d.total);
  const e = empreinte(cle, d.numero, date, total);
  return `${date}-${total}-${e.slice(0, 5)}-${e.slice(5)}`;
}

/** What the QR holds: readable by any phone, checked by typing the number and the code on the company's device. */
export function texteQrVerification(d: DonneesVerifiees, code: string): string {
  return `TAVRIN|${numeroNormalise(d.numero)}|${d.date.trim()}|${totalEntier(d.total)}|${code}`;
}

interface CodeLu {
  date: string;
  total: string;
  empreinte: string;
}

/** A typed code read leniently: any case, spaces or dashes between groups, O for 0, I or L for 1. */
export function lireCode(saisie: string): CodeLu | undefined {
  const lisible = saisie.trim().toUpperCase().replace(/O/g, '0').replace(/[IL]/g, '1');
  const parties = lisible.split(/[\s\-–—]+/).filter((p) => p !== '');
  if (parties.length < 3) return undefined;
  const [date, total, ...reste] = parties as [string, string, ...string[]];
  const e = reste.join('');
  if (!/^\d{8}$/.test(date) || !/^\d{1,15}$/.test(total) || e.length !== CARACTERES_EMPREINTE) return undefined;
  if ([...e].some((c) => !ALPHABET.includes(c))) return undefined;
  return { date, total: String(Number(total)), empreinte: e };
}

export type Verdict = 'authentique' | 'modifie' | 'inconnu';

/**
 * Check of a number and a printed code against the stored documents of that number. A code made
 * by none of the keys is unknown, whatever the number; a genuine code whose document still holds
 * the same date and total is authentic; a genuine code whose document now says otherwise was
 * changed since it was issued. A genuine code whose number is no longer stored is unknown here.
 */
export function verifierCode(
  numero: string,
  saisie: string,
  documents: readonly DonneesVerifiees[],
  cles: readonly Uint8Array[],
): Verdict {
  const lu = lireCode(saisie);
  if (!lu || numeroNormalise(numero) === '') return 'inconnu';
  if (!cles.some((cle) => empreinte(cle, numero, lu.date, lu.total) === lu.empreinte)) return 'inconnu';
  const memes = documents.filter((d) => numeroNormalise(d.numero) === numeroNormalise(numero));
  if (memes.length === 0) return 'inconnu';
  return memes.some((d) => chiffresDate(d.date) === lu.date && totalEntier(d.total) === lu.total) ? 'authentique' : 'modifie';
}

export const MESSAGES_VERIFICATION: Readonly<Record<Verdict, string>> = {
  authentique: 'Document authentique et non modifié.',
  modifie: 'Document modifié depuis son émission : la date ou le montant enregistrés ne correspondent plus au code imprimé.',
  inconnu: 'Document inconnu : aucun document émis par cet appareil ne correspond à ce numéro et à ce code.',
};
