// The documents as a reader sees them: PDFs rendered by the real writer, read back with poppler's
// pdftotext / pdfimages / pdfinfo, and drawn as PNG under test-results/documents for a look.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { deflateSync } from 'node:zlib';
import { afterAll, describe, expect, it, vi } from 'vitest';

import { structureParDefaut, type Structure } from '../organisation/structure';
import type { DemandeEnregistrement } from '../platform/enregistrer-fichier';
import { calculerChamps, trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { descriptionFiche, descriptionListe, descriptionVierge, titreEtat, type DescriptionDocument } from './description';
import { exporterFicheVierge, exporterPdf, messageExport, messageFicheVierge, type ServicesPdf } from './export-pdf';
import { AVERTISSEMENT_IMAGE, creerGenerateur } from './generation-pdf';
import { formatLisiblePdf } from './images';
import { rendreOctets } from './moteur-pdf';
import type { ReglagesAlignement } from './reglages';

// The writer lays out whole documents: seconds each on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

const dossier = mkdtempSync(join(tmpdir(), 'movara-pdf-'));
const captures = resolve(import.meta.dirname, '../../test-results/documents');
mkdirSync(captures, { recursive: true });
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const generateur = creerGenerateur(rendreOctets);
const maintenant = new Date(2026, 11, 13, 10, 0);
const defaut: ReglagesAlignement = { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
const m1 = trouverModuleParId('module1');
const m3 = trouverModuleParId('module3');
const factures = m3.exemples.map((e, i) => ({ ...calculerChamps(m3, e), id: `facture-${i + 1}` }));

// --- small image fixtures -------------------------------------------------------------------
const TABLE_CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (o: Buffer) => {
  let c = 0xffffffff;
  for (const b of o) c = TABLE_CRC[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
function morceau(type: string, donnees: Buffer) {
  const longueur = Buffer.alloc(4);
  longueur.writeUInt32BE(donnees.length);
  const corps = Buffer.concat([Buffer.from(type, 'latin1'), donnees]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(corps));
  return Buffer.concat([longueur, corps, crc]);
}
/** An RGB PNG of one colour; `idat` replaces the compressed pixels (to damage them). */
function png(largeur: number, hauteur: number, rgb: [number, number, number], idat?: Buffer): string {
  const entete = Buffer.alloc(13);
  entete.writeUInt32BE(largeur, 0);
  entete.writeUInt32BE(hauteur, 4);
  entete[8] = 8;
  entete[9] = 2;
  const ligne = Buffer.from([0, ...Array.from({ length: largeur }, () => rgb).flat()]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: hauteur }, () => ligne)));
  const octets = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    morceau('IHDR', entete),
    morceau('IDAT', idat ?? pixels),
    morceau('IEND', Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${octets.toString('base64')}`;
}
const LOGO = png(120, 60, [29, 63, 145]);
const CACHET = png(80, 80, [220, 38, 38]);
const JPEG_MINIMAL =
  'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=';

// --- reading a PDF back ---------------------------------------------------------------------
interface Lu {
  texte: string;
  pages: number;
  images: number;
  fichier: string;
}
function lire(nom: string, octets: Uint8Array, dessiner = false): Lu {
  const fichier = join(dossier, `${nom}.pdf`);
  writeFileSync(fichier, octets);
  const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' });
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [fichier], { encoding: 'utf8' }))?.[1]);
  const images = execFileSync('pdfimages', ['-list', fichier], { encoding: 'utf8' }).trim().split('\n').length - 2;
  if (dessiner) execFileSync('pdftoppm', ['-png', '-r', '70', '-f', '1', '-l', '2', fichier, join(captures, nom)]);
  return { texte, pages, images, fichier };
}
async function produire(nom: string, d: DescriptionDocument, dessiner = false) {
  const r = await generateur.generer(d);
  if (!r.ok) throw new Error(r.message);
  return { ...lire(nom, r.octets, dessiner), avertissements: r.avertissements };
}
const source = (orientation: 'portrait' | 'landscape', structure: Structure = structureParDefaut()) => ({ structure, orientation, maintenant });
const liste = (enregistrements: Enregistrement[], orientation: 'portrait' | 'landscape', structure?: Structure) =>
  descriptionListe(m3, enregistrements, titreEtat(m3), defaut, source(orientation, structure));
const sansBlancs = (t: string) => t.replace(/\s+/g, ' ');

/** Height of a word's box in the text layer: proportional to its font size. */
function hauteurMot(fichier: string, mot: string): number {
  const xml = execFileSync('pdftotext', ['-bbox', fichier, '-'], { encoding: 'utf8' });
  const m = new RegExp(`<word xMin="[\\d.]+" yMin="([\\d.]+)" xMax="[\\d.]+" yMax="([\\d.]+)">${mot}</word>`).exec(xml);
  if (!m) throw new Error(`mot absent : ${mot}`);
  return Number(m[2]) - Number(m[1]);
}

describe('list documents', () => {
  it('module 3 landscape: 9 columns at 8 pt; portrait: the 6 columns at 8.2 pt; footer and title', async () => {
    const paysage = await produire('liste-module3-paysage', liste(factures, 'landscape'), true);
    const ligneEntete = paysage.texte.split('\n').find((l) => l.includes('N° devis / facture')) ?? '';
    expect(ligneEntete.trim().split(/\s{2,}/)).toEqual([
      'N° devis / facture', 'Date émission', 'Client / Entreprise', 'Prestation facturée', 'Voyages / Rotations',
      'Total TTC', 'Téléphone', 'Tarif / voyage', 'Encaissé',
    ]);
    expect(paysage.texte).toContain('ÉTAT — DEVIS CLIENTS, FACTURES COURSES ET ENCAISSEMENTS');
    expect(paysage.texte).toContain('A4 Paysage · Page 1 sur 1');

    const portrait = await produire('liste-module3-portrait', liste(factures, 'portrait'));
    expect(portrait.texte).not.toContain('Téléphone');
    expect(portrait.texte).toContain('A4 Portrait · Page 1 sur 1');
    // 8 pt against 8.2 pt for the same header word.
    expect(hauteurMot(paysage.fichier, 'Encaissé') / hauteurMot(portrait.fichier, 'TTC')).toBeCloseTo(8 / 8.2, 2);
  });

  it('two invoices: totals row TOTAL (2) with the sum; one invoice: no totals row, its reference', async () => {
    const deux = await produire('liste-deux', liste(factures.slice(0, 2), 'portrait'));
    const totaux = deux.texte.split('\n').find((l) => l.includes('TOTAL (2)')) ?? '';
    expect(sansBlancs(totaux).trim()).toBe('TOTAL (2) 185 000 FCFA');
    expect(deux.texte).not.toContain('Réf. :');

    const une = await produire('liste-une', liste(factures.slice(0, 1), 'portrait'));
    expect(une.texte).not.toContain('TOTAL');
    expect(une.texte).toContain('Réf. : FAC-KVL-201');
  });

  it('price list: the net margin prints as an amount and is summed in the totals row', async () => {
    const formules = m1.exemples.map((e, i) => ({ ...calculerChamps(m1, e), id: `formule-${i + 1}` }));
    const lu = await produire('liste-tarifs-marge', descriptionListe(m1, formules, titreEtat(m1), defaut, source('portrait')), true);
    expect(lu.texte).toMatch(/FRM-KVL-001[\s\S]*42 000 FCFA\s+95 000 FCFA\s+53 000 FCFA/);
    const totaux = lu.texte.split('\n').find((l) => l.includes('TOTAL (3)')) ?? '';
    expect(sansBlancs(totaux).trim()).toBe('TOTAL (3) 75 000 FCFA 175 000 FCFA 100 000 FCFA');
  });

  it('60 records: header repeated and "Page n sur N" on every page', async () => {
    const soixante = Array.from({ length: 60 }, (_, i) => ({ ...factures[i % 3]!, id: `f-${i}`, numero_facture: `FAC-${1000 + i}` }));
    const lu = await produire('liste-60', liste(soixante, 'landscape'), true);
    expect(lu.pages).toBeGreaterThan(1);
    const pages = lu.texte.split('\f').filter((p) => p.trim() !== '');
    expect(pages).toHaveLength(lu.pages);
    pages.forEach((page, i) => {
      expect(page).toContain(`A4 Paysage · Page ${i + 1} sur ${lu.pages}`);
      // Every page that carries rows starts them under the header row.
      if (page.includes('FAC-')) expect(page.indexOf('N° devis / facture')).toBeLessThan(page.indexOf('FAC-'));
    });
    for (let i = 0; i < 60; i++) expect(lu.texte).toContain(`FAC-${1000 + i}`);
    expect(pages.find((p) => p.includes('FAC-1059'))).toContain('TOTAL (60)');
    expect(pages.at(-1)).toContain('Signature et cachet');
  });
});

describe('signature block and header', () => {
  it.each([
    ['no image applying', {}, 'Signature et cachet', 0],
    ['a stamp only', { apposerCachet: true, cachetDataUrl: CACHET }, 'Signature importée', 1],
    ['signature and stamp', { apposerCachet: true, cachetDataUrl: CACHET, apposerSignature: true, signatureDataUrl: JPEG_MINIMAL }, 'Signature importée', 2],
    ['a stored stamp not applied', { cachetDataUrl: CACHET }, 'Signature et cachet', 0],
  ] as const)('%s', async (_, profil, texte, images) => {
    const structure = { ...structureParDefaut(), signataireNom: 'Awa Mbemba', signataireTitre: 'Mme', ...profil };
    const lu = await produire(`signature-${images}`, descriptionFiche(m3, factures[0]!, source('portrait', structure)), images === 1);
    expect(lu.texte).toContain(texte);
    expect(lu.texte).toContain('Fait à Brazzaville, le 13/12/2026');
    expect(lu.texte).toContain('Mme Awa Mbemba');
    expect(lu.images).toBe(images);
  });

  it('no city: "________"; an empty function: "Le Responsable"', async () => {
    const structure = { ...structureParDefaut(), villeSignature: '  ', signataireFonction: '' };
    const lu = await produire('sans-ville', liste(factures, 'portrait', structure));
    expect(lu.texte).toContain('Fait à ________, le 13/12/2026');
    expect(lu.texte).toContain('Le Responsable');
  });

  it('the logo prints only with its switch on', async () => {
    const avec = await produire('logo', liste(factures, 'portrait', { ...structureParDefaut(), afficherLogo: true, logoDataUrl: LOGO }), true);
    expect(avec.images).toBe(1);
    const sans = await produire('logo-eteint', liste(factures, 'portrait', { ...structureParDefaut(), logoDataUrl: LOGO }));
    expect(sans.images).toBe(0);
  });
});

describe('fonts', () => {
  const polices = (fichier: string) =>
    execFileSync('pdffonts', [fichier], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .filter((l) => l.trim() !== '');

  it('French punctuation, ligatures, Latin Extended-A and FCFA amounts print from the cut-down fonts, embedded; italics only where used', async () => {
    const texte = '« Déménagement » – l’œuvre… Œuf, ÿ, ŝ — 1\u202F250\u202F000 FCFA · 2\u00A0500 € n° 3';
    const d: DescriptionDocument = { ...liste(factures.slice(0, 1), 'portrait'), entetes: ['Libellé'], lignes: [[texte]], alignements: ['left'], signable: false, ligneTotaux: [] };
    const droit = await produire('polices', d, true);
    const plat = (t: string) => sansBlancs(t.replace(/[\u00A0\u202F]/g, ' '));
    expect(plat(droit.texte)).toContain(plat(texte));
    const faces = polices(droit.fichier);
    // Subset, TrueType, embedded, with a ToUnicode map: the regular and the medium faces only.
    expect(faces.map((l) => l.split(/\s+/)[0]!.replace(/^[A-Z]{6}\+/, '')).sort()).toEqual(['Roboto-Medium', 'Roboto-Regular']);
    expect(faces.every((l) => /TrueType.*yes\s+yes\s+yes/.test(l))).toBe(true);

    // "Signature importée" is set in italics: that document, and only that one, carries the italic face.
    const signe = await produire('polices-italique', { ...d, signable: true, structure: { ...d.structure, apposerCachet: true, cachetDataUrl: CACHET } });
    expect(signe.texte).toContain('Signature importée');
    expect(polices(signe.fichier).some((l) => /Roboto-Italic/.test(l))).toBe(true);
  });
});

describe('unreadable profile images', () => {
  const endommage = png(40, 20, [0, 0, 0], Buffer.from('ceci nest pas du zlib, juste du texte abimé'));
  const tronque = LOGO.slice(0, 60);
  const webp = 'data:image/webp;base64,UklGRiIAAABXRUJQVlA4IBYAAAAwAQCdASoBAAEADsD+JaQAA3AAAAAA';

  it('the byte check accepts PNG and JPEG and refuses the rest', () => {
    expect([LOGO, JPEG_MINIMAL, endommage, tronque, webp, 'data:image/svg+xml,<svg/>', 'pas une image'].map(formatLisiblePdf)).toEqual([
      'png', 'jpeg', 'png', undefined, undefined, undefined, undefined,
    ]);
  });

  it.each([
    ['damaged pixels behind a sound header', endommage],
    ['a truncated file', tronque],
    ['a WebP image', webp],
  ])('%s: the document comes out without that image, and says so', async (_, image) => {
    const structure = { ...structureParDefaut(), afficherLogo: true, logoDataUrl: image, apposerCachet: true, cachetDataUrl: CACHET };
    const lu = await produire('logo-illisible', descriptionFiche(m3, factures[0]!, source('portrait', structure)));
    expect(lu.avertissements).toEqual([AVERTISSEMENT_IMAGE.logo]);
    expect(lu.images).toBe(1);
    expect(lu.texte).toContain('Signature importée');
  });
});

describe('record sheet and blank form', () => {
  it('record sheet in both orientations', async () => {
    const portrait = await produire('fiche-portrait', descriptionFiche(m3, factures[1]!, source('portrait')), true);
    expect(portrait.texte).toMatch(/Rubrique\s+Information enregistrée/);
    expect(portrait.texte).toMatch(/Reste à payer\s+30 000 FCFA/);
    expect(portrait.texte).toContain('Réf. : FAC-KVL-202');
    const paysage = await produire('fiche-paysage', descriptionFiche(m3, factures[1]!, source('landscape')), true);
    expect(paysage.texte).toMatch(/Rubrique\s+Information\s+Rubrique\s+Information/);
    expect(paysage.texte).toMatch(/N° devis \/ facture\s+FAC-KVL-202\s+Total TTC\s+90 000 FCFA/);
    expect(paysage.texte).toMatch(/\n\s*Tarif \/ voyage\s+45 000 FCFA\s*\n/);
  });

  it('a very long value breaks over pages and prints whole, to its last words', async () => {
    const fin = 'Dernière consigne : sonner chez Mme Loubaki au portail vert.';
    const long = { ...factures[0]!, observations: `${'Accès par escalier étroit, meubles fragiles. '.repeat(900)}${fin}` };
    const lu = await produire('fiche-longue', descriptionFiche(m3, long, source('portrait')), true);
    expect(lu.pages).toBeGreaterThan(1);
    expect(lu.texte).toContain(`Page ${lu.pages} sur ${lu.pages}`);
    const texte = sansBlancs(lu.texte);
    expect(texte).toContain(sansBlancs(fin));
    // Nothing is cut on the way: every repetition of the sentence reaches the file.
    expect(texte.split('meubles fragiles.').length - 1).toBe(900);
  });

  it('blank form of module 1 in portrait: 8 columns, 12 numbered rows, no signature block', async () => {
    const lu = await produire('vierge-module1-portrait', descriptionVierge(m1, source('portrait')), true);
    // Long labels wrap inside their header cell: read the header lines as columns of words.
    const lignes = lu.texte.split('\n');
    const debut = lignes.findIndex((l) => l.includes('Repère'));
    const entete = lignes.slice(debut, debut + 2).join(' ');
    for (const mot of 'Repère Code formule Prestation Formule Catégorie service Zone Distance Déménageurs inclus Reporté Réf. app'.split(' '))
      expect(entete).toContain(mot);
    const numeros = lu.texte.split('\n').map((l) => /^\s*(\d+)\s+\[\s*\]\s*$/.exec(l)?.[1]).filter(Boolean);
    expect(numeros).toEqual(Array.from({ length: 12 }, (_, i) => String(i + 1)));
    expect(sansBlancs(lu.texte)).toContain('FICHE DE SAISIE VIERGE — GRILLE TARIFS, FORMULES DÉMÉNAGEMENT ET MANUTENTION');
    expect(lu.texte).not.toContain('Signature');
    expect(lu.texte).not.toContain('Fait à');
  });
});

describe('export', () => {
  function services(reponse?: { ok: boolean; message: string }) {
    const demandes: DemandeEnregistrement[] = [];
    const s: ServicesPdf = {
      generer: (d) => generateur.generer(d),
      async enregistrer(demande) {
        demandes.push(demande);
        return { ok: reponse?.ok ?? true, chemin: `/Documents/TAVRIN Movara/${demande.nomFichier}`, message: reponse?.message ?? `Fichier enregistré dans : /Documents/TAVRIN Movara/${demande.nomFichier}` };
      },
    };
    return { s, demandes };
  }

  it('saves a PDF under the name given, ".pdf" added, and words the outcome', async () => {
    const { s, demandes } = services();
    const r = await exporterPdf(s, liste(factures, 'portrait'), 'module3-portrait-1765620000000', false);
    expect(demandes[0]).toMatchObject({ nomFichier: 'module3-portrait-1765620000000.pdf', typeMime: 'application/pdf', ouvrirApres: false });
    expect(lire('export', Buffer.from(demandes[0]!.contenuBase64, 'base64')).texte).toContain('TOTAL (3)');
    expect(messageExport(r, 'portrait')).toBe(
      'Fichier enregistré dans : /Documents/TAVRIN Movara/module3-portrait-1765620000000.pdf (Portrait (A4 vertical))',
    );
  });

  it('blank form: its file name, not opened', async () => {
    const { s, demandes } = services();
    const r = await exporterFicheVierge(s, m1, source('landscape'));
    expect(demandes[0]).toMatchObject({ nomFichier: 'fiche-vierge-module1-landscape.pdf', ouvrirApres: false });
    expect(messageFicheVierge(r, 'landscape')).toMatch(/fiche-vierge-module1-landscape\.pdf \(Paysage \(A4 horizontal\)\)$/);
  });

  it.each([
    [{ ok: true, chemin: 'x', message: '', avertissements: [] }, 'Export PDF terminé (Portrait (A4 vertical)).', 'Fiche vierge PDF générée (Portrait (A4 vertical)).'],
    [{ ok: false, chemin: '', message: '', avertissements: [] }, "Échec de l'export PDF.", 'Échec fiche vierge.'],
    [{ ok: false, chemin: '', message: 'Échec du téléchargement : refus', avertissements: [] }, 'Échec du téléchargement : refus (Portrait (A4 vertical))', 'Échec du téléchargement : refus (Portrait (A4 vertical))'],
    [{ ok: false, chemin: '', message: '', erreur: 'Police absente', avertissements: [] }, 'Erreur export PDF : Police absente', 'Échec fiche vierge : Police absente'],
    [{ ok: true, chemin: 'x', message: 'Fichier « a.pdf » téléchargé.', avertissements: [AVERTISSEMENT_IMAGE.logo] }, `Fichier « a.pdf » téléchargé. (Portrait (A4 vertical)) ${AVERTISSEMENT_IMAGE.logo}`, `Fichier « a.pdf » téléchargé. (Portrait (A4 vertical)) ${AVERTISSEMENT_IMAGE.logo}`],
  ])('message for %o', (r, export_, vierge) => {
    expect(messageExport(r, 'portrait')).toBe(export_);
    expect(messageFicheVierge(r, 'portrait')).toBe(vierge);
  });
});
