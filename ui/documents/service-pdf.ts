// PDF service of the window: documents and training titles are rendered in one worker kept for the
// whole run (the page stays responsive and shows progress; the writer and its fonts load once);
// where no worker can start, on the page's own thread. Profile images in a format the writer cannot
// read (WebP…), or far larger than they print, are first redrawn by the browser, once per image.
// The last documents' bytes are kept by description: the viewer's Save, External and Share of the
// same document render it once. A description goes to the worker as the bytes of its compact
// text (transport-description), written a slice at a time and handed over without a copy: the
// page's thread never clones a long list's thousands of objects at once.

import type { Structure } from '../organisation/structure';
import type { DescriptionDocument } from './description';
import { creerGenerateur, imageDe, avecImage, rolesApplicables, type ResultatGeneration, type RoleImage } from './generation-pdf';
import { formatLisiblePdf } from './images';
import { pageDuTransport, transportable } from './page-transportable';
import { aReduire, reduireImage } from './reduction-image';
import { cederParMinuterie, ecrireCorps, encoderTransport, texteTransport, type Ceder, type CorpsTransport } from './transport-description';
import type { DemandeTravailleur, ReponseTravailleur } from './travailleur-pdf';

/** Time a document may take before the worker is stopped: generous, and longer for long lists. */
export const delaiRendu = (d: DescriptionDocument) => 60_000 + 25 * d.lignes.length;
/** Time for a training title or the warm-up (writer and fonts loaded on a cold worker). */
const DELAI_PAGE_MS = 60_000;

/** Documents whose bytes are kept (the one in the viewer, and the one before it). */
const DOCUMENTS_GARDES = 2;

/** Answer given to waiting documents when the worker cannot run them: they go to the page's thread. */
const TRAVAILLEUR_ABSENT = '\u0000travailleur-absent';

interface Attente {
  resoudre(r: ResultatGeneration): void;
  surProgression: ((part: number) => void) | undefined;
  minuterie: ReturnType<typeof setTimeout>;
}

export interface OptionsServicePdf {
  creerTravailleur?: () => Worker;
  /** Redraws a profile image for its role (PNG or JPEG, at most twice its print size); undefined when it cannot. */
  redessiner?: (dataUrl: string, role: RoleImage) => Promise<string | undefined>;
  delai?: (d: DescriptionDocument) => number;
  /** Gives the page back between slices of a long list's rows. */
  ceder?: Ceder;
}

const travailleurParDefaut = () => new Worker(new URL('./travailleur-pdf.ts', import.meta.url), { type: 'module' });

type SansId<T> = T extends unknown ? Omit<T, 'id'> : never;
type Demande = SansId<DemandeTravailleur>;

export function creerServicePdf(options: OptionsServicePdf = {}) {
  const creerTravailleur = options.creerTravailleur ?? travailleurParDefaut;
  const redessiner = options.redessiner ?? reduireImage;
  let travailleur: Worker | undefined;
  const delai = options.delai ?? delaiRendu;
  const ceder = options.ceder ?? cederParMinuterie;
  let sansTravailleur = !options.creerTravailleur && typeof Worker === 'undefined';
  let local: ReturnType<typeof creerGenerateur> | undefined;
  let suivant = 1;
  const attentes = new Map<number, Attente>();
  // Whether an image needs redrawing, by role and data URL: its bytes are read once, not at every document.
  const aRedessinerParUrl = new Map<string, boolean>();
  // Redrawn images by role and original data URL, for the run; a failed redraw is tried again next time.
  const redessins = new Map<string, Promise<string | undefined>>();
  // Results by description (its JSON text), the newest last; only successes stay.
  const derniers = new Map<string, Promise<ResultatGeneration>>();
  let prechauffage: Promise<ResultatGeneration> | undefined;

  const moteurLocal = () => import('./moteur-pdf');
  const surPlace = async () => {
    if (!local) {
      const { rendreOctets, prechaufferPdfMake } = await moteurLocal();
      local = creerGenerateur(rendreOctets, { preparer: prechaufferPdfMake });
    }
    return local;
  };

  function redessin(url: string, role: RoleImage): Promise<string | undefined> {
    const cle = `${role}:${url}`;
    let attente = redessins.get(cle);
    if (!attente) {
      attente = redessiner(url, role).catch(() => undefined);
      redessins.set(cle, attente);
      void attente.then((r) => {
        if (r === undefined) redessins.delete(cle);
      });
    }
    return attente;
  }

  async function imagesLisibles(s: Structure): Promise<Structure> {
    let structure = s;
    for (const role of rolesApplicables(s)) {
      const url = imageDe(s, role);
      const cle = `${role}:${url}`;
      let aRedessiner = aRedessinerParUrl.get(cle);
      if (aRedessiner === undefined) {
        aRedessiner = !formatLisiblePdf(url) || aReduire(url, role);
        aRedessinerParUrl.set(cle, aRedessiner);
      }
      if (!aRedessiner) continue;
      const redessinee = await redessin(url, role);
      if (redessinee) structure = avecImage(structure, role, redessinee);
    }
    return structure;
  }

  function arreter(resultat: ResultatGeneration) {
    travailleur?.terminate();
    travailleur = undefined;
    prechauffage = undefined;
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

  function parTravailleur(demande: Demande, ms: number, surProgression?: (part: number) => void, transfert: Transferable[] = []): Promise<ResultatGeneration> {
    return new Promise((resoudre) => {
      const id = suivant++;
      const minuterie = setTimeout(() => {
        if (!attentes.has(id)) return;
        arreter({ ok: false, message: "Le document n'a pas pu être produit dans le délai prévu." });
      }, ms);
      attentes.set(id, { resoudre, surProgression, minuterie });
      try {
        obtenirTravailleur().postMessage({ ...demande, id } as DemandeTravailleur, transfert);
      } catch {
        sansTravailleur = true;
        arreter({ ok: false, message: TRAVAILLEUR_ABSENT });
      }
    });
  }

  /** `cle`: the text of `d` itself, sent as it is when no image was redrawn. */
  async function produire(d: DescriptionDocument, corps: CorpsTransport, cle: string, surProgression?: (part: number) => void): Promise<ResultatGeneration> {
    const structure = await imagesLisibles(d.structure);
    const description = structure === d.structure ? d : { ...d, structure };
    if (!sansTravailleur) {
      const octets = encoderTransport(description === d ? cle : texteTransport(description, corps));
      const r = await parTravailleur({ genre: 'document', octets }, delai(description), surProgression, [octets.buffer]);
      if (r.ok || r.message !== TRAVAILLEUR_ABSENT) return r;
    }
    return (await surPlace()).generer(description, surProgression);
  }

  function garder(cle: string, resultat: Promise<ResultatGeneration>) {
    derniers.delete(cle);
    derniers.set(cle, resultat);
    while (derniers.size > DOCUMENTS_GARDES) derniers.delete(derniers.keys().next().value as string);
    void resultat.then((r) => {
      if (!r.ok && derniers.get(cle) === resultat) derniers.delete(cle);
    });
  }

  return {
    /**
     * Generate: description → PDF bytes. The same description again (the viewer's Save, then
     * External or Share) answers the bytes already made; they are shared, never to be changed.
     */
    async generer(d: DescriptionDocument, surProgression?: (part: number) => void): Promise<ResultatGeneration> {
      const corps = await ecrireCorps(d, ceder);
      const cle = texteTransport(d, corps);
      const connu = derniers.get(cle);
      if (connu) {
        garder(cle, connu);
        return connu;
      }
      const resultat = produire(d, corps, cle, surProgression);
      garder(cle, resultat);
      return resultat;
    },

    /** Render a page description of the writer as data (training titles): see page-transportable. */
    async rendrePage(page: Record<string, unknown>): Promise<Uint8Array> {
      if (!transportable(page)) throw new Error('Page PDF non transmissible au moteur.');
      if (!sansTravailleur) {
        const r = await parTravailleur({ genre: 'page', page }, DELAI_PAGE_MS);
        if (r.ok) return r.octets;
        if (r.message !== TRAVAILLEUR_ABSENT) throw new Error(r.message);
      }
      return (await moteurLocal()).rendreOctets(pageDuTransport(page));
    },

    /**
     * Loads the writer and its fonts in the worker and renders a one-row document, so that the first
     * real document finds them ready. Once per run; a failure is tried again on the next call.
     */
    prechauffer(): Promise<ResultatGeneration> {
      if (sansTravailleur) return Promise.resolve({ ok: true, octets: new Uint8Array(0), avertissements: [] });
      prechauffage ??= parTravailleur({ genre: 'prechauffage' }, DELAI_PAGE_MS).then((r) => {
        if (!r.ok) prechauffage = undefined;
        return r;
      });
      return prechauffage;
    },
  };
}

export type ServiceGenerationPdf = ReturnType<typeof creerServicePdf>;

let duProgramme: ServiceGenerationPdf | undefined;

/**
 * The one PDF service of the run, shared by every workspace: locking and unlocking again keeps the
 * worker, its loaded writer and fonts, and the verdicts on the profile's images.
 */
export function servicePdfDuProgramme(): ServiceGenerationPdf {
  duProgramme ??= creerServicePdf();
  return duProgramme;
}
