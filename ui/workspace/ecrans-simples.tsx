import type { ComponentChildren } from 'preact';

/** What a module screen reports to the root. */
export interface RapportsModule {
  onDirtyChange(sale: boolean): void;
  onVueChange(vue: 'liste' | 'formulaire' | 'fiche'): void;
  onDonneesModifiees(): void;
  onEntrainerFormulaire(moduleId: string): void;
}

/** A screen that shows its title only. */
export function EcranProvisoire({ titre, ecran, children }: { titre: string; ecran: string; children?: ComponentChildren }) {
  return (
    <section class="tavrin-ecran-provisoire" data-testid={`ecran-${ecran}`}>
      <h1>{titre}</h1>
      {children}
    </section>
  );
}

/** What the window shows when the record store cannot be opened: never a blank page. */
export function EcranErreurDemarrage({ message }: { message: string }) {
  return (
    <div class="tavrin-chargement tavrin-erreur-demarrage" role="alert" data-testid="erreur-demarrage">
      {message}
    </div>
  );
}

export function DialogueProtection(props: { onContinuer(): void; onQuitter(): void }) {
  return (
    <div class="tavrin-voile">
      <div class="tavrin-dialogue" role="dialog" aria-modal="true" aria-labelledby="titre-protection-nav" data-testid="modal-protection-nav">
        <h2 id="titre-protection-nav">Modifications non enregistrées</h2>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou quitter sans enregistrer ?
        </p>
        <div class="tavrin-dialogue-actions">
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-continuer-saisie" onClick={props.onContinuer}>
            Continuer la saisie
          </button>
          <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-quitter-sans-enregistrer" onClick={props.onQuitter}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}

export function BanniereFormation({ onQuitter }: { onQuitter(): void }) {
  return (
    <div class="tavrin-banniere tavrin-banniere-formation" data-testid="banniere-formation">
      <span>Mode formation — Données fictives isolées</span>
      <button type="button" class="tavrin-bouton" onClick={onQuitter}>
        Revenir au mode opérationnel
      </button>
    </div>
  );
}
