// The module screen's open dialogs: delete confirmation, unsaved input, quick create, the row
// action sheet and the tools drawer, with the order in which Back closes them.

import { useState } from 'preact/hooks';

import { calculerChamps, type DefinitionChamp, type DefinitionModule, type Enregistrement } from '../../records/catalogue';
import type { Valeurs } from '../formulaire';

export interface DemandeSuppression {
  ids: string[];
  libelle: string;
}

export interface CreationRapide {
  champ: DefinitionChamp;
  module: DefinitionModule;
  valeurs: Valeurs;
  message: string;
}

export function useDialoguesModule() {
  const [suppression, setSuppression] = useState<DemandeSuppression | null>(null);
  const [quitter, setQuitter] = useState(false);
  const [creationRapide, setCreationRapide] = useState<CreationRapide | null>(null);
  const [feuille, setFeuille] = useState<Readonly<Enregistrement> | null>(null);
  const [outilsOuverts, setOutilsOuverts] = useState(false);

  return {
    suppression,
    quitter,
    creationRapide,
    feuille,
    outilsOuverts,
    demanderSuppression: (d: DemandeSuppression) => {
      setFeuille(null);
      setSuppression(d);
    },
    fermerSuppression: () => setSuppression(null),
    demanderQuitter: () => setQuitter(true),
    fermerQuitter: () => setQuitter(false),
    ouvrirCreationRapide: (c: CreationRapide) => setCreationRapide(c),
    majCreationRapide: (c: Partial<CreationRapide>) => setCreationRapide((cr) => (cr ? { ...cr, ...c } : cr)),
    changerCreationRapide: (cle: string, v: unknown) =>
      setCreationRapide((cr) => (cr ? { ...cr, valeurs: calculerChamps(cr.module, { ...cr.valeurs, [cle]: v }) } : cr)),
    fermerCreationRapide: () => setCreationRapide(null),
    ouvrirFeuille: (e: Readonly<Enregistrement>) => setFeuille(e),
    fermerFeuille: () => setFeuille(null),
    basculerOutils: (ouverts: boolean) => setOutilsOuverts(ouverts),
    /** Closes the dialog Back closes first; false when none is open. */
    fermerPourRetour: (visualiseurOuvert: boolean, fermerVisualiseur: () => void): boolean => {
      if (quitter) setQuitter(false);
      else if (outilsOuverts) setOutilsOuverts(false);
      else if (suppression) setSuppression(null);
      else if (creationRapide) setCreationRapide(null);
      else if (visualiseurOuvert) fermerVisualiseur();
      else if (feuille) setFeuille(null);
      else return false;
      return true;
    },
  };
}
