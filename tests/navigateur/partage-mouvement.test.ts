import { pbkdf2Sync } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { appliquerComptes, creerCyclePartage } from '../../ui/partage/cycle';
import { lireConflitsStockes } from '../../ui/partage/conflits';
import { construireInstantane } from '../../ui/partage/instantane';
import { resoudreConflit } from '../../ui/partage/operations-paquet';
import { basculerAcces, META_INVITATIONS } from '../../ui/access/equipe/equipe';
import type { Compte } from '../../ui/access/comptes';
import { creerDepotMemoire } from '../../ui/records/depot-memoire';
import type { DepotEnregistrements } from '../../ui/records/depot';
import { commandesDuHarnais, lancerHarnais, type Harnais } from './harnais';

// Changes a user was told were saved, against the program's real LAN server (the command
// harness): the owner's pull cycle never writes a phone's change over a newer save of the
// office, a change handed over again after a restart is not applied twice, and a member's
// first access never brings a revoked account back.

const T = 'missions_demenagement';
const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const PIN = hacher('482915');

describe('mouvement des fiches contre le vrai serveur', () => {
  let harnais: Harnais;
  beforeAll(() => {
    harnais = lancerHarnais();
  });
  afterAll(async () => {
    await harnais?.fermer();
  });

  /** The owner's store with one member, sharing started on a free port; a signed-in phone. */
  async function demarrer(membre: Partial<Compte> = {}) {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', {
      id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'operateur', sel_hex: sel, pin_hash_hex: PIN, actif: true, premier_acces: false, ...membre,
    });
    const commandes = commandesDuHarnais(harnais);
    const demarrage = await commandes.demarrerServeurWifi(0, await construireInstantane(depot));
    if (!demarrage.ok) throw new Error(demarrage.message);
    const base = `http://127.0.0.1:${demarrage.valeur.port}`;
    return { depot, commandes, base };
  }

  async function connecter(base: string, corps: Record<string, unknown> = {}) {
    const r = await fetch(`${base}/api/wifi/login`, { method: 'POST', body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: PIN, device_label: 'Téléphone Awa', ...corps }) });
    return { statut: r.status, corps: (await r.json()) as { token?: string } };
  }

  function telephone(base: string, jeton: string) {
    return {
      async envoyer(mutation: Record<string, unknown>) {
        const r = await fetch(`${base}/api/wifi/mutate`, { method: 'POST', headers: { Authorization: `Bearer ${jeton}` }, body: JSON.stringify(mutation) });
        return r.status;
      },
      async copie(): Promise<Record<string, unknown>[]> {
        const r = await fetch(`${base}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${jeton}` } });
        return ((await r.json()) as { tables: Record<string, Record<string, unknown>[]> }).tables[T] ?? [];
      },
    };
  }

  const fiche = async (depot: DepotEnregistrements, id: string) => depot.lireEnregistrement(T, id);

  it("la sauvegarde du bureau faite pendant qu'un téléphone modifiait l'ancienne copie n'est pas écrasée : conflit gardé, les deux versions montrées", async () => {
    const { depot, commandes, base } = await demarrer();
    await depot.ecrireEnregistrement(T, { id: 'facture-x', op_uuid: 'op-bureau-1', nom_client: 'Kala', montant: 100 }, 'patron');
    const cycle = creerCyclePartage(depot, commandes);
    expect(await cycle.executer()).toBe(true);
    const { corps } = await connecter(base);
    const tel = telephone(base, corps.token!);
    expect((await tel.copie()).map((e) => e['op_uuid'])).toEqual(['op-bureau-1']);

    // The office saves again; its push is held (no cycle runs) while the phone edits the server's older copy.
    await depot.ecrireEnregistrement(T, { id: 'facture-x', montant: 150 }, 'patron');
    const statut = await tel.envoyer({ type: 'upsert', table: T, op_uuid: 'op-tel', base_version: 1, record: { id: 'facture-x', op_uuid: 'op-tel', nom_client: 'Kala', montant: 100, avance: 40 } });
    expect(statut).toBe(200);

    expect(await cycle.executer()).toBe(true);
    expect(await fiche(depot, 'facture-x')).toMatchObject({ montant: 150, version_enregistrement: 2 });
    const conflits = await lireConflitsStockes(depot);
    expect(conflits).toEqual([
      expect.objectContaining({ id: 'facture-x', source: 'wifi', local: expect.objectContaining({ montant: 150 }), distant: expect.objectContaining({ avance: 40 }) }),
    ]);

    // The owner takes the phone's version: written above both, and the server's copy follows.
    const r = await resoudreConflit({ depot, conflit: conflits[0]!, choix: 'distant', utilisateur: 'patron', maintenant: () => new Date(), nouvelId: () => 'op-resolu' });
    expect(r.ok).toBe(true);
    expect(await lireConflitsStockes(depot)).toEqual([]);
    expect(await cycle.executer()).toBe(true);
    expect(await cycle.executer()).toBe(true);
    expect(await tel.copie()).toEqual([await fiche(depot, 'facture-x')]);
    expect(await fiche(depot, 'facture-x')).toMatchObject({ avance: 40, op_uuid: 'op-resolu' });
    await commandes.arreterServeurWifi();
  });

  it("une modification remise de nouveau après un redémarrage du poste n'écrase pas une modification faite depuis ; l'arrêt du partage acquitte", async () => {
    const { depot, commandes, base } = await demarrer();
    const avant = creerCyclePartage(depot, commandes);
    expect(await avant.executer()).toBe(true);
    const { corps } = await connecter(base);
    const tel = telephone(base, corps.token!);
    expect(await tel.envoyer({ type: 'upsert', table: T, op_uuid: 'op-tel-1', record: { id: 'mission-1', op_uuid: 'op-tel-1', nom_client: 'Ndalavo' } })).toBe(200);
    expect(await avant.executer()).toBe(true);
    expect(await fiche(depot, 'mission-1')).toMatchObject({ nom_client: 'Ndalavo' });

    // The window closes before the next pull could acknowledge; the office edits the record meanwhile.
    await depot.ecrireEnregistrement(T, { id: 'mission-1', nom_client: 'Ndalavo (bureau)' }, 'patron');
    const apres = creerCyclePartage(depot, commandes);
    expect(await apres.executer()).toBe(true);
    expect(await fiche(depot, 'mission-1')).toMatchObject({ nom_client: 'Ndalavo (bureau)' });
    expect(await lireConflitsStockes(depot)).toEqual([]);

    // Stopping sharing acknowledges what was handed over: nothing more comes.
    await apres.terminer();
    const fin = await commandes.tirerMutationsWifi(apres.acquittements);
    expect(fin.ok && fin.valeur.mutations).toEqual([]);
    await commandes.arreterServeurWifi();
  });

  it("le programme tué entre la remise et l'acquittement : la modification revient une fois, n'est pas rejouée, et la saisie du bureau faite depuis reste", async () => {
    const { depot, commandes, base } = await demarrer();
    expect(await creerCyclePartage(depot, commandes).executer()).toBe(true);
    const { corps } = await connecter(base);
    const tel = telephone(base, corps.token!);
    expect(await tel.envoyer({ type: 'upsert', table: T, op_uuid: 'op-tel-k', record: { id: 'mission-k', op_uuid: 'op-tel-k', nom_client: 'Mouanda' } })).toBe(200);
    const avant = creerCyclePartage(depot, commandes);
    expect(await avant.executer()).toBe(true);
    expect(await fiche(depot, 'mission-k')).toMatchObject({ nom_client: 'Mouanda', op_uuid: 'op-tel-k' });

    // Killed before any later pull could acknowledge: the change is still queued in the state file.
    await harnais.tuer();
    expect(readFileSync(join(harnais.dossierDonnees, 'TAVRIN', 'com.tavrin.movara', 'wifi_state.json'), 'utf8')).toContain('op-tel-k');
    await depot.ecrireEnregistrement(T, { id: 'mission-k', nom_client: 'Mouanda (bureau)' }, 'patron');

    harnais = lancerHarnais({ suite: harnais });
    const apresCommandes = commandesDuHarnais(harnais);
    const demarrage = await apresCommandes.demarrerServeurWifi(0, await construireInstantane(depot));
    if (!demarrage.ok) throw new Error(demarrage.message);
    const apres = creerCyclePartage(depot, apresCommandes);
    expect(await apres.executer()).toBe(true);
    expect(await apres.executer()).toBe(true);
    expect(await fiche(depot, 'mission-k')).toMatchObject({ nom_client: 'Mouanda (bureau)', version_enregistrement: 2 });
    expect(await lireConflitsStockes(depot)).toEqual([]);
    const journal = (await depot.dernieresEntreesJournal(20)).map((e) => `${e.action} ${e.utilisateur}`);
    expect(journal.filter((l) => l.endsWith(' awa'))).toEqual(['CREATION awa']);
    // The phone sees the office's version, and nothing is handed over again.
    const nouveau = await connecter(`http://127.0.0.1:${demarrage.valeur.port}`);
    const telApres = telephone(`http://127.0.0.1:${demarrage.valeur.port}`, nouveau.corps.token!);
    await expect.poll(async () => (await telApres.copie()).find((e) => e['id'] === 'mission-k')?.['nom_client']).toBe('Mouanda (bureau)');
    await apres.terminer();
    const fin = await apresCommandes.tirerMutationsWifi(apres.acquittements);
    expect(fin.ok && fin.valeur.mutations).toEqual([]);
    await apresCommandes.arreterServeurWifi();
  });

  it("un dossier d'état qui refuse l'écriture : la modification n'est pas dite enregistrée, rien n'est remis, puis elle arrive une fois", async () => {
    const { depot, commandes, base } = await demarrer();
    const cycle = creerCyclePartage(depot, commandes);
    expect(await cycle.executer()).toBe(true);
    const { corps } = await connecter(base);
    const tel = telephone(base, corps.token!);
    // The state file's place taken by a folder: renaming the new state over it fails, as on a broken disk.
    const fichierEtat = join(harnais.dossierDonnees, 'TAVRIN', 'com.tavrin.movara', 'wifi_state.json');
    rmSync(fichierEtat, { force: true });
    mkdirSync(join(fichierEtat, 'bloque'), { recursive: true });
    const mutation = { type: 'upsert', table: T, op_uuid: 'op-tel-d', record: { id: 'mission-d', op_uuid: 'op-tel-d', nom_client: 'Loemba' } };
    const statut = await tel.envoyer(mutation);
    expect(statut).toBeGreaterThanOrEqual(500);
    expect(await cycle.executer()).toBe(true);
    expect(await fiche(depot, 'mission-d')).toBeUndefined();
    expect((await tel.copie()).some((e) => e['id'] === 'mission-d')).toBe(false);

    // The disk is back: the phone's retry of the same change is stored, then arrives once.
    rmSync(fichierEtat, { recursive: true, force: true });
    expect(await tel.envoyer(mutation)).toBe(200);
    expect(await tel.envoyer(mutation)).toBe(200);
    expect(await cycle.executer()).toBe(true);
    expect(await cycle.executer()).toBe(true);
    expect(await fiche(depot, 'mission-d')).toMatchObject({ nom_client: 'Loemba', version_enregistrement: 1 });
    const journal = (await depot.dernieresEntreesJournal(20)).map((e) => `${e.action} ${e.utilisateur}`);
    expect(journal.filter((l) => l.endsWith(' awa'))).toEqual(['CREATION awa']);
    await commandes.arreterServeurWifi();
  });

  it("une révocation et une invitation faites pendant le premier accès d'un membre restent : seuls ses identifiants et l'état de son invitation changent", async () => {
    const invitation = (code: string) => ({
      code, collaborateur_id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa', telephone_whatsapp: '', lien_local: '', cree_le: '2026-12-01T00:00:00.000Z',
      expire_le: '2099-01-01T00:00:00.000Z', expire_le_ms: Date.parse('2099-01-01T00:00:00.000Z'), statut: 'active',
    });
    const { depot, commandes, base } = await demarrer({ premier_acces: true });
    await depot.ecrireMeta(META_INVITATIONS, [invitation('111111')]);
    const cycle = creerCyclePartage(depot, commandes);
    expect(await cycle.executer()).toBe(true);
    // Created on the office's device after the last push (the push is held).
    await depot.ecrireMeta(META_INVITATIONS, [invitation('111111'), invitation('222222')]);
    const nouveauPin = hacher('135790');
    const { statut } = await connecter(base, { code_invite: '111111', nouveau_sel_hex: sel, nouveau_pin_hash_hex: nouveauPin, nouveau_mdp_hash_hex: hacher('secret-perso') });
    expect(statut).toBe(200);
    // The owner revokes Awa before the pull brings her first access back.
    const awa = (await depot.lireEnregistrement<Compte>('comptes', 'c-awa'))!;
    await basculerAcces(depot, awa, 'patron');
    expect(await cycle.executer()).toBe(true);
    expect(await depot.lireEnregistrement('comptes', 'c-awa')).toMatchObject({ actif: false, pin_hash_hex: nouveauPin, premier_acces: false, role: 'operateur' });
    expect(((await depot.lireMeta(META_INVITATIONS)) as { code: string; statut: string }[]).map((i) => [i.code, i.statut])).toEqual([
      ['111111', 'consommee'],
      ['222222', 'active'],
    ]);
    // Acknowledged on their own positions: once stored, the server hands them over no more.
    await cycle.terminer();
    const fin = await commandes.tirerMutationsWifi(cycle.acquittements);
    expect(fin.ok && [fin.valeur.comptes_maj, fin.valeur.invitations_maj]).toEqual([null, null]);
    // Applying the same update again changes nothing more.
    expect(await appliquerComptes(depot, [{ id: 'c-awa', actif: true, role: 'proprietaire' }])).toBe(0);
    expect(await depot.lireEnregistrement('comptes', 'c-awa')).toMatchObject({ actif: false, role: 'operateur' });
    await commandes.arreterServeurWifi();
  });
});
