// The open evaluation of a module: five single-choice questions, "Annuler" and "Corriger et noter".

import { useEffect, useRef, useState } from 'preact/hooks';

import type { DefinitionModule } from '../records/catalogue';
import { construireQuiz } from './progression';

export interface PropsQuiz {
  module: DefinitionModule;
  onAnnuler(): void;
  /** Marks the answers; resolves true when the quiz is done with. */
  onSoumettre(reponses: readonly (number | undefined)[]): Promise<boolean>;
}

export function QuizFormation({ module, onAnnuler, onSoumettre }: PropsQuiz) {
  const questions = construireQuiz(module);
  const [reponses, setReponses] = useState<(number | undefined)[]>(() => questions.map(() => undefined));
  const [envoi, setEnvoi] = useState(false);
  const racine = useRef<HTMLElement>(null);

  // The quiz opens above the cards: bring it into view from whichever card opened it.
  useEffect(() => {
    racine.current?.scrollIntoView?.({ block: 'start' });
  }, []);

  const choisir = (i: number, option: number) => setReponses((r) => r.map((v, j) => (j === i ? option : v)));

  const soumettre = async () => {
    setEnvoi(true);
    const fini = await onSoumettre(reponses);
    if (fini) setReponses(questions.map(() => undefined));
    setEnvoi(false);
  };

  return (
    <section ref={racine} class="tavrin-quiz" data-testid="quiz-formation" aria-label={`Évaluation ${module.nom}`}>
      <h2>Évaluation vérifiée — {module.nom} (notée sur 20)</h2>
      {questions.map((q, i) => (
        <fieldset key={q.id} class="tavrin-quiz-question" data-testid={`question-${q.id}`}>
          <legend>
            Question {i + 1}/{questions.length} — {q.question}
          </legend>
          {q.options.map((option, j) => (
            <label key={j} class="tavrin-quiz-option">
              <input type="radio" name={`quiz-${module.id}-${q.id}`} checked={reponses[i] === j} onChange={() => choisir(i, j)} data-testid={`option-${q.id}-${j + 1}`} />
              <span>{option}</span>
            </label>
          ))}
        </fieldset>
      ))}
      <div class="tavrin-actions">
        <button type="button" class="tavrin-bouton" onClick={onAnnuler} disabled={envoi}>
          Annuler
        </button>
        <button type="button" class="tavrin-bouton tavrin-principal" data-testid="soumettre-quiz-formation" onClick={() => void soumettre()} disabled={envoi}>
          Corriger et noter (/20)
        </button>
      </div>
    </section>
  );
}
