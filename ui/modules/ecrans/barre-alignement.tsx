// The alignment tool of the list view: its toggle button and its toolbar. Presentational: the
// module screen owns the target, the scope and the settings, and stores each change.

import type { AlignH, AlignV, ChoixEffectif, Densite } from '../../documents/reglages';
import {
  BOUTONS_HORIZONTAL,
  BOUTONS_MARGES,
  BOUTONS_VERTICAL,
  LIBELLES_PORTEE,
  libelleBoutonAlignement,
  TEXTE_SANS_CIBLE,
  TITRE_BARRE_ALIGNEMENT,
  TITRE_BOUTON_ALIGNEMENT,
  type PorteeAlignement,
} from '../alignement';

export interface ProprietesBoutonAlignement {
  actif: boolean;
  /** Number of stored choices of the module, shown in brackets above zero. */
  nombre: number;
  onBasculer: () => void;
}

/** Toggle "Alignement" of the list tools. */
export function BoutonAlignement({ actif, nombre, onBasculer }: ProprietesBoutonAlignement) {
  return (
    <button
      type="button"
      class={`tavrin-bouton tavrin-bouton-alignement${actif ? ' tavrin-actif' : ''}`}
      aria-pressed={actif}
      title={TITRE_BOUTON_ALIGNEMENT}
      data-testid="btn-alignement"
      onClick={onBasculer}
    >
      {libelleBoutonAlignement(nombre)}
    </button>
  );
}

export interface ProprietesBarreAlignement {
  /** "En-tête · …" or "Ligne n · …"; undefined when nothing is targeted. */
  cible: string | undefined;
  portee: PorteeAlignement;
  /** What each group highlights: the target's effective choice, or left, middle and the density. */
  choix: ChoixEffectif;
  onPortee: (portee: PorteeAlignement) => void;
  onHorizontal: (h: AlignH) => void;
  onVertical: (v: AlignV) => void;
  onMarges: (pad: Densite) => void;
  onReinitialiser: () => void;
}

interface ProprietesGroupe<T extends string> {
  nom: string;
  testId: string;
  boutons: readonly (readonly [T, string])[];
  courant: T;
  desactive?: boolean;
  onChoix: (valeur: T) => void;
}

function Groupe<T extends string>({ nom, testId, boutons, courant, desactive = false, onChoix }: ProprietesGroupe<T>) {
  return (
    <div class="tavrin-alignement-groupe" role="group" aria-label={nom}>
      <span class="tavrin-alignement-nom" aria-hidden="true">
        {nom}
      </span>
      <span class="tavrin-alignement-boutons">
        {boutons.map(([valeur, libelle]) => (
          <button
            key={valeur}
            type="button"
            class={`tavrin-alignement-bouton${valeur === courant ? ' tavrin-actif' : ''}`}
            aria-pressed={valeur === courant}
            disabled={desactive}
            data-testid={`${testId}-${valeur}`}
            onClick={() => onChoix(valeur)}
          >
            {libelle}
          </button>
        ))}
      </span>
    </div>
  );
}

const BOUTONS_PORTEE: readonly (readonly [PorteeAlignement, string])[] = [
  ['cellule', LIBELLES_PORTEE.cellule],
  ['colonne', LIBELLES_PORTEE.colonne],
];

/** Toolbar "Alignement et espacement des cellules du tableau". */
export function BarreAlignement(props: ProprietesBarreAlignement) {
  const sansCible = props.cible === undefined;
  return (
    <div class="tavrin-barre-alignement" role="toolbar" aria-label={TITRE_BARRE_ALIGNEMENT} data-testid="barre-alignement">
      <p class={`tavrin-alignement-cible${sansCible ? ' tavrin-alignement-sans-cible' : ''}`} data-testid="alignement-cible" aria-live="polite">
        {props.cible ?? TEXTE_SANS_CIBLE}
      </p>
      <Groupe nom="Portée" testId="alignement-portee" boutons={BOUTONS_PORTEE} courant={props.portee} onChoix={props.onPortee} />
      <Groupe
        nom="Horizontal"
        testId="alignement-h"
        boutons={BOUTONS_HORIZONTAL}
        courant={props.choix.h}
        desactive={sansCible}
        onChoix={props.onHorizontal}
      />
      <Groupe
        nom="Vertical"
        testId="alignement-v"
        boutons={BOUTONS_VERTICAL}
        courant={props.choix.v}
        desactive={sansCible}
        onChoix={props.onVertical}
      />
      <Groupe nom="Marges" testId="alignement-marges" boutons={BOUTONS_MARGES} courant={props.choix.pad} onChoix={props.onMarges} />
      <button type="button" class="tavrin-bouton tavrin-alignement-reinitialiser" data-testid="alignement-reinitialiser" onClick={props.onReinitialiser}>
        Réinitialiser
      </button>
    </div>
  );
}
