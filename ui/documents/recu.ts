// The payment receipt of a cash-book line that settles (part of) an invoice: on A4, or on a narrow
// 80 mm page for a thermal printer. The line carries what the receipt prints (the invoice's number,
// customer, total, paid to date and left to pay as they stood after this payment), so the receipt
// stays the same whatever happens to the invoice later. Pure: the verification code is handed in.

import type { Structure } from '../organisation/structure';
import { lireNombreFormule, type Enregistrement } from '../records/catalogue';
import { formaterMonnaie } from '../records/formats';
import type { ContenuRecu, DescriptionDocument, FormatRecu } from './description';
import { laSommeDe } from './montant-lettres';
import { encoderQr } from './qr';
import { donneesDe, SOURCES_VERIFIABLES, texteQrVerification, type DonneesVerifiees, type SourceVerifiable } from './verification';

/** The cash-book table, whose lines with an invoice are payments. */
export const TABLE_CAISSE = 'caisse_demenagement';

/** Members of a payment's cash line beyond the catalogue's fields. */
export const MEMBRES_PAIEMENT = Object.freeze({
  factureId: 'facture_id',
  numeroFacture: 'numero_facture',
  client: 'nom_client',
  telephone: 'telephone',
  totalFacture: 'total_facture',
  encaisseApres: 'encaisse_apres',
  resteApres: 'reste_apres',
});

export const FACTURE_SOLDEE = 'Facture soldée';

const texte = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');
const present = (v: unknown) => texte(v) !== '';
const entier = (v: unknown) => Math.max(0, Math.round(lireNombreFormule(v)));

/** A cash line offers a receipt when it pays an invoice. */
export const estPaiement = (ligne: Readonly<Enregistrement>) => texte(ligne[MEMBRES_PAIEMENT.factureId]) !== '';

const SOURCE_CAISSE = SOURCES_VERIFIABLES.find((s) => s.table === TABLE_CAISSE) as SourceVerifiable;

/** What the receipt's code vouches for: its number, its date and the amount received. */
export const donneesRecu = (ligne: Readonly<Enregistrement>): DonneesVerifiees => donneesDe(SOURCE_CAISSE, ligne);

/** What a receipt says, read once from the line, for the documents and the WhatsApp text alike. */
export interface FaitsRecu {
  numero: string;
  date: string;
  client: string;
  telephone: string;
  facture: string;
  montant: number;
  mode: string;
  /** Absent when the line does not carry it. */
  totalFacture?: number;
  encaisseApres?: number;
  resteApres?: number;
}

export function faitsRecu(ligne: Readonly<Enregistrement>): FaitsRecu {
  const m = MEMBRES_PAIEMENT;
  const faits: FaitsRecu = {
    numero: texte(ligne['numero_piece']),
    date: texte(ligne['date_operation']),
    client: texte(ligne[m.client]),
    telephone: texte(ligne[m.telephone]),
    facture: texte(ligne[m.numeroFacture]),
    montant: entier(ligne['montant_entree']),
    mode: texte(ligne['mode_paiement']),
  };
  if (present(ligne[m.totalFacture])) faits.totalFacture = entier(ligne[m.totalFacture]);
  if (present(ligne[m.encaisseApres])) faits.encaisseApres = entier(ligne[m.encaisseApres]);
  if (present(ligne[m.resteApres])) faits.resteApres = entier(ligne[m.resteApres]);
  return faits;
}

/** "Reste à payer" and its amount, or "Facture soldée" when nothing is left. */
export function soldeRecu(f: Pick<FaitsRecu, 'resteApres'>, devise: string): [string, string] | undefined {
  if (f.resteApres === undefined) return undefined;
  return f.resteApres === 0 ? [FACTURE_SOLDEE, formaterMonnaie(0, devise)] : ['Reste à payer', formaterMonnaie(f.resteApres, devise)];
}

export interface SourceRecu {
  structure: Structure;
  format: FormatRecu;
  /** The printed code, when this device can make one (the main device, outside training). */
  codeVerification?: string | undefined;
}

export function descriptionRecu(ligne: Readonly<Enregistrement>, { structure: s, format, codeVerification }: SourceRecu): DescriptionDocument {
  const f = faitsRecu(ligne);
  const m = (v: number) => formaterMonnaie(v, s.devise);
  const client = [f.client || '—'];
  if (f.telephone !== '') client.push(`Tél. : ${f.telephone}`);

  const details: [string, string][] = [];
  if (f.facture !== '') details.push(['Facture N°', f.facture]);
  details.push(['Montant reçu', m(f.montant)]);
  if (f.mode !== '') details.push(['Mode de paiement', f.mode]);
  const situation: [string, string][] = [];
  if (f.totalFacture !== undefined) situation.push(['Total de la facture', m(f.totalFacture)]);
  if (f.encaisseApres !== undefined) situation.push(['Payé à ce jour', m(f.encaisseApres)]);
  const solde = soldeRecu(f, s.devise);
  if (solde) situation.push(solde);

  const pour = f.facture !== '' ? `, en règlement de la facture ${f.facture}` : '';
  const recu: ContenuRecu = {
    format,
    client,
    details,
    situation,
    montantEnLettres: `Reçu ${f.client !== '' ? `de ${f.client} ` : ''}${laSommeDe(f.montant, s)}${pour}.`,
  };
  if (codeVerification) {
    const qr = encoderQr(texteQrVerification(donneesRecu(ligne), codeVerification));
    recu.verification = { code: codeVerification, modules: qr.modules.map((rangee) => [...rangee]) };
  }
  return {
    titre: `Reçu de paiement N° ${f.numero || '—'}`,
    ...(f.numero !== '' ? { reference: f.numero } : {}),
    dateDocument: f.date,
    structure: s,
    entetes: [],
    lignes: [],
    alignements: [],
    densiteTableau: 'normal',
    signable: true,
    orientation: 'portrait',
    genre: 'recu',
    recu,
  };
}

export const nomFichierRecu = (ligne: Readonly<Enregistrement>, format: FormatRecu, maintenant: Date) => {
  const numero = texte(ligne['numero_piece']).replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '');
  return `recu-${numero || 'sans-numero'}-${format === '80mm' ? '80mm' : 'A4'}-${maintenant.getTime()}.pdf`;
};
