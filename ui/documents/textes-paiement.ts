// WhatsApp texts of payments: the receipt sent to the customer after a payment, and the reminder
// of an invoice with something left to pay. Pure; the links follow the rules of `lienWhatsApp`.

import type { Structure } from '../organisation/structure';
import { lireNombreFormule, type Enregistrement } from '../records/catalogue';
import { formaterMonnaie } from '../records/formats';
import { lienWhatsApp, numeroInternational } from './partage';
import { faitsRecu, soldeRecu } from './recu';

export const MESSAGES_PAIEMENT = Object.freeze({
  recuOuvert: 'WhatsApp ouvert avec le reçu de paiement : appuyez sur Envoyer dans WhatsApp.',
  relanceOuverte: (numero: string, date: string) => `WhatsApp ouvert avec la relance de la facture ${numero} ; relance du ${date} notée sur la facture.`,
  relanceNonNotee: (numero: string, raison: string) => `WhatsApp ouvert avec la relance de la facture ${numero}, mais la date de relance n'a pas été notée : ${raison}`,
  relanceImpossible: 'Seule une facture non annulée avec un reste à payer peut être relancée.',
  sansRecu: "Cette opération n'encaisse aucune facture : elle n'a pas de reçu.",
});

const texte = (v: unknown) => (typeof v === 'string' ? v.trim() : typeof v === 'number' && Number.isFinite(v) ? String(v) : '');

/** The receipt as a WhatsApp message; the verification code closes it when the device made one. */
export function texteRecuWhatsApp(ligne: Readonly<Enregistrement>, structure: Pick<Structure, 'nomOrganisme' | 'devise'>, code?: string): string {
  const f = faitsRecu(ligne);
  const m = (v: number) => formaterMonnaie(v, structure.devise);
  const lignes = [`*${structure.nomOrganisme}*`, `Reçu de paiement ${f.numero || '—'}`];
  if (f.client !== '') lignes.push(`Client : ${f.client}`);
  if (f.facture !== '') lignes.push(`Facture : ${f.facture}`);
  lignes.push(`Montant reçu : ${m(f.montant)}`);
  if (f.mode !== '') lignes.push(`Mode de paiement : ${f.mode}`);
  if (f.date !== '') lignes.push(`Date : ${f.date}`);
  const solde = soldeRecu(f, structure.devise);
  if (solde) lignes.push(solde[0] === 'Reste à payer' ? `Reste à payer : ${solde[1]}` : solde[0]);
  if (code) lignes.push(`Code de vérification : ${code}`);
  lignes.push('', 'Merci de votre confiance.');
  return lignes.join('\n');
}

/** The link of a receipt: to the customer's number copied on the line. */
export function lienRecuWhatsApp(ligne: Readonly<Enregistrement>, structure: Pick<Structure, 'nomOrganisme' | 'devise' | 'paysCode'>, code?: string): string {
  return lienWhatsApp(texteRecuWhatsApp(ligne, structure, code), numeroInternational(texte(ligne['telephone']), structure.paysCode));
}

/** "MTN Mobile Money : 06 … · Airtel Money : 05 …", or empty text when the profile has neither. */
export function numerosMobileMoney(s: Pick<Structure, 'mobileMoneyMtn' | 'mobileMoneyAirtel'>): string {
  return (
    [
      ['MTN Mobile Money', s.mobileMoneyMtn],
      ['Airtel Money', s.mobileMoneyAirtel],
    ] as const
  )
    .filter(([, v]) => texte(v) !== '')
    .map(([libelle, v]) => `${libelle} : ${texte(v)}`)
    .join(' · ');
}

type ExpediteurRelance = Pick<Structure, 'nomOrganisme' | 'devise' | 'mobileMoneyMtn' | 'mobileMoneyAirtel'>;

/** The reminder of an invoice: number, date, total, paid, left to pay, and where to pay. */
export function texteRelance(facture: Readonly<Enregistrement>, structure: ExpediteurRelance): string {
  const m = (v: unknown) => formaterMonnaie(Math.max(0, lireNombreFormule(v)), structure.devise);
  const client = texte(facture['nom_client']);
  const numero = texte(facture['numero_facture']) || '—';
  const date = texte(facture['date_facture']);
  const lignes = [
    `*${structure.nomOrganisme}*`,
    client !== '' ? `Bonjour ${client},` : 'Bonjour,',
    `Sauf erreur de notre part, la facture ${numero}${date !== '' ? ` du ${date}` : ''} n'est pas encore entièrement réglée.`,
    `- Total : ${m(facture['montant_total'])}`,
    `- Déjà payé : ${m(facture['montant_verse'])}`,
    `- Reste à payer : ${m(facture['reste_a_payer'])}`,
  ];
  const momo = numerosMobileMoney(structure);
  if (momo !== '') lignes.push(`Paiement par ${momo}`);
  lignes.push('', 'Merci de votre règlement.');
  return lignes.join('\n');
}

/** The reminder's link: to the invoice's own telephone. */
export function lienRelance(facture: Readonly<Enregistrement>, structure: ExpediteurRelance & Pick<Structure, 'paysCode'>): string {
  return lienWhatsApp(texteRelance(facture, structure), numeroInternational(texte(facture['telephone']), structure.paysCode));
}
