// Fitting a one-line title into its box: shrink the size first, then tighten the letter
// spacing, then shrink to the smallest size. Pure over a small measuring interface.

export interface TitreMesurable {
  /** Width of the title's box, in px. */
  largeurBoite(): number;
  /** Width the text needs on one line, in px. */
  largeurTexte(): number;
  /** Sets the font size (px) and the letter spacing (em; null clears it). */
  appliquer(taillePx: number, espacementEm: number | null): void;
}

export interface ReglageTitre {
  taillePx: number;
  espacementEm: number | null;
}

const arrondi = (valeur: number, decimales: number): number => {
  const facteur = 10 ** decimales;
  return Math.round(valeur * facteur) / facteur;
};

export const TAILLE_PALIER_PX = 11.2;
const ESSAIS_MAX = 60;

export function ajusterTitre(titre: TitreMesurable, minPx = 10, maxPx = 17, espacementMinEm = -0.04): ReglageTitre {
  let taille = maxPx;
  let espacement: number | null = null;
  titre.appliquer(taille, espacement);
  if (titre.largeurBoite() < 40) return { taillePx: taille, espacementEm: espacement };
  const palier = Math.max(minPx, TAILLE_PALIER_PX);
  for (let essai = 0; essai < ESSAIS_MAX && titre.largeurTexte() > titre.largeurBoite() + 0.5; essai++) {
    const actuel = espacement ?? 0;
    if (taille > palier) taille = Math.max(palier, arrondi(taille - 0.4, 2));
    else if (actuel > espacementMinEm) espacement = Math.max(espacementMinEm, arrondi(actuel - 0.005, 3));
    else if (taille > minPx) taille = Math.max(minPx, arrondi(taille - 0.3, 2));
    else break;
    titre.appliquer(taille, espacement);
  }
  return { taillePx: taille, espacementEm: espacement };
}

/** Adapter for a DOM element shown on one line (white-space: nowrap; overflow: hidden). */
export function titreDuDom(element: HTMLElement): TitreMesurable {
  return {
    largeurBoite: () => element.clientWidth,
    largeurTexte: () => element.scrollWidth,
    appliquer(taille, espacement) {
      element.style.fontSize = `${taille}px`;
      element.style.letterSpacing = espacement === null ? '' : `${espacement}em`;
    },
  };
}
