// The start sequence as the root runs it: secondary-device detection, the store, then what the
// first screen needs. Only the store is waited for; the native core is never asked here.

import { useEffect, useState } from 'preact/hooks';

import { ErreurDepot, type DepotEnregistrements } from '../records/depot';
import { causeDe } from '../records/regles-depot';
import { paysParCode } from '../records/formats';
import type { StockageCles } from '../platform/stockage';
import { demarrerAppareilPrincipal, detecterSecondaire, type EtatDemarrage, type FaitsPage, type InfoSecondaire } from './demarrage';

export const PREFIXE_ECHEC_OUVERTURE = "Impossible d'ouvrir la base locale : ";
const PREFIXE_ECHEC_LECTURE = 'Impossible de lire la base locale : ';

export type Phase = { genre: 'chargement' } | { genre: 'erreur'; message: string } | { genre: 'pret' };

/**
 * The message of a start that failed. The store's errors carry their kind and already name what
 * failed; anything else is said as an opening or a reading failure.
 */
export function messageEchecDemarrage(etape: 'ouverture' | 'lecture', erreur: unknown): string {
  if (erreur instanceof ErreurDepot && (erreur.genre === 'ouverture' || erreur.genre === 'lecture')) return erreur.message;
  return (etape === 'ouverture' ? PREFIXE_ECHEC_OUVERTURE : PREFIXE_ECHEC_LECTURE) + causeDe(erreur);
}

export interface Demarrage {
  phase: Phase;
  depot: DepotEnregistrements | null;
  secondaire: InfoSecondaire | null;
}

export function useDemarrage(options: {
  ouvrirDepot(): Promise<DepotEnregistrements>;
  faits: () => FaitsPage;
  stockageSession: StockageCles;
  /** What the start read, handed over before the first screen shows. */
  surEtat(etat: EtatDemarrage): void;
  /** A secondary device: resumes a LAN session of this tab; the join page's message, if any. */
  reprendreSessionSecondaire?(): Promise<string | undefined>;
}): Demarrage {
  const [phase, setPhase] = useState<Phase>({ genre: 'chargement' });
  const [depot, setDepot] = useState<DepotEnregistrements | null>(null);
  const [secondaire, setSecondaire] = useState<InfoSecondaire | null>(null);

  useEffect(() => {
    let annule = false;
    (async () => {
      const info = await detecterSecondaire(options.faits());
      if (annule) return;
      if (info) {
        setSecondaire(info);
        await options.reprendreSessionSecondaire?.();
        if (!annule) setPhase({ genre: 'pret' });
        return;
      }
      let ouvert: DepotEnregistrements;
      try {
        ouvert = await options.ouvrirDepot();
      } catch (erreur) {
        if (!annule) setPhase({ genre: 'erreur', message: messageEchecDemarrage('ouverture', erreur) });
        return;
      }
      if (annule) {
        ouvert.fermer();
        return;
      }
      try {
        const etat = await demarrerAppareilPrincipal({
          depot: ouvert,
          stockageSession: options.stockageSession,
          indicatifPays: (code) => paysParCode(code).indicatif,
        });
        if (annule) return;
        options.surEtat(etat);
        setDepot(ouvert);
        setPhase({ genre: 'pret' });
      } catch (erreur) {
        if (!annule) setPhase({ genre: 'erreur', message: messageEchecDemarrage('lecture', erreur) });
      }
    })();
    return () => {
      annule = true;
    };
    // The start runs once, when the interface loads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return { phase, depot, secondaire };
}
