// About screen: the application, its version and purpose, and its maker.

import { IDENTITE_APPLICATION } from '../records/catalogue';
import { IDENTITE_EDITEUR, svgEnDataUrl } from './editeur';
import './formation.css';

export function EcranAPropos() {
  const a = IDENTITE_APPLICATION;
  const e = IDENTITE_EDITEUR;
  return (
    <section class="tavrin-apropos" data-testid="ecran-apropos">
      <div class="tavrin-apropos-tete">
        <img class="tavrin-apropos-logo-app" src="medias/logos/logo-application.svg" alt={`Logo ${a.nom}`} />
        <span class="tavrin-apropos-logo-marque">
          <img src={svgEnDataUrl(e.logoSvg)} alt={`Logo officiel ${e.marque}`} />
        </span>
        <div>
          <h1>À propos — {a.nom}</h1>
          <p class="tavrin-apropos-version">Version publique {a.version}</p>
        </div>
      </div>

      <p class="tavrin-apropos-finalite">{a.finalite}</p>

      <ul class="tavrin-apropos-faits">
        <li>
          <strong>Version publique :</strong> {a.version}
        </li>
        <li>
          <strong>Assistance officielle TAVRIN (WhatsApp) :</strong> {e.numeroAssistance}
        </li>
        <li>
          <strong>Portail officiel :</strong> {e.siteWeb}
        </li>
      </ul>

      <hr class="tavrin-apropos-filet" />

      <article class="tavrin-apropos-editeur" data-testid="carte-editeur">
        <span class="tavrin-apropos-editeur-titre">Éditeur officiel</span>
        <em>{e.slogan}</em>
        <div class="tavrin-apropos-signature">
          <strong class="tavrin-titre-pour">POUR {e.marque}</strong>
          <strong class="tavrin-apropos-fonction">{e.signataireTitre}</strong>
          <div class="tavrin-apropos-images">
            <img src={svgEnDataUrl(e.signatureSvg)} alt="Signature" class="tavrin-apropos-signature-image" />
            <img src={svgEnDataUrl(e.cachetSvg)} alt="Cachet" class="tavrin-apropos-cachet" />
          </div>
          <div class="tavrin-apropos-degrade" />
          <strong class="tavrin-apropos-nom">{e.signataireNom}</strong>
        </div>
      </article>
    </section>
  );
}
