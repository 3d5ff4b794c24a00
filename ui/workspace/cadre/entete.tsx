import type { Ref } from 'preact';

import type { Theme } from './affichage';
import { LogosEnTete, TitreApplication } from './en-tete-simple';
import { Icone } from './icone';
import type { Presentation } from './presentation';

export interface PropsEntete {
  presentation: Presentation;
  surAccueil: boolean;
  theme: Theme;
  peutParametres: boolean;
  secondaire: boolean;
  identifiant: string;
  menuModulesOuvert: boolean;
  barreLateraleMasquee: boolean;
  titreRef?: Ref<HTMLSpanElement>;
  onRetour(): void;
  onMenuModules(): void;
  onBasculerBarreLaterale(): void;
  onTheme(): void;
  onParametres(): void;
  onVerrouiller(): void;
}

/** Header of the workspace. */
export function Entete(p: PropsEntete) {
  const etroit = p.presentation === 'etroit';
  return (
    <header class="tavrin-entete">
      {p.presentation === 'moyen' && !p.surAccueil && (
        <button type="button" class="tavrin-bouton-icone" aria-label="Retour" data-testid="btn-retour-header" onClick={p.onRetour}>
          <Icone nom="chevron-gauche" />
        </button>
      )}
      {p.presentation !== 'large' ? (
        <button
          type="button"
          class="tavrin-bouton-menu"
          aria-label="Menu principal"
          aria-expanded={p.menuModulesOuvert}
          data-testid="bouton-menu-mobile"
          onClick={p.onMenuModules}
        >
          <Icone nom="menu" />
          <span>Modules</span>
        </button>
      ) : (
        <button type="button" class="tavrin-bouton-texte" data-testid="bouton-masquer-menu" onClick={p.onBasculerBarreLaterale}>
          {p.barreLateraleMasquee ? 'Afficher menu' : 'Masquer menu'}
        </button>
      )}
      <LogosEnTete presentation={p.presentation} />
      <TitreApplication titreRef={p.titreRef} />
      <span class="tavrin-entete-espace" />
      {!etroit && (
        <button type="button" class="tavrin-bouton-icone" aria-label="Changer de thème" data-testid="bouton-theme" onClick={p.onTheme}>
          <Icone nom={p.theme === 'clair' ? 'mode-sombre' : 'mode-clair'} />
        </button>
      )}
      {!etroit && p.peutParametres && !p.secondaire && (
        <button type="button" class="tavrin-bouton-icone" aria-label="Paramètres" data-testid="bouton-parametres" onClick={p.onParametres}>
          <Icone nom="parametres" />
        </button>
      )}
      <button
        type="button"
        class="tavrin-bouton-icone"
        aria-label={p.secondaire ? 'Déconnecter la session Wi-Fi' : 'Verrouiller la session'}
        title={p.secondaire ? `Déconnexion (${p.identifiant})` : `Verrouiller (${p.identifiant})`}
        data-testid="bouton-verrouiller"
        onClick={p.onVerrouiller}
      >
        <Icone nom="cadenas" />
      </button>
    </header>
  );
}
