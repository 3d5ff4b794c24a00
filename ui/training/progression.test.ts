import { describe, expect, it } from 'vitest';

import { CATALOGUE, trouverModuleParId, type DefinitionModule } from '../records/catalogue';
import {
  apprenantDuCompte,
  badgeModule,
  construireQuiz,
  lireProgression,
  MESSAGE_QUIZ_INCOMPLET,
  nombreModulesReussis,
  noterQuiz,
  type ProgressionModule,
} from './progression';

const m3 = trouverModuleParId('module3');
const JOUR_1 = new Date(2026, 2, 10, 9, 0, 0, 0);
const JOUR_2 = new Date(2026, 2, 14, 23, 30, 0, 0);

/** Answers with the first `bonnes` questions right and the others wrong. */
function reponses(module: DefinitionModule, bonnes: number): number[] {
  return construireQuiz(module).map((q, i) => (i < bonnes ? q.correcte : (q.correcte + 1) % q.options.length));
}

describe('questionnaire', () => {
  it('cinq questions tirées du catalogue, bonnes réponses en positions 1, 2, 2, 1, 2', () => {
    const quiz = construireQuiz(m3);
    expect(quiz.map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    expect(quiz.map((q) => q.correcte + 1)).toEqual([1, 2, 2, 1, 2]);
    expect(quiz[0]?.options[0]).toBe('Devis / Facture');
    expect(quiz[1]?.options[1]).toBe('N° devis / facture');
    expect(quiz[2]?.options[1]).toBe('Devis / Facture officielle de déménagement et transport A4');
  });

  it('sans champ obligatoire ni document : libellé du premier champ, puis « Document <nom> A4 » ; sans champ : « Référence »', () => {
    const libre: DefinitionModule = { ...m3, nom: 'Essai', champs: m3.champs.map((c) => ({ ...c, obligatoire: false })), documents: [] };
    const quiz = construireQuiz(libre);
    expect(quiz[1]?.options[1]).toBe('N° devis / facture');
    expect(quiz[2]?.options[1]).toBe('Document Essai A4');
    expect(construireQuiz({ ...libre, champs: [] })[1]?.options[1]).toBe('Référence');
  });
});

describe('notation', () => {
  type Cas = {
    cas: string;
    bonnes: number;
    stockee?: ProgressionModule;
    quand: Date;
    score: number;
    note: number;
    etat: 'reussi' | 'en_cours';
    dates?: [string, string];
    reference: string;
    message: string;
  };
  const succes = (score: number, bonnes: number) =>
    `Évaluation réussie pour « ${m3.nom} » : ${score}/20 (${bonnes}/5 bonnes réponses). Certificat officiel débloqué !`;
  const echecMsg = (score: number, bonnes: number) =>
    `Note obtenue : ${score}/20 (${bonnes}/5). Le seuil requis est de 14/20 — relisez le guide et réessayez.`;
  const refJour1 = `CERT-KVL-MODULE3-${String(JOUR_1.getTime()).slice(-4)}`;

  const cas: Cas[] = [
    { cas: '4 bonnes : 16/20, réussi, daté du jour', bonnes: 4, quand: JOUR_1, score: 16, note: 16, etat: 'reussi', dates: ['10/03/2026', '10/03/2026'], reference: refJour1, message: succes(16, 4) },
    { cas: '3 bonnes : 12/20, échec, pas de date mais déjà une référence', bonnes: 3, quand: JOUR_1, score: 12, note: 12, etat: 'en_cours', reference: refJour1, message: echecMsg(12, 3) },
    { cas: '20/20 puis 8/20 : meilleure note, dates et référence gardées', bonnes: 2, stockee: { note: 20, dateReussite: '01/03/2026', dateDelivrance: '01/03/2026', reference: 'CERT-KVL-MODULE3-0042' }, quand: JOUR_2, score: 8, note: 20, etat: 'reussi', dates: ['01/03/2026', '01/03/2026'], reference: 'CERT-KVL-MODULE3-0042', message: echecMsg(8, 2) },
    { cas: 'échec puis réussite : première référence, dates du jour de la réussite', bonnes: 5, stockee: { note: 12, reference: 'CERT-KVL-MODULE3-0042' }, quand: JOUR_2, score: 20, note: 20, etat: 'reussi', dates: ['14/03/2026', '14/03/2026'], reference: 'CERT-KVL-MODULE3-0042', message: succes(20, 5) },
    { cas: '12 puis 0 : reste à 12, toujours en cours', bonnes: 0, stockee: { note: 12, reference: 'CERT-KVL-MODULE3-0042' }, quand: JOUR_2, score: 0, note: 12, etat: 'en_cours', reference: 'CERT-KVL-MODULE3-0042', message: echecMsg(0, 0) },
  ];

  it.each(cas)('$cas', (c) => {
    const r = noterQuiz(m3, reponses(m3, c.bonnes), 'Awa Mbemba', c.stockee, c.quand);
    if (r.genre !== 'note') throw new Error(r.message);
    expect(r.score).toBe(c.score);
    expect(r.message).toBe(c.message);
    expect(r.ligne).toEqual({
      id: 'Awa Mbemba::module3',
      apprenant_id: 'Awa Mbemba',
      module_id: 'module3',
      etat: c.etat,
      note: c.note,
      ...(c.dates ? { date_reussite: c.dates[0], date_delivrance: c.dates[1] } : {}),
      reference: c.reference,
    });
    // Members in the table's order.
    expect(Object.keys(r.ligne)[0]).toBe('id');
    expect(Object.keys(r.ligne).at(-1)).toBe('reference');
  });

  it('refuse un questionnaire incomplet', () => {
    const incomplet = [0, 1, undefined, 0, 1];
    expect(noterQuiz(m3, incomplet, 'X', undefined, JOUR_1)).toEqual({ genre: 'incomplet', message: MESSAGE_QUIZ_INCOMPLET });
    expect(noterQuiz(m3, [0, 1, 1, 0], 'X', undefined, JOUR_1).genre).toBe('incomplet');
  });
});

describe('progression', () => {
  it('deux comptes au même nom complet partagent une progression ; les autres lignes sont ignorées', () => {
    const a = apprenantDuCompte({ identifiant: 'awa', nom_complet: 'Awa Mbemba' });
    const b = apprenantDuCompte({ identifiant: 'awa2', nom_complet: 'Awa Mbemba' });
    expect(a).toBe(b);
    expect(apprenantDuCompte({ identifiant: 'sans-nom', nom_complet: '  ' })).toBe('sans-nom');

    const r = noterQuiz(m3, reponses(m3, 4), a, undefined, JOUR_1);
    if (r.genre !== 'note') throw new Error();
    const lignes: unknown[] = [
      r.ligne,
      { id: 'Autre::module1', apprenant_id: 'Autre', module_id: 'module1', etat: 'reussi', note: 20, reference: 'R' },
      { id: 'x', apprenant_id: a, module_id: 7, note: 20 },
      { id: 'y', apprenant_id: a, module_id: 'module2', note: 'vingt', date_reussite: 'hier', reference: 5 },
      null,
    ];
    const p = lireProgression(lignes, b);
    expect(p).toEqual({
      module3: { note: 16, dateReussite: '10/03/2026', dateDelivrance: '10/03/2026', reference: r.ligne.reference },
      module2: { note: 0 },
    });
    expect(nombreModulesReussis(p, CATALOGUE)).toBe(1);
    expect([badgeModule(p['module3']), badgeModule(p['module2']), badgeModule(p['module1'])].map((x) => x.libelle)).toEqual(['Réussi', 'À reprendre', 'À commencer']);
  });
});
