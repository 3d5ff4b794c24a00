// The gate in front of the workspace: loading, a failed start, the join page of a secondary
// device, the set-up assistant and the lock screen. Null when the workspace may show.

import type { ComponentChildren, RefObject } from 'preact';

import type { Compte } from '../access/comptes';
import { EcranVerrouillage } from '../access/ecran-verrouillage';
import type { DepotEnregistrements } from '../records/depot';
import type { StockageCles } from '../platform/stockage';
import type { Structure } from '../organisation/structure';
import { EnTeteSimple } from './cadre/en-tete-simple';
import type { Presentation } from './cadre/presentation';
import type { InfoSecondaire } from './demarrage';
import { EcranErreurDemarrage } from './ecrans-simples';
import { AssistantConfiguration } from './parametres/assistant';
import { PREFIXE_ECHEC_OUVERTURE, type Phase } from './use-demarrage';
import type { Session } from './use-session';

export interface PropsPorte {
  phase: Phase;
  secondaire: InfoSecondaire | null;
  depot: DepotEnregistrements | null;
  session: Session;
  presentation: Presentation;
  titreRef: RefObject<HTMLSpanElement | null>;
  maintenant: () => Date;
  stockageLocal: StockageCles;
  stockageSession: StockageCles;
  onProprietaireCree(compte: Compte, structure: Structure): void;
  /** The join page of a secondary device (the LAN client's). */
  pageRejoindre(info: InfoSecondaire, message: string): ComponentChildren;
}

/** True when the gate has nothing to show: started, signed in and not locked. */
export const porteOuverte = (p: Pick<PropsPorte, 'phase' | 'session' | 'secondaire'>) =>
  p.phase.genre === 'pret' && p.session.compte !== null && (!p.session.verrouille || p.secondaire !== null);

export function Porte(p: PropsPorte) {
  if (p.phase.genre === 'chargement') return <div class="tavrin-chargement">Chargement de TAVRIN Movara...</div>;
  if (p.phase.genre === 'erreur') return <EcranErreurDemarrage message={p.phase.message} />;
  if (p.secondaire && !p.session.compte) {
    return p.pageRejoindre(p.secondaire, p.session.messageRejoindre);
  }
  if (!p.session.compte && p.depot) {
    return (
      <div class="tavrin-porte">
        <EnTeteSimple presentation={p.presentation} titreRef={p.titreRef} />
        <main class="tavrin-porte-contenu">
          <AssistantConfiguration
            depot={p.depot}
            maintenant={p.maintenant}
            onTermine={p.onProprietaireCree}
            stockage={p.stockageLocal}
            stockageSession={p.stockageSession}
          />
        </main>
      </div>
    );
  }
  if (!p.session.compte) return <EcranErreurDemarrage message={`${PREFIXE_ECHEC_OUVERTURE}base absente`} />;
  return (
    <div class="tavrin-porte">
      <EnTeteSimple presentation={p.presentation} titreRef={p.titreRef} />
      <main class="tavrin-porte-contenu">
        <EcranVerrouillage
          comptes={p.session.comptes}
          comptesEcartes={p.session.comptesEcartes}
          raison={p.session.raisonVerrou}
          onDeverrouille={(c) => p.session.ouvrir(c)}
          stockageSession={p.stockageSession}
        />
      </main>
    </div>
  );
}
