// Page content of every business document: colour bar, three-column header, double rule, title,
// one table (header repeated, rows never split), signature block kept together, page footer.
// Pure: returns the page description the PDF writer lays out; no PDF library is loaded here.

import type { Structure } from '../organisation/structure';
import type { ContenuFacture, ContenuRecu, DescriptionDocument } from './description';
import { lignesIdentite } from './identite';
import { ESPACEMENT_DENSITE, geometriePage, type ChoixCellule, type Densite, type Orientation } from './reglages';

export const COULEURS = Object.freeze({
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  enteteDroite: '#334155',
  signature: '#475569',
  signatureDiscret: '#5A6070',
  attenue: '#64748B',
  grille: '#94A3B8',
  cadre: '#64748B',
  zebrure: '#F8FAFC',
  totaux: '#E4E7EC',
});

/** Share of the colour bar drawn in blue; the rest is gold. */
export const PART_BLEUE = 0.74;

// A small, structural subset of the PDF writer's page description: enough to type what is built here.
export type Contenu = string | ContenuObjet | Contenu[];
export interface ContenuObjet {
  text?: string | Contenu[];
  stack?: Contenu[];
  columns?: (ContenuObjet & { width?: number | string })[];
  columnGap?: number;
  canvas?: FormeCanevas[];
  image?: string;
  fit?: [number, number];
  table?: Tableau;
  layout?: MiseEnPageTableau;
  unbreakable?: boolean;
  width?: number | string;
  margin?: [number, number, number, number];
  fontSize?: number;
  bold?: boolean;
  italics?: boolean;
  color?: string;
  fillColor?: string;
  alignment?: 'left' | 'center' | 'right';
  verticalAlignment?: 'top' | 'middle' | 'bottom';
}
export type FormeCanevas =
  | { type: 'rect'; x: number; y: number; w: number; h: number; color: string }
  | { type: 'line'; x1: number; y1: number; x2: number; y2: number; lineWidth: number; lineColor: string };
export interface Tableau {
  headerRows: number;
  dontBreakRows: boolean;
  widths: (number | string)[];
  body: ContenuObjet[][];
}
interface NoeudTableau {
  table: { body: unknown[]; widths: unknown[] };
}
export interface MiseEnPageTableau {
  hLineWidth(i: number, node: NoeudTableau): number;
  vLineWidth(i: number, node: NoeudTableau): number;
  hLineColor(i: number, node: NoeudTableau): string;
  vLineColor(i: number, node: NoeudTableau): string;
  paddingLeft(): number;
  paddingRight(): number;
  paddingTop(): number;
  paddingBottom(): number;
}
/** Width of a page for an 80 mm thermal printer (80 mm in points); its height follows the content. */
export const LARGEUR_TICKET_PT = 226.77;
export const MARGE_TICKET_PT = 10;

export interface PagePdf {
  pageSize: 'A4' | { width: number; height: number | 'auto' };
  pageOrientation: Orientation;
  pageMargins: [number, number, number, number];
  defaultStyle: { font: string; fontSize: number; color: string };
  info: { title: string };
  content: Contenu[];
  footer?(pageCourante: number, nombrePages: number): ContenuObjet;
}

export const POLICE_DOCUMENTS = 'Roboto';

export const libelleFormat = (orientation: Orientation) => (orientation === 'landscape' ? 'A4 Paysage' : 'A4 Portrait');

/** "A4 Portrait · Page 2 sur 3". */
export const texteBasDePage = (orientation: Orientation, page: number, total: number) =>
  `${libelleFormat(orientation)} · Page ${page} sur ${total}`;

/** Text size of the table by its number of columns. */
export function taillePoliceTableau(orientation: Orientation, colonnes: number): number {
  const c = Math.max(1, colonnes);
  if (orientation === 'landscape') return c >= 8 ? 8 : 8.5;
  return c >= 6 ? 8.2 : 9;
}

/** Horizontal and vertical cell spacing of the table. */
export function espacementCellules(orientation: Orientation, densite: Densite): { h: number; v: number } {
  const e = ESPACEMENT_DENSITE[densite] ?? ESPACEMENT_DENSITE.normal;
  return { h: orientation === 'landscape' ? e.pdfH : Math.max(3.5, e.pdfH - 0.5), v: e.pdfV };
}

/** Extra margin that places the text of a cell by its own vertical choice. */
export function margeVerticale(choix: ChoixCellule | undefined): [number, number, number, number] | undefined {
  const s = choix?.pad === 'confort' ? 4 : choix?.pad === 'compact' ? 1.5 : 2.5;
  if (choix?.v === 'top') return [0, 0, 0, 2 * s];
  if (choix?.v === 'bottom') return [0, 2 * s, 0, 0];
  if (choix?.pad === 'confort') return [0, s, 0, s];
  return undefined;
}

/** Images that apply, as Part of the profile: each only when its switch is on and the image is there. */
export function imagesApplicables(structure: Structure) {
  return {
    logo: structure.afficherLogo && structure.logoDataUrl ? structure.logoDataUrl : undefined,
    signature: structure.apposerSignature && structure.signatureDataUrl ? structure.signatureDataUrl : undefined,
    cachet: structure.apposerCachet && structure.cachetDataUrl ? structure.cachetDataUrl : undefined,
  };
}

export const villeOuBlanc = (structure: Structure) => structure.villeSignature.trim() || '________';
export const fonctionSignataire = (structure: Structure) => structure.signataireFonction.trim() || 'Le Responsable';
export const nomSignataire = (structure: Structure) =>
  [structure.signataireTitre.trim(), structure.signataireNom.trim()].filter((t) => t !== '').join(' ');

/** Signatory line of the A4 viewer and the print template: printed only with a name (a title alone names nobody). */
export const ligneSignataire = (structure: Structure) => (structure.signataireNom.trim() === '' ? '' : nomSignataire(structure));

/** Lines of the top right: header mentions, reference, date; empty parts left out. */
export function lignesEnteteDroite(d: Pick<DescriptionDocument, 'structure' | 'reference' | 'dateDocument'>): string[] {
  const parties: string[] = [];
  if (d.structure.mentionsDroite.trim() !== '') parties.push(d.structure.mentionsDroite);
  if (d.reference && d.reference.trim() !== '') parties.push(`Réf. : ${d.reference}`);
  if (d.dateDocument.trim() !== '') parties.push(`Date : ${d.dateDocument}`);
  return parties;
}

function barreCouleur(largeur: number): ContenuObjet {
  const bleu = Math.round(largeur * PART_BLEUE);
  return {
    canvas: [
      { type: 'rect', x: 0, y: 0, w: bleu, h: 5, color: COULEURS.bleu },
      { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: 5, color: COULEURS.or },
    ],
    margin: [0, 0, 0, 10],
  };
}

function entete(d: DescriptionDocument): ContenuObjet {
  const s = d.structure;
  const gauche: Contenu[] = [s.nomOrganisme, ...s.niveaux.filter((n) => n.trim() !== '')];
  // The legal identity, when filled, under the name in the ordinary face.
  const identite = lignesIdentite(s);
  if (identite.length > 0) gauche.push({ text: identite.join('\n'), fontSize: 7.5, bold: false, color: COULEURS.enteteDroite, margin: [0, 2, 0, 0] });
  const logo = imagesApplicables(s).logo;
  return {
    columns: [
      { width: '*', stack: gauche, fontSize: 9.5, bold: true, color: COULEURS.bleu },
      logo ? { width: 108, image: logo, fit: [96, 54], alignment: 'center' } : { width: 108, text: '' },
      { width: '*', text: lignesEnteteDroite(d).join('\n'), fontSize: 8.5, color: COULEURS.enteteDroite, alignment: 'right' },
    ],
    columnGap: 10,
    margin: [0, 0, 0, 10],
  };
}

function doubleFilet(largeur: number): ContenuObjet {
  return {
    canvas: [
      { type: 'line', x1: 0, y1: 0.75, x2: largeur, y2: 0.75, lineWidth: 1.5, lineColor: COULEURS.bleu },
      { type: 'line', x1: 0, y1: 1.5 + 3 + 0.4, x2: largeur, y2: 1.5 + 3 + 0.4, lineWidth: 0.8, lineColor: COULEURS.or },
    ],
    margin: [0, 0, 0, 14],
  };
}

function cellule(texte: string, choix: ChoixCellule | undefined, alignementColonne: ChoixCellule['h']): ContenuObjet {
  const c: ContenuObjet = { text: texte, alignment: choix?.h ?? alignementColonne ?? 'left' };
  const marge = margeVerticale(choix);
  if (marge) c.margin = marge;
  if (choix?.v === 'middle' || choix?.v === 'bottom') c.verticalAlignment = choix.v;
  return c;
}

function tableau(d: DescriptionDocument): ContenuObjet {
  const n = d.entetes.length;
  const largeurs: (number | string)[] =
    d.largeursColonnes && d.largeursColonnes.length === n ? [...d.largeursColonnes] : d.entetes.map(() => '*');
  const corps: ContenuObjet[][] = [
    d.entetes.map((t, j) => ({
      ...cellule(t, d.alignementsEntetes?.[j], d.alignements[j]),
      bold: true,
      color: '#FFFFFF',
      fillColor: COULEURS.bleu,
    })),
  ];
  d.lignes.forEach((ligne, i) => {
    const rangee = d.entetes.map((_, j) => cellule(ligne[j] ?? '', d.alignementsCellules?.[i]?.[j], d.alignements[j]));
    if (i % 2 === 1) for (const c of rangee) c.fillColor = COULEURS.zebrure;
    corps.push(rangee);
  });
  if (d.ligneTotaux && d.ligneTotaux.length > 0) {
    const totaux = d.ligneTotaux;
    corps.push(
      d.entetes.map((_, j) => ({ text: totaux[j] ?? '', bold: true, fillColor: COULEURS.totaux, alignment: d.alignements[j] ?? 'left' })),
    );
  }
  const { h, v } = espacementCellules(d.orientation, d.densiteTableau);
  const exterieur = (i: number, node: NoeudTableau) => i === 0 || i === node.table.body.length;
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: largeurs, body: corps },
    layout: {
      hLineWidth: (i, node) => (exterieur(i, node) || i === 1 ? 0.9 : 0.65),
      vLineWidth: (i, node) => (i === 0 || i === node.table.widths.length ? 0.9 : 0.65),
      hLineColor: (i, node) => (exterieur(i, node) ? COULEURS.cadre : COULEURS.grille),
      vLineColor: (i, node) => (i === 0 || i === node.table.widths.length ? COULEURS.cadre : COULEURS.grille),
      paddingLeft: () => h,
      paddingRight: () => h,
      paddingTop: () => v,
      paddingBottom: () => v,
    },
    fontSize: taillePoliceTableau(d.orientation, n),
  };
}

function lignesSignature(s: Structure, date: string): Contenu[] {
  const images = imagesApplicables(s);
  const lignes: Contenu[] = [
    { text: `Fait à ${villeOuBlanc(s)}, le ${date}`, fontSize: 8.5, color: COULEURS.signature },
    { text: fonctionSignataire(s), fontSize: 10, bold: true },
  ];
  if (images.signature || images.cachet) {
    const colonnes: (ContenuObjet & { width?: number | string })[] = [{ width: '*', text: '' }];
    if (images.signature) colonnes.push({ width: 105, image: images.signature, fit: [105, 64], alignment: 'center' });
    if (images.cachet) colonnes.push({ width: 72, image: images.cachet, fit: [72, 72], alignment: 'center' });
    colonnes.push({ width: '*', text: '' });
    lignes.push({ columns: colonnes, columnGap: 8, margin: [0, 4, 0, 2] });
    lignes.push({ text: 'Signature importée', fontSize: 7, italics: true, color: COULEURS.attenue });
  } else {
    lignes.push({ text: 'Signature et cachet', fontSize: 8, color: COULEURS.signatureDiscret, margin: [0, 18, 0, 32] });
  }
  const nom = nomSignataire(s);
  if (nom !== '') lignes.push({ text: nom, fontSize: 10, bold: true, color: COULEURS.bleu });
  return lignes;
}

function blocSignature(s: Structure, date: string): ContenuObjet {
  return {
    unbreakable: true,
    columns: [
      { width: '*', text: '' },
      { width: 240, stack: lignesSignature(s, date), alignment: 'center' },
    ],
    columnGap: 0,
    margin: [0, 22, 0, 0],
  };
}

/** Side of a QR module on invoices and quotes: about 0.7 mm, read by phones from paper. */
export const MODULE_QR_PT = 2;

/** A QR symbol as vector squares on white, with its 4-module quiet zone; runs of dark modules drawn as one rectangle. */
export function qrEnCanevas(modules: readonly (readonly boolean[])[], cote = MODULE_QR_PT): ContenuObjet {
  const taille = modules.length;
  const formes: FormeCanevas[] = [{ type: 'rect', x: 0, y: 0, w: (taille + 8) * cote, h: (taille + 8) * cote, color: '#FFFFFF' }];
  modules.forEach((rangee, r) => {
    for (let c = 0; c < taille; ) {
      if (!rangee[c]) {
        c++;
        continue;
      }
      let fin = c;
      while (fin < taille && rangee[fin]) fin++;
      formes.push({ type: 'rect', x: (c + 4) * cote, y: (r + 4) * cote, w: (fin - c) * cote, h: cote, color: COULEURS.texte });
      c = fin;
    }
  });
  return { canvas: formes };
}

function tableauMontants(lignes: [string, string][], dernierGras: boolean): ContenuObjet {
  return {
    table: {
      headerRows: 0,
      dontBreakRows: true,
      widths: ['*', 110],
      body: lignes.map(([libelle, montant], i) => {
        const gras = dernierGras && i === lignes.length - 1;
        const fond = gras ? { fillColor: COULEURS.totaux } : {};
        return [
          { text: libelle, bold: gras, ...fond },
          { text: montant, bold: gras, alignment: 'right', ...fond },
        ];
      }),
    },
    layout: {
      hLineWidth: () => 0.65,
      vLineWidth: () => 0.65,
      hLineColor: () => COULEURS.grille,
      vLineColor: () => COULEURS.grille,
      paddingLeft: () => 6,
      paddingRight: () => 6,
      paddingTop: () => 3.5,
      paddingBottom: () => 3.5,
    },
  };
}

/** The customer's box of an invoice or a receipt: a small caption, the name in bold, the other lines. */
function encadreClient(titre: string, lignes: readonly string[]): ContenuObjet & { width: number } {
  return {
    width: 230,
    table: {
      headerRows: 0,
      dontBreakRows: true,
      widths: ['*'],
      body: [[{ stack: [{ text: titre, fontSize: 7.5, color: COULEURS.attenue }, { text: lignes[0] ?? '', bold: true, fontSize: 10 }, ...lignes.slice(1)] }]],
    },
    layout: {
      hLineWidth: () => 0.8,
      vLineWidth: () => 0.8,
      hLineColor: () => COULEURS.cadre,
      vLineColor: () => COULEURS.cadre,
      paddingLeft: () => 8,
      paddingRight: () => 8,
      paddingTop: () => 6,
      paddingBottom: () => 6,
    },
  };
}

type Verification = { code: string; modules: boolean[][] };

/** The verification code and its QR at the left, the signature block at the right, kept together. */
function codeEtSignature(s: Structure, date: string, verification: Verification | undefined): ContenuObjet {
  const gauche: Contenu[] = [];
  if (verification) {
    gauche.push(qrEnCanevas(verification.modules));
    gauche.push({ text: 'Code de vérification', fontSize: 7, color: COULEURS.attenue, margin: [0, 2, 0, 0] });
    gauche.push({ text: verification.code, fontSize: 8.5, bold: true });
    gauche.push({ text: `Vérifiable auprès de ${s.nomOrganisme} avec le numéro et ce code.`, fontSize: 7, color: COULEURS.attenue });
  }
  return {
    unbreakable: true,
    columns: [
      { width: '*', stack: gauche.length > 0 ? gauche : [{ text: '' }] },
      { width: 240, stack: lignesSignature(s, date), alignment: 'center' },
    ],
    columnGap: 10,
    margin: [0, 16, 0, 0],
  };
}

/** Body of an invoice or a quote: customer, line table, amounts, words, mentions, code and signature. */
function corpsFacture(d: DescriptionDocument, f: ContenuFacture): Contenu[] {
  const s = d.structure;
  const contenu: Contenu[] = [
    {
      columns: [
        {
          width: '*',
          stack: [
            { text: `N° : ${d.reference ?? '—'}`, bold: true },
            { text: `Date d'émission : ${d.dateDocument}` },
          ],
        },
        encadreClient(f.titreClient, f.client),
      ],
      columnGap: 20,
      margin: [0, 0, 0, 14],
    },
    tableau(d),
    {
      columns: [
        { width: '*', text: '' },
        { width: 240, stack: [tableauMontants(f.totaux, true), ...(f.reglement.length > 0 ? [{ ...tableauMontants(f.reglement, true), margin: [0, 6, 0, 0] as [number, number, number, number] }] : [])] },
      ],
      margin: [0, 10, 0, 10],
      unbreakable: true,
    },
    { text: f.montantEnLettres, bold: true, margin: [0, 0, 0, 8] },
  ];
  if (f.mentions.length > 0) contenu.push({ stack: f.mentions, fontSize: 8.5, color: COULEURS.enteteDroite, margin: [0, 0, 0, 4] });

  contenu.push(codeEtSignature(s, d.dateDocument, f.verification));
  return contenu;
}

/** Body of an A4 receipt: number and customer, the payment, the invoice after it, words, code and signature. */
function corpsRecu(d: DescriptionDocument, r: ContenuRecu): Contenu[] {
  return [
    {
      columns: [
        {
          width: '*',
          stack: [
            { text: `N° : ${d.reference ?? '—'}`, bold: true },
            { text: `Date du paiement : ${d.dateDocument}` },
          ],
        },
        encadreClient('Reçu de', r.client),
      ],
      columnGap: 20,
      margin: [0, 0, 0, 14],
    },
    {
      columns: [
        { width: '*', stack: [{ text: 'Paiement', bold: true, color: COULEURS.bleu, margin: [0, 0, 0, 4] }, tableauMontants(r.details, false)] },
        ...(r.situation.length > 0
          ? [{ width: 240, stack: [{ text: 'Situation de la facture', bold: true, color: COULEURS.bleu, margin: [0, 0, 0, 4] as [number, number, number, number] }, tableauMontants(r.situation, true)] }]
          : []),
      ],
      columnGap: 20,
      margin: [0, 0, 0, 12],
      unbreakable: true,
    },
    { text: r.montantEnLettres, bold: true, margin: [0, 0, 0, 8] },
    codeEtSignature(d.structure, d.dateDocument, r.verification),
  ];
}

/** A label and value table without rules, for the narrow receipt. */
function pairesTicket(lignes: readonly [string, string][], dernierGras: boolean): ContenuObjet {
  return {
    table: {
      headerRows: 0,
      dontBreakRows: true,
      widths: ['*', 'auto'],
      body: lignes.map(([libelle, valeur], i) => {
        const gras = dernierGras && i === lignes.length - 1;
        return [
          { text: libelle, bold: gras },
          { text: valeur, bold: gras, alignment: 'right' },
        ];
      }),
    },
    layout: {
      hLineWidth: () => 0,
      vLineWidth: () => 0,
      hLineColor: () => COULEURS.grille,
      vLineColor: () => COULEURS.grille,
      paddingLeft: () => 0,
      paddingRight: () => 0,
      paddingTop: () => 1.2,
      paddingBottom: () => 1.2,
    },
  };
}

/** Side of a QR module on the narrow receipt: thermal printers draw it crisp at 203 dpi. */
export const MODULE_QR_TICKET_PT = 1.8;

/**
 * The receipt for an 80 mm thermal printer: one narrow column, black on white (no colour bar or
 * tints, which such printers render as noise), and a page as tall as its content.
 */
function pageTicket(d: DescriptionDocument, r: ContenuRecu): PagePdf {
  const s = d.structure;
  const utile = LARGEUR_TICKET_PT - 2 * MARGE_TICKET_PT;
  const filet = (): ContenuObjet => ({
    canvas: [{ type: 'line', x1: 0, y1: 0, x2: utile, y2: 0, lineWidth: 0.6, lineColor: COULEURS.texte }],
    margin: [0, 5, 0, 5],
  });
  const images = imagesApplicables(s);
  const contenu: Contenu[] = [];
  if (images.logo) contenu.push({ image: images.logo, fit: [120, 40], alignment: 'center', margin: [0, 0, 0, 4] });
  contenu.push({ text: s.nomOrganisme, bold: true, fontSize: 10, alignment: 'center' });
  const identite = [...s.niveaux.filter((n) => n.trim() !== ''), ...lignesIdentite(s)];
  if (identite.length > 0) contenu.push({ text: identite.join('\n'), fontSize: 6.5, alignment: 'center', margin: [0, 2, 0, 0] });
  contenu.push(
    filet(),
    { text: 'REÇU DE PAIEMENT', bold: true, fontSize: 10.5, alignment: 'center' },
    { text: `N° ${d.reference ?? '—'}`, bold: true, alignment: 'center' },
    { text: `Date : ${d.dateDocument}`, alignment: 'center' },
    filet(),
    { text: 'Reçu de', fontSize: 6.5 },
    { text: r.client[0] ?? '', bold: true },
    ...r.client.slice(1),
    filet(),
    pairesTicket(r.details, false),
  );
  if (r.situation.length > 0) contenu.push(filet(), pairesTicket(r.situation, true));
  contenu.push(filet(), { text: r.montantEnLettres, italics: true, fontSize: 7.5 });

  const signature: Contenu[] = [
    { text: `Fait à ${villeOuBlanc(s)}, le ${d.dateDocument}`, fontSize: 7 },
    { text: fonctionSignataire(s), bold: true },
  ];
  if (images.signature || images.cachet) {
    const colonnes: (ContenuObjet & { width?: number | string })[] = [{ width: '*', text: '' }];
    if (images.signature) colonnes.push({ width: 80, image: images.signature, fit: [80, 48], alignment: 'center' });
    if (images.cachet) colonnes.push({ width: 56, image: images.cachet, fit: [56, 56], alignment: 'center' });
    colonnes.push({ width: '*', text: '' });
    signature.push({ columns: colonnes, columnGap: 6, margin: [0, 3, 0, 2] });
  } else {
    signature.push({ text: 'Signature et cachet', fontSize: 7, margin: [0, 10, 0, 26] });
  }
  const nom = nomSignataire(s);
  if (nom !== '') signature.push({ text: nom, bold: true });
  contenu.push({ stack: signature, alignment: 'center', unbreakable: true, margin: [0, 10, 0, 0] });

  if (r.verification) {
    const cote = (r.verification.modules.length + 8) * MODULE_QR_TICKET_PT;
    contenu.push({
      unbreakable: true,
      margin: [0, 8, 0, 0],
      stack: [
        {
          columns: [
            { width: '*', text: '' },
            { width: cote, ...qrEnCanevas(r.verification.modules, MODULE_QR_TICKET_PT) },
            { width: '*', text: '' },
          ],
          columnGap: 0,
        },
        { text: 'Code de vérification', fontSize: 6.5, alignment: 'center' },
        { text: r.verification.code, bold: true, alignment: 'center' },
      ],
    });
  }
  contenu.push({ text: 'Merci de votre confiance.', fontSize: 7, alignment: 'center', margin: [0, 8, 0, 0] });

  return {
    pageSize: { width: LARGEUR_TICKET_PT, height: 'auto' },
    pageOrientation: 'portrait',
    pageMargins: [MARGE_TICKET_PT, MARGE_TICKET_PT, MARGE_TICKET_PT, MARGE_TICKET_PT],
    defaultStyle: { font: POLICE_DOCUMENTS, fontSize: 8, color: COULEURS.texte },
    info: { title: d.titre },
    content: contenu,
  };
}

/** The page description of a document. */
export function construirePagePdf(d: DescriptionDocument): PagePdf {
  if (d.recu?.format === '80mm') return pageTicket(d, d.recu);
  const g = geometriePage(d.orientation);
  const contenu: Contenu[] = [
    barreCouleur(g.largeurUtilePt),
    entete(d),
    doubleFilet(g.largeurUtilePt),
    { text: d.titre.toLocaleUpperCase('fr-FR'), fontSize: 13.5, bold: true, color: COULEURS.texte, alignment: 'center', margin: [0, 0, 0, 12] },
  ];
  if (d.facture) {
    contenu.push(...corpsFacture(d, d.facture));
  } else if (d.recu) {
    contenu.push(...corpsRecu(d, d.recu));
  } else {
    if (d.entetes.length > 0) contenu.push(tableau(d));
    if (d.signable) contenu.push(blocSignature(d.structure, d.dateDocument));
  }
  return {
    pageSize: 'A4',
    pageOrientation: d.orientation,
    pageMargins: [g.margePt, g.margePt, g.margePt, 42],
    defaultStyle: { font: POLICE_DOCUMENTS, fontSize: g.taillePolicePt, color: COULEURS.texte },
    info: { title: d.titre },
    content: contenu,
    footer: (page, total) => ({
      text: texteBasDePage(d.orientation, page, total),
      alignment: 'right',
      fontSize: 7.5,
      color: COULEURS.signatureDiscret,
      margin: [28, 8, 28, 16],
    }),
  };
}
