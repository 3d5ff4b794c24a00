// PDF export, blank form, A4 viewer and printing of the module screen: the document buttons'
// operations and the viewer they open. Documents are built from what the screen lists and holds.

import { useRef, useState } from 'preact/hooks';

import {
  descriptionFiche,
  descriptionListe,
  nomFichierExport,
  titreEtat,
  titreSelection,
  type DescriptionDocument,
} from '../../documents/description';
import { descriptionFacture, donneesFacture, nomFichierFacture } from '../../documents/facture';
import type { DonneesVerifiees } from '../../documents/verification';
import { exporterFicheVierge, exporterPdf, messageExport, messageFicheVierge, texteDe, type ServicesPdf } from '../../documents/export-pdf';
import { messageImpression, type ResultatImpression } from '../../documents/gabarit-impression';
import { imprimerDocument } from '../../documents/impression';
import { libelleOrientation, type Orientation } from '../../documents/reglages';
import { VisualiseurA4 } from '../../documents/visualiseur-a4';
import { structureParDefaut } from '../../organisation/structure';
import type { Enregistrement } from '../../records/catalogue';
import type { OperationsDocuments } from './actions-documents';
import type { ContexteDocuments } from './contexte-documents';

export interface ServicesDocuments extends ServicesPdf {
  imprimer?(d: DescriptionDocument): Promise<ResultatImpression>;
}

type Apercu = { genre: 'liste' } | { genre: 'fiche'; enregistrement: Readonly<Enregistrement> };

export interface EntreesDocumentsPdf {
  contexte: ContexteDocuments;
  services: ServicesDocuments | undefined;
  maintenant: () => Date;
  /** The screen's current message, shown on the viewer's status line. */
  message: string;
  /** Stores an orientation chosen in the viewer and hands it to the screen. */
  changerOrientation(type: 'liste' | 'fiche', orientation: Orientation): void;
  /** Operation of the WhatsApp record summary, when connected. */
  partagerFiche?: (() => void) | undefined;
  /** Makes the verification code of a document; absent where the device holds no key (secondary devices, training). */
  codeVerification?: ((d: DonneesVerifiees) => Promise<string>) | undefined;
}

/** The table whose records print as invoices and quotes. */
export const TABLE_FACTURES = 'factures_demenagement';

export const MESSAGE_SANS_CODE = 'Document sans code de vérification : seul l’appareil principal en crée, hors mode formation.';

export function useDocumentsPdf(e: EntreesDocumentsPdf) {
  const [apercu, setApercu] = useState<Apercu | null>(null);
  const [avancement, setAvancement] = useState<number | null>(null);
  const enCours = useRef(false);
  const { contexte: c, services } = e;
  const structure = c.structure ?? structureParDefaut();
  const source = (orientation: Orientation) => ({ structure, orientation, maintenant: e.maintenant() });

  const liste = (enregistrements: readonly Readonly<Enregistrement>[], titre: string) =>
    descriptionListe(c.module, enregistrements, c.periode ? `${titre} — ${c.periode}` : titre, c.alignement, source(c.orientations.liste));
  const fiche = (enregistrement: Readonly<Enregistrement>) => descriptionFiche(c.module, enregistrement, source(c.orientations.fiche));

  /** Generation progress on the message line: a long list takes a while. */
  function progression() {
    let dernier = -1;
    return (part: number) => {
      const pourcent = Math.floor(part * 10) * 10;
      if (pourcent === dernier) return;
      dernier = pourcent;
      setAvancement(pourcent);
      c.signaler(`Génération du PDF A4… ${pourcent} %`, 'info');
    };
  }

  async function exporter(d: DescriptionDocument, ouvrirApres: boolean, nom?: string) {
    if (!services || enCours.current) return;
    enCours.current = true;
    try {
      c.signaler('Génération du PDF A4…', 'info');
      const r = await exporterPdf(services, d, nom ?? nomFichierExport(c.module, d.orientation, e.maintenant()), ouvrirApres, progression());
      c.signaler(messageExport(r, d.orientation), r.ok && r.erreur === undefined ? 'succes' : 'erreur');
      return r;
    } catch (erreur) {
      c.signaler(`Erreur export PDF : ${texteDe(erreur)}`, 'erreur');
    } finally {
      enCours.current = false;
      setAvancement(null);
    }
  }

  async function imprimer(d: DescriptionDocument) {
    const libelle = libelleOrientation(d.orientation);
    try {
      const r = await (services?.imprimer ?? ((doc: DescriptionDocument) => imprimerDocument(doc)))(d);
      c.signaler(messageImpression(r, libelle), r.ok ? 'succes' : 'erreur');
    } catch (erreur) {
      c.signaler(messageImpression(undefined, libelle, erreur), 'erreur');
    }
  }

  async function ficheVierge() {
    if (!services || enCours.current) return;
    const orientation = c.orientations.vierge;
    enCours.current = true;
    try {
      const r = await exporterFicheVierge(services, c.module, source(orientation));
      c.signaler(messageFicheVierge(r, orientation), r.ok && r.erreur === undefined ? 'succes' : 'erreur');
    } catch (erreur) {
      c.signaler(`Erreur export PDF : ${texteDe(erreur)}`, 'erreur');
    } finally {
      enCours.current = false;
    }
  }

  /** Invoice or quote of the record, with its verification code when this device can make one. */
  async function factureA4(enregistrement: Readonly<Enregistrement>) {
    let code: string | undefined;
    let echecCode: string | undefined;
    if (e.codeVerification) {
      try {
        code = await e.codeVerification(donneesFacture(enregistrement));
      } catch (erreur) {
        echecCode = `Code de vérification non ajouté (${texteDe(erreur)}).`;
      }
    }
    const d = descriptionFacture(c.module, enregistrement, { structure, codeVerification: code });
    const r = await exporter(d, false, nomFichierFacture(enregistrement, e.maintenant()));
    const note = echecCode ?? (e.codeVerification ? undefined : MESSAGE_SANS_CODE);
    if (r && note) c.signaler(`${messageExport(r, d.orientation)} ${note}`, echecCode || !r.ok ? 'erreur' : 'info');
  }

  const voirFiche = () => c.enregistrement && setApercu({ genre: 'fiche', enregistrement: c.enregistrement });
  const operations: OperationsDocuments = services
    ? {
        'exporter-pdf': () => c.enregistrement && void exporter(fiche(c.enregistrement), false),
        'pdf-selection': () => c.selection.length > 0 && void exporter(liste(c.selection, titreSelection(c.module)), false),
        'apercu-liste': () => setApercu({ genre: 'liste' }),
        'apercu-fiche': voirFiche,
        'pdf-interne': voirFiche,
        'feuille-consulter-a4': voirFiche,
        'imprimer-fiche': () => c.enregistrement && void imprimer(fiche(c.enregistrement)),
        'feuille-imprimer-a4': () => c.enregistrement && void imprimer(fiche(c.enregistrement)),
        'fiche-vierge': () => void ficheVierge(),
        ...(c.module.table === TABLE_FACTURES ? { 'facture-a4': () => c.enregistrement && void factureA4(c.enregistrement) } : {}),
      }
    : {};

  let visualiseur = null;
  if (apercu && services) {
    const d = apercu.genre === 'liste' ? liste(c.listes, titreEtat(c.module)) : fiche(apercu.enregistrement);
    visualiseur = (
      <VisualiseurA4
        description={d}
        nomFichierPartage={`${c.module.id}-${d.orientation}.pdf`}
        statutOperation={e.message}
        avancement={avancement}
        onChangerOrientation={(o) => e.changerOrientation(apercu.genre, o)}
        onImprimer={() => imprimer(d)}
        onTelechargerPdf={() => exporter(d, false)}
        onOuvrirExterne={() => exporter(d, true)}
        {...(apercu.genre === 'fiche' && e.partagerFiche ? { onPartager: async () => e.partagerFiche?.() } : {})}
        onPartagerPdf={async (nom) => {
          const r = await exporterPdf(services, d, nom, false);
          return r.erreur !== undefined ? { ok: false, chemin: '', message: 'Partage PDF impossible.' } : r;
        }}
        onFermer={() => setApercu(null)}
      />
    );
  }

  return {
    operations,
    visualiseur,
    ouvert: apercu !== null,
    fermer: () => setApercu(null),
  };
}
