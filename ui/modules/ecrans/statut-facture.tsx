// The warning shown when an invoice is saved with a status its amounts contradict: it names the
// contradiction and offers the matching status, the status as typed, or a return to the form.

import type { Contradiction } from '../encaissement';
import { Modale } from './dialogues';

export function DialogueStatutFacture(p: { contradiction: Contradiction; enCours: boolean; onCorriger(): void; onGarder(): void; onRevenir(): void }) {
  return (
    <Modale nom="État de la facture à vérifier" testid="dialogue-statut-facture" onFermer={p.onRevenir}>
      <h2>État de la facture à vérifier</h2>
      <p data-testid="statut-facture-message">{p.contradiction.message}</p>
      <div class="tavrin-dialogue-actions">
        <button type="button" class="tavrin-bouton" data-testid="statut-facture-revenir" onClick={p.onRevenir}>
          Revenir au formulaire
        </button>
        <button type="button" class="tavrin-bouton" disabled={p.enCours} data-testid="statut-facture-garder" onClick={p.onGarder}>
          Enregistrer tel quel
        </button>
        <button type="button" class="tavrin-bouton tavrin-principal" disabled={p.enCours} data-testid="statut-facture-corriger" onClick={p.onCorriger}>
          Enregistrer avec « {p.contradiction.statut} »
        </button>
      </div>
    </Modale>
  );
}
