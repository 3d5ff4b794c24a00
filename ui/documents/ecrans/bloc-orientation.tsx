// Settings-screen block of the default orientations: one full selector per document kind and
// a reset to the recommendations. Every outcome goes to the screen's message line.

import { useState } from 'preact/hooks';

import {
  libelleCourtOrientation,
  lireOrientations,
  reinitialiserOrientations,
  type Orientation,
  type Stockage,
  type TypeMiseEnPage,
} from '../reglages';
import { SelecteurOrientation } from './selecteur-orientation';
import { stockageLocal } from './stockage-local';

export const TITRE_BLOC_ORIENTATION = 'Orientation par défaut des impressions et exports PDF';
export const TEXTE_BLOC_ORIENTATION =
  "Choisissez l'orientation mémorisée (Portrait ou Paysage) pour vos impressions directes et fichiers PDF. Vous pouvez aussi la modifier à tout moment juste avant d'imprimer ou d'exporter.";
export const MESSAGE_ORIENTATIONS_RETABLIES =
  'Orientations recommandées rétablies (Portrait pour fiches, Paysage pour états et fiches vierges).';

/** The three kinds shown, with their row title and the words of their message. */
export const LIGNES_ORIENTATION: readonly { type: TypeMiseEnPage; titre: string; nomMessage: string }[] = [
  { type: 'fiche', titre: 'Fiches individuelles', nomMessage: 'fiches individuelles' },
  { type: 'liste', titre: 'États récapitulatifs & tableaux', nomMessage: 'états récapitulatifs' },
  { type: 'vierge', titre: 'Fiches vierges terrain (PDF)', nomMessage: 'fiches vierges' },
];

export function messageOrientationEnregistree(nomMessage: string, orientation: Orientation): string {
  return `Orientation des ${nomMessage} enregistrée : ${libelleCourtOrientation(orientation)}.`;
}

export interface ProprietesBlocOrientation {
  onMessage: (texte: string) => void;
  /** The window's key-value storage by default. */
  stockage?: Stockage;
}

export function BlocOrientation({ onMessage, stockage }: ProprietesBlocOrientation) {
  const [cles] = useState(() => stockage ?? stockageLocal());
  // Read when the settings screen opens; each change below replaces it with what was stored.
  const [reglages, setReglages] = useState(() => lireOrientations(cles));

  return (
    <div class="tavrin-bloc-orientation" data-testid="bloc-orientation">
      <h2>{TITRE_BLOC_ORIENTATION}</h2>
      <p class="tavrin-bloc-orientation-texte">{TEXTE_BLOC_ORIENTATION}</p>
      <div class="tavrin-bloc-orientation-lignes">
        {LIGNES_ORIENTATION.map(({ type, titre, nomMessage }) => (
          <div key={type} class="tavrin-bloc-orientation-ligne" role="group" aria-labelledby={`titre-orientation-${type}`} data-testid={`ligne-orientation-${type}`}>
            <span class="tavrin-bloc-orientation-titre" id={`titre-orientation-${type}`}>
              {titre}
            </span>
            <SelecteurOrientation
              type={type}
              valeur={reglages[type]}
              stockage={cles}
              complet
              onChange={(orientation, nouvelles) => {
                setReglages(nouvelles);
                onMessage(messageOrientationEnregistree(nomMessage, orientation));
              }}
            />
          </div>
        ))}
      </div>
      <div class="tavrin-acces-actions">
        <button
          type="button"
          class="tavrin-bouton"
          data-testid="btn-retablir-orientations"
          onClick={() => {
            setReglages(reinitialiserOrientations(cles));
            onMessage(MESSAGE_ORIENTATIONS_RETABLIES);
          }}
        >
          Rétablir les recommandations (Portrait / Paysage)
        </button>
      </div>
    </div>
  );
}
