import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { creerDepotMemoire } from '../records/depot-memoire';
import { structureParDefaut } from '../organisation/structure';
import { base64EnOctets, type DemandeEnregistrement } from '../platform/enregistrer-fichier';
import { exporterSauvegarde, restaurerSauvegarde } from './operations';
import { MESSAGE_RESTAURATION_INVALIDE } from './format-sauvegarde';
import { TravailleurIndisponible, type ChiffrementHorsPage } from './travailleur-chiffrement';
import { cleSignature, lireClesStockees } from '../documents/cle-verification';
import { exporterPaquet } from '../partage/operations-paquet';
import { construireInstantane } from '../partage/instantane';
import { enregistrerCloture, lireCloturesStockees, type ClotureCaisse } from '../records/clotures';

// Encrypted backup end to end on the in-memory store, with Node's WebCrypto, and checked
// against an independent implementation (Node's crypto module).

const [M1, M2, M3] = [CATALOGUE[0]!.table, CATALOGUE[1]!.table, CATALOGUE[2]!.table];
const PHRASE = 'Pointe-Noire 2026 !';
// A real 1×1 PNG.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

function enregistreur() {
  const fichiers: DemandeEnregistrement[] = [];
  return {
    fichiers,
    texte: (i = -1) => new TextDecoder().decode(base64EnOctets(fichiers.at(i)!.contenuBase64)),
    enregistrer: async (d: DemandeEnregistrement) => {
      fichiers.push(d);
      return { ok: true, chemin: `C:/Documents/TAVRIN Movara/${d.nomFichier}`, message: `Fichier enregistré dans : C:/Documents/TAVRIN Movara/${d.nomFichier}` };
    },
  };
}

async function depotRempli(): Promise<DepotEnregistrements> {
  const depot = creerDepotMemoire();
  await depot.chargerExemples('chef');
  await depot.ecrireEnregistrement(M2, { nom_client: 'Formation' }, 'chef', true);
  await depot.ecrireLigne(M3, { id: 'v7', op_uuid: 'op-v7', cree_le: '2025-01-01T00:00:00.000Z', modifie_le: '2025-01-02T00:00:00.000Z', version_enregistrement: 7, est_exemple: true, est_formation: false, nom_client: 'Ngoma' });
  await depot.supprimerEnregistrements(M1, ['parti'], 'chef');
  return depot;
}

async function tables(depot: DepotEnregistrements) {
  const t: Record<string, unknown[]> = {};
  for (const m of CATALOGUE) t[m.table] = await depot.lireTable(m.table);
  return t;
}

const structure = { ...structureParDefaut(), nomOrganisme: 'Déménageurs du Pool', logoDataUrl: PNG, afficherLogo: true };
const maintenant = () => new Date('2026-04-05T06:07:08.009Z');

async function exporter(depot: DepotEnregistrements, phrase = PHRASE) {
  const e = enregistreur();
  const pourcents: number[] = [];
  const issue = await exporterSauvegarde({ depot, structure, phrase, maintenant, enregistrer: e.enregistrer, progression: (p) => pourcents.push(p) });
  return { issue, e, pourcents };
}

/** What an independent program would do: PBKDF2 + AES-256-GCM with Node's crypto. */
function chiffrerAvecNode(texteClair: unknown, phrase: string): string {
  const sel = randomBytes(16);
  const iv = randomBytes(12);
  const cle = pbkdf2Sync(Buffer.from(phrase, 'utf8'), sel, 600_000, 32, 'sha256');
  const chiffreur = createCipheriv('aes-256-gcm', cle, iv);
  const donnees = Buffer.concat([chiffreur.update(JSON.stringify(texteClair), 'utf8'), chiffreur.final(), chiffreur.getAuthTag()]);
  return JSON.stringify({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000, sel: [...sel], iv: [...iv], donnees: [...donnees] });
}

function dechiffrerAvecNode(f: { sel: number[]; iv: number[]; donnees: number[]; iterations: number }, phrase: string): string {
  const cle = pbkdf2Sync(Buffer.from(phrase, 'utf8'), Buffer.from(f.sel), f.iterations, 32, 'sha256');
  const donnees = Buffer.from(f.donnees);
  const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(f.iv));
  dechiffreur.setAuthTag(donnees.subarray(donnees.length - 16));
  return Buffer.concat([dechiffreur.update(donnees.subarray(0, donnees.length - 16)), dechiffreur.final()]).toString('utf8');
}

afterEach(() => vi.restoreAllMocks());

// Each case derives a 600,000-round key once or twice: seconds on a busy two-core machine.
describe('sauvegarde chiffrée', { timeout: 60_000 }, () => {
  it('aller-retour : tables identiques (versions, drapeaux, ordre des membres), profil, une entrée de journal, tombstones intactes', async () => {
    const source = await depotRempli();
    const { issue, e, pourcents: exportes } = await exporter(source);
    expect([exportes[0], exportes.at(-1)]).toEqual([0, 100]);
    expect(exportes).toEqual([...new Set(exportes)].sort((a, b) => a - b));
    expect(issue).toEqual({ fermer: true, message: 'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : C:/Documents/TAVRIN Movara/kvl-sauvegarde-1775369228009.tavrin.json' });
    expect(e.fichiers[0]).toMatchObject({ nomFichier: 'kvl-sauvegarde-1775369228009.tavrin.json', typeMime: 'application/json', ouvrirApres: false });

    const cible = creerDepotMemoire();
    await cible.ecrireEnregistrement(M1, { id: 'recent', nom_client: 'Créé après la sauvegarde' }, 'chef');
    await cible.supprimerEnregistrements(M2, ['x'], 'chef');
    const tombstones = await cible.lireTombstones();
    const journalAvant = await cible.dernieresEntreesJournal(100);
    const pourcents: number[] = [];
    const r = await restaurerSauvegarde({ depot: cible, texte: e.texte(), phrase: PHRASE, utilisateur: 'chef', progression: (p) => pourcents.push(p) });
    expect(r).toEqual({ fermer: true, message: 'Sauvegarde restaurée : 5 module(s), 17 fiche(s).', structure });
    // The progress line rises from 0 to 100 and never goes back.
    expect(pourcents[0]).toBe(0);
    expect(pourcents.at(-1)).toBe(100);
    expect(pourcents).toEqual([...new Set(pourcents)].sort((a, b) => a - b));

    const attendu = await tables(source);
    const obtenu = await tables(cible);
    expect(obtenu).toEqual(attendu);
    for (const m of CATALOGUE) obtenu[m.table]!.forEach((f, i) => expect(Object.keys(f as object)).toEqual(Object.keys(attendu[m.table]![i] as object)));
    expect(obtenu[M2]!.some((f) => (f as { est_formation: boolean }).est_formation)).toBe(true);
    expect(await cible.lireParametre('structure')).toEqual(structure);
    expect(await cible.lireTombstones()).toEqual(tombstones);
    const journal = await cible.dernieresEntreesJournal(100);
    expect(journal.length).toBe(journalAvant.length + 1);
    expect(journal[0]).toMatchObject({ action: 'RESTAURATION_SAUVEGARDE', cible: 'base_locale', details: 'tables=5;lignes=17' });
  });

  it('écrit le fichier attendu : membres dans l’ordre, JSON sans espaces ; deux exports diffèrent', async () => {
    const depot = await depotRempli();
    const { e } = await exporter(depot);
    await exporter(depot).then((x) => e.fichiers.push(x.e.fichiers[0]!));
    const [a, b] = [JSON.parse(e.texte(0)), JSON.parse(e.texte(1))];
    expect(Object.keys(a)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(a).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000 });
    expect([a.sel.length, a.iv.length]).toEqual([16, 12]);
    expect(e.texte(0)).toBe(JSON.stringify(a));
    expect(e.texte(0)).toMatch(/^\{"version":1,"algorithme":"AES-256-GCM","kdf":"PBKDF2-SHA-256","iterations":600000,"sel":\[\d{1,3},\d{1,3},/);
    expect(a.sel).not.toEqual(b.sel);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.donnees).not.toEqual(b.donnees);
  });

  it('une phrase de 5 caractères est refusée avant tout calcul, lecture ou écriture ; 6 sont acceptés', async () => {
    const depot = await depotRempli();
    const lecture = vi.spyOn(depot, 'lireTable');
    const derivation = vi.spyOn(globalThis.crypto.subtle, 'deriveBits');
    const remplacement = vi.spyOn(depot, 'remplacerTablesSauvegarde');
    const court = await exporter(depot, 'abcde');
    expect(court.issue).toEqual({ fermer: false, erreur: 'La phrase secrète doit contenir au moins 6 caractères.' });
    expect(court.e.fichiers).toEqual([]);
    expect(await restaurerSauvegarde({ depot, texte: '{}', phrase: 'ééééé', utilisateur: 'chef' })).toEqual({
      fermer: false,
      erreur: 'La phrase secrète doit contenir au moins 6 caractères.',
    });
    expect([lecture.mock.calls.length, derivation.mock.calls.length, remplacement.mock.calls.length]).toEqual([0, 0, 0]);

    const six = await exporter(depot, 'abcdef');
    expect(six.issue.fermer).toBe(true);
    expect(await restaurerSauvegarde({ depot, texte: six.e.texte(), phrase: 'abcdef', utilisateur: 'chef' })).toMatchObject({ fermer: true });
  });

  it('un octet changé, une mauvaise phrase, un fichier qui n’en est pas un : le seul message, la base intacte', async () => {
    const depot = await depotRempli();
    const { e } = await exporter(depot);
    const fichier = JSON.parse(e.texte());
    const altere = { ...fichier, donnees: fichier.donnees.map((o: number, i: number) => (i === 40 ? o ^ 1 : o)) };
    const avant = { t: await tables(depot), j: await depot.dernieresEntreesJournal(100) };
    for (const [texte, phrase] of [
      [JSON.stringify(altere), PHRASE],
      [e.texte(), 'autre phrase'],
      ['pas du JSON', PHRASE],
      [JSON.stringify({ ...fichier, iterations: 1e12 }), PHRASE],
      [JSON.stringify({ ...fichier, sel: 'abc' }), PHRASE],
    ]) {
      expect(await restaurerSauvegarde({ depot, texte: texte!, phrase: phrase!, utilisateur: 'chef' })).toEqual({
        fermer: false,
        erreur: 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.',
      });
    }
    expect({ t: await tables(depot), j: await depot.dernieresEntreesJournal(100) }).toEqual(avant);
  });

  it('la clé des codes de vérification voyage dans la sauvegarde chiffrée, jamais dans un paquet ni un instantané', async () => {
    const depot = await depotRempli();
    await cleSignature(depot);
    const [cle] = await lireClesStockees(depot);
    expect(cle).toMatch(/^[0-9a-f]{64}$/);

    const { e } = await exporter(depot);
    const f = JSON.parse(e.texte());
    const clair = JSON.parse(dechiffrerAvecNode(f, PHRASE));
    expect(clair.cles_verification).toEqual([cle]);
    expect(e.texte()).not.toContain(cle);

    // Restored on a device that already signs with its own key: both verify, its own still signs.
    const cible = creerDepotMemoire();
    const propre = await cleSignature(cible);
    expect(await restaurerSauvegarde({ depot: cible, texte: e.texte(), phrase: PHRASE, utilisateur: 'chef' })).toMatchObject({ fermer: true });
    const cles = await lireClesStockees(cible);
    expect(cles).toHaveLength(2);
    expect(cles[1]).toBe(cle);
    expect(await cleSignature(cible)).toEqual(propre);

    let paquet = '';
    await exporterPaquet({
      depot,
      maintenant,
      enregistrer: async (d) => {
        paquet = new TextDecoder().decode(base64EnOctets(d.contenuBase64));
        return { ok: true, chemin: d.nomFichier, message: '' };
      },
    });
    expect(paquet).toContain('"tables"');
    expect(paquet).not.toContain(cle);
    const instantane = await construireInstantane(depot);
    expect(instantane).toContain('"structure"');
    expect(instantane).not.toContain(cle);
  });

  it('les clôtures de caisse font l’aller-retour ; un fichier sans clôtures laisse celles de l’appareil', async () => {
    const depot = await depotRempli();
    const cloture: ClotureCaisse = {
      jour: '31/12/2026', solde_ouverture: 42000, ouverture_depuis: '', report_non_clotures: 0, total_entrees: 100000, total_sorties: 61000,
      solde_cloture: 81000, nombre_lignes: 3, par_mode: [{ libelle: 'Espèces', entrees: 100000, sorties: 61000 }], par_type: [], cloture_par: 'chef', cloture_le: '2026-12-31T18:00:00.000Z',
    };
    await enregistrerCloture(depot, cloture, 'chef');
    const { e } = await exporter(depot);
    const sansClotures = (await exporter(await depotRempli())).e.texte();

    const cible = creerDepotMemoire();
    await enregistrerCloture(cible, { ...cloture, jour: '01/12/2026', solde_cloture: 5 }, 'chef');
    expect(await restaurerSauvegarde({ depot: cible, texte: e.texte(), phrase: PHRASE, utilisateur: 'chef' })).toMatchObject({ fermer: true });
    expect(await lireCloturesStockees(cible)).toEqual([cloture]);
    expect(await restaurerSauvegarde({ depot: cible, texte: sansClotures, phrase: PHRASE, utilisateur: 'chef' })).toMatchObject({ fermer: true });
    expect(await lireCloturesStockees(cible)).toEqual([cloture]);
    // Never in a packet nor a LAN snapshot.
    expect(await construireInstantane(depot)).not.toContain('clotures_caisse');
  });

  it('un fichier écrit avant, un octet par ligne indentée, se restaure toujours', async () => {
    const source = await depotRempli();
    const { e } = await exporter(source);
    const ancien = JSON.stringify(JSON.parse(e.texte()), null, 2);
    const cible = creerDepotMemoire();
    expect(await restaurerSauvegarde({ depot: cible, texte: ancien, phrase: PHRASE, utilisateur: 'chef' })).toMatchObject({ fermer: true });
    expect(await tables(cible)).toEqual(await tables(source));
  });

  it('sans travailleur, le chiffrement se fait sur la page ; une erreur du travailleur n’est pas refaite sur la page', async () => {
    const c = globalThis.crypto;
    const env = (horsPage: ChiffrementHorsPage) => ({ subtle: c.subtle, aleatoire: (o: Uint8Array<ArrayBuffer>) => c.getRandomValues(o), horsPage });
    const appels: string[] = [];
    const absent: ChiffrementHorsPage = async (d) => {
      appels.push(d.operation);
      throw new TravailleurIndisponible('Travailleur de chiffrement indisponible.');
    };
    const depot = await depotRempli();
    const e = enregistreur();
    expect(await exporterSauvegarde({ depot, structure, phrase: PHRASE, maintenant, enregistrer: e.enregistrer, env: env(absent) })).toMatchObject({ fermer: true });
    const f = JSON.parse(e.texte());
    expect(JSON.parse(dechiffrerAvecNode(f, PHRASE))[M3]).toEqual(await depot.lireTable(M3));
    const ailleurs = creerDepotMemoire();
    expect(await restaurerSauvegarde({ depot: ailleurs, texte: e.texte(), phrase: PHRASE, utilisateur: 'chef', env: env(absent) })).toMatchObject({ fermer: true });
    expect(await ailleurs.lireTable(M3)).toEqual(await depot.lireTable(M3));
    expect(appels).toEqual(['chiffrer', 'dechiffrer']);
    // The worker's own refusal (a wrong phrase there) ends the restore: the store stays as it was.
    const refus: ChiffrementHorsPage = async () => {
      throw new Error('OperationError');
    };
    const vide = creerDepotMemoire();
    expect(await restaurerSauvegarde({ depot: vide, texte: e.texte(), phrase: PHRASE, utilisateur: 'chef', env: env(refus) })).toEqual({ fermer: false, erreur: MESSAGE_RESTAURATION_INVALIDE });
    expect(await vide.lireTable(M3)).toEqual([]);
  });

  it('Node déchiffre une sauvegarde faite par l’interface', async () => {
    const depot = await depotRempli();
    const { e } = await exporter(depot);
    const f = JSON.parse(e.texte());
    const cle = pbkdf2Sync(Buffer.from(PHRASE, 'utf8'), Buffer.from(f.sel), f.iterations, 32, 'sha256');
    const donnees = Buffer.from(f.donnees);
    const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(f.iv));
    dechiffreur.setAuthTag(donnees.subarray(donnees.length - 16));
    const clair = JSON.parse(Buffer.concat([dechiffreur.update(donnees.subarray(0, donnees.length - 16)), dechiffreur.final()]).toString('utf8'));
    expect(Object.keys(clair)).toEqual(['application', 'exporte_le', 'structure', ...CATALOGUE.map((m) => m.table)]);
    expect(clair).toMatchObject({ application: 'com.tavrin.movara', exporte_le: '2026-04-05T06:07:08.009Z', structure });
    expect(clair[M3]).toEqual(await depot.lireTable(M3));
  });

  it('l’interface restaure un fichier chiffré par Node : table absente intacte, tableau vide vidé, entrées invalides écartées', async () => {
    const depot = await depotRempli();
    const m3Avant = await depot.lireTable(M3);
    const bon = { id: 'n1', op_uuid: 'op-n1', cree_le: '2026-01-01T00:00:00.000Z', modifie_le: '2026-01-01T00:00:00.000Z', version_enregistrement: 3, est_exemple: false, est_formation: false, nom_client: 'Okemba' };
    const texteClair: Record<string, unknown> = {
      application: 'com.tavrin.movara',
      exporte_le: '2026-01-01T00:00:00.000Z',
      structure: { nomOrganisme: 42, villeSignature: 'Dolisie', logoDataUrl: 'data:image/png;base64,PGh0bWw+PC9odG1sPg==', afficherLogo: true, signatureDataUrl: PNG },
      [M1]: [bon, { ...bon, id: 'imbrique', nom_client: { html: '<b>' } }, 'pas une fiche', { nom_client: 'sans id' }, { ...bon, version_enregistrement: 'deux' }],
      [M2]: [],
    };
    for (const m of CATALOGUE.slice(3)) texteClair[m.table] = [];
    const r = await restaurerSauvegarde({ depot, texte: chiffrerAvecNode(texteClair, PHRASE), phrase: PHRASE, utilisateur: 'chef' });
    expect(r).toMatchObject({
      fermer: true,
      message: 'Sauvegarde restaurée : 4 module(s), 1 fiche(s). 4 fiche(s) invalide(s) ignorée(s). Éléments du profil invalides ignorés : nom de l\'entreprise, logo.',
    });
    expect(await depot.lireTable(M1)).toEqual([bon]);
    expect(await depot.lireTable(M2)).toEqual([]);
    expect(await depot.lireTable(M3)).toEqual(m3Avant);
    const profil = await depot.lireParametre<Record<string, unknown>>('structure');
    expect(profil).toMatchObject({ nomOrganisme: 'Mon Entreprise', villeSignature: 'Dolisie', afficherLogo: false, signatureDataUrl: PNG });
    expect(profil).not.toHaveProperty('logoDataUrl');
  });
});
