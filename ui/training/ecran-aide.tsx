// Help screen: a short offline guide, "Prise en main" then one page per module of the catalogue.

import { useState } from 'preact/hooks';

import { CATALOGUE, IDENTITE_APPLICATION, trouverModuleParId } from '../records/catalogue';
import { boutonsPagesAide, CARTES_PRISE_EN_MAIN, PAGE_PRISE_EN_MAIN, pageModuleAide, type Paragraphe } from './aide';
import { IDENTITE_EDITEUR } from './editeur';
import './formation.css';

export interface PropsEcranAide {
  onFormation(): void;
  onModule(moduleId: string): void;
}

const Icone = ({ nom, taille }: { nom: string; taille: number }) => (
  <img class="tavrin-icone" src={`icones/${nom}.svg`} alt="" width={taille} height={taille} aria-hidden="true" />
);

function Texte({ p }: { p: Paragraphe }) {
  return <>{p.map((f, i) => (f.gras ? <strong key={i}>{f.texte}</strong> : f.texte))}</>;
}

export function EcranAide({ onFormation, onModule }: PropsEcranAide) {
  // Each visit opens on "Prise en main": the page shown is not remembered.
  const [page, setPage] = useState(PAGE_PRISE_EN_MAIN);
  const module = page === PAGE_PRISE_EN_MAIN ? undefined : trouverModuleParId(page);
  const contenu = module ? pageModuleAide(module) : undefined;

  return (
    <section class="tavrin-aide" data-testid="ecran-aide">
      <h1>Aide interactive hors ligne — {IDENTITE_APPLICATION.nom}</h1>
      <p class="tavrin-aide-sous-titre">
        Guide pas-à-pas disponible sans Internet · Assistance WhatsApp : <strong>{IDENTITE_EDITEUR.numeroAssistance}</strong>
      </p>
      <div class="tavrin-actions">
        <button type="button" class="tavrin-bouton tavrin-principal tavrin-bouton-avec-icone" data-testid="aide-ouvrir-formation" onClick={onFormation}>
          <Icone nom="formation" taille={18} />
          Ouvrir la Formation
        </button>
      </div>

      <div class="tavrin-aide-pages" role="tablist" aria-label="Pages du guide">
        {boutonsPagesAide(CATALOGUE).map((b) => (
          <button
            key={b.id}
            type="button"
            role="tab"
            aria-selected={b.id === page}
            class={`tavrin-aide-page${b.id === page ? ' tavrin-aide-page-active' : ''}`}
            data-testid={`aide-page-${b.id}`}
            onClick={() => setPage(b.id)}
          >
            {b.icone && <Icone nom={b.icone} taille={15} />}
            {b.libelle}
          </button>
        ))}
      </div>

      {!contenu &&
        CARTES_PRISE_EN_MAIN.map((c) => (
          <article key={c.titre} class="tavrin-aide-carte">
            <h2>{c.titre}</h2>
            <p>
              <Texte p={c.corps} />
            </p>
          </article>
        ))}

      {module && contenu && (
        <article class="tavrin-aide-carte" data-testid={`aide-module-${module.id}`}>
          <h2>{contenu.titre}</h2>
          <p>
            <Texte p={contenu.objet} />
          </p>
          <ol class="tavrin-aide-etapes">
            {contenu.etapes.map((e, i) => (
              <li key={i} data-testid={`aide-etape-${i + 1}`}>
                <Texte p={e} />
              </li>
            ))}
          </ol>
          <button type="button" class="tavrin-bouton tavrin-principal tavrin-bouton-avec-icone" data-testid="aide-ouvrir-module" onClick={() => onModule(module.id)}>
            <Icone nom={module.icone} taille={18} />
            {contenu.boutonOuvrir}
          </button>
        </article>
      )}
    </section>
  );
}
