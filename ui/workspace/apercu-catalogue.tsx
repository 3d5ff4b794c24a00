import {
  CATALOGUE,
  IDENTITE_APPLICATION,
  calculerChamps,
  evaluerIndicateur,
  type DefinitionModule,
} from '../records/catalogue';

// Money as the documents show it: grouped digits with no-break spaces.
function montant(valeur: number): string {
  const entier = Math.round(valeur);
  const chiffres = String(Math.abs(entier)).replace(/\B(?=(\d{3})+(?!\d))/g, '\u00a0');
  return `${entier < 0 ? '-' : ''}${chiffres}\u00a0FCFA`;
}

function CarteModule({ module }: { module: DefinitionModule }) {
  const exemples = module.exemples.map((exemple) => calculerChamps(module, exemple));
  return (
    <section class="tavrin-carte-module" data-testid={`apercu-${module.id}`}>
      <h2>
        <img class="tavrin-icone" src={`icones/${module.icone}.svg`} alt="" />
        {module.nom}
      </h2>
      <ul class="tavrin-indicateurs">
        {module.indicateurs.map((indicateur) => {
          const valeur = evaluerIndicateur(indicateur, exemples);
          return (
            <li key={indicateur.libelle}>
              <span>{indicateur.libelle}</span>
              <span class="tavrin-valeur">{indicateur.estMontant ? montant(valeur) : String(valeur)}</span>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

/** The five modules with their indicators over the example records. */
export function ApercuCatalogue({ noyauPresent }: { noyauPresent: boolean }) {
  return (
    <main class="tavrin-apercu">
      <h1 data-testid="titre-app-header">{IDENTITE_APPLICATION.nom}</h1>
      <p class="tavrin-sous-titre">
        Version {IDENTITE_APPLICATION.version} — indicateurs calculés sur les exemples
        {noyauPresent ? ' — programme de bureau' : ''}
      </p>
      <div class="tavrin-modules">
        {CATALOGUE.map((module) => (
          <CarteModule key={module.id} module={module} />
        ))}
      </div>
    </main>
  );
}
