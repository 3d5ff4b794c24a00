// The A4 viewer: a document description drawn on an A4 sheet, with orientation, zoom, pages and
// the actions print, save as PDF, share and open in an external PDF program.

import type { CSSProperties } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import {
  ajustementUtile,
  paginer,
  sousTitre,
  tailleFeuille,
  zoomAjuste,
  zoomManuel,
  type ModeZoom,
} from './apercu';
import type { DescriptionDocument } from './description';
import { lignesIdentite } from './identite';
import { COULEURS, fonctionSignataire, imagesApplicables, libelleFormat, ligneSignataire, villeOuBlanc } from './page-pdf';
import { ESPACEMENT_DENSITE, libelleCourtOrientation as libelleCourt, libelleOrientation, type ChoixCellule, type Orientation } from './reglages';
import './visualiseur-a4.css';
import { usePiegeFocus } from '../vue/use-piege-focus';

export interface ProprietesVisualiseur {
  description: DescriptionDocument;
  /** Name under which "Partager" saves a list: "<module id>-<orientation>.pdf". */
  nomFichierPartage: string;
  statutOperation: string;
  /** Share of a PDF being generated, in per cent, while it is. */
  avancement?: number | null;
  onChangerOrientation(orientation: Orientation): void;
  onImprimer(): Promise<unknown>;
  onTelechargerPdf(): Promise<unknown>;
  onOuvrirExterne(): Promise<unknown>;
  /** Present for a single record: its WhatsApp summary. */
  onPartager?: () => Promise<unknown>;
  /** A list is shared as a PDF file saved under `nomFichierPartage`: path or file name, or a failure. */
  onPartagerPdf(nomFichier: string): Promise<{ ok: boolean; chemin: string; message: string }>;
  onFermer(): void;
}

const espacement = (choix: ChoixCellule | undefined, d: DescriptionDocument) =>
  ESPACEMENT_DENSITE[choix?.pad ?? d.densiteTableau]?.css ?? ESPACEMENT_DENSITE.normal.css;

function styleCellule(d: DescriptionDocument, choix: ChoixCellule | undefined, j: number): CSSProperties {
  return { textAlign: choix?.h ?? d.alignements[j] ?? 'left', verticalAlign: choix?.v ?? 'middle', padding: espacement(choix, d) };
}

function Feuille({ d, page, pages }: { d: DescriptionDocument; page: number; pages: ReturnType<typeof paginer<string[]>> }) {
  const s = d.structure;
  const courante = pages[page - 1] ?? pages[0]!;
  const derniere = page === pages.length;
  const images = imagesApplicables(s);
  const fiche = d.genre === 'fiche';
  const nom = ligneSignataire(s);
  return (
    <>
      <div class="tavrin-a4-bande">
        <span style={{ background: COULEURS.bleu, width: '74%' }} />
        <span style={{ background: COULEURS.or, width: '26%' }} />
      </div>
      <header class="tavrin-a4-entete">
        <div>
          <div class="tavrin-a4-org">{s.nomOrganisme}</div>
          {[...s.niveaux.filter((n) => n.trim() !== ''), ...lignesIdentite(s)]
            .map((n, i) => (
              <div key={i} class="tavrin-a4-niveau">
                {n}
              </div>
            ))}
        </div>
        <div class="tavrin-a4-logo">{images.logo ? <img src={images.logo} alt="Logo" /> : null}</div>
        <div class="tavrin-a4-droite">
          {s.mentionsDroite.trim() !== '' ? <div class="tavrin-a4-lignes">{s.mentionsDroite}</div> : null}
          {d.reference ? <div>Réf. : {d.reference}</div> : null}
          <div>Date : {d.dateDocument}</div>
          <div>Format : {libelleFormat(d.orientation)}</div>
        </div>
      </header>
      <h2 class="tavrin-a4-titre" style={{ fontSize: d.orientation === 'landscape' ? '15.5px' : '15px' }}>
        {d.titre.toLocaleUpperCase('fr-FR')}
      </h2>
      <div class="tavrin-a4-sous-titre">{sousTitre(libelleOrientation(d.orientation), d.orientation, d.entetes.length)}</div>
      {d.entetes.length > 0 ? (
        <table class="tavrin-a4-table" style={{ fontSize: d.orientation === 'landscape' ? '12px' : '12.5px' }} data-testid="visualiseur-table">
          <thead>
            <tr>
              {d.entetes.map((t, j) => (
                <th key={j} style={styleCellule(d, d.alignementsEntetes?.[j], j)}>
                  {t}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {courante.lignes.map((ligne, i) => {
              const position = courante.debut + i;
              return (
                <tr key={position} class={position % 2 === 1 ? 'tavrin-a4-zebre' : undefined}>
                  {d.entetes.map((_, j) => (
                    <td
                      key={j}
                      class={fiche && (j === 0 || j === 2) ? 'tavrin-a4-rubrique' : undefined}
                      style={styleCellule(d, d.alignementsCellules?.[position]?.[j], j)}
                    >
                      {ligne[j] ?? ''}
                    </td>
                  ))}
                </tr>
              );
            })}
            {derniere && d.ligneTotaux && d.ligneTotaux.length > 0 ? (
              <tr class="tavrin-a4-totaux" data-testid="visualiseur-totaux">
                {d.entetes.map((_, j) => (
                  <td key={j} style={{ textAlign: d.alignements[j] ?? (j === 0 ? 'left' : 'right'), padding: espacement(undefined, d) }}>
                    {d.ligneTotaux?.[j] ?? ''}
                  </td>
                ))}
              </tr>
            ) : null}
          </tbody>
        </table>
      ) : null}
      {derniere && d.signable ? (
        <section class="tavrin-a4-signature" data-testid="visualiseur-signature">
          <div class="tavrin-a4-fait">
            Fait à {villeOuBlanc(s)}, le {d.dateDocument}
          </div>
          <div class="tavrin-a4-fonction">{fonctionSignataire(s)}</div>
          {images.signature || images.cachet ? (
            <>
              <div class="tavrin-a4-images">
                {images.signature ? <img class="tavrin-a4-sig" src={images.signature} alt="Signature" /> : null}
                {images.cachet ? <img class="tavrin-a4-cachet" src={images.cachet} alt="Cachet" /> : null}
              </div>
              <div class="tavrin-a4-importee">Signature importée</div>
            </>
          ) : (
            <div class="tavrin-a4-a-signer">Signature et cachet</div>
          )}
          {nom !== '' ? <div class="tavrin-a4-signataire">{nom}</div> : null}
        </section>
      ) : null}
      <footer class="tavrin-a4-pied">
        <span>{s.nomOrganisme}</span>
        <span>
          <b>{libelleFormat(d.orientation)}</b> · Page {page} / {pages.length}
        </span>
      </footer>
    </>
  );
}

export function VisualiseurA4(p: ProprietesVisualiseur) {
  const d = p.description;
  const feuille = tailleFeuille(d.orientation);
  const pages = paginer(d.lignes, d.orientation);
  const [page, setPage] = useState(1);
  const [mode, setMode] = useState<ModeZoom>('largeur');
  const [zoom, setZoom] = useState(1);
  const [pleinEcran, setPleinEcran] = useState(false);
  const [statut, setStatut] = useState('');
  const [occupe, setOccupe] = useState(false);
  const scene = useRef<HTMLDivElement>(null);
  const contenu = useRef<HTMLDivElement>(null);
  const [hauteurContenu, setHauteurContenu] = useState(feuille.hauteur);

  // A new orientation or title starts again on page 1, fitted to the width.
  useEffect(() => {
    setPage(1);
    setMode('largeur');
  }, [d.orientation, d.titre]);

  useLayoutEffect(() => {
    setHauteurContenu(Math.max(feuille.hauteur, contenu.current?.scrollHeight ?? 0));
  }, [d, page, feuille.hauteur]);

  const ajuster = useCallback(() => {
    if (mode === 'manuel' || !scene.current) return;
    const z = zoomAjuste(mode, { largeur: scene.current.clientWidth, hauteur: scene.current.clientHeight }, {
      largeur: feuille.largeur,
      hauteur: Math.max(feuille.hauteur, hauteurContenu),
    });
    setZoom((actuel) => (ajustementUtile(actuel, z) ? z : actuel));
  }, [mode, feuille.largeur, feuille.hauteur, hauteurContenu]);

  useLayoutEffect(() => {
    ajuster();
    const observateur = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(() => ajuster());
    if (scene.current) observateur?.observe(scene.current);
    window.addEventListener('resize', ajuster);
    return () => {
      observateur?.disconnect();
      window.removeEventListener('resize', ajuster);
    };
  }, [ajuster, pleinEcran]);

  const boiteDialogue = useRef<HTMLDivElement>(null);
  usePiegeFocus(boiteDialogue);

  const { onFermer } = p;
  useEffect(() => {
    const touche = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onFermer();
    };
    document.addEventListener('keydown', touche);
    return () => document.removeEventListener('keydown', touche);
  }, [onFermer]);

  const format = libelleCourt(d.orientation);
  function zoomer(sens: -1 | 1) {
    setMode('manuel');
    setZoom((z) => zoomManuel(z, sens));
  }
  async function pendant(texte: string, action: () => Promise<unknown>) {
    setStatut(texte);
    setOccupe(true);
    try {
      await action();
    } finally {
      setOccupe(false);
      setStatut('');
    }
  }

  async function partager() {
    if (p.onPartager) {
      await p.onPartager();
      return;
    }
    setOccupe(true);
    setStatut('Préparation du partage PDF…');
    try {
      const r = await p.onPartagerPdf(p.nomFichierPartage);
      setStatut(r.ok ? `Fichier prêt à partager : ${r.chemin || p.nomFichierPartage}` : r.message || 'Partage PDF impossible.');
    } catch {
      setStatut('Partage PDF impossible.');
    } finally {
      setOccupe(false);
    }
  }

  const pageCourante = Math.min(page, pages.length);
  return (
    <div
      ref={boiteDialogue}
      class={`tavrin-a4${pleinEcran ? ' tavrin-a4-plein' : ''}`}
      role="dialog"
      aria-modal="true"
      aria-label={`Visualiseur PDF A4 : ${d.titre}`}
      data-testid="visualiseur-a4"
    >
      <div class="tavrin-a4-barre">
        <button type="button" class="tavrin-bouton" aria-label="Retour à l'écran précédent" onClick={p.onFermer}>
          Retour
        </button>
        <strong class="tavrin-a4-nom">{d.titre}</strong>
        <button type="button" class="tavrin-bouton" aria-label="Fermer le visualiseur documentaire" onClick={p.onFermer}>
          Fermer
        </button>
      </div>
      <div class="tavrin-a4-outils">
        <span class="tavrin-a4-groupe" role="group" aria-label="Orientation">
          {(['portrait', 'landscape'] as const).map((o) => (
            <button
              key={o}
              type="button"
              class={`tavrin-bouton${d.orientation === o ? ' tavrin-a4-actif' : ''}`}
              aria-pressed={d.orientation === o}
              data-testid={`visualiseur-${o}`}
              onClick={() => d.orientation !== o && p.onChangerOrientation(o)}
            >
              {libelleCourt(o)}
            </button>
          ))}
        </span>
        <span class="tavrin-a4-groupe">
          <button type="button" class="tavrin-bouton" aria-label="Zoom arrière" onClick={() => zoomer(-1)}>
            −
          </button>
          <span data-testid="visualiseur-zoom">{Math.round(zoom * 100)} %</span>
          <button type="button" class="tavrin-bouton" aria-label="Zoom avant" onClick={() => zoomer(1)}>
            +
          </button>
          <button type="button" class={`tavrin-bouton${mode === 'largeur' ? ' tavrin-a4-actif' : ''}`} title="Ajuster à la largeur" onClick={() => setMode('largeur')}>
            Largeur
          </button>
          <button type="button" class={`tavrin-bouton${mode === 'page' ? ' tavrin-a4-actif' : ''}`} title="Ajuster à la page entière" onClick={() => setMode('page')}>
            Page
          </button>
          <button type="button" class="tavrin-bouton" onClick={() => setPleinEcran((v) => !v)}>
            {pleinEcran ? 'Réduire' : 'Plein écran'}
          </button>
        </span>
        <span class="tavrin-a4-groupe">
          <button type="button" class="tavrin-bouton" disabled={pageCourante <= 1} onClick={() => setPage(pageCourante - 1)}>
            Préc.
          </button>
          <span data-testid="visualiseur-pages">
            Page {pageCourante} / {pages.length}
          </span>
          <button type="button" class="tavrin-bouton" disabled={pageCourante >= pages.length} onClick={() => setPage(pageCourante + 1)}>
            Suiv.
          </button>
        </span>
      </div>
      <div class="tavrin-a4-scene" ref={scene}>
        <div class="tavrin-a4-cadre" style={{ width: `${feuille.largeur * zoom}px`, height: `${hauteurContenu * zoom}px` }}>
          <div
            class="tavrin-a4-feuille"
            ref={contenu}
            data-testid="visualiseur-feuille"
            style={{ width: `${feuille.largeur}px`, minHeight: `${feuille.hauteur}px`, transform: `scale(${zoom})` }}
          >
            <Feuille d={d} page={pageCourante} pages={pages} />
          </div>
        </div>
      </div>
      <div class="tavrin-a4-bas">
        <span class="tavrin-a4-statut" role="status" data-testid="visualiseur-statut">
          {statut ? `${statut}${occupe && typeof p.avancement === 'number' ? ` ${p.avancement} %` : ''}` : p.statutOperation}
        </span>
        <span class="tavrin-a4-groupe">
          <button type="button" class="tavrin-bouton" disabled={occupe} onClick={() => void pendant(`Ouverture de la boîte d'impression A4 ${format}…`, p.onImprimer)} data-testid="visualiseur-imprimer">
            Imprimer
          </button>
          <button type="button" class="tavrin-bouton" disabled={occupe} onClick={() => void pendant(`Enregistrement du PDF A4 ${format}…`, p.onTelechargerPdf)} data-testid="visualiseur-enregistrer">
            Enregistrer PDF
          </button>
          <button type="button" class="tavrin-bouton" disabled={occupe} onClick={() => void partager()} data-testid="visualiseur-partager">
            Partager
          </button>
          <button
            type="button"
            class="tavrin-bouton"
            disabled={occupe}
            title="Ouvrir dans une application PDF externe (facultatif)" data-testid="visualiseur-externe"
            onClick={() => void pendant(`Enregistrement du PDF A4 ${format}…`, p.onOuvrirExterne)}
          >
            Externe
          </button>
        </span>
      </div>
    </div>
  );
}
