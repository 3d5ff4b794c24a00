// The document, CSV and sharing buttons of the module screen. They stand in their places with
// their texts; until the document and exchange operations are connected they are disabled and
// say so, so that nothing looks clickable and does nothing. Each button has a stable test id.

import type { ComponentChildren } from 'preact';

const PAS_ENCORE = "Cette fonction n'est pas encore disponible.";

export type ActionDocument =
  | 'exporter-pdf'
  | 'apercu-liste'
  | 'apercu-fiche'
  | 'imprimer-fiche'
  | 'fiche-vierge'
  | 'csv-export'
  | 'csv-import'
  | 'whatsapp'
  | 'pdf-selection'
  | 'pdf-interne'
  | 'feuille-consulter-a4'
  | 'feuille-imprimer-a4'
  | 'facture-a4';

const TEXTES: Readonly<Record<ActionDocument, string>> = {
  'exporter-pdf': 'Exporter PDF',
  'apercu-liste': 'Aperçu',
  'apercu-fiche': 'Aperçu',
  'imprimer-fiche': 'Imprimer',
  'fiche-vierge': 'Fiche vierge',
  'csv-export': 'CSV',
  'csv-import': 'Importer CSV',
  whatsapp: 'WhatsApp',
  'pdf-selection': 'Exporter PDF sélection',
  'pdf-interne': 'PDF interne',
  'feuille-consulter-a4': 'Consulter / PDF A4 interne',
  'feuille-imprimer-a4': 'Imprimer A4',
  'facture-a4': 'Facture A4',
};

/** What a document button does once connected; absent means not available yet. */
export type OperationsDocuments = Partial<Record<ActionDocument, () => void>>;

export function BoutonDocument(p: {
  action: ActionDocument;
  operations?: OperationsDocuments | undefined;
  /** Disabled for a reason of the screen (an empty list), whatever the operation. */
  inactif?: boolean;
  classe?: string;
  onApres?: () => void;
  children?: ComponentChildren;
}) {
  const operation = p.operations?.[p.action];
  const disponible = operation !== undefined;
  return (
    <button
      type="button"
      class={`tavrin-bouton ${p.classe ?? ''}`}
      data-testid={`btn-doc-${p.action}`}
      disabled={!disponible || p.inactif === true}
      title={disponible ? undefined : PAS_ENCORE}
      onClick={() => {
        operation?.();
        p.onApres?.();
      }}
    >
      {p.children ?? TEXTES[p.action]}
    </button>
  );
}
