// A payment taken on a phone: the invoice's change and its cash-book line reach the main device
// as two mutations. The invoice goes first, over the version the phone showed: when the LAN
// server refuses it (another payment or edit got there first), nothing else is sent, so a
// payment over a stale copy is a conflict and never a second payment. The cash line follows
// only once the invoice was taken (stored, or queued while the phone is offline: the queue then
// keeps both, in order). A refused payment leaves no conflict to settle: keeping "this phone's
// version" later would raise the paid amount without its cash line. This is the one place that
// sends a payment from a phone.

import type { Enregistrement } from '../records/catalogue';
import { nouvelUuid } from '../records/identifiants';
import { sourceExterne, type EnvoiMutation, type IssueMutation, type OptionsSourceExterne, type TablesExternes } from './source';

export interface EnvoiEncaissement {
  /** The invoice's changed members with its `id`, and the version the phone showed. */
  facture: { table: string; modification: Enregistrement; versionBase: number };
  /** The new cash line (provisional receipt number: the main device gives the definitive one). */
  ligne: { table: string; enregistrement: Enregistrement };
}

export type IssueEncaissementLan =
  | { ok: true; facture: Enregistrement; ligne: Enregistrement; horsLigne: boolean }
  /** `facturePayee`: the invoice's change was taken but the cash line was refused. */
  | { ok: false; conflit: boolean; facturePayee: boolean; message: string };

export const MESSAGES_ENCAISSEMENT_LAN = Object.freeze({
  ligneRefusee: (cause: string) =>
    `Le paiement est inscrit sur la facture, mais la ligne de caisse a été refusée par l'appareil maître (${cause}). Saisissez-la dans « Caisse & Bénéfice ».`,
});

export async function envoyerEncaissement(
  tables: TablesExternes,
  envoyer: EnvoiMutation,
  envoi: EnvoiEncaissement,
  options: OptionsSourceExterne = {},
): Promise<IssueEncaissementLan> {
  let derniere: IssueMutation = {};
  const source = sourceExterne(
    tables,
    async (mutation) => {
      derniere = await envoyer(mutation, { sansConflit: true });
      return derniere;
    },
    { nouvelId: options.nouvelId ?? (() => nouvelUuid()), ...(options.maintenant ? { maintenant: options.maintenant } : {}) },
  );
  const facture = await source.enregistrer(envoi.facture.table, envoi.facture.modification, envoi.facture.versionBase);
  if (!facture.ok) return { ok: false, conflit: facture.conflit, facturePayee: false, message: facture.message };
  const horsLigne = derniere.horsLigne === true;
  const ligne = await source.enregistrer(envoi.ligne.table, envoi.ligne.enregistrement, null);
  if (!ligne.ok) return { ok: false, conflit: false, facturePayee: true, message: MESSAGES_ENCAISSEMENT_LAN.ligneRefusee(ligne.message) };
  return { ok: true, facture: facture.enregistrement, ligne: ligne.enregistrement, horsLigne: horsLigne || derniere.horsLigne === true };
}
