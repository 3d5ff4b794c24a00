// The invoice and quote document of module 3: customer, the line (service, trips, price per trip,
// amount), VAT when the company is liable to it, already paid and left to pay, the amount in words,
// payment terms, the validity of a quote, and the verification code. Pure: the code is handed in.

import { tauxTvaDe, tvaActive, validiteDevisDe, type Structure } from '../organisation/structure';
import { lireNombreFormule, type DefinitionModule, type Enregistrement } from '../records/catalogue';
import { formaterMonnaie } from '../records/formats';
import type { ContenuFacture, DescriptionDocument } from './description';
import { phraseMontantArrete, type NatureDocument } from './montant-lettres';
import { encoderQr } from './qr';
import { texteQrVerification, type DonneesVerifiees } from './verification';

const texte = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' ? String(v) : '');

/** The status a quote carries before it is invoiced. */
export const STATUT_DEVIS = 'Devis envoyé';

/**
 * Quote or invoice: the number's series says it (DEV-… or FAC-…); a number of neither series is a
 * quote while its status is "Devis envoyé".
 */
export function natureDe(e: Readonly<Enregistrement>): NatureDocument {
  const numero = texte(e['numero_facture']).toUpperCase();
  if (numero.startsWith('DEV')) return 'devis';
  if (numero.startsWith('FAC')) return 'facture';
  return e['statut'] === STATUT_DEVIS ? 'devis' : 'facture';
}

/** What the verification code of an invoice or a quote vouches for. */
export function donneesFacture(e: Readonly<Enregistrement>): DonneesVerifiees {
  return { numero: texte(e['numero_facture']), date: texte(e['date_facture']), total: totalDe(e) };
}

function totalDe(e: Readonly<Enregistrement>): number {
  const stocke = e['montant_total'];
  const total = stocke === undefined || stocke === '' ? lireNombreFormule(e['quantite']) * lireNombreFormule(e['prix_unitaire']) : lireNombreFormule(stocke);
  return Math.max(0, Math.round(total));
}

/** "JJ/MM/AAAA" plus some days, or undefined for a text that is no date. */
export function dateApres(date: string, jours: number): string | undefined {
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(date.trim());
  if (!m) return undefined;
  const d = new Date(Date.UTC(Number(m[3]), Number(m[2]) - 1, Number(m[1])));
  if (d.getUTCDate() !== Number(m[1]) || d.getUTCMonth() !== Number(m[2]) - 1) return undefined;
  d.setUTCDate(d.getUTCDate() + jours);
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getUTCDate())}/${deux(d.getUTCMonth() + 1)}/${d.getUTCFullYear()}`;
}

/** "18 %", "5,5 %". */
const pourcent = (taux: number) => `${String(taux).replace('.', ',')} %`;

/**
 * Totals. Prices are entered tax included (the record's total is its "Total TTC"): with VAT on,
 * the document splits that total into HT and VAT at the profile's rate, so every amount on the
 * page agrees with the lists and indicators. With VAT off the total is labelled "Total".
 */
export function totauxFacture(total: number, s: Structure): [string, string][] {
  const m = (v: number) => formaterMonnaie(v, s.devise);
  if (!tvaActive(s)) return [['Total', m(total)]];
  const taux = tauxTvaDe(s);
  const ht = Math.round(total / (1 + taux / 100));
  return [
    ['Total HT', m(ht)],
    [`TVA (${pourcent(taux)})`, m(total - ht)],
    ['Total TTC', m(total)],
  ];
}

export interface SourceFacture {
  structure: Structure;
  /** The printed code, when this device can make one (the main device). */
  codeVerification?: string | undefined;
}

export function descriptionFacture(module: DefinitionModule, e: Readonly<Enregistrement>, { structure: s, codeVerification }: SourceFacture): DescriptionDocument {
  const nature = natureDe(e);
  const numero = texte(e['numero_facture']);
  const date = texte(e['date_facture']);
  const total = totalDe(e);
  const verse = Math.max(0, Math.round(lireNombreFormule(e['montant_verse'])));
  const m = (v: number) => formaterMonnaie(v, s.devise);
  const tva = tvaActive(s);

  const client = [texte(e['nom_client']) || '—'];
  if (texte(e['telephone']) !== '') client.push(`Tél. : ${texte(e['telephone'])}`);

  const reglement: [string, string][] = [];
  if (nature === 'facture' || verse > 0) {
    reglement.push([nature === 'devis' ? 'Acompte versé' : 'Déjà versé', m(verse)]);
    reglement.push(['Reste à payer', m(Math.max(0, total - verse))]);
  }

  const mentions: string[] = [];
  if (texte(e['mode_paiement']) !== '') mentions.push(`Mode de paiement : ${texte(e['mode_paiement'])}`);
  if ((s.conditionsPaiement ?? '').trim() !== '') mentions.push(`Conditions de paiement : ${(s.conditionsPaiement ?? '').trim()}`);
  if (nature === 'devis') {
    const jours = validiteDevisDe(s);
    const fin = dateApres(date, jours);
    mentions.push(fin ? `Devis valable ${jours} jours, jusqu'au ${fin}.` : `Devis valable ${jours} jours à compter de sa date.`);
  }
  if (texte(e['observations']) !== '') mentions.push(`Détails : ${texte(e['observations'])}`);

  const facture: ContenuFacture = {
    nature,
    titreClient: nature === 'devis' ? 'Devis établi pour' : 'Facturé à',
    client,
    totaux: totauxFacture(total, s),
    reglement,
    montantEnLettres: phraseMontantArrete(nature, total, s),
    mentions,
  };
  if (codeVerification) {
    const qr = encoderQr(texteQrVerification(donneesFacture(e), codeVerification));
    facture.verification = { code: codeVerification, modules: qr.modules.map((rangee) => [...rangee]) };
  }

  const suffixe = tva ? ' TTC' : '';
  return {
    titre: `${nature === 'devis' ? 'Devis' : 'Facture'} N° ${numero || '—'}`,
    ...(numero !== '' ? { reference: numero } : {}),
    dateDocument: date,
    structure: s,
    entetes: ['Prestation', 'Voyages', `Prix / voyage${suffixe}`, `Montant${suffixe}`],
    lignes: [[texte(e['code_formule']) || module.objetCentral, texte(e['quantite']) || '0', m(lireNombreFormule(e['prix_unitaire'])), m(total)]],
    alignements: ['left', 'center', 'right', 'right'],
    largeursColonnes: ['46%', '14%', '20%', '20%'],
    densiteTableau: 'confort',
    signable: true,
    orientation: 'portrait',
    genre: 'facture',
    facture,
  };
}

export const nomFichierFacture = (e: Readonly<Enregistrement>, maintenant: Date) => {
  const numero = texte(e['numero_facture']).replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '');
  return `${natureDe(e)}-${numero || 'sans-numero'}-${maintenant.getTime()}.pdf`;
};
