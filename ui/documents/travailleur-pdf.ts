// Worker that lays out and renders every PDF of the window (documents and training titles), so
// that a long list never freezes the page. It receives plain data (no function crosses over): a
// document as the bytes of its compact text (transport-description), a page as data. It answers
// the PDF bytes, handed over without a copy. Requests run one after the other: an image trial is
// never timed while another document holds the thread. The warm-up, after loading the writer,
// lays out a small list, and gives way as soon as a real request waits.

import { descriptionPrechauffage } from './document-prechauffage';
import { creerGenerateur, type ResultatGeneration } from './generation-pdf';
import { mesurer, prechaufferPdfMake, rendreOctets } from './moteur-pdf';
import { pageDuTransport } from './page-transportable';
import { lireTransport } from './transport-description';

/**
 * Lists laid out by the warm-up once the writer is loaded, while nothing else waits: one, so that
 * an old phone or a busy two-core machine is not kept busy for seconds by a document nobody asked.
 */
export const TOURS_PRECHAUFFAGE = 1;
/** Mark of the worker's timeline when its warm-up is over (finished, or cut short by a request). */
export const MARQUE_PRECHAUFFE = 'tavrin-pdf-prechauffe';
/** Mark of each warm-up list laid out. */
export const MARQUE_TOUR = 'tavrin-pdf-prechauffage-tour';

export type DemandeTravailleur =
  | { id: number; genre: 'document'; octets: Uint8Array }
  | { id: number; genre: 'page'; page: Record<string, unknown> }
  | { id: number; genre: 'prechauffage' };
export type ReponseTravailleur = { id: number; progression: number } | { id: number; resultat: ResultatGeneration };

interface PorteeTravailleur {
  onmessage: ((evenement: MessageEvent<DemandeTravailleur>) => void) | null;
  postMessage(message: ReponseTravailleur, transfert?: Transferable[]): void;
}

const portee = globalThis as unknown as PorteeTravailleur;
const generateur = creerGenerateur(rendreOctets, { preparer: prechaufferPdfMake });

const texteErreur = (erreur: unknown) => (erreur instanceof Error ? erreur.message : String(erreur));

async function traiter(demande: DemandeTravailleur): Promise<ResultatGeneration> {
  const { id } = demande;
  switch (demande.genre) {
    case 'prechauffage': {
      const debutPrechauffage = performance.now();
      try {
        await prechaufferPdfMake();
      } catch (erreur) {
        return { ok: false, message: texteErreur(erreur) };
      }
      // The first real list then runs on compiled layout code and a grown heap. A failure here
      // is no failure of the writer, which is loaded: the warm-up simply stops.
      mesurer('tavrin-pdf-prechauffage-ecrivain', debutPrechauffage);
      for (let tour = 0; tour < TOURS_PRECHAUFFAGE; tour++) {
        await new Promise((r) => setTimeout(r, 0));
        if (enAttente > 0) break;
        if (!(await generateur.generer(descriptionPrechauffage(tour))).ok) break;
        performance.mark(MARQUE_TOUR);
      }
      mesurer('tavrin-pdf-prechauffage', debutPrechauffage);
      performance.mark(MARQUE_PRECHAUFFE);
      return { ok: true, octets: new Uint8Array(0), avertissements: [] };
    }
    case 'page':
      try {
        return { ok: true, octets: await rendreOctets(pageDuTransport(demande.page)), avertissements: [] };
      } catch (erreur) {
        return { ok: false, message: texteErreur(erreur) };
      }
    case 'document': {
      let derniere = -1;
      let description;
      const debut = performance.now();
      try {
        description = lireTransport(demande.octets);
      } catch (erreur) {
        return { ok: false, message: texteErreur(erreur) };
      }
      mesurer('tavrin-pdf-lecture', debut);
      return generateur.generer(description, (part) => {
        const pourcent = Math.floor(part * 100);
        if (pourcent !== derniere) {
          derniere = pourcent;
          portee.postMessage({ id, progression: part });
        }
      });
    }
  }
}

/** The PDF's own buffer when the bytes fill it, else a copy of them alone: what is handed over. */
function octetsSeuls(octets: Uint8Array): Uint8Array<ArrayBuffer> {
  const tampon = octets.buffer;
  if (tampon instanceof ArrayBuffer && octets.byteOffset === 0 && octets.byteLength === tampon.byteLength) return octets as Uint8Array<ArrayBuffer>;
  return octets.slice();
}

let file: Promise<unknown> = Promise.resolve();
// Requests received and not yet begun: the warm-up stops for them.
let enAttente = 0;

portee.onmessage = (evenement) => {
  const demande = evenement.data;
  enAttente++;
  file = file.then(async () => {
    enAttente--;
    const resultat = await traiter(demande);
    if (!resultat.ok) {
      portee.postMessage({ id: demande.id, resultat });
      return;
    }
    const octets = octetsSeuls(resultat.octets);
    portee.postMessage({ id: demande.id, resultat: { ...resultat, octets } }, [octets.buffer]);
  });
};
