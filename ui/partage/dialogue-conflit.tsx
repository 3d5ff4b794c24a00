import { useState } from 'preact/hooks';

import { trouverModuleParTable } from '../records/catalogue';
import { badgeConflit, lignesComparaison, titreConflit } from './presentation-conflit';
import type { ChoixConflit, Conflit } from './fusion';
import { versionOuUn } from './fusion';

/**
 * The conflict dialog, for the first pending conflict. `resoudre` writes the choice and gives
 * back an error to show, or null once the conflict is settled (it then leaves the list).
 */
export function DialogueConflit(props: { conflits: readonly Conflit[]; resoudre(conflit: Conflit, choix: ChoixConflit): Promise<string | null>; onReporter(): void }) {
  const [occupe, setOccupe] = useState(false);
  const [erreur, setErreur] = useState('');
  const conflit = props.conflits[0];
  if (!conflit) return null;
  const module = trouverModuleParTable(conflit.table);

  async function choisir(choix: ChoixConflit) {
    if (occupe || !conflit) return;
    setOccupe(true);
    setErreur('');
    try {
      setErreur((await props.resoudre(conflit, choix)) ?? '');
    } finally {
      setOccupe(false);
    }
  }

  return (
    <div class="tavrin-voile">
      <div class="tavrin-dialogue tavrin-dialogue-conflit" role="dialog" aria-modal="true" aria-label="Résolution de conflit de synchronisation" data-testid="modal-conflit">
        <h2 data-testid="titre-conflit">{titreConflit(props.conflits.length)}</h2>
        <p class="tavrin-conflit-fiche" data-testid="fiche-conflit">
          Module : {module?.nom ?? conflit.table} · Fiche {conflit.id.slice(0, 12)} ·{' '}
          <span class={`tavrin-badge tavrin-badge-${conflit.source}`} data-testid="badge-conflit">
            {badgeConflit(conflit.source)}
          </span>
        </p>
        <p>
          Cette fiche a été modifiée en parallèle sur deux appareils. Comparez les champs ci-dessous et choisissez la version à conserver : aucune donnée
          n'est écrasée silencieusement.
        </p>
        <div class="tavrin-conflit-defilement">
          <table class="tavrin-conflit-table" data-testid="table-conflit">
            <thead>
              <tr>
                <th>Champ</th>
                <th>{conflit.supprimeLocal ? 'Ma version locale (supprimée)' : `Ma version locale (v${versionOuUn(conflit.local)})`}</th>
                <th>{conflit.supprimeDistant ? 'Version distante / Maître (supprimée)' : `Version distante / Maître (v${versionOuUn(conflit.distant)})`}</th>
              </tr>
            </thead>
            <tbody>
              {lignesComparaison(conflit, module).map((l) => (
                <tr key={l.cle} class={l.different ? 'tavrin-conflit-different' : undefined} data-different={l.different ? 'oui' : 'non'}>
                  <td>{l.libelle}</td>
                  <td>{l.local}</td>
                  <td>{l.distant}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {erreur && (
          <p class="tavrin-message-erreur" role="alert">
            {erreur}
          </p>
        )}
        <div class="tavrin-dialogue-actions">
          <button type="button" class="tavrin-bouton" data-testid="btn-reporter-conflit" disabled={occupe} onClick={props.onReporter}>
            Reporter
          </button>
          <button type="button" class="tavrin-bouton" data-testid="btn-prendre-distant" disabled={occupe} onClick={() => void choisir('distant')}>
            Prendre la version distante
          </button>
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-garder-local" disabled={occupe} onClick={() => void choisir('local')}>
            Garder ma version locale
          </button>
        </div>
      </div>
    </div>
  );
}
