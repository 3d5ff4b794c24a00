// The invoice-numbering setting of the profile: saved as soon as it is ticked or unticked.

import type { Structure } from '../../organisation/structure';

export const MESSAGE_NUMEROTATION_ACTIVEE = 'Numérotation continue des factures activée : une facture ne se supprime plus, elle s’annule.';
export const MESSAGE_NUMEROTATION_DESACTIVEE = 'Numérotation continue des factures désactivée : les factures peuvent de nouveau être supprimées.';

export function CaseNumerotationContinue({ structure, sauver }: { structure: Structure; sauver: (s: Structure, texte?: string) => Promise<void> }) {
  return (
    <section class="tavrin-param-section" id="param-numerotation" data-testid="param-numerotation">
      <h2>Devis et factures</h2>
      <label class="tavrin-param-case">
        <input
          type="checkbox"
          data-testid="case-numerotation-continue"
          checked={structure.numerotationContinue}
          onChange={(e) => {
            const active = (e.currentTarget as HTMLInputElement).checked;
            void sauver({ ...structure, numerotationContinue: active }, active ? MESSAGE_NUMEROTATION_ACTIVEE : MESSAGE_NUMEROTATION_DESACTIVEE);
          }}
        />
        Numérotation continue des factures
      </label>
      <p class="tavrin-param-explication">
        Devis DEV-, factures FAC-, pièces de caisse CAI- et reçus de paiement REC- sont numérotés à la suite, par année. Cochée, une facture ne peut plus être supprimée : elle est annulée
        (statut « Annulée »), reste dans la liste et sort des totaux, pour que la série n’ait pas de trou.
      </p>
    </section>
  );
}
