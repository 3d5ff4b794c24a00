// The application maker's identity: training titles are issued in its name (never the user's
// organisation), and the About screen presents it. The images are drawn as SVG: the PDF writer
// lays them out as vector drawings, the screens show them as data URLs.

import logoMarque from '../../assets/medias/logos/logo-marque.svg?raw';
import signature from '../../assets/medias/logos/signature-editeur.svg?raw';
import cachet from '../../assets/medias/logos/cachet-editeur.svg?raw';

export const IDENTITE_EDITEUR = Object.freeze({
  marque: 'TAVRIN',
  slogan: "Logiciels de gestion hors ligne pour les entreprises d'Afrique centrale",
  numeroAssistance: '+242 06 512 47 80',
  signataireTitre: 'Directeur Général',
  signataireNom: 'Serge-Alain NKOUKA',
  siteWeb: 'www.tavrin-logiciels.cg',
  /** SVG markup of the brand logo, the handwritten signature and the round stamp. */
  logoSvg: logoMarque,
  signatureSvg: signature,
  cachetSvg: cachet,
});

/** The city printed on every training title, whatever the organisation profile says. */
export const VILLE_TITRES = 'Brazzaville';

/** An SVG drawing as a data URL for an <img>. */
export const svgEnDataUrl = (svg: string): string => `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
