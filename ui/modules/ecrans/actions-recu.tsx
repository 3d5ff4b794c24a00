// Payment actions of the module screen: the receipt of a cash line that pays an invoice ("Reçu A4",
// "Reçu 80 mm", "Envoyer le reçu") and the reminder of an invoice with something left to pay
// ("Relancer"). The hook holds the operations; the buttons stand in the record sheet, the phone's
// row action sheet and the list's row actions, each showing only what its record offers.

import { useRef } from 'preact/hooks';

import { exporterPdf, messageExport, texteDe, type ServicesPdf } from '../../documents/export-pdf';
import { ouvrirLienWhatsApp, type OuvreurLiens } from '../../documents/ouvrir-whatsapp';
import { descriptionRecu, donneesRecu, estPaiement, nomFichierRecu } from '../../documents/recu';
import { lienRecuWhatsApp, lienRelance, MESSAGES_PAIEMENT } from '../../documents/textes-paiement';
import type { DonneesVerifiees } from '../../documents/verification';
import type { FormatRecu } from '../../documents/description';
import type { Structure } from '../../organisation/structure';
import { MESSAGES_SOURCE, type SourceEnregistrements } from '../../partage/source';
import type { DefinitionModule, Enregistrement } from '../../records/catalogue';
import { dateDuJour } from '../../records/formats';
import { MESSAGES, versionDeBase } from '../formulaire';
import { texteValeur } from '../liste';
import { changementRelance, peutRelancer } from '../relances';
import { MESSAGE_SANS_CODE } from './documents-pdf';
import type { GenreMessage } from './contexte-documents';

export interface EntreesActionsPaiement {
  module: DefinitionModule;
  structure: Structure;
  source: SourceEnregistrements | null;
  /** PDF writer and save-file operation; without them no receipt document is offered. */
  services: ServicesPdf | undefined;
  /** Opens WhatsApp links; without it nothing is sent through WhatsApp. */
  ouvreur: OuvreurLiens | undefined;
  /** Makes a verification code; absent where the device holds no key (secondary devices, training). */
  codeVerification?: ((d: DonneesVerifiees) => Promise<string>) | undefined;
  peutEcrire: boolean;
  maintenant: () => Date;
  signaler(texte: string, genre?: GenreMessage): void;
  /** The reminder's day is stored: the record as it now stands. */
  apresRelance(e: Enregistrement): Promise<void> | void;
}

export interface ActionsPaiement {
  recu(e: Readonly<Enregistrement>): boolean;
  relance(e: Readonly<Enregistrement>): boolean;
  documentRecu(e: Readonly<Enregistrement>, format: FormatRecu): Promise<void>;
  envoyerRecu(e: Readonly<Enregistrement>): Promise<void>;
  relancer(e: Readonly<Enregistrement>): Promise<void>;
  whatsapp: boolean;
  documents: boolean;
}

export function useActionsPaiement(p: EntreesActionsPaiement): ActionsPaiement {
  const enCours = useRef(false);
  const { module, structure } = p;

  /** The receipt's code, or why it has none (a note for the message line). */
  async function code(e: Readonly<Enregistrement>): Promise<{ code?: string; note?: string; echec?: boolean }> {
    if (!p.codeVerification) return { note: MESSAGE_SANS_CODE };
    try {
      return { code: await p.codeVerification(donneesRecu(e)) };
    } catch (erreur) {
      return { note: `Code de vérification non ajouté (${texteDe(erreur)}).`, echec: true };
    }
  }

  async function documentRecu(e: Readonly<Enregistrement>, format: FormatRecu) {
    if (!p.services || enCours.current) return;
    if (!estPaiement(e)) return p.signaler(MESSAGES_PAIEMENT.sansRecu, 'erreur');
    enCours.current = true;
    try {
      p.signaler('Génération du reçu…', 'info');
      const c = await code(e);
      const d = descriptionRecu(e, { structure, format, codeVerification: c.code });
      // The narrow receipt opens in the PDF program, whose print goes to the thermal printer.
      const r = await exporterPdf(p.services, d, nomFichierRecu(e, format, p.maintenant()), format === '80mm');
      const texte = messageExport(r, d.orientation);
      const bon = r.ok && r.erreur === undefined;
      p.signaler(c.note ? `${texte} ${c.note}` : texte, !bon || c.echec ? 'erreur' : c.note ? 'info' : 'succes');
    } catch (erreur) {
      p.signaler(`Erreur export PDF : ${texteDe(erreur)}`, 'erreur');
    } finally {
      enCours.current = false;
    }
  }

  async function envoyerRecu(e: Readonly<Enregistrement>) {
    if (!p.ouvreur) return;
    if (!estPaiement(e)) return p.signaler(MESSAGES_PAIEMENT.sansRecu, 'erreur');
    const c = await code(e);
    const r = await ouvrirLienWhatsApp(lienRecuWhatsApp(e, structure, c.code), p.ouvreur);
    p.signaler(r.ok ? MESSAGES_PAIEMENT.recuOuvert : r.message, 'succes');
  }

  async function relancer(e: Readonly<Enregistrement>) {
    if (!p.ouvreur) return;
    if (!peutRelancer(module.table, e, p.peutEcrire)) {
      return p.signaler(p.peutEcrire ? MESSAGES_PAIEMENT.relanceImpossible : MESSAGES.enregistrementRefuse, 'erreur');
    }
    const numero = texteValeur(e['numero_facture']);
    // WhatsApp opens first, while the click still counts for the browser's pop-up rule.
    await ouvrirLienWhatsApp(lienRelance(e, structure), p.ouvreur);
    if (!p.source) return p.signaler(MESSAGES_PAIEMENT.relanceNonNotee(numero, MESSAGES_SOURCE.baseAbsente), 'erreur');
    const maintenant = p.maintenant();
    const issue = await p.source.enregistrer(module.table, changementRelance(e, maintenant), versionDeBase(e));
    if (!issue.ok) return p.signaler(MESSAGES_PAIEMENT.relanceNonNotee(numero, issue.message || MESSAGES.echecEnregistrement), 'erreur');
    // A phone offline keeps the change for later: the queue's own sentence says so.
    const texte = MESSAGES_PAIEMENT.relanceOuverte(numero, dateDuJour(maintenant));
    p.signaler(issue.message ? `${texte} ${issue.message}` : texte, 'succes');
    await p.apresRelance(issue.enregistrement);
  }

  return {
    // Only a payment's cash line names an invoice: the receipt can be offered from any screen
    // that holds one (the cash book, or the invoice just paid).
    recu: estPaiement,
    relance: (e) => peutRelancer(module.table, e, p.peutEcrire),
    documentRecu,
    envoyerRecu,
    relancer,
    whatsapp: p.ouvreur !== undefined,
    documents: p.services !== undefined,
  };
}

/** Where the buttons stand: the sheet, the phone's row action sheet, a row of the wide list. */
export type LieuActions = 'fiche' | 'feuille' | 'ligne';

/** The payment buttons a record offers; nothing for other records. */
export function BoutonsPaiement(p: { actions: ActionsPaiement | undefined; enregistrement: Readonly<Enregistrement>; lieu: LieuActions; onApres?: () => void }) {
  const a = p.actions;
  if (!a) return null;
  const e = p.enregistrement;
  const prefixe = p.lieu === 'feuille' ? 'feuille' : 'btn';
  const classe = `tavrin-bouton${p.lieu === 'ligne' ? ' tavrin-petit' : ''}`;
  const bouton = (id: string, texte: string, action: () => Promise<void>) => (
    <button
      key={id}
      type="button"
      class={classe}
      data-testid={`${prefixe}-${id}`}
      onClick={() => {
        p.onApres?.();
        void action();
      }}
    >
      {texte}
    </button>
  );
  const boutons = [
    a.recu(e) && a.documents && bouton('recu-a4', 'Reçu A4', () => a.documentRecu(e, 'a4')),
    a.recu(e) && a.documents && bouton('recu-80mm', 'Reçu 80 mm', () => a.documentRecu(e, '80mm')),
    a.recu(e) && a.whatsapp && bouton('recu-whatsapp', 'Envoyer le reçu', () => a.envoyerRecu(e)),
    a.relance(e) && a.whatsapp && bouton('relancer', 'Relancer', () => a.relancer(e)),
  ].filter((b) => b !== false);
  if (boutons.length === 0) return null;
  return p.lieu === 'ligne' ? <div class="tavrin-actions-paiement">{boutons}</div> : <>{boutons}</>;
}
