// Images of the profile (logo, signature, stamp): which member and flag each row drives. Pure.
// The content of a chosen file is checked by verifierImage (organisation/image).

import type { Structure } from '../../organisation/structure';

export const TYPES_IMAGES_ACCEPTES = 'image/png,image/jpeg,image/webp';
export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_RETOUR_MANUSCRIT =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

export type Visuel = 'logo' | 'signature' | 'cachet';

export interface LigneVisuel {
  visuel: Visuel;
  image: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
  drapeau: 'afficherLogo' | 'apposerSignature' | 'apposerCachet';
  bouton: string;
  caseACocher: string;
  largeurMaxPx: number;
}

export const LIGNES_VISUELS: readonly LigneVisuel[] = Object.freeze([
  { visuel: 'logo', image: 'logoDataUrl', drapeau: 'afficherLogo', bouton: 'Importer mon logo', caseACocher: 'Afficher mon logo sur les PDF', largeurMaxPx: 80 },
  { visuel: 'signature', image: 'signatureDataUrl', drapeau: 'apposerSignature', bouton: 'Importer ma signature', caseACocher: 'Apposer ma signature', largeurMaxPx: 80 },
  { visuel: 'cachet', image: 'cachetDataUrl', drapeau: 'apposerCachet', bouton: 'Importer mon cachet', caseACocher: 'Apposer mon cachet', largeurMaxPx: 44 },
] as const);

/** An imported image is stored in its member and its flag is set. */
export function avecVisuel(structure: Structure, ligne: LigneVisuel, dataUrl: string): Structure {
  return { ...structure, [ligne.image]: dataUrl, [ligne.drapeau]: true };
}

/** "Retour au manuscrit": the signature and the stamp are no longer applied; the images stay. */
export function retourAuManuscrit(structure: Structure): Structure {
  return { ...structure, apposerSignature: false, apposerCachet: false };
}
