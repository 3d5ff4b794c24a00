import type { ComponentChildren } from 'preact';

import type { Droits } from '../../access/droits';
import { CATALOGUE } from '../../records/catalogue';
import type { NomEcran } from '../navigation';
import type { Theme } from './affichage';
import { outilsVisibles } from './entrees';
import { Icone } from './icone';

export interface PropsMenu {
  droits: Droits;
  secondaire: boolean;
  theme: Theme;
  onEcran(ecran: Exclude<NomEcran, 'module'>, reinitialiser?: boolean): void;
  onModule(id: string): void;
  onTheme(): void;
  onVerrouiller(): void;
}

function Section({ titre, children }: { titre: string; children: ComponentChildren }) {
  return (
    <section class="tavrin-menu-section">
      <h2>{titre}</h2>
      {children}
    </section>
  );
}

function Entree(props: { icone?: string; libelle: string; testId?: string; danger?: boolean; onClick(): void }) {
  return (
    <button type="button" class={`tavrin-menu-entree${props.danger ? ' tavrin-danger' : ''}`} data-testid={props.testId} onClick={props.onClick}>
      {props.icone && <Icone nom={props.icone} taille={20} />}
      <span>{props.libelle}</span>
    </button>
  );
}

function EntreeTheme({ theme, onTheme }: { theme: Theme; onTheme(): void }) {
  return <Entree icone={theme === 'clair' ? 'mode-sombre' : 'mode-clair'} libelle={theme === 'clair' ? 'Mode sombre' : 'Mode clair'} testId="menu-theme" onClick={onTheme} />;
}

function EntreeSession({ secondaire, onVerrouiller, court }: { secondaire: boolean; onVerrouiller(): void; court: boolean }) {
  const libelle = secondaire ? 'Déconnexion Wi-Fi' : court ? 'Verrouiller' : 'Verrouiller la session';
  return <Entree icone="cadenas" libelle={libelle} testId="menu-verrouiller" danger onClick={onVerrouiller} />;
}

/** Modules menu, opened by the header's "Modules" button on narrow and medium windows. */
export function MenuModules(p: PropsMenu) {
  return (
    <div class="tavrin-panneau tavrin-panneau-modules" role="dialog" aria-label="Menu principal" data-testid="drawer-modules">
      <Section titre="Navigation">
        <Entree icone="accueil" libelle="Tableau de bord" testId="menu-accueil" onClick={() => p.onEcran('accueil', true)} />
      </Section>
      <Section titre="Modules métier">
        {CATALOGUE.map((m) => (
          <Entree key={m.id} icone={m.icone} libelle={m.nom} testId={`menu-${m.id}`} onClick={() => p.onModule(m.id)} />
        ))}
      </Section>
      <Section titre="Administration & Outils">
        {outilsVisibles(p.droits, p.secondaire, 'menu').map((o) => (
          <Entree key={o.ecran} icone={o.icone} libelle={o.menu} testId={`menu-${o.ecran}`} onClick={() => p.onEcran(o.ecran)} />
        ))}
      </Section>
      <Section titre="Session & Affichage">
        <EntreeTheme theme={p.theme} onTheme={p.onTheme} />
        <EntreeSession secondaire={p.secondaire} onVerrouiller={p.onVerrouiller} court={false} />
      </Section>
    </div>
  );
}

/** Plus menu of the bottom bar: the other modules, the tools, theme and session. */
export function MenuPlus(p: PropsMenu) {
  return (
    <div class="tavrin-panneau tavrin-panneau-plus" role="dialog" aria-label="Menu Plus" data-testid="drawer-plus">
      <Section titre="Autres modules">
        {CATALOGUE.slice(3).map((m) => (
          <Entree key={m.id} icone={m.icone} libelle={m.nom} testId={`plus-${m.id}`} onClick={() => p.onModule(m.id)} />
        ))}
      </Section>
      <Section titre="Administration & Outils">
        <Entree icone="accueil" libelle="Tableau de bord" testId="plus-accueil" onClick={() => p.onEcran('accueil', true)} />
        {outilsVisibles(p.droits, p.secondaire, 'menu').map((o) => (
          <Entree key={o.ecran} icone={o.icone} libelle={o.plus} testId={`plus-${o.ecran}`} onClick={() => p.onEcran(o.ecran)} />
        ))}
      </Section>
      <Section titre="Affichage & Session">
        <EntreeTheme theme={p.theme} onTheme={p.onTheme} />
        <EntreeSession secondaire={p.secondaire} onVerrouiller={p.onVerrouiller} court />
      </Section>
    </div>
  );
}

