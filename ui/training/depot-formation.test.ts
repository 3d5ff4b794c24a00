import { describe, expect, it } from 'vitest';

import { trouverModuleParId } from '../records/catalogue';
import { creerDepotMemoire } from '../records/depot-memoire';
import { chargerProgression, compterFichesModules, enregistrerLigneFormation } from './depot-formation';
import { noterQuiz } from './progression';

const m1 = trouverModuleParId('module1');
const m2 = trouverModuleParId('module2');

describe('progression dans la base', () => {
  it("fiches d'entraînement comptées par module, une ligne par apprenant et module", async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireEnregistrement(m1.table, { designation: 'Essai A' }, 'awa', true);
    await depot.ecrireEnregistrement(m1.table, { designation: 'Essai B' }, 'jo', true);
    await depot.ecrireEnregistrement(m1.table, { designation: 'Vraie formule' }, 'awa');

    const premier = noterQuiz(m2, [0, 1, 1, 0, 0], 'Awa', undefined, new Date(2026, 0, 5));
    const second = noterQuiz(m2, [0, 1, 1, 0, 1], 'Awa', undefined, new Date(2026, 0, 6));
    if (premier.genre !== 'note' || second.genre !== 'note') throw new Error();
    expect((await enregistrerLigneFormation(depot, premier.ligne)).ok).toBe(true);
    expect((await enregistrerLigneFormation(depot, second.ligne)).ok).toBe(true);
    await enregistrerLigneFormation(depot, { ...second.ligne, id: 'Jo::module2', apprenant_id: 'Jo', note: 4 });

    expect(await compterFichesModules(depot)).toEqual({ ok: true, valeur: { module1: 2, module2: 0, module3: 0, module4: 0, module5: 0 } });
    const r = await chargerProgression(depot, 'Awa');
    if (!r.ok) throw new Error(r.message);
    expect(r.valeur).toEqual({ module2: { note: 20, dateReussite: '06/01/2026', dateDelivrance: '06/01/2026', reference: second.ligne.reference } });
    expect((await depot.lireTable('formation')).length).toBe(2);
    // Training writes leave no journal entry.
    expect((await depot.dernieresEntreesJournal(10)).map((e) => e.action)).toEqual(['CREATION']);
  });

  it('un échec de lecture ou d\'écriture revient en phrase française', async () => {
    const panne = () => Promise.reject(new Error('base verrouillée'));
    expect(await chargerProgression({ lireTable: panne }, 'Awa')).toEqual({ ok: false, message: 'Impossible de lire la progression de formation : base verrouillée' });
    expect(await compterFichesModules({ lireTable: panne })).toEqual({ ok: false, message: "Impossible de compter les fiches d'entraînement : base verrouillée" });
    const note = noterQuiz(m1, [0, 1, 1, 0, 1], 'Awa', undefined, new Date());
    if (note.genre !== 'note') throw new Error();
    expect(await enregistrerLigneFormation({ ecrireLigne: panne }, note.ligne)).toEqual({
      ok: false,
      message: "Note non enregistrée : base verrouillée. Votre progression n'a pas changé ; réessayez l'évaluation.",
    });
  });
});
