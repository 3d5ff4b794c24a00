import { pbkdf2Sync } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { creerCyclePartage } from '../../ui/partage/cycle';
import { construireInstantane } from '../../ui/partage/instantane';
import { creerDepotMemoire } from '../../ui/records/depot-memoire';
import { commandesDuHarnais, lancerHarnais, type Harnais } from './harnais';

// The owner's pull cycle against the real LAN server of the program (build/movara-commandes):
// a change posted over TCP by a signed-in member reaches the owner's store once, in the
// member's name, and leaves the server only after the store has it.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');

describe("cycle de partage du poste principal contre le vrai serveur", () => {
  let harnais: Harnais;
  beforeAll(() => {
    harnais = lancerHarnais();
  });
  afterAll(async () => {
    await harnais?.fermer();
  });

  it("une modification d'un collaborateur arrive une fois dans le magasin du propriétaire", async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', {
      id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'operateur', sel_hex: sel,
      pin_hash_hex: hacher('482915'), actif: true, premier_acces: false,
    });
    const commandes = commandesDuHarnais(harnais);
    const demarrage = await commandes.demarrerServeurWifi(0, await construireInstantane(depot));
    expect(demarrage.ok).toBe(true);
    const port = demarrage.ok ? demarrage.valeur.port : 0;

    const base = `http://127.0.0.1:${port}`;
    const login = (await (
      await fetch(`${base}/api/wifi/login`, { method: 'POST', body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: hacher('482915'), device_label: 'Téléphone Awa' }) })
    ).json()) as { token: string };
    const envoyer = async (op: string, champs: Record<string, unknown>) =>
      (
        await fetch(`${base}/api/wifi/mutate`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${login.token}` },
          body: JSON.stringify({ type: 'upsert', table: 'missions_demenagement', op_uuid: op, record: { id: 'mission-tel-1', ...champs } }),
        })
      ).status;
    expect(await envoyer('op-tel-1', { nom_client: 'Famille Ndalavo' })).toBe(200);

    const cycle = creerCyclePartage(depot, commandes);
    // First run: applied and pushed, not yet acknowledged; the second run acknowledges it.
    expect(await cycle.executer()).toBe(true);
    expect(cycle.aAcquitter).toBeGreaterThan(0);
    expect(await cycle.executer()).toBe(true);
    expect(await envoyer('op-tel-2', { nom_client: 'Famille Ndalavo-Mbemba' })).toBe(200);
    expect(await cycle.executer()).toBe(true);
    expect(await cycle.executer()).toBe(true);

    expect(await depot.lireTable('missions_demenagement')).toEqual([
      expect.objectContaining({ id: 'mission-tel-1', nom_client: 'Famille Ndalavo-Mbemba', version_enregistrement: 2 }),
    ]);
    const journal = (await depot.dernieresEntreesJournal(10)).map((e) => `${e.action} ${e.utilisateur}`);
    expect(journal.filter((l) => l.endsWith(' awa')).sort()).toEqual(['CREATION awa', 'MODIFICATION awa']);
    // Everything acknowledged: the server hands nothing more, and its copy is the owner's.
    const fin = await commandes.tirerMutationsWifi(cycle.aAcquitter);
    expect(fin.ok && fin.valeur.mutations).toEqual([]);
    const copie = (await (await fetch(`${base}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${login.token}` } })).json()) as {
      tables: Record<string, { nom_client: string }[]>;
    };
    expect(copie.tables['missions_demenagement']!.map((e) => e.nom_client)).toEqual(['Famille Ndalavo-Mbemba']);
    // The store's own version, record by record once the server dropped its queued copy.
    expect(copie.tables['missions_demenagement']).toEqual(await depot.lireTable('missions_demenagement'));

    // Changes made on the owner's device go record by record: a new record, then its delete.
    const lireCopie = async () =>
      ((await (await fetch(`${base}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${login.token}` } })).json()) as {
        tables: Record<string, unknown[]>;
      }).tables['missions_demenagement'];
    await depot.ecrireEnregistrement('missions_demenagement', { id: 'mission-pc-1', nom_client: 'Bureau Kala' }, 'patron');
    expect(await cycle.executer()).toBe(true);
    expect(await lireCopie()).toEqual(await depot.lireTable('missions_demenagement'));
    await depot.supprimerEnregistrements('missions_demenagement', ['mission-tel-1'], 'patron');
    expect(await cycle.executer()).toBe(true);
    expect(await lireCopie()).toEqual(await depot.lireTable('missions_demenagement'));
    expect(await depot.lireTable('missions_demenagement')).toHaveLength(1);
    await commandes.arreterServeurWifi();
  });
});
