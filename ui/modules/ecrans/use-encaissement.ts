// The "Encaisser" dialog's state and its write. On the main device (and in training mode) the
// invoice and its cash line go to the store in one transaction, the invoice over the version the
// dialog showed; on a phone they go to the main device through the one payment sender.

import { useState } from 'preact/hooks';

import type { DefinitionModule, Enregistrement } from '../../records/catalogue';
import { ConflitEcriture, type DepotEnregistrements } from '../../records/depot';
import { formaterMonnaie } from '../../records/formats';
import { envoyerEncaissement } from '../../partage/encaissement-lan';
import { MESSAGES_SOURCE, type EnvoiMutation, type TablesExternes } from '../../partage/source';
import {
  encaisserSurDepot,
  factureApresPaiement,
  lignePaiement,
  MESSAGES_ENCAISSEMENT,
  modificationPaiement,
  moduleCaisse,
  peutEncaisser,
  saisieInitiale,
  verifierPaiement,
  type Paiement,
  type SaisiePaiement,
} from '../encaissement';
import { versionDeBase } from '../formulaire';
import { texteValeur } from '../liste';
import type { GenreMessage } from './contexte-documents';

export interface EtatEncaissement {
  facture: Readonly<Enregistrement>;
  saisie: SaisiePaiement;
  erreur: { champ: keyof SaisiePaiement; message: string } | null;
  /** The excess was shown: the next "Encaisser" takes the payment. */
  confirmation: string | null;
  /** Why the last attempt wrote nothing, while the dialog stays open. */
  echec: string | null;
  enCours: boolean;
}

export interface OptionsEncaissement {
  config: DefinitionModule;
  depot: DepotEnregistrements | null;
  tablesExternes?: TablesExternes | undefined;
  onMutationExterne?: EnvoiMutation | undefined;
  utilisateur: string;
  modeFormation: boolean;
  devise: string;
  peutEcrire: boolean;
  maintenant: () => Date;
  signaler(texte: string, genre: GenreMessage): void;
  /** After a payment or a refusal: the invoice and its cash line as written (when they were), for the sheet and the receipt, and a reload. */
  apres(facture: Enregistrement | null, ligne: Enregistrement | null): Promise<void>;
  /**
   * Asks before a payment dated on a closed cash day; true when it did (the payment then waits
   * for `suite`, called once the user confirms).
   */
  attendreJourClos?(date: string, suite: () => void): boolean;
}

const MESSAGES_ECRAN = Object.freeze({
  telephone: (montant: string, facture: string) => `Paiement de ${montant} envoyé pour ${facture} : l'appareil maître donne le numéro du reçu à la synchronisation.`,
  horsLigne: (montant: string, facture: string) => `Hors ligne : paiement de ${montant} pour ${facture} mis en attente ; il sera envoyé au retour du Wi-Fi.`,
});

export function useEncaissement(o: OptionsEncaissement) {
  const [etat, setEtat] = useState<EtatEncaissement | null>(null);
  const enregistrer = (facture: Readonly<Enregistrement>) => peutEncaisser(o.config, facture, { peutEcrire: o.peutEcrire });

  function ouvrir(facture: Readonly<Enregistrement>) {
    if (!enregistrer(facture)) return o.signaler(MESSAGES_ENCAISSEMENT.pasEncaissable, 'erreur');
    setEtat({ facture, saisie: saisieInitiale(o.config, facture, o.maintenant()), erreur: null, confirmation: null, echec: null, enCours: false });
  }

  function changer(cle: keyof SaisiePaiement, valeur: string) {
    // Another amount asks again for the excess to be confirmed.
    setEtat((e) => (e ? { ...e, saisie: { ...e.saisie, [cle]: valeur }, erreur: null, echec: null, confirmation: cle === 'montant' ? null : e.confirmation } : e));
  }

  async function valider(jourClosAccepte = false) {
    if (!etat || etat.enCours) return;
    const controle = verifierPaiement(o.config, etat.facture, etat.saisie, o.devise);
    if (controle.genre === 'erreur') return setEtat({ ...etat, erreur: { champ: controle.champ, message: controle.message } });
    if (controle.genre === 'confirmation' && etat.confirmation === null) return setEtat({ ...etat, confirmation: controle.message });
    if (!jourClosAccepte && o.attendreJourClos?.(controle.paiement.date, () => void valider(true))) return;
    setEtat({ ...etat, enCours: true, echec: null });
    const issue = await ecrire(etat.facture, controle.paiement);
    if (!issue.fermer) return setEtat((e) => (e ? { ...e, enCours: false, echec: issue.message } : e));
    setEtat(null);
    o.signaler(issue.message, issue.genre);
    await o.apres(issue.facture, issue.ligne ?? null);
  }

  async function ecrire(
    facture: Readonly<Enregistrement>,
    paiement: Paiement,
  ): Promise<{ message: string; genre: GenreMessage; facture: Enregistrement | null; ligne?: Enregistrement; fermer: boolean }> {
    const caisse = moduleCaisse();
    const numero = texteValeur(facture['numero_facture']);
    const montant = formaterMonnaie(paiement.montant, o.devise);
    if (!caisse) return { message: MESSAGES_SOURCE.baseAbsente, genre: 'erreur', facture: null, fermer: false };

    if (!o.modeFormation && o.tablesExternes && o.onMutationExterne) {
      const apres = factureApresPaiement(o.config, facture, paiement);
      const ligne = lignePaiement(caisse, o.config, apres, paiement, o.maintenant());
      const issue = await envoyerEncaissement(o.tablesExternes, o.onMutationExterne, {
        facture: { table: o.config.table, modification: modificationPaiement(apres), versionBase: versionDeBase(facture) },
        ligne: { table: caisse.table, enregistrement: ligne },
      });
      if (!issue.ok && issue.conflit) return { message: MESSAGES_ENCAISSEMENT.conflit(numero), genre: 'erreur', facture: null, fermer: true };
      if (!issue.ok) return { message: issue.message, genre: 'erreur', facture: null, fermer: issue.facturePayee };
      const texte = issue.horsLigne ? MESSAGES_ECRAN.horsLigne(montant, numero) : MESSAGES_ECRAN.telephone(montant, numero);
      return { message: texte, genre: issue.horsLigne ? 'info' : 'succes', facture: issue.facture, fermer: true };
    }

    if (!o.depot) return { message: MESSAGES_SOURCE.baseAbsente, genre: 'erreur', facture: null, fermer: false };
    try {
      const ecrits = await encaisserSurDepot(o.depot, o.config, facture, paiement, { utilisateur: o.utilisateur, formation: o.modeFormation, maintenant: o.maintenant() });
      return { message: MESSAGES_ENCAISSEMENT.enregistre(montant, numero, texteValeur(ecrits.ligne['numero_piece'])), genre: 'succes', facture: ecrits.facture, ligne: ecrits.ligne, fermer: true };
    } catch (erreur) {
      if (erreur instanceof ConflitEcriture) return { message: MESSAGES_ENCAISSEMENT.conflit(numero), genre: 'erreur', facture: null, fermer: true };
      return { message: erreur instanceof Error && erreur.message ? erreur.message : MESSAGES_SOURCE.baseAbsente, genre: 'erreur', facture: null, fermer: false };
    }
  }

  return {
    etat,
    encaissable: enregistrer,
    ouvrir,
    changer,
    fermer: () => setEtat((e) => (e?.enCours ? e : null)),
    valider: () => void valider(),
  };
}
