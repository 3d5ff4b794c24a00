// Sharing texts: the record summary sent through WhatsApp and the click-to-chat links of the
// whole system. Pure; opening a link is done by `ouvrir-whatsapp.ts`.

import type { DefinitionChamp, DefinitionModule, Enregistrement } from '../records/catalogue';
import { formaterMonnaie, paysParCode } from '../records/formats';
import { estChampMonnaie } from '../records/monnaie';

/** Click-to-chat prefix; the native command opens nothing that does not start with exactly this. */
export const PREFIXE_LIEN_WHATSAPP = 'https://wa.me/';

export const MESSAGE_WHATSAPP_OUVERT = "WhatsApp s'est ouvert avec votre message : appuyez sur Envoyer dans WhatsApp.";
export const MESSAGE_RECAPITULATIF_OUVERT = 'WhatsApp ouvert avec le récapitulatif de la fiche.';

// A lone surrogate would make the percent-encoding throw; it cannot be sent anyway. Pairs are
// matched first and kept (no lookbehind: older phone browsers cannot parse it).
const SUBSTITUTS = /[\uD800-\uDBFF][\uDC00-\uDFFF]|[\uD800-\uDFFF]/g;
const sansSubstitutIsole = (texte: string) => texte.replace(SUBSTITUTS, (m) => (m.length === 2 ? m : '\uFFFD'));

/**
 * Link that opens WhatsApp with the message filled in. The number keeps its digits only
 * ("+242 06 …" → "24206…"); without digits the link names nobody and WhatsApp asks the user to
 * choose the contact: a message is never sent to a number the user did not give.
 */
export function lienWhatsApp(texte: string, numero?: string | null): string {
  const chiffres = (numero ?? '').replace(/[^0-9]/g, '');
  return `${PREFIXE_LIEN_WHATSAPP}${chiffres}?text=${encodeURIComponent(sansSubstitutIsole(texte))}`;
}

/** Countries whose national numbers are dialled with a leading 0 that the international form drops. */
const PAYS_ZERO_NATIONAL = new Set(['CD']);
/** Fewest digits of a subscriber number: anything shorter cannot be a telephone. */
const CHIFFRES_ABONNE_MIN = 6;

/**
 * A telephone number as WhatsApp wants it: international, digits only. A number written with "+"
 * or "00" is international already; a national number ("06 000 00 01") gets the calling code of
 * the organisation's country (its trunk 0 dropped where the country dials one). A text without
 * enough digits gives empty text.
 */
export function numeroInternational(numero: string, paysCode: string): string {
  const texte = numero.trim();
  let chiffres = texte.replace(/[^0-9]/g, '');
  if (texte.startsWith('+')) return chiffres.length >= CHIFFRES_ABONNE_MIN ? chiffres : '';
  if (chiffres.startsWith('00')) {
    chiffres = chiffres.slice(2);
    return chiffres.length >= CHIFFRES_ABONNE_MIN ? chiffres : '';
  }
  const pays = paysParCode(paysCode);
  const indicatif = pays.indicatif.replace(/[^0-9]/g, '');
  // "242 06 000 00 01": the calling code typed without its plus sign.
  if (chiffres.startsWith(indicatif) && chiffres.length >= indicatif.length + 8) return chiffres;
  if (PAYS_ZERO_NATIONAL.has(pays.code)) chiffres = chiffres.replace(/^0/, '');
  return chiffres.length >= CHIFFRES_ABONNE_MIN ? indicatif + chiffres : '';
}

const CLE_TELEPHONE = /telephone|whatsapp|(^|_)tel(_|$)/i;

/** The record's own telephone: the first filled text field whose key names a telephone. */
export function telephoneDeFiche(enregistrement: Readonly<Enregistrement>, champs: readonly DefinitionChamp[]): string {
  for (const champ of champs) {
    if (champ.type !== 'texte' || !CLE_TELEPHONE.test(champ.cle)) continue;
    const valeur = enregistrement[champ.cle];
    if (typeof valeur === 'string' && valeur.trim() !== '') return valeur;
  }
  return '';
}

function texteDeValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number' || typeof valeur === 'boolean') return String(valeur);
  return JSON.stringify(valeur);
}

/** What of the organisation profile a summary uses. */
export interface ExpediteurRecapitulatif {
  nomOrganisme: string;
  paysCode: string;
  /** The company's own WhatsApp number, for the closing "contact us" link. */
  telephoneEntreprise?: string | undefined;
}

/**
 * Summary of a record: the organisation and the module's record name in WhatsApp bold, then one
 * "- <label> : <value>" line per filled field (money fields in the money format), then, when the
 * profile holds the company's number, a link to reach the company on WhatsApp.
 */
export function recapitulatifFiche(
  enregistrement: Readonly<Enregistrement>,
  module: Pick<DefinitionModule, 'objetCentral' | 'champs'>,
  expediteur: ExpediteurRecapitulatif,
  devise: string,
): string {
  const { nomOrganisme, paysCode, telephoneEntreprise } = expediteur;
  const lignes = [`*${nomOrganisme} — ${module.objetCentral}*`];
  for (const champ of module.champs) {
    const valeur = enregistrement[champ.cle];
    const texte = texteDeValeur(valeur);
    if (texte.trim() === '') continue;
    lignes.push(`- ${champ.libelle} : ${estChampMonnaie(champ) ? formaterMonnaie(valeur, devise) : texte}`);
  }
  const contact = numeroInternational(telephoneEntreprise ?? '', paysCode);
  if (contact !== '') lignes.push('', `Contactez-nous sur WhatsApp : ${PREFIXE_LIEN_WHATSAPP}${contact}`);
  return lignes.join('\n');
}
