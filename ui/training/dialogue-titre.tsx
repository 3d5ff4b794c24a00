// Preview of a training title: the same parts as the PDF page in screen units, then
// "Télécharger en PDF officiel".

import { useEffect } from 'preact/hooks';

import { IDENTITE_EDITEUR, svgEnDataUrl } from './editeur';
import { enonceApercu, enteteDialogue, intituleTitre, ligneFaitA, type DescriptionTitre } from './titres';

export interface PropsDialogueTitre {
  titre: DescriptionTitre;
  occupe: boolean;
  onFermer(): void;
  onTelecharger(): void;
}

export function DialogueTitre({ titre, occupe, onFermer, onTelecharger }: PropsDialogueTitre) {
  const e = IDENTITE_EDITEUR;

  // Back (the window's `tavrin-back-module`) closes the dialog before it leaves the screen.
  useEffect(() => {
    const surRetour = (ev: Event) => {
      ev.preventDefault();
      onFermer();
    };
    window.addEventListener('tavrin-back-module', surRetour);
    return () => window.removeEventListener('tavrin-back-module', surRetour);
  }, [onFermer]);

  return (
    <div class="tavrin-voile">
      <div class="tavrin-dialogue tavrin-dialogue-titre" role="dialog" aria-modal="true" aria-labelledby="titre-apercu-formation" data-testid="apercu-titre">
        <div class="tavrin-dialogue-titre-tete">
          <h2 id="titre-apercu-formation">{enteteDialogue(titre)}</h2>
          <button type="button" class="tavrin-bouton" data-testid="fermer-apercu-titre" onClick={onFermer}>
            Fermer
          </button>
        </div>

        <div class="tavrin-titre-feuille" data-testid="feuille-titre">
          <div class="tavrin-titre-barre" />
          <div class="tavrin-titre-entete">
            <div>
              <strong class="tavrin-titre-marque">{e.marque}</strong>
              <em>{e.slogan}</em>
              <span>
                WhatsApp officiel : <span class="tavrin-sans-coupure">{e.numeroAssistance}</span>
              </span>
            </div>
            <img src={svgEnDataUrl(e.logoSvg)} alt={`Logo ${e.marque}`} class="tavrin-titre-logo" />
            <div class="tavrin-titre-droite">
              <strong>Réf. : {titre.reference}</strong>
              <span>Réussite : {titre.dateReussite}</span>
              <span>Délivré le : {titre.dateDelivrance}</span>
            </div>
          </div>
          <h3 class="tavrin-titre-intitule">{intituleTitre(titre)}</h3>
          <p class="tavrin-titre-apprenant" data-testid="apprenant-titre">{titre.apprenant}</p>
          <p class="tavrin-titre-enonce">{enonceApercu(titre)}</p>
          <div class="tavrin-titre-signature">
            <span>{ligneFaitA(titre)}</span>
            <strong class="tavrin-titre-pour">POUR {e.marque}</strong>
            <strong class="tavrin-titre-fonction">{e.signataireTitre}</strong>
            <div class="tavrin-titre-images">
              <img src={svgEnDataUrl(e.signatureSvg)} alt="Signature" class="tavrin-titre-signature-image" />
              <img src={svgEnDataUrl(e.cachetSvg)} alt="Cachet" class="tavrin-titre-cachet" />
            </div>
            <div class="tavrin-titre-filet" />
            <strong class="tavrin-titre-signataire">{e.signataireNom}</strong>
          </div>
        </div>

        <div class="tavrin-dialogue-actions">
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="telecharger-titre-pdf" disabled={occupe} onClick={onTelecharger}>
            {occupe ? 'Génération du PDF…' : 'Télécharger en PDF officiel'}
          </button>
        </div>
      </div>
    </div>
  );
}
