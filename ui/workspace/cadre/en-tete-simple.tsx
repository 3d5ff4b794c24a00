import type { Ref } from 'preact';

import { IDENTITE_APPLICATION } from '../../records/catalogue';
import type { Presentation } from './presentation';

export function LogosEnTete({ presentation }: { presentation: Presentation }) {
  return (
    <>
      <img class="tavrin-logo-app" src="./favicon.svg" alt={`Logo HDR ${IDENTITE_APPLICATION.nom}`} />
      {presentation === 'large' && (
        <span class="tavrin-logo-marque">
          <img src="medias/logos/logo-marque.svg" alt="Logo officiel TAVRIN" />
        </span>
      )}
    </>
  );
}

export function TitreApplication({ titreRef }: { titreRef?: Ref<HTMLSpanElement> }) {
  return (
    <span class="tavrin-titre-app" data-testid="titre-app-header" ref={titreRef}>
      {IDENTITE_APPLICATION.nom}
    </span>
  );
}

/** Header of the set-up assistant, the lock screen and the join page: logos and title only. */
export function EnTeteSimple({ presentation, titreRef }: { presentation: Presentation; titreRef?: Ref<HTMLSpanElement> }) {
  return (
    <header class="tavrin-entete tavrin-entete-simple">
      <LogosEnTete presentation={presentation} />
      <TitreApplication titreRef={titreRef} />
    </header>
  );
}
