// Training titles: the certificate of a passed module and the diploma of the five modules. Built
// here as a title description, then as the page description the PDF writer lays out (A4 portrait,
// one page), in the maker's name. Pure: the current time is passed in.

import { MARQUE_PAGE, MARQUE_PAGES } from '../documents/page-transportable';
import { IDENTITE_APPLICATION, type DefinitionModule } from '../records/catalogue';
import { dateDuJour } from '../records/formats';
import { IDENTITE_EDITEUR, VILLE_TITRES } from './editeur';
import { referenceCertificat, referenceDiplome, type ProgressionModule } from './progression';

export type TypeTitre = 'certificat' | 'diplome';

export interface DescriptionTitre {
  typeTitre: TypeTitre;
  /** Certificate only. */
  moduleNom?: string;
  /** Certificate only: the best mark out of 20. */
  note?: number;
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
  apprenant: string;
}

/** Certificate of a module from the learner's progress row; a missing date is today. */
export function titreCertificat(module: DefinitionModule, progression: ProgressionModule, apprenant: string, maintenant: Date): DescriptionTitre {
  const aujourdhui = dateDuJour(maintenant);
  return {
    typeTitre: 'certificat',
    moduleNom: module.nom,
    note: progression.note,
    dateReussite: progression.dateReussite ?? aujourdhui,
    dateDelivrance: progression.dateDelivrance ?? aujourdhui,
    reference: progression.reference ?? referenceCertificat(module.id, maintenant),
    apprenant,
  };
}

/** The diploma: dated today with a new reference at every opening; it is not stored. */
export function titreDiplome(apprenant: string, maintenant: Date): DescriptionTitre {
  const aujourdhui = dateDuJour(maintenant);
  return { typeTitre: 'diplome', dateReussite: aujourdhui, dateDelivrance: aujourdhui, reference: referenceDiplome(maintenant), apprenant };
}

/** "Certificat-TAVRIN-<reference>.pdf" or "Diplome-TAVRIN-<reference>.pdf"; a stored reference never names a folder. */
export function nomFichierTitre(d: DescriptionTitre): string {
  const reference = d.reference.replace(/[^A-Za-z0-9_-]/g, '_');
  return `${d.typeTitre === 'diplome' ? 'Diplome' : 'Certificat'}-${IDENTITE_EDITEUR.marque}-${reference}.pdf`;
}

const application = () => IDENTITE_APPLICATION.nom;
const applicationVersion = () => `${IDENTITE_APPLICATION.nom} (v ${IDENTITE_APPLICATION.version})`;

export const intituleTitre = (d: DescriptionTitre): string =>
  d.typeTitre === 'diplome' ? 'DIPLÔME OFFICIEL TAVRIN DE FIN DE FORMATION' : 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE';

export const enteteDialogue = (d: DescriptionTitre): string =>
  d.typeTitre === 'diplome' ? 'Diplôme officiel TAVRIN' : 'Certificat de réussite TAVRIN';

/** The statement printed on the PDF. */
export function enonceTitre(d: DescriptionTitre): string {
  const emetteur = IDENTITE_EDITEUR.marque;
  if (d.typeTitre === 'diplome') {
    return `${emetteur} certifie que ${d.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${application()} (v ${IDENTITE_APPLICATION.version}).`;
  }
  return `${emetteur} certifie que ${d.apprenant} a réussi avec succès le module « ${d.moduleNom ?? ''} » de la formation officielle à l'utilisation de ${application()}, avec la note vérifiée de ${d.note ?? 0}/20 (seuil requis : 14/20).`;
}

/** The shorter statement of the preview dialog. */
export function enonceApercu(d: DescriptionTitre): string {
  const emetteur = IDENTITE_EDITEUR.marque;
  if (d.typeTitre === 'diplome') {
    return `${emetteur} certifie que ${d.apprenant} a réussi l'intégralité des 5 modules de formation à l'utilisation de ${application()}.`;
  }
  return `${emetteur} certifie que ${d.apprenant} a réussi le module « ${d.moduleNom ?? ''} » de ${application()} avec la note vérifiée de ${d.note ?? 0}/20.`;
}

/** Rows of the summary table, label then value. */
export function resumeTitre(d: DescriptionTitre): [string, string][] {
  return [
    ['Application métier', applicationVersion()],
    d.typeTitre === 'diplome'
      ? ['Parcours validé', 'Intégralité des 5 modules métier']
      : ['Module validé', `${d.moduleNom ?? ''} — Note ${d.note ?? 0}/20`],
    ['Date de réussite / Date de délivrance', `${d.dateReussite} / ${d.dateDelivrance}`],
  ];
}

export const ligneFaitA = (d: DescriptionTitre): string => `Fait à ${VILLE_TITRES}, le ${d.dateDelivrance}`;

// ---------------------------------------------------------------------------
// Page description for the PDF writer
// ---------------------------------------------------------------------------

const BLEU = '#1D3F91';
const OR = '#E8A808';
const TEXTE = '#111318';
const LARGEUR_UTILE = 523;

export interface ImagesTitre {
  /** SVG markup; an empty text leaves the image's place empty. */
  logo: string;
  signature: string;
  cachet: string;
}

const IMAGES_EDITEUR: ImagesTitre = {
  logo: IDENTITE_EDITEUR.logoSvg,
  signature: IDENTITE_EDITEUR.signatureSvg,
  cachet: IDENTITE_EDITEUR.cachetSvg,
};

const dessin = (svg: string, largeur: number, hauteur: number, alignement: 'center' | 'left' = 'center') =>
  svg.trim() ? { svg, fit: [largeur, hauteur], alignment: alignement } : { text: '', width: largeur };

/**
 * The page of a training title, as a document definition of the PDF writer in its transportable
 * form (no function: it is rendered in the PDF worker; see documents/page-transportable).
 */
export function pageTitre(d: DescriptionTitre, images: ImagesTitre = IMAGES_EDITEUR): Record<string, unknown> {
  const e = IDENTITE_EDITEUR;
  const cellules = resumeTitre(d).map(([libelle, valeur]) => [
    { text: libelle, bold: true, fillColor: '#F8FAFC' },
    { text: valeur },
  ]);

  return {
    pageSize: 'A4',
    pageOrientation: 'portrait',
    pageMargins: [36, 32, 36, 40],
    defaultStyle: { font: 'Roboto', fontSize: 10, color: TEXTE },
    info: { title: `${intituleTitre(d)} — ${d.reference}`, author: e.marque },
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: 390, h: 8, color: BLEU },
          { type: 'rect', x: 390, y: 0, w: LARGEUR_UTILE - 390, h: 8, color: OR },
        ],
        margin: [0, 0, 0, 16],
      },
      {
        columns: [
          {
            width: '*',
            stack: [
              { text: e.marque, bold: true, fontSize: 16, color: BLEU },
              { text: e.slogan, italics: true, fontSize: 8.5, color: '#475569' },
              { text: ['WhatsApp officiel : ', e.numeroAssistance], fontSize: 8.5, color: '#334155', margin: [0, 3, 0, 0] },
            ],
          },
          { width: 130, stack: [dessin(images.logo, 120, 60)] },
          {
            width: '*',
            alignment: 'right',
            stack: [
              { text: `Réf. : ${d.reference}`, bold: true, fontSize: 9 },
              { text: `Réussite : ${d.dateReussite}`, fontSize: 8.5, color: '#334155' },
              { text: `Délivré le : ${d.dateDelivrance}`, fontSize: 8.5, color: '#334155' },
            ],
          },
        ],
        columnGap: 0,
        margin: [0, 0, 0, 14],
      },
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: LARGEUR_UTILE, y2: 0, lineWidth: 1.8, lineColor: BLEU },
          { type: 'line', x1: 0, y1: 3, x2: LARGEUR_UTILE, y2: 3, lineWidth: 0.9, lineColor: OR },
        ],
        margin: [0, 0, 0, 26],
      },
      { text: intituleTitre(d), alignment: 'center', bold: true, fontSize: 17, color: BLEU, margin: [0, 0, 0, 14] },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: '#5A6070', margin: [0, 0, 0, 6] },
      { text: d.apprenant, alignment: 'center', bold: true, fontSize: 20, color: TEXTE, margin: [0, 0, 0, 18] },
      { text: enonceTitre(d), alignment: 'center', fontSize: 11.5, lineHeight: 1.5, margin: [24, 0, 24, 24] },
      {
        table: { widths: ['*', '*'], body: cellules },
        layout: 'filets-fins',
        margin: [24, 0, 24, 28],
      },
      {
        columns: [
          { width: '*', text: '' },
          {
            width: 270,
            alignment: 'center',
            stack: [
              { text: ligneFaitA(d), fontSize: 9, color: '#475569', margin: [0, 0, 0, 4] },
              { text: ['POUR ', e.marque], bold: true, fontSize: 8.5, color: BLEU },
              { text: e.signataireTitre, bold: true, fontSize: 12, color: TEXTE, margin: [0, 2, 0, 8] },
              {
                columns: [
                  { width: '*', text: '' },
                  { width: 118, stack: [dessin(images.signature, 118, 76)] },
                  { width: 94, stack: [dessin(images.cachet, 94, 94)] },
                  { width: '*', text: '' },
                ],
                columnGap: 10,
                margin: [0, 0, 0, 8],
              },
              { canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: OR }], margin: [0, 0, 0, 6] },
              { text: e.signataireNom, bold: true, fontSize: 11.5, color: BLEU },
            ],
          },
        ],
        unbreakable: true,
      },
    ],
    piedParPage: {
      columns: [
        { text: `${e.marque} — ${e.slogan} · ${e.numeroAssistance}`, width: '*' },
        { text: [`Réf. ${d.reference} · Page `, MARQUE_PAGE, ' / ', MARQUE_PAGES], alignment: 'right', width: 'auto' },
      ],
      columnGap: 12,
      margin: [36, 8, 36, 14],
      fontSize: 7.5,
      color: '#5A6070',
    },
  };
}
