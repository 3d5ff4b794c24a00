// Print template: a self-contained HTML page of a document description, printed on A4 by the
// webview's own print dialog once the printing adapter has laid it out in numbered pages. Pure:
// text in, text out; every outside text is escaped.

import { lignesIdentite } from './identite';
import type { DescriptionDocument } from './description';
import {
  COULEURS,
  fonctionSignataire,
  imagesApplicables,
  libelleFormat,
  lignesEnteteDroite,
  ligneSignataire,
  villeOuBlanc,
} from './page-pdf';
import { ESPACEMENT_DENSITE, geometriePage, type ChoixCellule, type Densite, type Orientation } from './reglages';

const ENTITES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export const echapperHtml = (texte: string) => texte.replace(/[&<>"']/g, (c) => ENTITES[c] ?? c);

/** Only image data URLs reach an img element. */
const imageSure = (url: string | undefined) => (url && /^data:image\/[a-z0-9.+-]+[;,]/i.test(url) ? url : undefined);

const espacement = (pad: Densite | undefined, defaut: Densite) => ESPACEMENT_DENSITE[pad ?? defaut]?.css ?? ESPACEMENT_DENSITE.normal.css;

function styleCellule(choix: ChoixCellule | undefined, alignement: string | undefined, densite: Densite): string {
  return `text-align:${choix?.h ?? alignement ?? 'left'};vertical-align:${choix?.v ?? 'middle'};padding:${espacement(choix?.pad, densite)}`;
}

const lignesHtml = (lignes: string[]) => lignes.map(echapperHtml).join('<br>');

/** The page rule of a printed document: A4 in its orientation, with the template's margin. */
export function reglePageImpression(orientation: Orientation): string {
  const sens = orientation === 'landscape' ? 'landscape' : 'portrait';
  return `@page { size: A4 ${sens}; margin: ${geometriePage(orientation).margeCssMm}mm; }`;
}

/** The number printed at the foot of each page. */
export const texteNumeroPage = (orientation: Orientation, page: number, total: number) =>
  `${libelleFormat(orientation)} · Page ${page} / ${total}`;

/** Millimetres left free at the foot of a printed page, above the margin, for its number. */
export const PIED_NUMERO_MM = 7;
/**
 * Millimetres a printed sheet stays short of the page box. WebKitGTK cuts its pages a little
 * short of the box: a sheet of the box's full height spills onto a second page, and then every
 * following number is one page off. Measured on A4 portrait and landscape: 1 mm short fits,
 * with the document's margins in the print dialog as with its default 6.35 mm; 4 mm leave room
 * for other engines' rounding.
 */
export const RESERVE_FEUILLE_MM = 4;

/** Size of the layout box of one printed page, millimetres: the A4 sheet less the template's margins. */
export function boitePageMm(orientation: Orientation): { largeur: number; hauteur: number } {
  const marge = geometriePage(orientation).margeCssMm;
  const [largeur, hauteur] = orientation === 'landscape' ? [297, 210] : [210, 297];
  return { largeur: largeur - 2 * marge, hauteur: hauteur - 2 * marge };
}

/**
 * Page numbers: print engines differ (WebKitGTK, whose print path the desktop window uses, draws
 * no page-margin boxes and no page counters), so the printing adapter lays the document out in
 * sheets of one page each (`feuille`), with the number written in each sheet's foot (`numero`).
 */
function styles(d: DescriptionDocument): string {
  const boite = boitePageMm(d.orientation);
  return `
${reglePageImpression(d.orientation)}
:host { all: initial; display: block; }
html, body { margin: 0; background: #fff; }
.document { margin: 0; background: #fff; color: ${COULEURS.texte}; font-family: Inter, Arial, sans-serif; font-size: 16px; line-height: normal;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.feuille { position: relative; box-sizing: border-box; width: ${boite.largeur}mm; height: ${boite.hauteur - RESERVE_FEUILLE_MM}mm; overflow: hidden;
  break-after: page; page-break-after: always; }
.feuille:last-child { break-after: auto; page-break-after: auto; }
.feuille.longue { height: auto; overflow: visible; padding-bottom: ${PIED_NUMERO_MM}mm; }
.feuille > .contenu { display: flow-root; }
.numero { position: absolute; right: 0; bottom: 0; font: 10.5px Inter, Arial, sans-serif; color: ${COULEURS.signatureDiscret}; white-space: nowrap; }
.bande { display: flex; height: 5px; margin-bottom: 10px; }
.bande .b { width: 74%; background: ${COULEURS.bleu}; } .bande .o { width: 26%; background: ${COULEURS.or}; }
.entete { display: grid; grid-template-columns: 1fr auto 1fr; column-gap: 14px; align-items: start;
  border-bottom: 2px solid ${COULEURS.bleu}; padding-bottom: 12px; margin-bottom: 16px; }
.org { font-weight: 800; color: ${COULEURS.bleu}; font-size: 15px; }
.niveau { font-size: 11.5px; color: ${COULEURS.signature}; }
.logo { text-align: center; } .logo img { max-height: 54px; max-width: 110px; }
.droite { text-align: right; font-size: 11.5px; color: ${COULEURS.enteteDroite}; }
h1 { text-align: center; font-size: 16px; margin: 0 0 12px; }
table { width: 100%; border-collapse: collapse; border: 1pt solid ${COULEURS.cadre}; font-size: ${d.orientation === 'landscape' ? 11 : 12}px; }
thead { display: table-header-group; }
tr { break-inside: avoid; page-break-inside: avoid; }
th { background: ${COULEURS.bleu}; color: #fff; border: 0.75pt solid #93A8D8; font-weight: 700; }
td { border: 0.75pt solid ${COULEURS.grille}; }
tbody.corps tr.paire td { background: ${COULEURS.zebrure}; }
tbody.totaux td { background: ${COULEURS.totaux}; font-weight: 700; vertical-align: middle; }
.signature { width: 270px; margin: 24px 0 0 auto; text-align: center; font-size: 12px; break-inside: avoid; page-break-inside: avoid; }
.fait { color: ${COULEURS.signature}; } .fonction { font-weight: 700; margin-top: 2px; }
.images { display: flex; justify-content: center; align-items: center; gap: 12px; margin-top: 8px; }
.images .sig { max-width: 130px; max-height: 66px; } .images .cachet { max-width: 76px; max-height: 76px; }
.importee { font-size: 10px; font-style: italic; color: ${COULEURS.attenue}; }
.a-signer { font-size: 11px; color: ${COULEURS.attenue}; margin: 22px 0 40px; }
.signataire { font-weight: 800; color: ${COULEURS.bleu}; }
.pied { display: flex; justify-content: space-between; margin-top: 20px; padding-top: 6px; border-top: 1px solid #CBD5E1;
  font-size: 10.5px; color: ${COULEURS.signatureDiscret}; break-inside: avoid; }`;
}

function entete(d: DescriptionDocument): string {
  const s = d.structure;
  const logo = imageSure(imagesApplicables(s).logo);
  const niveaux = [...s.niveaux.filter((n) => n.trim() !== ''), ...lignesIdentite(s)].map((n) => `<div class="niveau">${echapperHtml(n)}</div>`).join('');
  return `<header class="entete">
<div><div class="org">${echapperHtml(s.nomOrganisme)}</div>${niveaux}</div>
<div class="logo">${logo ? `<img src="${echapperHtml(logo)}" alt="Logo">` : ''}</div>
<div class="droite">${lignesEnteteDroite(d).map((p) => `<div>${lignesHtml(p.split('\n'))}</div>`).join('')}</div>
</header>`;
}

function tableau(d: DescriptionDocument): string {
  if (d.entetes.length === 0) return '';
  const tetes = d.entetes
    .map((t, j) => `<th style="${styleCellule(d.alignementsEntetes?.[j], d.alignements[j], d.densiteTableau)}">${echapperHtml(t)}</th>`)
    .join('');
  const corps = d.lignes
    .map(
      (ligne, i) =>
        `<tr${i % 2 === 1 ? ' class="paire"' : ''}>${d.entetes
          .map((_, j) => `<td style="${styleCellule(d.alignementsCellules?.[i]?.[j], d.alignements[j], d.densiteTableau)}">${echapperHtml(ligne[j] ?? '')}</td>`)
          .join('')}</tr>`,
    )
    .join('\n');
  const totaux =
    d.ligneTotaux && d.ligneTotaux.length > 0
      ? `<tbody class="totaux"><tr>${d.entetes
          .map(
            (_, j) =>
              `<td style="text-align:${d.alignements[j] ?? 'left'};padding:${espacement(undefined, d.densiteTableau)}">${echapperHtml(d.ligneTotaux?.[j] ?? '')}</td>`,
          )
          .join('')}</tr></tbody>`
      : '';
  return `<table><thead><tr>${tetes}</tr></thead><tbody class="corps">${corps}</tbody>${totaux}</table>`;
}

function signature(d: DescriptionDocument): string {
  if (!d.signable) return '';
  const s = d.structure;
  const images = imagesApplicables(s);
  const sig = imageSure(images.signature);
  const cachet = imageSure(images.cachet);
  const milieu =
    sig || cachet
      ? `<div class="images">${sig ? `<img class="sig" src="${echapperHtml(sig)}" alt="Signature">` : ''}${
          cachet ? `<img class="cachet" src="${echapperHtml(cachet)}" alt="Cachet">` : ''
        }</div><div class="importee">Signature importée</div>`
      : '<div class="a-signer">Signature et cachet</div>';
  const nom = ligneSignataire(s);
  return `<section class="signature">
<div class="fait">Fait à ${echapperHtml(villeOuBlanc(s))}, le ${echapperHtml(d.dateDocument)}</div>
<div class="fonction">${echapperHtml(fonctionSignataire(s))}</div>
${milieu}
${nom !== '' ? `<div class="signataire">${echapperHtml(nom)}</div>` : ''}
</section>`;
}

/** The HTML page printed for a document. */
export function gabaritImpression(d: DescriptionDocument): string {
  return `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>${echapperHtml(d.titre)}</title>
<style>${styles(d)}</style></head>
<body><div class="document">
<div class="bande"><div class="b"></div><div class="o"></div></div>
${entete(d)}
<h1>${echapperHtml(d.titre.toLocaleUpperCase('fr-FR'))}</h1>
${tableau(d)}
${signature(d)}
<footer class="pied"><span>${echapperHtml(d.structure.nomOrganisme)}</span><span>${libelleFormat(d.orientation)}</span></footer>
</div></body></html>`;
}

export interface ResultatImpression {
  ok: boolean;
  message: string;
}

export const MESSAGE_IMPRESSION_ENVOYEE = "Aperçu d'impression A4 envoyé vers l'imprimante.";
export const MESSAGE_IMPRESSION_ANNULEE = 'Impression annulée.';
export const MESSAGE_IMPRESSION_IMPOSSIBLE = 'Impression impossible :';

/** Message line after printing: the outcome and the orientation label, or the fallbacks. */
export function messageImpression(r: ResultatImpression | undefined, libelleOrientation: string, erreur?: unknown): string {
  if (erreur !== undefined) return `Erreur impression : ${erreur instanceof Error ? erreur.message : String(erreur)}`;
  if (r?.message) return `${r.message} (${libelleOrientation})`;
  return r?.ok ? `Impression prête (${libelleOrientation}).` : 'Impression impossible.';
}
