// "Clôture du jour" of the cash book (main device): the chosen day's close as the lines stand,
// or as it was stored; "Clôturer la journée" stores it (a second close of a day asks first and
// replaces the first); its A4 document in the viewer. Also the confirmation asked before a line
// of a closed day is changed, and the stored closes the screen keeps for it.

import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';

import { exporterPdf, messageExport, texteDe } from '../../documents/export-pdf';
import { messageImpression } from '../../documents/gabarit-impression';
import { imprimerDocument } from '../../documents/impression';
import { libelleOrientation, type Orientation } from '../../documents/reglages';
import { VisualiseurA4 } from '../../documents/visualiseur-a4';
import { structureParDefaut, type Structure } from '../../organisation/structure';
import type { Enregistrement } from '../../records/catalogue';
import { enregistrerCloture, lireCloturesStockees, type ClotureCaisse } from '../../records/clotures';
import type { DepotEnregistrements } from '../../records/depot';
import { dateDuJour, formaterMonnaie } from '../../records/formats';
import { SaisieDate } from '../../records/ecrans/saisie-date';
import { calculerCloture, clotureDu, dateHeure, descriptionCloture, ecartsCloture, MESSAGES_CLOTURE, nomFichierCloture } from '../cloture';
import { jourDe } from '../periodes';
import type { ServicesDocuments } from './documents-pdf';
import { Modale } from './dialogues';

/** The stored closes, read when the screen opens (none where `depot` is absent). */
export function useClotures(depot: DepotEnregistrements | null) {
  const [clotures, setClotures] = useState<readonly ClotureCaisse[]>([]);
  const relire = useCallback(async () => {
    if (!depot) return;
    try {
      setClotures(await lireCloturesStockees(depot));
    } catch {
      // Unreadable: no day is treated as closed, nothing is blocked.
    }
  }, [depot]);
  useEffect(() => void relire(), [relire]);
  return { clotures, setClotures };
}

export function DialogueJourClos(p: { message: string; onAnnuler(): void; onConfirmer(): void }) {
  return (
    <Modale nom="Journée clôturée" testid="dialogue-jour-cloture" onFermer={p.onAnnuler}>
      <h2>Journée clôturée</h2>
      <p data-testid="message-jour-cloture">{p.message}</p>
      <div class="tavrin-dialogue-actions">
        <button type="button" class="tavrin-bouton" data-testid="btn-annuler-jour-cloture" onClick={p.onAnnuler}>
          Annuler
        </button>
        <button type="button" class="tavrin-bouton tavrin-danger" data-testid="btn-confirmer-jour-cloture" onClick={p.onConfirmer}>
          Confirmer quand même
        </button>
      </div>
    </Modale>
  );
}

export interface ProprietesCloture {
  depot: DepotEnregistrements;
  /** Every line of the cash book (outside training). */
  lignes: readonly Readonly<Enregistrement>[];
  clotures: readonly ClotureCaisse[];
  utilisateur: string;
  /** Closing writes: a role that may not write only views and prints. */
  peutEcrire: boolean;
  devise: string;
  structure: Structure | undefined;
  services: ServicesDocuments | undefined;
  maintenant: () => Date;
  onClotures(clotures: readonly ClotureCaisse[]): void;
  onFermer(): void;
}

export function DialogueCloture(p: ProprietesCloture) {
  const [jour, setJour] = useState(() => dateDuJour(p.maintenant()));
  const [confirmer, setConfirmer] = useState(false);
  const [apercu, setApercu] = useState(false);
  const [orientation, setOrientation] = useState<Orientation>('portrait');
  const [enCours, setEnCours] = useState(false);
  const [message, setMessage] = useState<{ texte: string; erreur: boolean } | null>(null);
  const structure = p.structure ?? structureParDefaut();
  const m = (v: number) => formaterMonnaie(v, p.devise);
  const valide = jourDe(jour) !== undefined;

  const etat = useMemo(() => {
    if (!valide) return undefined;
    const actuelle = calculerCloture({ lignes: p.lignes, clotures: p.clotures, jour, utilisateur: p.utilisateur, maintenant: p.maintenant() });
    const stockee = clotureDu(p.clotures, jour);
    const ecarts = stockee ? ecartsCloture(stockee, actuelle, p.devise) : [];
    return { actuelle, stockee, ecarts };
    // The time is read again whenever the day, the lines or the closes change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [valide, jour, p.lignes, p.clotures, p.utilisateur, p.devise]);

  const description = etat
    ? {
        ...descriptionCloture(etat.stockee ?? etat.actuelle, { structure, enregistree: etat.stockee !== undefined, ecarts: etat.ecarts }),
        orientation,
      }
    : undefined;

  async function cloturer() {
    if (!etat) return;
    if (!p.peutEcrire) return setMessage({ texte: MESSAGES_CLOTURE.refusee, erreur: true });
    if (etat.stockee && !confirmer) return setConfirmer(true);
    setConfirmer(false);
    setEnCours(true);
    try {
      const r = await enregistrerCloture(p.depot, { ...etat.actuelle, cloture_le: p.maintenant().toISOString() }, p.utilisateur);
      p.onClotures(r.clotures);
      const solde = m(etat.actuelle.solde_cloture);
      setMessage({ texte: r.remplacee ? MESSAGES_CLOTURE.remplacee(jour, solde) : MESSAGES_CLOTURE.cloturee(jour, solde), erreur: false });
    } catch (e) {
      setMessage({ texte: `Clôture non enregistrée : ${texteDe(e)}`, erreur: true });
    } finally {
      setEnCours(false);
    }
  }

  async function exporter(ouvrirApres: boolean) {
    if (!description || !p.services) return;
    try {
      const r = await exporterPdf(p.services, description, nomFichierCloture(jour, p.maintenant()), ouvrirApres);
      setMessage({ texte: messageExport(r, description.orientation), erreur: !r.ok || r.erreur !== undefined });
    } catch (e) {
      setMessage({ texte: `Erreur export PDF : ${texteDe(e)}`, erreur: true });
    }
  }

  async function imprimer() {
    if (!description) return;
    const libelle = libelleOrientation(description.orientation);
    try {
      const r = await (p.services?.imprimer ?? imprimerDocument)(description);
      setMessage({ texte: messageImpression(r, libelle), erreur: !r.ok });
    } catch (e) {
      setMessage({ texte: messageImpression(undefined, libelle, e), erreur: true });
    }
  }

  const affichee = etat ? (etat.stockee ?? etat.actuelle) : undefined;

  return (
    <>
      {/* The viewer takes the screen while it is open; the dialog comes back as it was. */}
      {!apercu && (
      <Modale nom="Clôture du jour" testid="dialogue-cloture" classe="tavrin-dialogue-cloture" onFermer={p.onFermer}>
        <h2>Clôture du jour</h2>
        <SaisieDate
          cle="jour_cloture"
          libelle="Journée"
          valeur={jour}
          obligatoire
          maintenant={p.maintenant}
          onChange={(v) => {
            setJour(v);
            setConfirmer(false);
            setMessage(null);
          }}
        />
        {affichee && etat && (
          <div data-testid="resume-cloture">
            <p data-testid="etat-cloture" class={etat.stockee ? 'tavrin-cloture-faite' : undefined}>
              {etat.stockee
                ? `Journée clôturée le ${dateHeure(etat.stockee.cloture_le)} par ${etat.stockee.cloture_par}.`
                : 'Journée non clôturée : montants à cette heure.'}
            </p>
            <dl class="tavrin-resume-cloture">
              <dt>Solde d'ouverture</dt>
              <dd data-testid="cloture-ouverture">{m(affichee.solde_ouverture)}</dd>
              <dt>Entrées ({affichee.nombre_lignes} opération(s))</dt>
              <dd data-testid="cloture-entrees">{m(affichee.total_entrees)}</dd>
              <dt>Sorties</dt>
              <dd data-testid="cloture-sorties">{m(affichee.total_sorties)}</dd>
              <dt>Solde de clôture</dt>
              <dd data-testid="cloture-solde">
                <strong>{m(affichee.solde_cloture)}</strong>
              </dd>
            </dl>
            <p class="tavrin-note-cloture">
              {affichee.ouverture_depuis !== ''
                ? `Ouverture reprise de la clôture du ${affichee.ouverture_depuis}.`
                : `Aucune clôture précédente : ouverture calculée sur toutes les opérations antérieures au ${affichee.jour}.`}
            </p>
            {etat.ecarts.map((e) => (
              <p key={e} class="tavrin-message-champ" data-testid="ecart-cloture">
                {e}
              </p>
            ))}
          </div>
        )}
        {confirmer && etat?.stockee && (
          <p class="tavrin-message-champ" role="alert" data-testid="confirmation-recloture">
            {MESSAGES_CLOTURE.confirmerRemplacement(jour, dateHeure(etat.stockee.cloture_le), etat.stockee.cloture_par)}
          </p>
        )}
        {message && (
          <p class={message.erreur ? 'tavrin-message-champ' : 'tavrin-cloture-succes'} role="status" data-testid="message-cloture">
            {message.texte}
          </p>
        )}
        <div class="tavrin-dialogue-actions">
          <button type="button" class="tavrin-bouton" data-testid="btn-fermer-cloture" onClick={p.onFermer}>
            Fermer
          </button>
          <button type="button" class="tavrin-bouton" disabled={!description || !p.services} data-testid="btn-apercu-cloture" onClick={() => setApercu(true)}>
            Aperçu A4
          </button>
          {confirmer && (
            <button type="button" class="tavrin-bouton" data-testid="btn-annuler-recloture" onClick={() => setConfirmer(false)}>
              Annuler
            </button>
          )}
          {p.peutEcrire && (
            <button type="button" class="tavrin-bouton tavrin-principal" disabled={!etat || enCours} data-testid="btn-cloturer-journee" onClick={() => void cloturer()}>
              {confirmer ? 'Clôturer à nouveau' : 'Clôturer la journée'}
            </button>
          )}
        </div>
      </Modale>
      )}
      {apercu && description && p.services && (
        <VisualiseurA4
          description={description}
          nomFichierPartage={nomFichierCloture(jour, p.maintenant())}
          statutOperation={message?.texte ?? ''}
          onChangerOrientation={setOrientation}
          onImprimer={imprimer}
          onTelechargerPdf={() => exporter(false)}
          onOuvrirExterne={() => exporter(true)}
          onPartagerPdf={async (nom) => {
            const services = p.services;
            if (!services) return { ok: false, chemin: '', message: 'Partage PDF impossible.' };
            const r = await exporterPdf(services, description, nom, false);
            return r.erreur !== undefined ? { ok: false, chemin: '', message: 'Partage PDF impossible.' } : r;
          }}
          onFermer={() => setApercu(false)}
        />
      )}
    </>
  );
}
