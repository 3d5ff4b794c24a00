// PDF service of the window: documents are rendered in a worker (the page stays responsive and
// shows progress); where no worker can start, on the page's own thread. Images in a format the
// writer cannot read (WebP…) are first redrawn as PNG by the browser.

import type { Structure } from '../organisation/structure';
import type { DescriptionDocument } from './description';
import { creerGenerateur, imageDe, avecImage, rolesApplicables, avecDelai, type ResultatGeneration } from './generation-pdf';
import { formatLisiblePdf } from './images';
import type { DemandeTravailleur, ReponseTravailleur } from './travailleur-pdf';

/** Time a document may take before the worker is stopped: generous, and longer for long lists. */
export const delaiRendu = (d: DescriptionDocument) => 60_000 + 25 * d.lignes.length;

/** Redraws an image the browser can show as a PNG data URL; undefined when it cannot. */
export async function redessinerEnPng(dataUrl: string): Promise<string | undefined> {
  try {
    const image = new Image();
    image.src = dataUrl;
    await avecDelai(image.decode(), 4000, 'délai dépassé');
    if (!image.naturalWidth || !image.naturalHeight) return undefined;
    const toile = document.createElement('canvas');
    toile.width = image.naturalWidth;
    toile.height = image.naturalHeight;
    const contexte = toile.getContext('2d');
    if (!contexte) return undefined;
    contexte.drawImage(image, 0, 0);
    return toile.toDataURL('image/png');
  } catch {
    return undefined;
  }
}

async function imagesLisibles(s: Structure, redessiner: (url: string) => Promise<string | undefined>): Promise<Structure> {
  let structure = s;
  for (const role of rolesApplicables(s)) {
    const url = imageDe(s, role);
    if (formatLisiblePdf(url)) continue;
    const png = await redessiner(url);
    if (png) structure = avecImage(structure, role, png);
  }
  return structure;
}

/** Answer given to waiting documents when the worker cannot run them: they go to the page's thread. */
const TRAVAILLEUR_ABSENT = '\u0000travailleur-absent';

interface Attente {
  resoudre(r: ResultatGeneration): void;
  surProgression: ((part: number) => void) | undefined;
  minuterie: ReturnType<typeof setTimeout>;
}

export interface OptionsServicePdf {
  creerTravailleur?: () => Worker;
  redessiner?: (dataUrl: string) => Promise<string | undefined>;
  delai?: (d: DescriptionDocument) => number;
}

const travailleurParDefaut = () => new Worker(new URL('./travailleur-pdf.ts', import.meta.url), { type: 'module' });

export function creerServicePdf(options: OptionsServicePdf = {}) {
  const creerTravailleur = options.creerTravailleur ?? travailleurParDefaut;
  const redessiner = options.redessiner ?? redessinerEnPng;
  let travailleur: Worker | undefined;
  const delai = options.delai ?? delaiRendu;
  let sansTravailleur = !options.creerTravailleur && typeof Worker === 'undefined';
  let local: ReturnType<typeof creerGenerateur> | undefined;
  let suivant = 1;
  const attentes = new Map<number, Attente>();

  const surPlace = async () => {
    if (!local) {
      const { rendre, prechaufferPdfMake } = await import('./moteur-pdf');
      local = creerGenerateur(rendre, { preparer: prechaufferPdfMake });
    }
    return local;
  };

  function arreter(resultat: ResultatGeneration) {
    travailleur?.terminate();
    travailleur = undefined;
    for (const [id, a] of attentes) {
      clearTimeout(a.minuterie);
      attentes.delete(id);
      a.resoudre(resultat);
    }
  }

  function obtenirTravailleur(): Worker {
    if (travailleur) return travailleur;
    const t = creerTravailleur();
    t.onmessage = (evenement: MessageEvent<ReponseTravailleur>) => {
      const reponse = evenement.data;
      const attente = attentes.get(reponse.id);
      if (!attente) return;
      if ('progression' in reponse) {
        attente.surProgression?.(reponse.progression);
        return;
      }
      clearTimeout(attente.minuterie);
      attentes.delete(reponse.id);
      attente.resoudre(reponse.resultat);
    };
    t.onerror = (evenement) => {
      evenement.preventDefault();
      // A worker that cannot start (or dies) leaves its documents to the page's own thread.
      sansTravailleur = true;
      arreter({ ok: false, message: TRAVAILLEUR_ABSENT });
    };
    travailleur = t;
    return t;
  }

  function parTravailleur(d: DescriptionDocument, surProgression?: (part: number) => void): Promise<ResultatGeneration> {
    return new Promise((resoudre) => {
      const id = suivant++;
      const minuterie = setTimeout(() => {
        if (!attentes.has(id)) return;
        arreter({ ok: false, message: "Le document n'a pas pu être produit dans le délai prévu." });
      }, delai(d));
      attentes.set(id, { resoudre, surProgression, minuterie });
      try {
        obtenirTravailleur().postMessage({ id, description: d } satisfies DemandeTravailleur);
      } catch {
        sansTravailleur = true;
        arreter({ ok: false, message: TRAVAILLEUR_ABSENT });
      }
    });
  }

  return {
    async generer(d: DescriptionDocument, surProgression?: (part: number) => void): Promise<ResultatGeneration> {
      const description = { ...d, structure: await imagesLisibles(d.structure, redessiner) };
      if (!sansTravailleur) {
        const r = await parTravailleur(description, surProgression);
        if (r.ok || r.message !== TRAVAILLEUR_ABSENT) return r;
      }
      return (await surPlace()).generer(description, surProgression);
    },
  };
}

export type ServiceGenerationPdf = ReturnType<typeof creerServicePdf>;
