// A payment taken on a phone: the invoice's change and its cash-book line reach the main device
// as ONE batch, taken whole or not at all, through the same sender as every change of the
// screen (queued while offline). The invoice is changed over the
// version the phone showed: when the LAN server's copy moved on (another payment or edit got
// there first), the batch is a conflict and nothing is recorded, never a second payment. A
// refused payment leaves no conflict to settle: keeping "this phone's version" of the invoice
// would undo the other payment on the invoice while its cash line stays. This is the one place
// that sends a payment from a phone.

import type { Enregistrement } from '../records/catalogue';
import { nouvelUuid } from '../records/identifiants';
import { MESSAGES_CLIENT } from './client-lan';
import { creerLot } from './mutation';
import { MESSAGES_SOURCE, preparerUpsert, type EnvoiMutation, type IssueMutation, type OptionsSourceExterne, type TablesExternes } from './source';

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
  ligneRefusee: (cause: string) => MESSAGES_CLIENT.lotIncomplet(cause),
});

export async function envoyerEncaissement(
  tables: TablesExternes,
  envoyer: EnvoiMutation,
  envoi: EnvoiEncaissement,
  options: OptionsSourceExterne = {},
): Promise<IssueEncaissementLan> {
  const outils = { nouvelId: options.nouvelId ?? (() => nouvelUuid()), maintenant: options.maintenant ?? (() => new Date()) };
  const facture = preparerUpsert(tables, envoi.facture.table, envoi.facture.modification, envoi.facture.versionBase, outils);
  const ligne = preparerUpsert(tables, envoi.ligne.table, envoi.ligne.enregistrement, null, outils);
  const lot = creerLot(outils.nouvelId(), [{ ...facture.mutation, ...(facture.affiche ? { affiche: facture.affiche } : {}) }, ligne.mutation]);
  let issue: IssueMutation;
  try {
    issue = (await envoyer(lot, { sansConflit: true })) ?? {};
  } catch (erreur) {
    issue = { ok: false, message: erreur instanceof Error ? erreur.message : '' };
  }
  const message = issue.message || undefined;
  if (issue.conflit) return { ok: false, conflit: true, facturePayee: false, message: message ?? MESSAGES_CLIENT.lotConflit };
  if (issue.partiel) return { ok: false, conflit: false, facturePayee: true, message: MESSAGES_ENCAISSEMENT_LAN.ligneRefusee(message ?? MESSAGES_SOURCE.refuse) };
  if (issue.horsLigne) return { ok: true, facture: facture.mutation.record, ligne: ligne.mutation.record, horsLigne: true };
  if (issue.ok) {
    const [f, l] = issue.records ?? [];
    return { ok: true, facture: f ?? facture.mutation.record, ligne: l ?? ligne.mutation.record, horsLigne: false };
  }
  return { ok: false, conflit: false, facturePayee: false, message: message ?? MESSAGES_SOURCE.refuse };
}
