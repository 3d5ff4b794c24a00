// Training screen: the learner's progress, one card per module with practice, evaluation and
// certificate, the diploma once every module is passed. Progress rows live in the store of the
// device in use (a phone keeps its own).

import { useEffect, useRef, useState } from 'preact/hooks';

import { servicePdfDuProgramme } from '../documents/service-pdf';
import type { DemandeEnregistrement, ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { CATALOGUE, IDENTITE_APPLICATION, type DefinitionModule } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { chargerProgression, compterFichesModules, enregistrerLigneFormation, TABLE_FORMATION } from './depot-formation';
import { DialogueTitre } from './dialogue-titre';
import { exporterTitre, messageExportTitre } from './export-titre';
import {
  badgeModule,
  estReussi,
  idLigneFormation,
  lireProgression,
  MESSAGE_QUIZ_INCOMPLET,
  nombreModulesReussis,
  noterQuiz,
  quizComplet,
  SEUIL_REUSSITE,
  type ProgressionModule,
} from './progression';
import { QuizFormation } from './quiz';
import { titreCertificat, titreDiplome, type DescriptionTitre } from './titres';
import './formation.css';

export interface PropsEcranFormation {
  /** The store of the device in use (opened on first use on a secondary device). */
  ouvrirDepot(): Promise<DepotEnregistrements>;
  /** The learner: the signed-in account's full name. */
  apprenant: string;
  /** Practice: enter training mode and open the module. */
  onEntrainer(moduleId: string): void;
  enregistrerFichier(demande: DemandeEnregistrement): Promise<ResultatEnregistrement>;
  /** PDF writer; by default the program's PDF service (its worker, shared with the documents). */
  rendrePdf?: (page: Record<string, unknown>) => Promise<Uint8Array>;
  maintenant?: () => Date;
}

type Message = { texte: string; erreur: boolean };

const rendreParDefaut = (page: Record<string, unknown>): Promise<Uint8Array> => servicePdfDuProgramme().rendrePage(page);

export function EcranFormation(p: PropsEcranFormation) {
  const maintenant = p.maintenant ?? (() => new Date());
  /** Null until read. */
  const [progressionLue, setProgression] = useState<Record<string, ProgressionModule> | null>(null);
  const [fiches, setFiches] = useState<Record<string, number> | null>(null);
  const [message, setMessage] = useState<Message | null>(null);
  const [quiz, setQuiz] = useState<{ module: DefinitionModule; ouverture: number } | null>(null);
  const [titre, setTitre] = useState<DescriptionTitre | null>(null);
  const [occupe, setOccupe] = useState(false);
  const depotRef = useRef<DepotEnregistrements | null>(null);

  const depot = async () => (depotRef.current ??= await p.ouvrirDepot());

  useEffect(() => {
    let annule = false;
    const signaler = (texte: string) => {
      if (!annule) setMessage({ texte, erreur: true });
    };
    (async () => {
      let base: DepotEnregistrements;
      try {
        base = await depot();
      } catch (erreur) {
        signaler(`Impossible d'ouvrir la base locale : ${erreur instanceof Error ? erreur.message : String(erreur)}`);
        return;
      }
      // The progress first: the counts read every module table and may take longer.
      const lue = await chargerProgression(base, p.apprenant);
      if (annule) return;
      if (lue.ok) setProgression(lue.valeur);
      else signaler(lue.message);
      const f = await compterFichesModules(base);
      if (annule) return;
      if (f.ok) setFiches(f.valeur);
      else signaler(f.message);
    })();
    return () => {
      annule = true;
    };
    // The screen reads the store once when it opens, and again for another learner.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [p.apprenant]);

  const progression = progressionLue ?? {};
  const reussis = nombreModulesReussis(progression, CATALOGUE);
  const tousReussis = progressionLue !== null && reussis === CATALOGUE.length;

  const ouvrirQuiz = (m: DefinitionModule) => {
    setMessage(null);
    // Every opening starts with no answer chosen, even over the same module's open quiz.
    setQuiz((q) => ({ module: m, ouverture: (q?.ouverture ?? 0) + 1 }));
  };

  /** Marks the attempt against the row as stored now, writes it, and reports. */
  const noter = async (module: DefinitionModule, reponses: readonly (number | undefined)[]): Promise<boolean> => {
    if (!quizComplet(reponses)) {
      setMessage({ texte: MESSAGE_QUIZ_INCOMPLET, erreur: true });
      return false;
    }
    let stockee: ProgressionModule | undefined;
    let base: DepotEnregistrements;
    try {
      base = await depot();
      const ligne = await base.lireEnregistrement<unknown>(TABLE_FORMATION, idLigneFormation(p.apprenant, module.id));
      stockee = lireProgression(ligne ? [ligne] : [], p.apprenant)[module.id];
    } catch (erreur) {
      setMessage({ texte: `Note non enregistrée : ${erreur instanceof Error ? erreur.message : String(erreur)}. Votre progression n'a pas changé ; réessayez l'évaluation.`, erreur: true });
      return false;
    }
    const r = noterQuiz(module, reponses, p.apprenant, stockee, maintenant());
    if (r.genre === 'incomplet') {
      setMessage({ texte: r.message, erreur: true });
      return false;
    }
    const ecrit = await enregistrerLigneFormation(base, r.ligne);
    if (!ecrit.ok) {
      // The attempt is kept open with its answers: nothing was stored.
      setMessage({ texte: ecrit.message, erreur: true });
      return false;
    }
    const lue = lireProgression([r.ligne], p.apprenant)[module.id];
    if (lue) setProgression((e) => ({ ...(e ?? {}), [module.id]: lue }));
    setMessage({ texte: r.message, erreur: false });
    setQuiz(null);
    return true;
  };

  const exporter = async (d: DescriptionTitre) => {
    setOccupe(true);
    const r = await exporterTitre({ rendre: p.rendrePdf ?? rendreParDefaut, enregistrer: p.enregistrerFichier }, d);
    setOccupe(false);
    setTitre(null);
    setMessage({ texte: messageExportTitre(r), erreur: !r.ok });
  };

  return (
    <section class="tavrin-formation" data-testid="ecran-formation">
      <h1>Formation officielle — {IDENTITE_APPLICATION.nom}</h1>
      <p class="tavrin-formation-progression" data-testid="progression-formation">
        Apprenant : <strong>{p.apprenant}</strong> · Progression : {reussis} module(s) réussi(s) sur {CATALOGUE.length} (seuil de réussite : {SEUIL_REUSSITE}/20).
      </p>

      {message && (
        <div class={`tavrin-carte-message${message.erreur ? ' tavrin-carte-message-erreur' : ''}`} role="status" data-testid="message-formation">
          <span>{message.texte}</span>
          <button type="button" class="tavrin-bouton" onClick={() => setMessage(null)}>
            Fermer
          </button>
        </div>
      )}

      {quiz && (
        <QuizFormation
          key={quiz.ouverture}
          module={quiz.module}
          onAnnuler={() => setQuiz(null)}
          onSoumettre={(reponses) => noter(quiz.module, reponses)}
        />
      )}

      <div class="tavrin-formation-modules">
        {CATALOGUE.map((m) => {
          const pm = progression[m.id];
          const badge = badgeModule(pm);
          return (
            <article key={m.id} class="tavrin-formation-module" data-testid={`carte-formation-${m.id}`}>
              <div class="tavrin-formation-module-tete">
                <h2>{m.nom}</h2>
                <span class={`tavrin-badge-formation tavrin-badge-${badge.ton}`} data-testid={`badge-${m.id}`}>
                  {badge.libelle}
                </span>
              </div>
              <p class="tavrin-formation-module-detail" data-testid={`detail-${m.id}`}>
                Exercice guidé sur « {m.objetCentral} » · Fiches d'entraînement créées : {fiches ? (fiches[m.id] ?? 0) : '…'} · Note :{' '}
                {pm ? `${pm.note}/20` : 'À évaluer'}
              </p>
              <div class="tavrin-actions">
                <button type="button" class="tavrin-bouton" data-testid={`entrainer-${m.id}`} onClick={() => p.onEntrainer(m.id)}>
                  S'entraîner en mode formation
                </button>
                <button type="button" class="tavrin-bouton tavrin-principal" data-testid={`evaluer-${m.id}`} onClick={() => ouvrirQuiz(m)}>
                  Passer l'évaluation (/20)
                </button>
                {estReussi(pm) && pm && (
                  <button
                    type="button"
                    class="tavrin-bouton tavrin-bouton-or"
                    data-testid={`certificat-${m.id}`}
                    onClick={() => setTitre(titreCertificat(m, pm, p.apprenant, maintenant()))}
                  >
                    Certificat officiel
                  </button>
                )}
              </div>
            </article>
          );
        })}
      </div>

      {tousReussis && (
        <article class="tavrin-formation-diplome" data-testid="carte-diplome">
          <h2>Diplôme officiel TAVRIN de fin de formation acquis</h2>
          <p>Tous les 5 modules ont atteint le seuil de {SEUIL_REUSSITE}/20.</p>
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="ouvrir-diplome" onClick={() => setTitre(titreDiplome(p.apprenant, maintenant()))}>
            Ouvrir le diplôme officiel TAVRIN
          </button>
        </article>
      )}

      {titre && <DialogueTitre titre={titre} occupe={occupe} onFermer={() => setTitre(null)} onTelecharger={() => void exporter(titre)} />}
    </section>
  );
}
