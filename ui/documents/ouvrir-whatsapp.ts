// Opens WhatsApp links: through the desktop program on the main device, in a new browser window
// elsewhere or when the program refuses. Opening never fails for the user.

import type { DefinitionModule, Enregistrement } from '../records/catalogue';
import type { CommandesNatives } from '../platform/commandes-natives';
import {
  lienWhatsApp,
  MESSAGE_RECAPITULATIF_OUVERT,
  MESSAGE_WHATSAPP_OUVERT,
  numeroInternational,
  recapitulatifFiche,
  telephoneDeFiche,
  type ExpediteurRecapitulatif,
} from './partage';

export interface OuvreurLiens {
  commandes: Pick<CommandesNatives, 'ouvrirUrlExterne'>;
  noyauPresent: boolean;
  /** Browser fallback; by default a new window without opener and without referrer. */
  ouvrirFenetre?: (url: string) => void;
}

export interface ResultatOuverture {
  ok: true;
  lien: string;
  message: string;
}

function ouvrirFenetreNavigateur(url: string): void {
  globalThis.open?.(url, '_blank', 'noopener,noreferrer');
}

async function ouvrirLien(lien: string, ouvreur: OuvreurLiens): Promise<void> {
  if (ouvreur.noyauPresent) {
    try {
      const r = await ouvreur.commandes.ouvrirUrlExterne(lien);
      if (r.ok) return;
    } catch {
      // falls back to the browser below
    }
  }
  (ouvreur.ouvrirFenetre ?? ouvrirFenetreNavigateur)(lien);
}

/** Opens a WhatsApp link already made (`lienWhatsApp`). */
export async function ouvrirLienWhatsApp(lien: string, ouvreur: OuvreurLiens): Promise<ResultatOuverture> {
  await ouvrirLien(lien, ouvreur);
  return { ok: true, lien, message: MESSAGE_WHATSAPP_OUVERT };
}

/** Opens a message in WhatsApp, addressed to `numero`, or to a contact the user picks in WhatsApp. */
export const ouvrirWhatsApp = (texte: string, numero: string | null | undefined, ouvreur: OuvreurLiens) =>
  ouvrirLienWhatsApp(lienWhatsApp(texte, numero), ouvreur);

/**
 * Sends a record's summary to WhatsApp: to the record's own telephone when it has one (in the
 * international form of the organisation's country), else to a contact the user picks.
 */
export async function partagerFiche(
  enregistrement: Readonly<Enregistrement>,
  module: Pick<DefinitionModule, 'objetCentral' | 'champs'>,
  expediteur: ExpediteurRecapitulatif,
  devise: string,
  ouvreur: OuvreurLiens,
): Promise<ResultatOuverture> {
  const destinataire = numeroInternational(telephoneDeFiche(enregistrement, module.champs), expediteur.paysCode);
  const { lien } = await ouvrirWhatsApp(recapitulatifFiche(enregistrement, module, expediteur, devise), destinataire, ouvreur);
  return { ok: true, lien, message: MESSAGE_RECAPITULATIF_OUVERT };
}
