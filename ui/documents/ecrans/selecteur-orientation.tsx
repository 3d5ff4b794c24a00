// Orientation selector of an A4 document kind: "Portrait" and "Paysage", the current one
// highlighted; the full form also names the recommended orientation. A press stores the
// orientation of the kind at once, then tells the parent.

import {
  enregistrerOrientation,
  libelleCourtOrientation,
  libelleOrientation,
  orientationRecommandee,
  type Orientation,
  type ReglagesOrientation,
  type Stockage,
  type TypeMiseEnPage,
} from '../reglages';

export const NOM_GROUPE_ORIENTATION = 'Orientation du document A4 (impression et PDF)';

const ORIENTATIONS: readonly Orientation[] = ['portrait', 'landscape'];

export interface ProprietesSelecteurOrientation {
  type: TypeMiseEnPage;
  /** The orientation shown as current. */
  valeur: Orientation;
  stockage: Stockage;
  /** Called after the choice is stored, with the new settings of every kind. */
  onChange: (orientation: Orientation, reglages: ReglagesOrientation) => void;
  /** Full form (settings screen): adds "(Recommandé : …)". */
  complet?: boolean;
  /** Prefix of the test ids; `orientation-<type>` by default. */
  testId?: string;
}

/** A small page drawn upright or on its side. */
function IconePage({ orientation }: { orientation: Orientation }) {
  const [l, h] = orientation === 'portrait' ? [11, 15] : [15, 11];
  return (
    <svg class="tavrin-orientation-icone" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      <rect x={(16 - l) / 2} y={(16 - h) / 2} width={l} height={h} rx="1.5" fill="none" stroke="currentColor" stroke-width="1.5" />
    </svg>
  );
}

export function SelecteurOrientation({ type, valeur, stockage, onChange, complet = false, testId }: ProprietesSelecteurOrientation) {
  const prefixe = testId ?? `orientation-${type}`;
  const choisir = (orientation: Orientation) => onChange(orientation, enregistrerOrientation(stockage, type, orientation));
  return (
    <div
      class={`tavrin-orientation${complet ? ' tavrin-orientation-complet' : ''}`}
      role="group"
      aria-label={NOM_GROUPE_ORIENTATION}
      title={NOM_GROUPE_ORIENTATION}
      data-testid={prefixe}
    >
      <span class="tavrin-orientation-texte">Orientation :</span>
      {ORIENTATIONS.map((o) => (
        <button
          key={o}
          type="button"
          class={`tavrin-orientation-bouton${o === valeur ? ' tavrin-actif' : ''}`}
          aria-pressed={o === valeur}
          title={libelleOrientation(o)}
          data-testid={`${prefixe}-${o}`}
          onClick={() => choisir(o)}
        >
          <IconePage orientation={o} />
          {libelleCourtOrientation(o)}
        </button>
      ))}
      {complet && (
        <span class="tavrin-orientation-reco" data-testid={`${prefixe}-recommande`}>
          (Recommandé : {libelleCourtOrientation(orientationRecommandee(type))})
        </span>
      )}
    </div>
  );
}
