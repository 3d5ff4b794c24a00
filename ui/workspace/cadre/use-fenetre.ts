import { useEffect, useLayoutEffect, useState } from 'preact/hooks';

import { clavierOuvert, estDispositionTelephone, presentationPourLargeur, type Presentation } from './presentation';

export interface MesuresFenetre {
  largeur: number;
  hauteur: number;
  presentation: Presentation;
  /** Phone layout (class `tavrin-apk-phone` on the root element). */
  telephone: boolean;
  /** On-screen keyboard taken as open (class `tavrin-kb-open`, narrow windows only). */
  clavier: boolean;
}

function mesurer(fenetre: Window): MesuresFenetre {
  const largeur = fenetre.innerWidth;
  const hauteur = fenetre.innerHeight;
  const pointeurGrossier = fenetre.matchMedia?.('(pointer: coarse)').matches ?? false;
  const visible = fenetre.visualViewport?.height ?? hauteur;
  return {
    largeur,
    hauteur,
    presentation: presentationPourLargeur(largeur),
    telephone: estDispositionTelephone({ largeur, hauteur, pointeurGrossier }),
    clavier: clavierOuvert({ largeur, hauteurInterieure: hauteur, hauteurVisible: visible, elementActif: fenetre.document.activeElement as HTMLInputElement | null }),
  };
}

const memes = (a: MesuresFenetre, b: MesuresFenetre): boolean =>
  a.largeur === b.largeur && a.hauteur === b.hauteur && a.telephone === b.telephone && a.clavier === b.clavier;

/** Window measures, kept current on resize, orientation change, viewport change and focus moves. */
export function useFenetre(fenetre: Window): MesuresFenetre {
  const [mesures, setMesures] = useState(() => mesurer(fenetre));

  useEffect(() => {
    const maj = () => setMesures((avant) => {
      const apres = mesurer(fenetre);
      return memes(avant, apres) ? avant : apres;
    });
    let minuterie: number | undefined;
    // Focus leaving a field is looked at a little later: it may be moving to the next field.
    const surSortie = () => {
      fenetre.clearTimeout(minuterie);
      minuterie = fenetre.setTimeout(maj, 40);
    };
    fenetre.addEventListener('resize', maj);
    fenetre.addEventListener('orientationchange', maj);
    fenetre.visualViewport?.addEventListener('resize', maj);
    fenetre.document.addEventListener('focusin', maj);
    fenetre.document.addEventListener('focusout', surSortie);
    return () => {
      fenetre.clearTimeout(minuterie);
      fenetre.removeEventListener('resize', maj);
      fenetre.removeEventListener('orientationchange', maj);
      fenetre.visualViewport?.removeEventListener('resize', maj);
      fenetre.document.removeEventListener('focusin', maj);
      fenetre.document.removeEventListener('focusout', surSortie);
    };
  }, [fenetre]);

  useLayoutEffect(() => {
    const racine = fenetre.document.documentElement;
    racine.classList.toggle('tavrin-apk-phone', mesures.telephone);
    racine.classList.toggle('tavrin-kb-open', mesures.clavier);
  }, [fenetre, mesures.telephone, mesures.clavier]);

  return mesures;
}
