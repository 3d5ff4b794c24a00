import { describe, expect, it } from 'vitest';

import { RAISONS_VERROU } from '../access/comptes';
import {
  ajouterAFile,
  appliquerModifications,
  cheminSnapshot,
  ecrireFile,
  enAttenteAutres,
  envoyerEtClasser,
  fusionnerFile,
  garderConflits,
  lireConflits,
  MESSAGES_CLIENT,
  oublierConflit,
  CLE_FILE,
  CLE_JETON,
  classerReponse,
  corpsConnexion,
  ecrireJeton,
  lireFile,
  lireJeton,
  libelleAppareil,
  lireModifications,
  rejouerFile,
  retirerUpsertsDe,
  superposerFile,
  tablesDuSnapshot,
  type MutationFile,
  type Objet,
  type Reponse,
  type Stockage,
  type Transport,
} from './client-lan';
import { creerLot } from './mutation';
import { raisonDepuisVerrou } from './use-client-lan';

function stockage(initial: Record<string, string> = {}): Stockage & { valeurs: Map<string, string> } {
  const valeurs = new Map(Object.entries(initial));
  return {
    valeurs,
    getItem: (k) => valeurs.get(k) ?? null,
    setItem: (k, v) => void valeurs.set(k, v),
    removeItem: (k) => void valeurs.delete(k),
  };
}

const upsert = (op: string, id: string, extra: Record<string, unknown> = {}, compte = 'u-awa'): MutationFile => ({
  op_uuid: op, type: 'upsert', table: 'missions_demenagement', record: { id, ...extra }, base_version: 0, compte, cree_le: '2026-12-13T10:00:00.000Z',
});

describe('stockage du jeton et de la file', () => {
  it('lit une valeur absente, illisible ou qui n’est pas une liste comme une file vide', () => {
    for (const brut of [undefined, '', '{pas du json', '{"a":1}', '42', 'null']) {
      expect(lireFile(stockage(brut === undefined ? {} : { [CLE_FILE]: brut }))).toEqual([]);
    }
    const bonne = upsert('op-1', 'm1');
    const brut = JSON.stringify([bonne, { op_uuid: 'sans-table' }, 'texte']);
    expect(lireFile(stockage({ [CLE_FILE]: brut }))).toEqual([bonne]);
  });

  it('dit quand le stockage refuse la file ; ignore un refus pour le jeton, et retire la clé pour un jeton vide', () => {
    const plein: Stockage = { getItem: () => { throw new Error('x'); }, setItem: () => { throw new Error('quota'); }, removeItem: () => undefined };
    expect(ecrireFile(plein, [upsert('a', 'm1')])).toBe(false);
    expect(ecrireFile(null, [upsert('a', 'm1')])).toBe(false);
    expect(ecrireFile(stockage(), [upsert('a', 'm1')])).toBe(true);
    expect(() => ecrireJeton(plein, 'abc')).not.toThrow();
    expect(lireJeton(plein)).toBe('');
    const s = stockage();
    ecrireJeton(s, 'abc');
    expect(s.valeurs.get(CLE_JETON)).toBe('abc');
    ecrireJeton(s, '');
    expect(s.valeurs.has(CLE_JETON)).toBe(false);
  });

  it('remplace une mutation de même op_uuid en la remettant en dernier, et retire les upserts d’une fiche', () => {
    const file = ajouterAFile([upsert('a', 'm1'), upsert('b', 'm2')], upsert('a', 'm1', { nom_client: 'Nouveau' }));
    expect(file.map((m) => m.op_uuid)).toEqual(['b', 'a']);
    expect((file[1] as MutationFile & { record: unknown }).record).toMatchObject({ nom_client: 'Nouveau' });
    const suppression: MutationFile = { op_uuid: 'c', type: 'delete', table: 'missions_demenagement', id: 'm1', cree_le: '' };
    expect(retirerUpsertsDe([...file, suppression], 'missions_demenagement', 'm1').map((m) => m.op_uuid)).toEqual(['b', 'c']);
  });

  it('deux onglets : la file relue garde les ajouts de l’autre, retire seulement ce que cet onglet a réglé', () => {
    // Tab 1 read [a, b]; meanwhile tab 2 added c. Tab 1 settled a and queues d.
    const stockee = [upsert('a', 'm1'), upsert('b', 'm2'), upsert('c', 'm3')];
    expect(fusionnerFile(stockee, new Set(['a']), [upsert('d', 'm4')]).map((m) => m.op_uuid)).toEqual(['b', 'c', 'd']);
    // The same change from both tabs stays once.
    expect(fusionnerFile(stockee, new Set(), [upsert('c', 'm3')]).map((m) => m.op_uuid)).toEqual(['a', 'b', 'c']);
  });

  it('garde les conflits par compte et par fiche jusqu’à leur règlement', () => {
    const s = stockage();
    const conflit = { table: 'missions_demenagement', id: 'm1', local: { id: 'm1', v: 1 }, distant: { id: 'm1', v: 2 }, source: 'wifi' as const };
    expect(garderConflits(s, 'u-awa', [conflit])).toBe(true);
    garderConflits(s, 'u-awa', [{ ...conflit, local: { id: 'm1', v: 3 } }]);
    garderConflits(s, 'u-bob', [conflit]);
    expect(lireConflits(s).map((c) => [c.compte, c.local['v']])).toEqual([['u-awa', 3], ['u-bob', 1]]);
    oublierConflit(s, 'u-awa', 'missions_demenagement', 'm1');
    expect(lireConflits(s).map((c) => c.compte)).toEqual(['u-bob']);
  });
});

describe('tables affichées', () => {
  it('pose la file sur le snapshot : un upsert nouveau en tête, un upsert existant remplacé, une suppression retirée', () => {
    const tables = tablesDuSnapshot(
      { missions_demenagement: [{ id: 'm1', v: 1 }, { id: 'm2', v: 1 }], tarifs_demenagement: 'pas une liste' },
      ['missions_demenagement', 'tarifs_demenagement', 'caisse_demenagement'],
      [upsert('a', 'm3'), upsert('b', 'm1', { v: 2 }), { op_uuid: 'c', type: 'delete', table: 'missions_demenagement', id: 'm2', cree_le: '' }],
    );
    expect(tables).toEqual({
      missions_demenagement: [{ id: 'm3' }, { id: 'm1', v: 2 }],
      tarifs_demenagement: [],
      caisse_demenagement: [],
    });
  });

  it('ne modifie pas les listes reçues, et rend telles quelles celles que la file ne touche pas', () => {
    const liste = [{ id: 'm1' }];
    const autre = [{ id: 't1' }];
    const tables = superposerFile({ missions_demenagement: liste, tarifs_demenagement: autre }, [upsert('a', 'm2')]);
    expect(liste).toEqual([{ id: 'm1' }]);
    expect(tables['tarifs_demenagement']).toBe(autre);
  });
});

describe('modifications reçues enregistrement par enregistrement', () => {
  const M = 'missions_demenagement';
  const T = 'tarifs_demenagement';
  const reponse = (extra: Objet = {}): Objet => ({
    ok: true, delta: true, depuis: 7, revision: 9, execution: 'run-a', compte: {}, enregistrements: {}, supprimes: {}, ...extra,
  });

  it('demande delta=1, avec la révision et l’exécution connues', () => {
    expect(cheminSnapshot(null)).toBe('/api/wifi/snapshot?delta=1');
    expect(cheminSnapshot(7, 'a b')).toBe('/api/wifi/snapshot?revision=7&delta=1&execution=a%20b');
    // A server that names no run: the revision alone, which an older server also understands.
    expect(cheminSnapshot(7)).toBe('/api/wifi/snapshot?revision=7&delta=1');
  });

  it.each<[string, Objet, number | null]>([
    ['réponse entière', { ok: true, revision: 9, tables: {} }, 7],
    ['autre révision de départ', reponse({ depuis: 6 }), 7],
    ['aucune révision montrée', reponse(), null],
    ['révision qui ne monte pas', reponse({ revision: 7 }), 7],
    ['table qui n’est pas une liste', reponse({ enregistrements: { [M]: { id: 'x' } } }), 7],
    ['suppressions mal formées', reponse({ supprimes: [] }), 7],
    ['pas ok', reponse({ ok: false }), 7],
  ])('refuse : %s', (_nom, corps, depuis) => {
    expect(lireModifications(corps, depuis)).toBeNull();
  });

  it('remplace par id, ajoute à la fin, retire les supprimés, et garde les tables sans changement', () => {
    const missions = [{ id: 'm1', v: 1 }, { id: 'm2', v: 1 }, { id: 'm3', v: 1 }];
    const tarifs = [{ id: 't1' }];
    const copie: Record<string, Record<string, unknown>[]> = { [M]: missions, [T]: tarifs };
    const modifications = lireModifications(
      reponse({ enregistrements: { [M]: [{ id: 'm2', v: 2 }, { id: 'm9', v: 1 }, { sans: 'id' }], autre_table: [{ id: 'z' }] }, supprimes: { [M]: ['m3', 'inconnu', 4] } }),
      7,
    )!;
    expect(modifications).toMatchObject({ depuis: 7, revision: 9, execution: 'run-a' });
    const tables = appliquerModifications(copie as never, modifications, [M, T]);
    expect(tables[M]).toEqual([{ id: 'm1', v: 1 }, { id: 'm2', v: 2 }, { id: 'm9', v: 1 }]);
    expect(tables[T]).toBe(tarifs);
    expect(tables).not.toHaveProperty('autre_table');
    expect(missions).toEqual([{ id: 'm1', v: 1 }, { id: 'm2', v: 1 }, { id: 'm3', v: 1 }]);
    // Nothing changed: the same object, so nothing is redrawn.
    const vide = lireModifications(reponse(), 7)!;
    expect(appliquerModifications(copie as never, vide, [M, T])).toBe(copie);
  });
});

describe('classement de la réponse à une mutation', () => {
  const m = upsert('a', 'm1', { nom_client: 'Ndalavo' });
  it.each<[string, Reponse | null, Record<string, unknown>]>([
    ['pas de réponse', null, { genre: 'horsLigne' }],
    ['session révoquée avec raison', { statut: 401, corps: { erreur: 'Session révoquée par le Propriétaire.' } }, { genre: 'deconnexion', message: 'Session révoquée par le Propriétaire.' }],
    ['401 sans texte', { statut: 401, corps: {} }, { genre: 'deconnexion', message: 'Session révoquée ou expirée.' }],
    ['lecteur', { statut: 403, corps: { erreur: 'Rôle Lecteur : accès strictement en lecture seule.' } }, { genre: 'refus', message: 'Rôle Lecteur : accès strictement en lecture seule.' }],
    ['403 sans texte', { statut: 403, corps: {} }, { genre: 'refus', message: 'Action refusée pour votre rôle.' }],
    ['accepté', { statut: 200, corps: { ok: true, record: { id: 'm1', version_enregistrement: 4 } } }, { genre: 'ok', record: { id: 'm1', version_enregistrement: 4 } }],
    ['idempotent', { statut: 200, corps: { ok: true, idempotent: true } }, { genre: 'ok' }],
    ['400', { statut: 400, corps: { ok: false, erreur: 'Enregistrement manquant.' } }, { genre: 'refus', message: 'Enregistrement manquant.' }],
    ['500 muet : gardé en attente', { statut: 500, corps: {} }, { genre: 'horsLigne', message: MESSAGES_CLIENT.indisponible }],
    ['503 file pleine : gardé en attente', { statut: 503, corps: { erreur: 'File pleine.' } }, { genre: 'horsLigne', message: `File pleine. ${MESSAGES_CLIENT.indisponible}` }],
    // The LAN server always answers JSON with `ok`: anything else comes from another program at
    // the address (the main device came back on another port), and the change stays queued.
    ['page d’un autre programme', { statut: 404, corps: {} }, { genre: 'horsLigne' }],
    ['réponse JSON d’un autre programme', { statut: 200, corps: { status: 'ok' } }, { genre: 'horsLigne' }],
  ])('%s', (_nom, reponse, attendu) => {
    expect(classerReponse(reponse, m)).toMatchObject(attendu);
  });

  it('fait d’un 409 un conflit Wi-Fi entre la fiche envoyée et celle du poste principal', () => {
    const courant = { id: 'm1', version_enregistrement: 4, nom_client: 'Autre' };
    expect(classerReponse({ statut: 409, corps: { ok: false, conflit: true, current: courant } }, m)).toEqual({
      genre: 'conflit',
      message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.',
      conflit: { table: 'missions_demenagement', id: 'm1', local: { id: 'm1', nom_client: 'Ndalavo' }, distant: courant, source: 'wifi' },
    });
  });
});

describe('rejeu de la file', () => {
  /** A server answering each op_uuid from a script; records what it received, in order. */
  function serveur(reponses: Record<string, Reponse | null>) {
    const recus: string[] = [];
    const transport: Transport = async (chemin, requete) => {
      expect(chemin).toBe('/api/wifi/mutate');
      expect(requete.jeton).toBe('jeton');
      expect(requete.corps?.['force']).toBe(false);
      const op = String(requete.corps?.['op_uuid']);
      recus.push(op);
      return op in reponses ? reponses[op]! : { statut: 200, corps: { ok: true } };
    };
    return { transport, recus };
  }
  const file = [upsert('a', 'm1'), upsert('b', 'm2'), upsert('c', 'm3')];

  it('garde tout quand le réseau tombe dès la première, seulement la troisième quand elle seule échoue', async () => {
    const premier = serveur({ a: null });
    expect(await rejouerFile(premier.transport, 'jeton', file, 'u-awa')).toMatchObject({ file, horsLigne: true });
    expect(premier.recus).toEqual(['a']);
    const troisieme = serveur({ c: null });
    const issue = await rejouerFile(troisieme.transport, 'jeton', file, 'u-awa');
    expect(troisieme.recus).toEqual(['a', 'b', 'c']);
    expect(issue.file.map((m) => m.op_uuid)).toEqual(['c']);
  });

  it('retire les refus et les conflits de la file, les conflits étant rendus', async () => {
    const s = serveur({ a: { statut: 403, corps: { erreur: 'Rôle Lecteur : accès strictement en lecture seule.' } }, b: { statut: 409, corps: { current: { id: 'm2', version_enregistrement: 5 } } } });
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-awa');
    expect(issue).toMatchObject({ file: [], horsLigne: false, deconnexion: null });
    expect(issue.conflits.map((c) => [c.id, c.distant['version_enregistrement'], c.source])).toEqual([['m2', 5, 'wifi']]);
  });

  it('garde la file quand un autre programme répond à l’adresse du poste principal', async () => {
    const s = serveur({ b: { statut: 404, corps: {} } });
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-awa');
    expect(s.recus).toEqual(['a', 'b']);
    expect(issue).toMatchObject({ horsLigne: true, deconnexion: null });
    expect(issue.file.map((m) => m.op_uuid)).toEqual(['b', 'c']);
  });

  it('s’arrête sur un 401 sans toucher à la file', async () => {
    const s = serveur({ b: { statut: 401, corps: { erreur: 'Session révoquée par le Propriétaire.' } } });
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-awa');
    expect(s.recus).toEqual(['a', 'b']);
    expect(issue).toMatchObject({ file, deconnexion: 'Session révoquée par le Propriétaire.' });
  });
});

describe('rejeu : pannes du maître, comptes, conflits', () => {
  function serveur(reponses: Record<string, Reponse | null>) {
    const recus: string[] = [];
    const transport: Transport = async (_chemin, requete) => {
      const op = String(requete.corps?.['op_uuid']);
      expect(requete.corps).not.toHaveProperty('compte');
      recus.push(op);
      return op in reponses ? reponses[op]! : { statut: 200, corps: { ok: true } };
    };
    return { transport, recus };
  }

  it('un 5xx arrête le rejeu comme une panne réseau : la modification reste en file', async () => {
    const file = [upsert('a', 'm1'), upsert('b', 'm2')];
    const s = serveur({ a: { statut: 503, corps: { erreur: 'File des modifications pleine.' } } });
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-awa');
    expect(s.recus).toEqual(['a']);
    expect(issue).toMatchObject({ file, horsLigne: true });
    expect(issue.message).toContain('File des modifications pleine.');
  });

  it('ne rejoue que les modifications du compte connecté ; celles d’un autre membre restent', async () => {
    const file = [upsert('a', 'm1', {}, 'u-awa'), upsert('b', 'm2', {}, 'u-bob'), upsert('c', 'm3', {}, 'u-awa')];
    const s = serveur({});
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-bob');
    expect(s.recus).toEqual(['b']);
    expect(issue.file.map((m) => m.op_uuid)).toEqual(['a', 'c']);
    expect(enAttenteAutres(issue.file, 'u-bob')).toEqual(new Map([['u-awa', 2]]));
  });

  it('après un 409, les modifications suivantes de la même fiche rejoignent le conflit au lieu de passer', async () => {
    const file = [upsert('a', 'm1', { v: 'premier' }), upsert('b', 'm2'), upsert('c', 'm1', { v: 'second' }), { op_uuid: 'd', type: 'delete' as const, table: 'missions_demenagement', id: 'm2', compte: 'u-awa', cree_le: '' }];
    const s = serveur({ a: { statut: 409, corps: { current: { id: 'm1', version_enregistrement: 5, v: 'maître' } } } });
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-awa');
    expect(s.recus).toEqual(['a', 'b', 'd']);
    expect(issue.file).toEqual([]);
    expect(issue.conflits).toEqual([{ table: 'missions_demenagement', id: 'm1', local: { id: 'm1', v: 'second' }, distant: { id: 'm1', version_enregistrement: 5, v: 'maître' }, source: 'wifi' }]);
  });
});

describe('connexion et appareil', () => {
  const outils = { hacher: async (secret: string, sel: string) => `h(${secret},${sel})`, nouveauSel: () => 'nouveau' };
  const base = { identifiant: ' AWA ', sel: 'sel', pin: '482915', motDePasse: '', codeInvite: ' 123456 ', nouveauPin: '', nouveauMotDePasse: '', appareil: 'Ordinateur Mac' };

  it('n’envoie que des empreintes ; les nouvelles avec un sel neuf, et seulement pour un PIN de 6 chiffres', async () => {
    expect(await corpsConnexion(base, outils)).toEqual({
      identifiant: 'awa', pin_hash_hex: 'h(482915,sel)', mot_de_passe_hash_hex: '', code_invite: '123456',
      nouveau_sel_hex: '', nouveau_pin_hash_hex: '', nouveau_mdp_hash_hex: '', device_label: 'Ordinateur Mac',
    });
    expect(await corpsConnexion({ ...base, motDePasse: 'initial', nouveauPin: '135790', nouveauMotDePasse: 'secret-perso' }, outils)).toMatchObject({
      mot_de_passe_hash_hex: 'h(initial,sel)', nouveau_sel_hex: 'nouveau', nouveau_pin_hash_hex: 'h(135790,nouveau)', nouveau_mdp_hash_hex: 'h(secret-perso,nouveau)',
    });
    expect(await corpsConnexion({ ...base, nouveauPin: '1357', nouveauMotDePasse: 'secret-perso' }, outils)).toMatchObject({ nouveau_sel_hex: '', nouveau_mdp_hash_hex: '' });
  });

  it.each([
    ['Mozilla/5.0 (Linux; ANDROID 10; K)', 'Téléphone / Tablette Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Ordinateur Mac'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'Navigateur collaborateur'],
  ])('%s → %s', (ua, libelle) => expect(libelleAppareil(ua)).toBe(libelle));

  it('donne à chaque déconnexion son propre texte', () => {
    expect(raisonDepuisVerrou(RAISONS_VERROU.inactivite)).toBe("Session Wi-Fi expirée après 5 minutes d'inactivité.");
    expect(raisonDepuisVerrou(RAISONS_VERROU.arrierePlan)).toBe("Session Wi-Fi fermée après 5 minutes d'inactivité.");
    expect(raisonDepuisVerrou(RAISONS_VERROU.manuel)).toBe("Vous avez été déconnecté de l'équipe.");
  });
});

describe('lot de modifications (un paiement : la facture et sa ligne de caisse)', () => {
  const F = 'factures_demenagement';
  const C = 'caisse_demenagement';
  const affichee = { id: 'f1', op_uuid: 'op-0', version_enregistrement: 3, montant_verse: 60_000 };
  const lot = (op: string, compte = 'u-awa'): MutationFile => ({
    ...creerLot(op, [
      { op_uuid: `${op}-f`, type: 'upsert', table: F, record: { id: 'f1', op_uuid: `${op}-f`, montant_verse: 90_000 }, base_version: 3, affiche: affichee },
      { op_uuid: `${op}-c`, type: 'upsert', table: C, record: { id: `c-${op}`, op_uuid: `${op}-c`, montant_entree: 30_000 }, base_version: 0 },
    ]),
    compte,
    cree_le: '2026-12-13T10:00:00.000Z',
  });
  /** Answers by op_uuid from a script (a function: by call); records each body it received. */
  function serveur(reponses: Record<string, Reponse | null | (() => Reponse | null)>) {
    const corps: Objet[] = [];
    const transport: Transport = async (_chemin, requete) => {
      corps.push(requete.corps!);
      const r = reponses[String(requete.corps?.['op_uuid'])];
      return typeof r === 'function' ? r() : r !== undefined ? r : { statut: 200, corps: { ok: true } };
    };
    return { transport, corps, ops: () => corps.map((c) => c['op_uuid']) };
  }
  const inconnu: Reponse = { statut: 400, corps: { ok: false, erreur: 'Type de mutation inconnu.' } };

  it('est lu de la file tel quel, posé sur les tables, et part en une requête sans ce qui reste sur le téléphone', async () => {
    const l = lot('p1');
    expect(lireFile(stockage({ [CLE_FILE]: JSON.stringify([l]) }))).toEqual([l]);
    const mauvais = [{ ...l, mutations: l.type === 'lot' ? [l.mutations[0]] : [] }, { ...l, mutations: [l, l] }, { ...l, mutations: [{ type: 'upsert' }, { type: 'delete' }] }];
    expect(lireFile(stockage({ [CLE_FILE]: JSON.stringify(mauvais) }))).toEqual([]);
    const tables = superposerFile({ [F]: [affichee], [C]: [] }, [l]);
    expect(tables[F]).toEqual([{ id: 'f1', op_uuid: 'p1-f', montant_verse: 90_000 }]);
    expect(tables[C]!.map((e) => e['id'])).toEqual(['c-p1']);
    const s = serveur({});
    expect((await envoyerEtClasser(s.transport, 'jeton', l)).classe).toEqual({ genre: 'ok' });
    expect(s.corps).toHaveLength(1);
    expect(s.corps[0]).toMatchObject({ type: 'lot', op_uuid: 'p1', table: F, force: false });
    expect(JSON.stringify(s.corps[0])).not.toMatch(/affiche|compte|u-awa/);
    expect(retirerUpsertsDe([l, upsert('x', 'm1')], F, 'f1').map((m) => m.op_uuid)).toEqual(['x']);
  });

  it('un conflit garde celui de la facture, avec la copie d’avant le paiement comme version du téléphone', () => {
    const courant = { ...affichee, op_uuid: 'autre', version_enregistrement: 4, montant_verse: 75_000 };
    const classe = classerReponse({ statut: 409, corps: { ok: false, conflit: true, current: courant } }, lot('p1'));
    expect(classe).toEqual({ genre: 'conflit', conflit: { table: F, id: 'f1', local: affichee, distant: courant, source: 'wifi' }, message: MESSAGES_CLIENT.lotConflit });
  });

  it.each<[string, Record<string, Reponse | null>, string[], Record<string, unknown>]>([
    ['toutes les parties prises', {}, ['p1', 'p1-f', 'p1-c'], { genre: 'ok', records: [{ id: 'f1', op_uuid: 'p1-f', montant_verse: 90_000 }, { id: 'c-p1', op_uuid: 'p1-c', montant_entree: 30_000 }] }],
    ['la facture en conflit : rien d’autre', { 'p1-f': { statut: 409, corps: { current: { id: 'f1', version_enregistrement: 4 } } } }, ['p1', 'p1-f'], { genre: 'conflit', message: MESSAGES_CLIENT.lotConflit, conflit: { local: affichee } }],
    ['la ligne refusée après la facture', { 'p1-c': { statut: 400, corps: { ok: false, erreur: 'Refusé.' } } }, ['p1', 'p1-f', 'p1-c'], { genre: 'refus', partiel: true, message: 'Refusé.' }],
    ['le réseau tombe entre les deux', { 'p1-c': null }, ['p1', 'p1-f', 'p1-c'], { genre: 'horsLigne' }],
  ])('un appareil maître sans lots reçoit les parties une à une : %s', async (_nom, reponses, ops, attendu) => {
    const s = serveur({ p1: inconnu, ...reponses });
    const { classe } = await envoyerEtClasser(s.transport, 'jeton', lot('p1'));
    expect(s.ops()).toEqual(ops);
    expect(classe).toMatchObject(attendu);
  });

  it('au rejeu, un lot en conflit quitte la file entier avec sa phrase, et les suites de sa ligne de caisse aussi', async () => {
    const suiteLigne: MutationFile = { op_uuid: 'suite', type: 'upsert', table: C, record: { id: 'c-p1', observations: 'x' }, compte: 'u-awa', cree_le: '' };
    const suiteFacture: MutationFile = { op_uuid: 'suite-f', type: 'upsert', table: F, record: { id: 'f1', observations: 'y' }, compte: 'u-awa', cree_le: '' };
    const file = [lot('p1'), suiteLigne, suiteFacture, lot('p2'), upsert('a', 'm1')];
    const s = serveur({ p1: { statut: 409, corps: { current: { id: 'f1', version_enregistrement: 4 } } }, p2: { statut: 403, corps: { erreur: 'Rôle Lecteur.' } } });
    const issue = await rejouerFile(s.transport, 'jeton', file, 'u-awa');
    expect(s.ops()).toEqual(['p1', 'a']);
    expect(issue.file).toEqual([]);
    expect(issue.abandons).toEqual([MESSAGES_CLIENT.lotConflit, MESSAGES_CLIENT.lotConflit]);
    // The later edit of the invoice joins its conflict; the payment's cash line never exists.
    expect(issue.conflits.map((c) => [c.id, c.local['observations']])).toEqual([['f1', 'y']]);
    const refus = await rejouerFile(serveur({ p2: { statut: 403, corps: { erreur: 'Rôle Lecteur.' } } }).transport, 'jeton', [lot('p2')], 'u-awa');
    expect(refus.abandons).toEqual([MESSAGES_CLIENT.lotRefuse('Rôle Lecteur.')]);
  });
});
