// The module screen's modal dialogs: delete confirmation, unsaved input, row action sheet and
// quick create of a referenced record.

import type { ComponentChildren } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

import type { DefinitionModule } from '../../records/catalogue';
import { usePiegeFocus } from '../../vue/use-piege-focus';
import { champsCreationRapide, type Valeurs } from '../formulaire';
import { BoutonDocument, type OperationsDocuments } from './actions-documents';
import { ChampFormulaire } from './champs';
import type { ActionsEnregistrement } from '../factures';

export function Modale(p: { nom: string; testid: string; classe?: string; children: ComponentChildren; onFermer?: () => void }) {
  const boite = useRef<HTMLDivElement>(null);
  usePiegeFocus(boite, () => boite.current?.querySelector<HTMLElement>('input, select, textarea, button'));
  useEffect(() => {
    const echap = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && p.onFermer) {
        e.preventDefault();
        p.onFermer();
      }
    };
    document.addEventListener('keydown', echap);
    return () => document.removeEventListener('keydown', echap);
    // Escape is listened to while the dialog is open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <div class="tavrin-voile">
      <div ref={boite} class={`tavrin-dialogue ${p.classe ?? ''}`} role="dialog" aria-modal="true" aria-label={p.nom} data-testid={p.testid}>
        {p.children}
      </div>
    </div>
  );
}

export function DialogueSuppression(p: { libelle: string; enCours: boolean; onAnnuler(): void; onConfirmer(): void }) {
  return (
    <Modale nom="Confirmer la suppression" testid="dialogue-suppression" onFermer={p.onAnnuler}>
      <h2>Confirmer la suppression</h2>
      <p>
        Voulez-vous supprimer définitivement {p.libelle} ? Cette opération est enregistrée dans le journal d'audit SHA-256.
      </p>
      <div class="tavrin-dialogue-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-annuler-suppression" onClick={p.onAnnuler}>
          Annuler
        </button>
        <button type="button" class="tavrin-bouton tavrin-danger" disabled={p.enCours} data-testid="btn-confirmer-suppression" onClick={p.onConfirmer}>
          Confirmer la suppression
        </button>
      </div>
    </Modale>
  );
}

export function DialogueNonEnregistre(p: { enCours: boolean; onContinuer(): void; onAbandonner(): void; onEnregistrer(): void }) {
  return (
    <Modale nom="Modifications non enregistrées" testid="dialogue-non-enregistre" onFermer={p.onContinuer}>
      <h2>Modifications non enregistrées</h2>
      <p>Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos modifications ?</p>
      <div class="tavrin-dialogue-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-continuer-saisie-module" onClick={p.onContinuer}>
          Continuer la saisie
        </button>
        <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-abandonner" onClick={p.onAbandonner}>
          Abandonner
        </button>
        <button type="button" class="tavrin-bouton tavrin-principal" disabled={p.enCours} data-testid="btn-enregistrer-quitter" onClick={p.onEnregistrer}>
          Enregistrer
        </button>
      </div>
    </Modale>
  );
}

export function FeuilleActions(p: {
  titre: string;
  peutEcrire: boolean;
  peutSupprimer: boolean;
  documents?: OperationsDocuments | undefined;
  onFermer(): void;
  onOuvrir(): void;
  onModifier(): void;
  onSupprimer(): void;
  actions?: ActionsEnregistrement | undefined;
  onDupliquer?(): void;
  onTransformer?(): void;
  onAnnuler?(): void;
  /** Further actions of the record (receipt, reminder). */
  autresActions?: ComponentChildren;
  /** Given when the record offers a payment. */
  onEncaisser?: (() => void) | undefined;
}) {
  return (
    <Modale nom={`Actions — ${p.titre}`} testid="feuille-actions" classe="tavrin-feuille-actions" onFermer={p.onFermer}>
      <div class="tavrin-feuille-tete">
        <button type="button" class="tavrin-bouton tavrin-petit" data-testid="feuille-retour" onClick={p.onFermer}>
          Retour
        </button>
        <h2>{p.titre}</h2>
        <button type="button" class="tavrin-bouton tavrin-petit" data-testid="feuille-fermer" onClick={p.onFermer}>
          Fermer
        </button>
      </div>
      <div class="tavrin-feuille-entrees">
        <button type="button" class="tavrin-bouton" data-testid="feuille-ouvrir" onClick={p.onOuvrir}>
          Ouvrir la fiche détaillée
        </button>
        {p.peutEcrire && (
          <button type="button" class="tavrin-bouton" data-testid="feuille-modifier" onClick={p.onModifier}>
            Modifier l'enregistrement
          </button>
        )}
        {p.onEncaisser && (
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="feuille-encaisser" onClick={p.onEncaisser}>
            Encaisser
          </button>
        )}
        {p.actions?.transformer && p.onTransformer && (
          <button type="button" class="tavrin-bouton" data-testid="feuille-transformer" onClick={p.onTransformer}>
            Transformer en facture
          </button>
        )}
        {p.peutEcrire && p.onDupliquer && (
          <button type="button" class="tavrin-bouton" data-testid="feuille-dupliquer" onClick={p.onDupliquer}>
            Dupliquer
          </button>
        )}
        <BoutonDocument action="feuille-consulter-a4" operations={p.documents} />
        <BoutonDocument action="feuille-imprimer-a4" operations={p.documents} />
        {p.autresActions}
        {p.actions?.annuler && p.onAnnuler && (
          <button type="button" class="tavrin-bouton tavrin-danger" data-testid="feuille-annuler-facture" onClick={p.onAnnuler}>
            Annuler la facture
          </button>
        )}
        {(p.actions ? p.actions.supprimer : p.peutSupprimer) && (
          <button type="button" class="tavrin-bouton tavrin-danger" data-testid="feuille-supprimer" onClick={p.onSupprimer}>
            Supprimer
          </button>
        )}
      </div>
    </Modale>
  );
}

export function DialogueCreationRapide(p: {
  module: DefinitionModule;
  valeurs: Valeurs;
  message: string;
  enCours: boolean;
  devise: string;
  maintenant?: () => Date;
  onChange(cle: string, valeur: unknown): void;
  onAnnuler(): void;
  onCreer(): void;
}) {
  const objet = p.module.objetCentral;
  return (
    <Modale nom={`Création rapide : ${objet}`} testid="dialogue-creation-rapide" classe="tavrin-dialogue-large" onFermer={p.onAnnuler}>
      <div class="tavrin-feuille-tete">
        <h2>Création rapide — {objet}</h2>
        <button type="button" class="tavrin-bouton tavrin-petit" data-testid="creation-rapide-fermer" onClick={p.onAnnuler}>
          Fermer
        </button>
      </div>
      <form
        class="tavrin-grille-rapide"
        onSubmit={(e) => {
          e.preventDefault();
          p.onCreer();
        }}
      >
        {champsCreationRapide(p.module).map((champ) => (
          <ChampFormulaire
            key={champ.cle}
            champ={champ}
            valeur={p.valeurs[champ.cle]}
            devise={p.devise}
            prefixe="rapide"
            sansEntreeVide
            onChange={(v) => p.onChange(champ.cle, v)}
            {...(p.maintenant ? { maintenant: p.maintenant } : {})}
          />
        ))}
        {p.message && (
          <p class="tavrin-message-erreur tavrin-pleine-largeur" role="alert" data-testid="creation-rapide-message">
            {p.message}
          </p>
        )}
        <div class="tavrin-dialogue-actions tavrin-pleine-largeur">
          <button type="button" class="tavrin-bouton" data-testid="creation-rapide-annuler" onClick={p.onAnnuler}>
            Annuler
          </button>
          <button type="submit" class="tavrin-bouton tavrin-principal" disabled={p.enCours} data-testid="creation-rapide-creer">
            Créer et sélectionner
          </button>
        </div>
      </form>
    </Modale>
  );
}
