// Record counts of the dashboard, read after the screen is painted.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { preparerRecherche } from '../modules/liste';
import { listeOrdonnee } from '../modules/ordre-liste';
import { planifierInactif } from '../modules/ecrans/use-liste-module';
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
  const arreterPreparation = useRef<(() => void) | null>(null);

  // Once the counts have read the tables, each module's list is put in order, and the keys of its
  // default sort prepared, while the page is idle: the first open of a module after unlocking
  // finds its list ready.
  const preparerModules = useCallback(() => {
    if (!depot?.tableGardee || arreterPreparation.current) return;
    let arrete = false;
    let annuler: () => void = () => undefined;
    const suivant = (i: number) => {
      if (arrete || i >= CATALOGUE.length) return;
      annuler = planifierInactif(fenetre, () => {
        const module = CATALOGUE[i]!;
        const gardee = depot.tableGardee?.(module.table);
        if (!gardee) return suivant(i + 1);
        const liste = listeOrdonnee(gardee, false);
        // The default sort's keys only: the search texts are left to the module screen's own idle
        // time, which keeps these slices short for a click that lands meanwhile.
        annuler = preparerRecherche(liste, (suite) => planifierInactif(fenetre, suite), 1000, { module, colonnes: [module.triDefaut.colonne] }, false);
        // The next module once this one's slices are scheduled through.
        annuler = chainer(annuler, planifierInactif(fenetre, () => suivant(i + 1)));
      });
    };
    const chainer = (a: () => void, b: () => void) => () => {
      a();
      b();
    };
    suivant(0);
    arreterPreparation.current = () => {
      arrete = true;
      annuler();
    };
  }, [depot, fenetre]);
  useEffect(
    () => () => {
      arreterPreparation.current?.();
      arreterPreparation.current = null;
    },
    [preparerModules],
  );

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
            preparerModules();
          },
          () => undefined, // the counts keep their last values; module screens report store failures
        )
        .finally(() => {
          if (comptageRef.current?.promesse === promesse) comptageRef.current = null;
        });
      comptageRef.current = { version, promesse };
      return promesse;
    },
    [depot, preparerModules],
  );

  // Reading the tables must not hold up the dashboard.
  const compterApresAffichage = useCallback(() => {
    const lancer = () => fenetre.setTimeout(() => void rafraichir(), 0);
    if (typeof fenetre.requestAnimationFrame === 'function') fenetre.requestAnimationFrame(lancer);
    else lancer();
  }, [fenetre, rafraichir]);

  return { compteurs, aEncaisser, rafraichir, compterApresAffichage };
}
