// Printing adapter. The print template is laid out in one sheet per printed page, each with its
// page number at the foot, inside a zone of the page itself (a shadow root, so that neither the
// program's styles nor the template's meet); the page then prints with everything but that zone
// hidden. The window's own document is what prints: the desktop window's print operation prints
// the view's main frame, so a frame of the page would come out as the program's screen.

import {
  boitePageMm,
  gabaritImpression,
  MESSAGE_IMPRESSION_ANNULEE,
  MESSAGE_IMPRESSION_ENVOYEE,
  MESSAGE_IMPRESSION_IMPOSSIBLE,
  PIED_NUMERO_MM,
  RESERVE_FEUILLE_MM,
  reglePageImpression,
  texteNumeroPage,
  type ResultatImpression,
} from './gabarit-impression';
import type { DescriptionDocument } from './description';
import { geometriePage, type Orientation } from './reglages';

export const ID_ZONE_IMPRESSION = 'tavrin-impression';
const ID_REGLES_IMPRESSION = 'tavrin-impression-regles';

/**
 * How long the printed zone stays after `print()` returns: an engine may draw the pages after
 * the call has returned, from the live document.
 */
export const DELAI_RETRAIT_ZONE_MS = 60_000;
/** Longest wait for the images of a document (logo, signature, stamp) before laying it out. */
const DELAI_IMAGES_MS = 5000;

const PX_PAR_MM = 96 / 25.4;

/** What the desktop window's print needs: A4, the orientation, the margin. */
export interface MiseEnPageImpression {
  orientation: Orientation;
  margeMm: number;
}

/** The desktop window's own print of the page: printed, cancelled, failed, or not there. */
export type ImpressionNative = { ok: true; valeur: boolean } | { ok: false; message: string; commandeInconnue?: boolean };

export interface OptionsImpression {
  fenetre?: Window;
  /**
   * The desktop window's print (WebKitGTK never hands a page driven by automation its
   * `window.print()`, and its dialog opens on A4 in the document's orientation); the page's own
   * `print()` when absent or when the window does not know it.
   */
  imprimerNatif?: (mise: MiseEnPageImpression) => Promise<ImpressionNative>;
}

export interface ZoneImpression {
  /** Number of printed pages. */
  pages: number;
  retirer(): void;
}

function nouvelleFeuille(document: Document, parent: Element): HTMLElement {
  const feuille = document.createElement('section');
  feuille.className = 'feuille';
  const contenu = document.createElement('div');
  contenu.className = 'contenu';
  feuille.append(contenu);
  parent.append(feuille);
  return contenu;
}

/**
 * Lays the template's blocks out in sheets of one page each: a block that does not fit goes to
 * the next sheet (the closing line with the block before it), a table is cut between rows and
 * its header row starts each of its pieces; a block taller than a whole sheet stays alone on its
 * sheet, which grows to print it whole. Each sheet then gets its number.
 * The container must be laid out at the printed width. Returns the number of sheets.
 */
export function paginer(conteneur: Element, hauteurUtilePx: number, numero: (page: number, total: number) => string): number {
  const document = conteneur.ownerDocument;
  const blocs = Array.from(conteneur.children);
  conteneur.replaceChildren();
  let contenu = nouvelleFeuille(document, conteneur);
  const deborde = () => contenu.getBoundingClientRect().height > hauteurUtilePx + 0.5;
  const feuilleSuivante = () => {
    contenu = nouvelleFeuille(document, conteneur);
  };

  function placerTableau(tableau: HTMLTableElement) {
    const tete = tableau.tHead;
    const lignes = Array.from(tableau.tBodies).flatMap((corps) => Array.from(corps.rows, (ligne) => ({ ligne, classe: corps.className })));
    const morceau = () => {
      const copie = tableau.cloneNode(false) as HTMLTableElement;
      if (tete) copie.append(tete.cloneNode(true));
      contenu.append(copie);
      return copie;
    };
    let courant = morceau();
    // The body being filled: a new one for each class of rows (body, totals) and each piece.
    const enCours: { corps: HTMLTableSectionElement | null } = { corps: null };
    let placees = 0;
    const corpsPour = (classe: string) => {
      if (!enCours.corps || enCours.corps.className !== classe) {
        enCours.corps = document.createElement('tbody');
        enCours.corps.className = classe;
        courant.append(enCours.corps);
      }
      return enCours.corps;
    };
    for (const { ligne, classe } of lignes) {
      corpsPour(classe).append(ligne);
      // A first row that does not fit under blocks already on the sheet takes the header along.
      if (deborde() && (placees > 0 || contenu.childElementCount > 1)) {
        ligne.remove();
        if (enCours.corps?.rows.length === 0) enCours.corps.remove();
        if (placees === 0) courant.remove();
        feuilleSuivante();
        courant = morceau();
        enCours.corps = null;
        placees = 0;
        corpsPour(classe).append(ligne);
      }
      placees++;
    }
  }

  for (const bloc of blocs) {
    if (bloc.tagName === 'TABLE') {
      placerTableau(bloc as HTMLTableElement);
      continue;
    }
    contenu.append(bloc);
    if (deborde() && contenu.childElementCount > 1) {
      bloc.remove();
      // The document's closing line never stands alone: the block before it comes along.
      const avec = bloc.classList.contains('pied') && contenu.childElementCount > 1 ? contenu.lastElementChild : null;
      const emmene = avec && avec.tagName !== 'TABLE' ? avec : null;
      emmene?.remove();
      feuilleSuivante();
      if (emmene) contenu.append(emmene);
      contenu.append(bloc);
    }
  }

  const feuilles = Array.from(conteneur.children);
  for (const feuille of feuilles) {
    // A block taller than a sheet is printed whole across pages rather than cut off: its sheet
    // grows (the numbers after it may then be off by the pages it spills onto).
    const contenuFeuille = feuille.firstElementChild;
    if (contenuFeuille && contenuFeuille.getBoundingClientRect().height > hauteurUtilePx + 0.5) feuille.classList.add('longue');
  }
  feuilles.forEach((feuille, i) => {
    const pied = document.createElement('div');
    pied.className = 'numero';
    pied.textContent = numero(i + 1, feuilles.length);
    feuille.append(pied);
  });
  return feuilles.length;
}

/** Rules of the page itself while the zone is there: the zone out of sight, alone on paper. */
function reglesDuDocument(orientation: Orientation): string {
  const { largeur } = boitePageMm(orientation);
  return `${reglePageImpression(orientation)}
#${ID_ZONE_IMPRESSION} { position: fixed; left: -100000px; top: 0; width: ${largeur}mm; visibility: hidden; pointer-events: none; }
@media print {
  html, body { margin: 0 !important; padding: 0 !important; width: auto !important; height: auto !important; min-height: 0 !important;
    overflow: visible !important; background: #fff !important; color-scheme: light; }
  body > :not(#${ID_ZONE_IMPRESSION}) { display: none !important; }
  #${ID_ZONE_IMPRESSION} { position: static !important; visibility: visible !important; }
}`;
}

async function imagesChargees(racine: ParentNode, fenetre: Window): Promise<void> {
  const images = Array.from(racine.querySelectorAll('img'));
  const chargees = Promise.all(images.map((image) => image.decode().catch(() => undefined)));
  await Promise.race([chargees, new Promise((r) => fenetre.setTimeout(r, DELAI_IMAGES_MS))]);
}

/**
 * Puts a document in the page, laid out and numbered for printing, replacing any document printed
 * before. The zone stays until `retirer`.
 */
export async function preparerImpression(d: DescriptionDocument, fenetre: Window = window): Promise<ZoneImpression> {
  const document = fenetre.document;
  document.getElementById(ID_ZONE_IMPRESSION)?.remove();
  document.getElementById(ID_REGLES_IMPRESSION)?.remove();

  const modele: Document = new (fenetre as Window & typeof globalThis).DOMParser().parseFromString(gabaritImpression(d), 'text/html');
  const zone = document.createElement('div');
  zone.id = ID_ZONE_IMPRESSION;
  zone.setAttribute('aria-hidden', 'true');
  const racine = zone.attachShadow({ mode: 'open' });
  for (const style of Array.from(modele.querySelectorAll('style'))) racine.append(document.importNode(style, true));
  const source = modele.querySelector('.document');
  const conteneur = source ? document.importNode(source, true) : document.createElement('div');
  racine.append(conteneur);
  const regles = document.createElement('style');
  regles.id = ID_REGLES_IMPRESSION;
  regles.textContent = reglesDuDocument(d.orientation);
  document.head.append(regles);
  document.body.append(zone);
  const retirer = () => {
    zone.remove();
    regles.remove();
  };
  try {
    await imagesChargees(racine, fenetre);
    await document.fonts?.ready;
    const hauteurUtile = (boitePageMm(d.orientation).hauteur - RESERVE_FEUILLE_MM - PIED_NUMERO_MM) * PX_PAR_MM;
    const pages = paginer(conteneur, hauteurUtile, (page, total) => texteNumeroPage(d.orientation, page, total));
    return { pages, retirer };
  } catch (erreur) {
    retirer();
    throw erreur;
  }
}

/** Prints a document on A4, each page numbered; returns once the print is done or handed over. */
export async function imprimerDocument(d: DescriptionDocument, options: OptionsImpression = {}): Promise<ResultatImpression> {
  const fenetre = options.fenetre ?? window;
  const zone = await preparerImpression(d, fenetre);
  if (options.imprimerNatif) {
    let r: ImpressionNative;
    try {
      r = await options.imprimerNatif({ orientation: d.orientation, margeMm: geometriePage(d.orientation).margeCssMm });
    } catch (erreur) {
      r = { ok: false, message: erreur instanceof Error ? erreur.message : String(erreur) };
    }
    if (r.ok || !r.commandeInconnue) {
      // The window answers once its print is over: the zone may go.
      zone.retirer();
      if (!r.ok) return { ok: false, message: `${MESSAGE_IMPRESSION_IMPOSSIBLE} ${r.message}` };
      return { ok: true, message: r.valeur ? MESSAGE_IMPRESSION_ENVOYEE : MESSAGE_IMPRESSION_ANNULEE };
    }
  }
  try {
    fenetre.print(); // returns when the dialog closes (or once the pages are taken)
  } catch {
    zone.retirer();
    return { ok: false, message: '' };
  }
  fenetre.setTimeout(zone.retirer, DELAI_RETRAIT_ZONE_MS);
  return { ok: true, message: MESSAGE_IMPRESSION_ENVOYEE };
}
