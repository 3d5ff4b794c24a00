// Generate: document description → PDF bytes in Base64, with the profile images the writer cannot
// read left out and named. The writer is handed in (`rendre`), so this runs in a worker, on the
// page's own thread, or under Node in tests, alike.

import type { Structure } from '../organisation/structure';
import type { DescriptionDocument } from './description';
import { formatLisiblePdf, pixelsPngIntacts } from './images';
import { construirePagePdf, type PagePdf } from './page-pdf';

export type Rendu = (page: PagePdf | object, surProgression?: (part: number) => void) => Promise<string>;

export type ResultatGeneration =
  | { ok: true; base64: string; avertissements: string[] }
  | { ok: false; message: string };

export type RoleImage = 'logo' | 'signature' | 'cachet';

const MEMBRES: Record<RoleImage, { image: 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl'; drapeau: 'afficherLogo' | 'apposerSignature' | 'apposerCachet' }> = {
  logo: { image: 'logoDataUrl', drapeau: 'afficherLogo' },
  signature: { image: 'signatureDataUrl', drapeau: 'apposerSignature' },
  cachet: { image: 'cachetDataUrl', drapeau: 'apposerCachet' },
};

export const AVERTISSEMENT_IMAGE: Record<RoleImage, string> = {
  logo: 'Logo illisible, laissé de côté sur le document.',
  signature: 'Signature illisible, laissée de côté sur le document.',
  cachet: 'Cachet illisible, laissé de côté sur le document.',
};

/** An image that passed the byte check is still tried alone, once per run, within this delay. */
export const DELAI_ESSAI_IMAGE_MS = 4000;

export function avecDelai<T>(promesse: Promise<T>, ms: number, message: string): Promise<T> {
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  const delai = new Promise<never>((_, rejeter) => {
    minuterie = setTimeout(() => rejeter(new Error(message)), ms);
  });
  return Promise.race([promesse, delai]).finally(() => clearTimeout(minuterie));
}

/** Images applying on a profile (switch on and image present), by role. */
export function rolesApplicables(s: Structure): RoleImage[] {
  return (Object.keys(MEMBRES) as RoleImage[]).filter((r) => s[MEMBRES[r].drapeau] && Boolean(s[MEMBRES[r].image]));
}

export function sansImage(s: Structure, role: RoleImage): Structure {
  const copie = { ...s, [MEMBRES[role].drapeau]: false };
  delete copie[MEMBRES[role].image];
  return copie;
}

export const imageDe = (s: Structure, role: RoleImage) => s[MEMBRES[role].image] ?? '';

export function avecImage(s: Structure, role: RoleImage, dataUrl: string): Structure {
  return { ...s, [MEMBRES[role].image]: dataUrl };
}

/** Generator with the outcome of each image trial kept for the run (images are large texts, tried once). */
export function creerGenerateur(rendreAvecEcrivain: Rendu) {
  const essais = new Map<string, Promise<boolean>>();

  function imageAcceptee(dataUrl: string): Promise<boolean> {
    let essai = essais.get(dataUrl);
    if (!essai) {
      const page = { content: [{ image: dataUrl, fit: [40, 40] }] };
      const format = formatLisiblePdf(dataUrl);
      const essayer = async () => {
        if (!format || (format === 'png' && !(await pixelsPngIntacts(dataUrl)))) return false;
        await avecDelai(rendreAvecEcrivain(page), DELAI_ESSAI_IMAGE_MS, 'délai dépassé');
        return true;
      };
      essai = essayer().catch(() => false);
      essais.set(dataUrl, essai);
    }
    return essai;
  }

  /** Profile with only the images the writer reads, and the notice of each one left out. */
  async function structureImprimable(s: Structure): Promise<{ structure: Structure; avertissements: string[] }> {
    let structure = s;
    const avertissements: string[] = [];
    for (const role of rolesApplicables(s)) {
      if (!(await imageAcceptee(imageDe(s, role)))) {
        structure = sansImage(structure, role);
        avertissements.push(AVERTISSEMENT_IMAGE[role]);
      }
    }
    return { structure, avertissements };
  }

  return {
    structureImprimable,
    async generer(d: DescriptionDocument, surProgression?: (part: number) => void): Promise<ResultatGeneration> {
      try {
        const { structure, avertissements } = await structureImprimable(d.structure);
        const base64 = await rendreAvecEcrivain(construirePagePdf({ ...d, structure }), surProgression);
        return { ok: true, base64, avertissements };
      } catch (erreur) {
        return { ok: false, message: erreur instanceof Error ? erreur.message : String(erreur) };
      }
    },
  };
}
