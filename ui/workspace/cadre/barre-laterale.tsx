import type { Droits } from '../../access/droits';
import { CATALOGUE } from '../../records/catalogue';
import type { NomEcran } from '../navigation';
import { nomCourtModule, outilsVisibles } from './entrees';
import { Icone } from './icone';

export interface PropsBarreLaterale {
  large: boolean;
  ecran: NomEcran;
  moduleId: string;
  droits: Droits;
  secondaire: boolean;
  onEcran(ecran: Exclude<NomEcran, 'module'>): void;
  onModule(id: string): void;
}

function Entree(props: { icone: string; libelle: string; titre?: string; actif: boolean; testId?: string; onClick(): void }) {
  return (
    <button
      type="button"
      class={`tavrin-nav-entree${props.actif ? ' tavrin-actif' : ''}`}
      aria-current={props.actif ? 'page' : undefined}
      title={props.titre ?? props.libelle}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      <Icone nom={props.icone} />
      <span>{props.libelle}</span>
    </button>
  );
}

/** Side bar: 80 px with short labels on medium windows, 248 px with full names on wide ones. */
export function BarreLaterale(p: PropsBarreLaterale) {
  return (
    <nav class={`tavrin-barre-laterale ${p.large ? 'tavrin-large' : 'tavrin-moyenne'}`} aria-label="Navigation principale">
      <Entree icone="accueil" libelle="Accueil" actif={p.ecran === 'accueil'} testId="nav-accueil" onClick={() => p.onEcran('accueil')} />
      {CATALOGUE.map((m) => (
        <Entree
          key={m.id}
          icone={m.icone}
          libelle={p.large ? m.nom : nomCourtModule(m)}
          titre={m.nom}
          actif={p.ecran === 'module' && p.moduleId === m.id}
          testId={`nav-${m.id}`}
          onClick={() => p.onModule(m.id)}
        />
      ))}
      {outilsVisibles(p.droits, p.secondaire, 'barre').map((o) => (
        <Entree key={o.ecran} icone={o.icone} libelle={o.barre} actif={p.ecran === o.ecran} testId={`nav-${o.ecran}`} onClick={() => p.onEcran(o.ecran)} />
      ))}
    </nav>
  );
}
