// Record counts of the dashboard, read after the screen is painted.

import { useCallback, useRef, useState } from 'preact/hooks';

import type { DepotEnregistrements } from '../records/depot';
import { lireTableauDeBord, type AEncaisser, type Compteurs } from './demarrage';

export interface CompteursEspace {
  /** Null until the tables were read once. */
  compteurs: Compteurs | null;
  /** Invoices with something left to pay; null until the tables were read once. */
  aEncaisser: AEncaisser | null;
  /** Reads the counts again; `donneesModifiees` after a change of data. */
  rafraichir(donneesModifiees?: boolean): Promise<void>;
  /** Reads the counts once the screen is painted. */
  compterApresAffichage(): void;
}

export function useCompteurs(depot: DepotEnregistrements | null, fenetre: Window): CompteursEspace {
  const [compteurs, setCompteurs] = useState<Compteurs | null>(null);
  const [aEncaisser, setAEncaisser] = useState<AEncaisser | null>(null);
  const comptageRef = useRef<{ version: number; promesse: Promise<void> } | null>(null);
  const versionDonneesRef = useRef(0);

  // The counts come from the store's kept tables: the first count reads every module table
  // whole (which also readies them for the module screens), later ones only what was written
  // since. A count already running since the last change of data serves every caller; a change
  // of data starts a fresh one, and only the newest result is kept.
  const rafraichir = useCallback(
    (donneesModifiees = false): Promise<void> => {
      if (!depot) return Promise.resolve();
      if (donneesModifiees) versionDonneesRef.current++;
      const version = versionDonneesRef.current;
      const enCours = comptageRef.current;
      if (enCours && enCours.version === version) return enCours.promesse;
      const promesse = lireTableauDeBord(depot)
        .then(
          (lus) => {
            if (version !== versionDonneesRef.current) return;
            setCompteurs(lus.compteurs);
            setAEncaisser(lus.aEncaisser);
          },
          () => undefined, // the counts keep their last values; module screens report store failures
        )
        .finally(() => {
          if (comptageRef.current?.promesse === promesse) comptageRef.current = null;
        });
      comptageRef.current = { version, promesse };
      return promesse;
    },
    [depot],
  );

  // Reading the tables must not hold up the dashboard.
  const compterApresAffichage = useCallback(() => {
    const lancer = () => fenetre.setTimeout(() => void rafraichir(), 0);
    if (typeof fenetre.requestAnimationFrame === 'function') fenetre.requestAnimationFrame(lancer);
    else lancer();
  }, [fenetre, rafraichir]);

  return { compteurs, aEncaisser, rafraichir, compterApresAffichage };
}
