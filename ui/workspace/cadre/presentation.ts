// Which presentation the window gets: narrow, medium or wide by its width, the phone layout,
// and whether the on-screen keyboard is taken to be open. Pure over measured values.

export type Presentation = 'etroit' | 'moyen' | 'large';

export const LARGEUR_MOYENNE_MIN = 640;
export const LARGEUR_LARGE_MIN = 1024;

export function presentationPourLargeur(largeur: number): Presentation {
  if (largeur < LARGEUR_MOYENNE_MIN) return 'etroit';
  if (largeur < LARGEUR_LARGE_MIN) return 'moyen';
  return 'large';
}

/** A landscape phone: coarse pointer, short and not too wide. */
export function estTelephonePaysage(mesures: { largeur: number; hauteur: number; pointeurGrossier: boolean }): boolean {
  return mesures.pointeurGrossier && mesures.hauteur <= 500 && mesures.largeur <= 920;
}

/** The phone layout (class `tavrin-apk-phone`). */
export function estDispositionTelephone(mesures: { largeur: number; hauteur: number; pointeurGrossier: boolean }): boolean {
  return mesures.largeur <= 639 || estTelephonePaysage(mesures);
}

const TYPES_SANS_CLAVIER = new Set(['checkbox', 'range', 'file']);

/** Whether a focused element brings up the on-screen keyboard. */
export function elementAvecClavier(element: { tagName: string; type?: string } | null | undefined): boolean {
  if (!element) return false;
  const balise = element.tagName.toLowerCase();
  if (balise === 'textarea' || balise === 'select') return true;
  if (balise !== 'input') return false;
  return !TYPES_SANS_CLAVIER.has((element.type ?? 'text').toLowerCase());
}

/** Class `tavrin-kb-open`: only below 640 px, when the visible viewport shrank or a field has the focus. */
export function clavierOuvert(mesures: {
  largeur: number;
  hauteurInterieure: number;
  hauteurVisible: number;
  elementActif: { tagName: string; type?: string } | null | undefined;
}): boolean {
  if (mesures.largeur >= LARGEUR_MOYENNE_MIN) return false;
  if (mesures.hauteurInterieure > 0 && mesures.hauteurVisible < 0.78 * mesures.hauteurInterieure) return true;
  return elementAvecClavier(mesures.elementActif);
}
