import { CATALOGUE } from '../../records/catalogue';
import type { LigneEcran } from '../navigation';
import { nomCourtModule } from './entrees';
import { Icone } from './icone';

/** Bottom bar of narrow windows: the first three modules and "Plus". */
export function BarreNavigationBas(p: { moduleActif: string | null; plusOuvert: boolean; onModule(id: string): void; onPlus(): void }) {
  return (
    <nav class="tavrin-barre-bas" aria-label="Navigation mobile" data-testid="barre-navigation-bas">
      {CATALOGUE.slice(0, 3).map((m) => (
        <button
          key={m.id}
          type="button"
          class={p.moduleActif === m.id ? 'tavrin-actif' : ''}
          data-testid={`bas-${m.id}`}
          onClick={() => p.onModule(m.id)}
        >
          <Icone nom={m.icone} />
          <span>{nomCourtModule(m)}</span>
        </button>
      ))}
      <button type="button" class={p.plusOuvert ? 'tavrin-actif' : ''} aria-expanded={p.plusOuvert} data-testid="btn-nav-plus" onClick={p.onPlus}>
        <Icone nom="bouton-plus" />
        <span>Plus</span>
      </button>
    </nav>
  );
}

/** Context bar of narrow windows on the screens that ask for it. */
export function BarreContextuelle(p: { ligne: LigneEcran; onRetour(): void; onAccueil(): void }) {
  return (
    <div class="tavrin-barre-contextuelle" data-testid="barre-contextuelle-ecran">
      <button type="button" class="tavrin-bouton-contexte" data-testid="btn-retour-contextuel" onClick={p.onRetour}>
        <Icone nom="chevron-gauche" taille={20} />
        <span>Retour</span>
      </button>
      <span class="tavrin-barre-contextuelle-titre">{p.ligne.titreDefaut}</span>
      {p.ligne.afficherBoutonAccueil ? (
        <button type="button" class="tavrin-bouton-contexte" data-testid="btn-accueil-contextuel" onClick={p.onAccueil}>
          <Icone nom="accueil" taille={20} />
          <span>Accueil</span>
        </button>
      ) : (
        <span class="tavrin-barre-contextuelle-vide" />
      )}
    </div>
  );
}
