// Generate: document description → PDF bytes, with the profile images the writer cannot read left
// out and named. The writer is handed in (`rendre`), so this runs in a worker, on the
// page's own thread, or under Node in tests, alike.

import type { Structure } from '../organisation/structure';
import type { DescriptionDocument } from './description';
import { formatLisiblePdf, pixelsPngIntacts } from './images';
import { construirePagePdf, type PagePdf } from './page-pdf';

export type Rendu = (page: PagePdf | object, surProgression?: (part: number) => void) => Promise<Uint8Array>;

export type ResultatGeneration =
  | { ok: true; octets: Uint8Array; avertissements: string[] }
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

/** An image that passed the byte check is still tried alone, within this delay, by a writer already loaded. */
export const DELAI_ESSAI_IMAGE_MS = 4000;

/** Left out of one document only: the image is tried again for the next one. */
export const AVERTISSEMENT_DELAI: Record<RoleImage, string> = {
  logo: "Logo laissé de côté sur ce document : sa vérification n'a pas abouti à temps (nouvel essai au prochain document).",
  signature: "Signature laissée de côté sur ce document : sa vérification n'a pas abouti à temps (nouvel essai au prochain document).",
  cachet: "Cachet laissé de côté sur ce document : sa vérification n'a pas abouti à temps (nouvel essai au prochain document).",
};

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

type Verdict = 'acceptee' | 'refusee' | 'delai';

export interface OptionsGenerateur {
  /** Loads the writer (and its fonts) before an image is timed: a cold start is not the image's fault. */
  preparer?: () => Promise<unknown>;
  delaiEssaiImageMs?: number;
}

const DELAI_DEPASSE = 'délai dépassé';

/**
 * Generator with the verdict on each image kept for the run (images are large texts, tried once).
 * Only a verdict is kept: an image whose trial ran out of time is left out of that document alone
 * and tried again for the next one.
 */
export function creerGenerateur(rendreAvecEcrivain: Rendu, options: OptionsGenerateur = {}) {
  const essais = new Map<string, Promise<Verdict>>();
  const delai = options.delaiEssaiImageMs ?? DELAI_ESSAI_IMAGE_MS;

  async function essayer(dataUrl: string): Promise<Verdict> {
    const format = formatLisiblePdf(dataUrl);
    if (!format || (format === 'png' && !(await pixelsPngIntacts(dataUrl)))) return 'refusee';
    await options.preparer?.();
    try {
      await avecDelai(rendreAvecEcrivain({ content: [{ image: dataUrl, fit: [40, 40] }] }), delai, DELAI_DEPASSE);
      return 'acceptee';
    } catch (erreur) {
      return erreur instanceof Error && erreur.message === DELAI_DEPASSE ? 'delai' : 'refusee';
    }
  }

  function verdictImage(dataUrl: string): Promise<Verdict> {
    const connu = essais.get(dataUrl);
    if (connu) return connu;
    const essai = essayer(dataUrl);
    essais.set(dataUrl, essai);
    // A time-out, or a writer that could not load, is no verdict on the image.
    essai.then(
      (v) => {
        if (v === 'delai') essais.delete(dataUrl);
      },
      () => essais.delete(dataUrl),
    );
    return essai;
  }

  /** Profile with only the images the writer reads, and the notice of each one left out. */
  async function structureImprimable(s: Structure): Promise<{ structure: Structure; avertissements: string[] }> {
    let structure = s;
    const avertissements: string[] = [];
    for (const role of rolesApplicables(s)) {
      const verdict = await verdictImage(imageDe(s, role));
      if (verdict !== 'acceptee') {
        structure = sansImage(structure, role);
        avertissements.push(verdict === 'delai' ? AVERTISSEMENT_DELAI[role] : AVERTISSEMENT_IMAGE[role]);
      }
    }
    return { structure, avertissements };
  }

  return {
    structureImprimable,
    async generer(d: DescriptionDocument, surProgression?: (part: number) => void): Promise<ResultatGeneration> {
      try {
        const { structure, avertissements } = await structureImprimable(d.structure);
        const octets = await rendreAvecEcrivain(construirePagePdf({ ...d, structure }), surProgression);
        return { ok: true, octets, avertissements };
      } catch (erreur) {
        return { ok: false, message: erreur instanceof Error ? erreur.message : String(erreur) };
      }
    },
  };
}
