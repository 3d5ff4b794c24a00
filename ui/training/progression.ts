// Training quiz and progress: the five questions built from a module's definition, the marking
// out of 20 with the best mark kept, and the progress rows of the `formation` table. Pure: the
// current time is passed in; the store is read and written by depot-formation.ts.

import { IDENTITE_APPLICATION, type DefinitionModule } from '../records/catalogue';
import { dateDuJour } from '../records/formats';

export const SEUIL_REUSSITE = 14;
export const POINTS_PAR_QUESTION = 4;
export const NOMBRE_QUESTIONS = 5;
export const NOTE_MAX = NOMBRE_QUESTIONS * POINTS_PAR_QUESTION;

export const MESSAGE_QUIZ_INCOMPLET = "Répondez à l'ensemble des 5 questions avant de valider votre évaluation.";

export interface Question {
  readonly id: string;
  readonly question: string;
  readonly options: readonly string[];
  /** Position of the right option, from 0. */
  readonly correcte: number;
}

/** One row of the `formation` table: a learner's best result on one module, members in this order. */
export interface LigneFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: 'reussi' | 'en_cours';
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

export interface ProgressionModule {
  note: number;
  dateReussite?: string;
  dateDelivrance?: string;
  reference?: string;
}

export type Progression = Readonly<Record<string, ProgressionModule>>;

/** The learner a progress belongs to: the account's full name (the identifier when it has none). */
export function apprenantDuCompte(compte: { nom_complet?: string; identifiant: string }): string {
  return (compte.nom_complet ?? '').trim() || compte.identifiant;
}

export const idLigneFormation = (apprenant: string, moduleId: string): string => `${apprenant}::${moduleId}`;

const quatreDerniersChiffres = (maintenant: Date): string => String(maintenant.getTime()).slice(-4).padStart(4, '0');

/** "CERT-KVL-<MODULE ID>-<nnnn>": given at a learner's first attempt on a module, never changed. */
export function referenceCertificat(moduleId: string, maintenant: Date): string {
  return `CERT-${IDENTITE_APPLICATION.codeProduit}-${moduleId.toUpperCase()}-${quatreDerniersChiffres(maintenant)}`;
}

/** "DIPL-KVL-<nnnn>": a new one at every opening of the diploma. */
export function referenceDiplome(maintenant: Date): string {
  return `DIPL-${IDENTITE_APPLICATION.codeProduit}-${quatreDerniersChiffres(maintenant)}`;
}

/** The module's five questions, always in the same order, with their options in the same order. */
export function construireQuiz(module: DefinitionModule): Question[] {
  const champ = module.champs.find((c) => c.obligatoire) ?? module.champs[0];
  const document = module.documents[0]?.nom ?? `Document ${module.nom} A4`;
  return [
    {
      id: 'q1',
      question: `Quel objet métier principal gère le module « ${module.nom} » ?`,
      options: [module.objetCentral, "Un compte cloud distant", "Un réglage d'imprimante système"],
      correcte: 0,
    },
    {
      id: 'q2',
      question: `Lequel de ces champs appartient au formulaire du module « ${module.nom} » ?`,
      options: ['Clé API distante', champ?.libelle ?? 'Référence', 'Mot de passe serveur'],
      correcte: 1,
    },
    {
      id: 'q3',
      question: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', document, 'Une page web externe'],
      correcte: 1,
    },
    {
      id: 'q4',
      question: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      correcte: 0,
    },
    {
      id: 'q5',
      question: "Comment utiliser l'application sur le terrain en cas de coupure ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      correcte: 1,
    },
  ];
}

/** Every question has a chosen option. */
export const quizComplet = (reponses: readonly (number | undefined)[]): boolean =>
  reponses.slice(0, NOMBRE_QUESTIONS).filter((r) => r !== undefined).length === NOMBRE_QUESTIONS;

export type ResultatNotation =
  | { genre: 'incomplet'; message: string }
  | { genre: 'note'; score: number; bonnes: number; ligne: LigneFormation; message: string };

/**
 * Marks an attempt. `reponses` holds the chosen option of each question (from 0) or undefined;
 * `stockee` is the learner's stored row for the module. The returned row replaces it: best mark,
 * first reference and the dates of the first pass are kept.
 */
export function noterQuiz(
  module: DefinitionModule,
  reponses: readonly (number | undefined)[],
  apprenant: string,
  stockee: ProgressionModule | undefined,
  maintenant: Date,
): ResultatNotation {
  if (!quizComplet(reponses)) return { genre: 'incomplet', message: MESSAGE_QUIZ_INCOMPLET };
  const questions = construireQuiz(module);

  const bonnes = questions.filter((q, i) => reponses[i] === q.correcte).length;
  const score = bonnes * POINTS_PAR_QUESTION;
  const meilleure = Math.max(stockee?.note ?? 0, score);
  const reussi = meilleure >= SEUIL_REUSSITE;
  const aujourdhui = dateDuJour(maintenant);

  const dateReussite = stockee?.dateReussite ?? (reussi ? aujourdhui : undefined);
  const dateDelivrance = stockee?.dateDelivrance ?? (reussi ? aujourdhui : undefined);
  // Members in the table's order; absent dates are left out.
  const ligne: LigneFormation = {
    id: idLigneFormation(apprenant, module.id),
    apprenant_id: apprenant,
    module_id: module.id,
    etat: reussi ? 'reussi' : 'en_cours',
    note: meilleure,
    ...(dateReussite !== undefined ? { date_reussite: dateReussite } : {}),
    ...(dateDelivrance !== undefined ? { date_delivrance: dateDelivrance } : {}),
    reference: stockee?.reference || referenceCertificat(module.id, maintenant),
  };

  const message =
    score >= SEUIL_REUSSITE
      ? `Évaluation réussie pour « ${module.nom} » : ${score}/20 (${bonnes}/5 bonnes réponses). Certificat officiel débloqué !`
      : `Note obtenue : ${score}/20 (${bonnes}/5). Le seuil requis est de ${SEUIL_REUSSITE}/20 — relisez le guide et réessayez.`;
  return { genre: 'note', score, bonnes, ligne, message };
}

const estDate = (v: unknown): v is string => typeof v === 'string' && /^\d{2}\/\d{2}\/\d{4}$/.test(v);

/**
 * The learner's progress from the rows of the `formation` table: only the rows of that learner
 * with a text `module_id` count. Rows are checked here: a mark that is not a whole number from 0
 * to 20 reads as 0, a date or reference of the wrong kind as absent.
 */
export function lireProgression(lignes: readonly unknown[], apprenant: string): Record<string, ProgressionModule> {
  const progression: Record<string, ProgressionModule> = {};
  for (const brute of lignes) {
    if (typeof brute !== 'object' || brute === null) continue;
    const l = brute as Record<string, unknown>;
    if (l['apprenant_id'] !== apprenant || typeof l['module_id'] !== 'string') continue;
    const note = l['note'];
    const p: ProgressionModule = {
      note: typeof note === 'number' && Number.isInteger(note) && note >= 0 && note <= NOTE_MAX ? note : 0,
    };
    if (estDate(l['date_reussite'])) p.dateReussite = l['date_reussite'];
    if (estDate(l['date_delivrance'])) p.dateDelivrance = l['date_delivrance'];
    if (typeof l['reference'] === 'string' && l['reference'] !== '') p.reference = l['reference'];
    progression[l['module_id']] = p;
  }
  return progression;
}

export const estReussi = (p: ProgressionModule | undefined): boolean => (p?.note ?? 0) >= SEUIL_REUSSITE;

export function nombreModulesReussis(progression: Progression, modules: readonly DefinitionModule[]): number {
  return modules.filter((m) => estReussi(progression[m.id])).length;
}

export type Badge = { libelle: 'Réussi' | 'À reprendre' | 'À commencer'; ton: 'vert' | 'orange' };

export function badgeModule(p: ProgressionModule | undefined): Badge {
  if (!p) return { libelle: 'À commencer', ton: 'orange' };
  return estReussi(p) ? { libelle: 'Réussi', ton: 'vert' } : { libelle: 'À reprendre', ton: 'orange' };
}

/** Number of training records of a module table (every learner's). */
export const compterFichesFormation = (enregistrements: readonly Record<string, unknown>[]): number =>
  enregistrements.filter((e) => e['est_formation'] === true).length;
