import { useState } from 'preact/hooks';

import type { EtatDialogueSauvegarde } from './use-donnees-sauvegarde';

/** The progress line while the action runs: the share of its work done. */
export const texteProgression = (exporter: boolean, pourcent: number): string =>
  `${exporter ? 'Chiffrement et écriture' : 'Déchiffrement et restauration'} en cours… ${pourcent} %`;

/**
 * The backup dialog, in export or restore mode. `executer` runs the action with the pass phrase
 * and gives back the error line to show, or null when the dialog is to close; it reports the
 * percent done as it goes. The pass phrase lives only here, while the dialog is open.
 */
export function DialogueSauvegarde(props: {
  etat: EtatDialogueSauvegarde;
  onAnnuler(): void;
  executer(phrase: string, progression: (pourcent: number) => void): Promise<string | null>;
}) {
  const [phrase, setPhrase] = useState('');
  const [erreur, setErreur] = useState('');
  const [occupe, setOccupe] = useState(false);
  const [pourcent, setPourcent] = useState<number | null>(null);
  const exporter = props.etat.mode === 'export';

  async function valider(e: Event) {
    e.preventDefault();
    if (occupe) return;
    setOccupe(true);
    setPourcent(0);
    try {
      const suite = await props.executer(phrase, setPourcent);
      if (suite !== null) setErreur(suite);
    } finally {
      setOccupe(false);
      setPourcent(null);
    }
  }

  return (
    <div class="tavrin-voile">
      <div class="tavrin-dialogue tavrin-dialogue-sauvegarde" role="dialog" aria-modal="true" aria-label="Sauvegarde chiffrée AES-256-GCM" data-testid="modal-sauvegarde">
        <form onSubmit={(e) => void valider(e)}>
          <h2>{exporter ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée'}</h2>
          <p>Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.</p>
          <label class="tavrin-acces-champ">
            <span>Phrase secrète *</span>
            <input
              type="password"
              data-testid="phrase-sauvegarde"
              placeholder="6 caractères minimum"
              autoComplete="off"
              value={phrase}
              onInput={(e) => {
                setPhrase((e.currentTarget as HTMLInputElement).value);
                setErreur('');
              }}
            />
          </label>
          {occupe && pourcent !== null && (
            <p class="tavrin-param-note" role="status" data-testid="progression-sauvegarde">
              {texteProgression(exporter, pourcent)}
            </p>
          )}
          {erreur && (
            <p class="tavrin-message-erreur" role="alert" data-testid="erreur-sauvegarde">
              {erreur}
            </p>
          )}
          <div class="tavrin-dialogue-actions">
            <button type="button" class="tavrin-bouton" data-testid="btn-annuler-sauvegarde" disabled={occupe} onClick={props.onAnnuler}>
              Annuler
            </button>
            <button type="submit" class="tavrin-bouton tavrin-principal" data-testid="btn-valider-sauvegarde" disabled={occupe} aria-busy={occupe}>
              {exporter ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
