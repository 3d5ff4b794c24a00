// Bench of the documents for browser tests and the PDF benchmark: the A4 viewer over a list of
// invoices, the PDF service (worker), the same-thread writer, pdfmake's plain table and the list
// laid out for printing.
// Built by Vite like the application and served with the window's content-security policy.
import { render } from 'preact';
import { useState } from 'preact/hooks';

import { structureParDefaut } from '../../../../ui/organisation/structure';
import { octetsEnBase64 } from '../../../../ui/platform/enregistrer-fichier';
import { calculerChamps, trouverModuleParId } from '../../../../ui/records/catalogue';
import { descriptionListe, titreEtat, type DescriptionDocument } from '../../../../ui/documents/description';
import { creerGenerateur } from '../../../../ui/documents/generation-pdf';
import { imprimerDocument, preparerImpression, type ImpressionNative } from '../../../../ui/documents/impression';
import { chargerPdfMake, rendreOctets } from '../../../../ui/documents/moteur-pdf';
import { reglagesAlignementParDefaut, enregistrerOrientation, lireOrientation, type Orientation } from '../../../../ui/documents/reglages';
import { creerServicePdf } from '../../../../ui/documents/service-pdf';
import { dimensionsImage, formatLisiblePdf } from '../../../../ui/documents/images';
import { imageProfilPreparee } from '../../../../ui/documents/reduction-image';
import type { RoleImage } from '../../../../ui/documents/generation-pdf';
import { VisualiseurA4 } from '../../../../ui/documents/visualiseur-a4';

const module3 = trouverModuleParId('module3');
const maintenant = new Date(2026, 11, 13, 10, 0);

function factures(n: number) {
  return Array.from({ length: n }, (_, i) => ({
    ...calculerChamps(module3, module3.exemples[i % 3]!),
    id: `facture-${i}`,
    numero_facture: `FAC-${String(10000 + i)}`,
  }));
}

/** Signatory's title and name given in the address (`titre`, `nom`), for the signature block. */
const adresse = new URLSearchParams(location.search);
const structureBanc = { ...structureParDefaut(), signataireTitre: adresse.get('titre') ?? '', signataireNom: adresse.get('nom') ?? '' };

function liste(n: number, orientation: Orientation): DescriptionDocument {
  return descriptionListe(module3, factures(n), titreEtat(module3), reglagesAlignementParDefaut(), {
    structure: structureBanc,
    orientation,
    maintenant,
  });
}

/** pdfmake's own table of the same cells: no header, no styles, no layout. */
function tableBrute(d: DescriptionDocument) {
  return {
    pageSize: 'A4',
    pageOrientation: d.orientation,
    content: [{ table: { headerRows: 1, body: [d.entetes, ...d.lignes, ...(d.ligneTotaux ? [d.ligneTotaux] : [])] } }],
  };
}

const service = creerServicePdf();
const local = creerGenerateur(rendreOctets);
const mesures: number[] = [];

// Longest gap between two animation frames while something runs: how long the window froze.
function surveillerImages() {
  let actif = true;
  let precedente = performance.now();
  let ecartMax = 0;
  const image = (t: number) => {
    ecartMax = Math.max(ecartMax, t - precedente);
    precedente = t;
    if (actif) requestAnimationFrame(image);
  };
  requestAnimationFrame(image);
  return () => {
    actif = false;
    return ecartMax;
  };
}

async function chronometrer(faire: () => Promise<Uint8Array>) {
  const arret = surveillerImages();
  const t0 = performance.now();
  const pdf = await faire();
  const ms = performance.now() - t0;
  return { ms, octets: pdf.length, gelMs: arret(), base64: octetsEnBase64(pdf) };
}

const banc = {
  liste,
  /**
   * Prints a list with a stand-in for the desktop window's print answering `reponse` (none: no
   * window); says what the page shows and whether its own print() ran and the zone stayed.
   */
  async imprimer(n: number, reponse: ImpressionNative | null) {
    let impressions = 0;
    const imprimerPage = window.print;
    window.print = () => void impressions++;
    try {
      let miseEnPage: unknown = null;
      const r = await imprimerDocument(liste(n, 'landscape'), {
        ...(reponse ? { imprimerNatif: async (m) => ((miseEnPage = m), reponse) } : {}),
      });
      return { ...r, miseEnPage, impressions, zone: document.getElementById('tavrin-impression') !== null };
    } finally {
      window.print = imprimerPage;
    }
  },
  /** A list whose first client name is `mots` words long, laid out for printing; its number of pages. */
  imprimableLong: async (mots: number) => {
    const d = liste(3, 'portrait');
    d.lignes[0]![2] = Array.from({ length: mots }, (_, i) => `mot${i + 1}`).join(' ');
    return (await preparerImpression(d)).pages;
  },
  /** The list laid out for printing in this page, as the printing adapter does before print(); its number of pages. */
  imprimable: async (n: number, orientation: Orientation) => (await preparerImpression(liste(n, orientation))).pages,
  /** Our document through the window's PDF service (a worker); `suffixe` makes it another document. */
  async service(n: number, orientation: Orientation, suffixe = '') {
    const progression: number[] = [];
    const d = liste(n, orientation);
    if (suffixe) d.titre = `${d.titre} ${suffixe}`;
    const r = await chronometrer(async () => {
      const g = await service.generer(d, (p) => progression.push(p));
      if (!g.ok) throw new Error(g.message);
      return g.octets;
    });
    return { ...r, progression: progression.length };
  },
  /** Our document, rendered on this thread. */
  local: (n: number, orientation: Orientation) =>
    chronometrer(async () => {
      const g = await local.generer(liste(n, orientation));
      if (!g.ok) throw new Error(g.message);
      return g.octets;
    }),
  /** pdfmake's plain table of the same cells, on this thread. */
  brut: (n: number, orientation: Orientation) => chronometrer(() => rendreOctets(tableBrute(liste(n, orientation)))),
  charger: () => chronometrer(async () => (await chargerPdfMake(), new Uint8Array(0))),
  /** The warm-up the workspace asks for once the page is idle after unlocking. */
  prechauffer: () =>
    chronometrer(async () => {
      const r = await service.prechauffer();
      if (!r.ok) throw new Error(r.message);
      return new Uint8Array(0);
    }),
  octetsEnBase64,
  mesures,
  /** A drawn image of that size and type, imported for `role`: its size and format before and after. */
  async reduire(largeur: number, hauteur: number, type: string, role: RoleImage) {
    const toile = document.createElement('canvas');
    toile.width = largeur;
    toile.height = hauteur;
    const contexte = toile.getContext('2d')!;
    contexte.fillStyle = '#1D3F91';
    contexte.fillRect(0, 0, largeur / 2, hauteur);
    const url = toile.toDataURL(type);
    const reduite = await imageProfilPreparee(url, role);
    return { avant: dimensionsImage(url) ?? null, apres: dimensionsImage(reduite) ?? null, format: formatLisiblePdf(reduite) ?? null, inchangee: reduite === url };
  },
};
(window as unknown as { banc: typeof banc }).banc = banc;

function Visualiseur({ n }: { n: number }) {
  const [ouvert, setOuvert] = useState(true);
  const [orientation, setOrientation] = useState<Orientation>(() => lireOrientation(localStorage, 'liste'));
  const [message, setMessage] = useState('');
  const d = liste(n, orientation);
  if (!ouvert) return <p>Visualiseur fermé</p>;
  return (
    <VisualiseurA4
      description={d}
      nomFichierPartage={`module3-${orientation}.pdf`}
      statutOperation={message}
      onChangerOrientation={(o) => {
        enregistrerOrientation(localStorage, 'liste', o);
        setOrientation(o);
      }}
      onImprimer={async () => setMessage('impression demandée')}
      onTelechargerPdf={async () => {
        const r = await service.generer(d);
        setMessage(r.ok ? `PDF de ${r.octets.length} octets` : r.message);
      }}
      onOuvrirExterne={async () => setMessage('externe demandé')}
      onPartagerPdf={async (nom) => ({ ok: true, chemin: `/Documents/${nom}`, message: '' })}
      onFermer={() => setOuvert(false)}
    />
  );
}

const params = new URLSearchParams(location.search);
if (params.get('vue') === 'visualiseur') render(<Visualiseur n={Number(params.get('n') ?? 35)} />, document.getElementById('app')!);
