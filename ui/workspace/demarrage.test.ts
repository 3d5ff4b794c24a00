import { describe, expect, it } from 'vitest';

import { CLE_SESSION } from '../access/comptes';
import { CATALOGUE } from '../records/catalogue';
import { creerDepotMemoire } from '../records/depot-memoire';
import { compterEnregistrements, demarrerAppareilPrincipal, detecterSecondaire, type FaitsPage, type ReponseInfo } from './demarrage';

function faits(partiel: Partial<FaitsPage> & { reponse?: ReponseInfo | 'panne' }): FaitsPage & { appels: number } {
  const f = {
    appels: 0,
    noyauPresent: false,
    chemin: '/',
    recherche: '',
    metaHoteWifi: false,
    ...partiel,
    demanderInfo: async () => {
      f.appels++;
      if (partiel.reponse === 'panne' || !partiel.reponse) throw new TypeError('Failed to fetch');
      return partiel.reponse;
    },
  };
  return f;
}

const json = (corps: unknown, typeContenu = 'application/json; charset=utf-8'): ReponseInfo => ({ ok: true, typeContenu, json: async () => corps });
const infoServeur = { mode_principal: true, app_nom: 'TAVRIN Movara', app_version: '1.0.1', structure_nom: 'Déménageurs du Pool', revision: 7 };

describe("détection de l'appareil secondaire", () => {
  it("reste principal sans requête quand le programme de bureau est là sans indice d'invitation", async () => {
    const f = faits({ noyauPresent: true, metaHoteWifi: true, reponse: json(infoServeur) });
    expect(await detecterSecondaire(f)).toBeNull();
    expect(f.appels).toBe(0);
    const g = faits({});
    expect(await detecterSecondaire(g)).toBeNull();
    expect(g.appels).toBe(0);
  });

  it.each<[string, Partial<FaitsPage> & { reponse?: ReponseInfo | 'panne' }, boolean]>([
    ['invite, serveur JSON', { recherche: '?invite=%20123456%20', reponse: json(infoServeur) }, true],
    ['invite, réponse non JSON', { recherche: '?invite=123456', reponse: json({}, 'text/html') }, false],
    ['chemin, réponse en échec', { chemin: '/rejoindre-equipe', reponse: { ok: false, typeContenu: 'application/json', json: async () => ({}) } }, true],
    ['chemin, réseau en panne', { chemin: '/rejoindre-equipe', reponse: 'panne' }, true],
    ['invite avec le noyau, JSON sans mode principal', { noyauPresent: true, recherche: '?invite=1', reponse: json({ mode_principal: false }) }, true],
    ['méta seule, serveur JSON', { metaHoteWifi: true, reponse: json(infoServeur) }, true],
    ['méta seule, réseau en panne', { metaHoteWifi: true, reponse: 'panne' }, false],
  ])('%s', async (_cas, partiel, secondaire) => {
    const info = await detecterSecondaire(faits(partiel));
    expect(info !== null).toBe(secondaire);
  });

  it('garde les informations du serveur et le paramètre d\'invitation nettoyé', async () => {
    expect(await detecterSecondaire(faits({ recherche: '?invite=%20123456%20', reponse: json(infoServeur) }))).toEqual({
      app_nom: 'TAVRIN Movara',
      app_version: '1.0.1',
      structure_nom: 'Déménageurs du Pool',
      revision: 7,
      invite: '123456',
    });
  });
});

describe("démarrage de l'appareil principal", () => {
  const compte = (id: string, actif = true) => ({ id, identifiant: `u${id}`, role: 'operateur', sel_hex: '00', pin_hash_hex: '11', actif });
  const session = (valeur?: string) => ({ getItem: (c: string) => (c === CLE_SESSION ? (valeur ?? null) : null) });

  it('sans compte : assistant, profil par défaut, compteurs à zéro', async () => {
    const depot = creerDepotMemoire();
    const etat = await demarrerAppareilPrincipal({ depot, stockageSession: session() });
    expect(etat.compte).toBeNull();
    expect(etat.verrouille).toBe(false);
    expect(etat.structure.nomOrganisme).toBe('Mon Entreprise');
    expect(etat.prefixeWhatsapp).toBe('+242 ');
    const compteurs = await compterEnregistrements(depot);
    expect(Object.keys(compteurs)).toEqual(CATALOGUE.map((m) => m.id));
    expect(Object.values(compteurs).every((n) => n === 0)).toBe(true);
  });

  it.each<[string, string | undefined, string, boolean]>([
    ['marqueur valide', 'b', 'b', false],
    ['sans marqueur', undefined, 'a', true],
    ['marqueur d\'un compte révoqué', 'c', 'a', true],
    ['marqueur inconnu', 'zz', 'a', true],
  ])('%s', async (_cas, marqueur, attendu, verrouille) => {
    const depot = creerDepotMemoire();
    for (const c of [compte('c', false), compte('b'), compte('a')]) await depot.ecrireLigne('comptes', c);
    const etat = await demarrerAppareilPrincipal({ depot, stockageSession: session(marqueur) });
    expect(etat.comptes.map((c) => c.id)).toEqual(['a', 'b', 'c']);
    expect(etat.compte?.id).toBe(attendu);
    expect(etat.verrouille).toBe(verrouille);
    expect(etat.raisonVerrou).toBe(verrouille ? 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.' : '');
  });

  it('laisse de côté un compte illisible et le compte', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', compte('a'));
    await depot.ecrireLigne('comptes', { id: 'x', identifiant: 7 });
    const etat = await demarrerAppareilPrincipal({ depot, stockageSession: session() });
    expect(etat.comptes.map((c) => c.id)).toEqual(['a']);
    expect(etat.comptesEcartes).toBe(1);
    expect(etat.verrouille).toBe(true);
  });

  it('fusionne le profil, lit les invitations, et compte sans les fiches de formation', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireParametre('structure', { nomOrganisme: 'Déménageurs du Pool', paysCode: 'CD' });
    await depot.ecrireMeta('invitations_equipe', [{ code: '123456' }]);
    const module3 = CATALOGUE[2]!;
    await depot.ecrireEnregistrement(module3.table, { numero_facture: 'F1' }, 'proprietaire');
    await depot.ecrireEnregistrement(module3.table, { numero_facture: 'F2' }, 'proprietaire');
    await depot.ecrireEnregistrement(module3.table, { numero_facture: 'F3' }, 'proprietaire', true);
    const etat = await demarrerAppareilPrincipal({
      depot,
      stockageSession: session(),
      indicatifPays: (code) => (code === 'CD' ? '+243' : undefined),
    });
    expect(etat.structure).toMatchObject({ nomOrganisme: 'Déménageurs du Pool', paysCode: 'CD', signataireFonction: 'Le Responsable' });
    expect(etat.prefixeWhatsapp).toBe('+243 ');
    expect(etat.invitations).toEqual([{ code: '123456' }]);
    expect((await compterEnregistrements(depot))[module3.id]).toBe(2);
  });
});
