// Printing adapter: the print template goes into a hidden frame of the page, whose window opens
// the webview's print dialog (WebKitGTK's print operation in the desktop window).

import {
  gabaritImpression,
  MESSAGE_FENETRE_IMPRESSION,
  MESSAGE_IMPRESSION_ENVOYEE,
  type ResultatImpression,
} from './gabarit-impression';
import type { DescriptionDocument } from './description';

const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));

export const DELAI_AVANT_IMPRESSION_MS = 180;
export const DELAI_RETRAIT_CADRE_MS = 3000;

/** Prints an HTML page on A4 through a hidden frame; the main window's dialog when the frame cannot. */
export async function imprimerHtml(html: string, fenetre: Window = window): Promise<ResultatImpression> {
  const document = fenetre.document;
  let cadre: HTMLIFrameElement | undefined;
  try {
    cadre = document.createElement('iframe');
    cadre.setAttribute('aria-hidden', 'true');
    cadre.tabIndex = -1;
    cadre.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;opacity:0;pointer-events:none';
    document.body.appendChild(cadre);
    const doc = cadre.contentDocument;
    const fenetreCadre = cadre.contentWindow;
    if (!doc || !fenetreCadre) {
      cadre.remove();
      fenetre.print();
      return { ok: true, message: MESSAGE_FENETRE_IMPRESSION };
    }
    doc.open();
    doc.write(html);
    doc.close();
    await attendre(DELAI_AVANT_IMPRESSION_MS);
    try {
      fenetreCadre.focus();
      fenetreCadre.print(); // returns when the dialog closes
    } catch {
      fenetre.print();
    }
    const aRetirer = cadre;
    setTimeout(() => aRetirer.remove(), DELAI_RETRAIT_CADRE_MS);
    return { ok: true, message: MESSAGE_IMPRESSION_ENVOYEE };
  } catch {
    cadre?.remove();
    try {
      fenetre.print();
    } catch {
      return { ok: false, message: '' };
    }
    return { ok: true, message: MESSAGE_FENETRE_IMPRESSION };
  }
}

/** Print a document description. */
export const imprimerDocument = (d: DescriptionDocument, fenetre?: Window) => imprimerHtml(gabaritImpression(d), fenetre);
