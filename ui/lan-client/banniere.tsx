// Status banner of a secondary device: online or offline, who is signed in, what waits in the queue.

import { libelleRole } from '../access/droits';

export function BanniereWifi(props: {
  enLigne: boolean;
  nomComplet: string;
  role: string;
  enAttente: number;
  /** Why the queue waits (no network, the main device could not store), or ''. */
  messageAttente?: string;
  /** What became of queued batches the last replay dropped (a payment not recorded), or ''. */
  messageAbandon?: string;
  /** Changes queued here by other members, waiting for them to sign in. */
  autresEnAttente?: number;
  onSynchroniser(): void;
  onDeconnexion(): void;
}) {
  return (
    <div
      class={`tavrin-banniere tavrin-banniere-wifi ${props.enLigne ? 'tavrin-wifi-en-ligne' : 'tavrin-wifi-hors-ligne'}`}
      style={{ background: props.enLigne ? '#1D3F91' : '#B45309' }}
      data-testid="banniere-wifi-secondaire"
      data-en-ligne={props.enLigne ? 'oui' : 'non'}
    >
      <span>
        {props.enLigne ? 'Connecté au Wi-Fi équipe' : 'Hors ligne (brouillons locaux actifs)'} · {props.nomComplet} ({libelleRole(props.role)})
        {props.enAttente > 0 && <strong data-testid="wifi-en-attente"> · {props.enAttente} opération(s) en attente</strong>}
        {props.enAttente > 0 && props.messageAttente && <span data-testid="wifi-raison-attente"> · {props.messageAttente}</span>}
        {props.messageAbandon && <strong data-testid="wifi-abandon"> · {props.messageAbandon}</strong>}
        {(props.autresEnAttente ?? 0) > 0 && (
          <span data-testid="wifi-attente-autres"> · {props.autresEnAttente} opération(s) d'un autre membre, envoyée(s) à sa prochaine connexion</span>
        )}
      </span>
      <span class="tavrin-banniere-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-sync-wifi-maintenant" onClick={props.onSynchroniser}>
          Synchroniser
        </button>
        <button type="button" class="tavrin-bouton" data-testid="btn-deconnexion-wifi" onClick={props.onDeconnexion}>
          Déconnexion
        </button>
      </span>
    </div>
  );
}
