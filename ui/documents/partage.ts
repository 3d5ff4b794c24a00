// Sharing texts: the record summary sent through WhatsApp and the click-to-chat links of the
// whole system. Pure; opening a link is done by `ouvrir-whatsapp.ts`.

import { NUMERO_WHATSAPP_PAR_DEFAUT, type DefinitionModule, type Enregistrement } from '../records/catalogue';
import { formaterMonnaie } from '../records/formats';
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
 * Link that opens WhatsApp on a chat with the message filled in. The number keeps its digits only
 * ("+242 06 …" → "24206…"); without digits, the default number is used.
 */
export function lienWhatsApp(texte: string, numero?: string | null): string {
  const chiffres = (numero ?? '').replace(/[^0-9]/g, '');
  const destinataire = chiffres === '' ? NUMERO_WHATSAPP_PAR_DEFAUT : chiffres;
  return `${PREFIXE_LIEN_WHATSAPP}${destinataire}?text=${encodeURIComponent(sansSubstitutIsole(texte))}`;
}

function texteDeValeur(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'string') return valeur;
  if (typeof valeur === 'number' || typeof valeur === 'boolean') return String(valeur);
  return JSON.stringify(valeur);
}

/**
 * Summary of a record: the organisation and the module's record name in WhatsApp bold, then one
 * "- <label> : <value>" line per filled field (money fields in the money format).
 */
export function recapitulatifFiche(
  enregistrement: Readonly<Enregistrement>,
  module: Pick<DefinitionModule, 'objetCentral' | 'champs'>,
  nomOrganisme: string,
  devise: string,
): string {
  const lignes = [`*${nomOrganisme} — ${module.objetCentral}*`];
  for (const champ of module.champs) {
    const valeur = enregistrement[champ.cle];
    const texte = texteDeValeur(valeur);
    if (texte.trim() === '') continue;
    lignes.push(`- ${champ.libelle} : ${estChampMonnaie(champ) ? formaterMonnaie(valeur, devise) : texte}`);
  }
  return lignes.join('\n');
}
