// Record store figures on Chromium's real IndexedDB: Write record, reading a whole table,
// Delete records, Verify journal. Prints figures; the reference is a bare IndexedDB put of the
// same records, one transaction each, measured in the same run.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const racine = resolve(import.meta.dirname, '../..');
const N = Number(process.env.BENCH_DEPOT_N ?? 5000);

const vite = await createServer({
  configFile: join(racine, 'vite.config.ts'),
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  logLevel: 'silent',
});
await vite.listen();
const adresse = vite.httpServer.address();
const profil = mkdtempSync(join(tmpdir(), 'bench-depot-'));
const navigateur = await chromium.launchPersistentContext(profil, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

try {
  const page = await navigateur.newPage();
  await page.goto(`http://127.0.0.1:${adresse.port}/`);
  const chiffres = await page.evaluate(
    async ({ cheminDepot, cheminJournal, N }) => {
      const { ouvrirDepotIdb } = await import(/* @vite-ignore */ cheminDepot);
      const journal = await import(/* @vite-ignore */ cheminJournal);
      const T = 'factures_demenagement';
      const fiche = (i) => ({
        numero_facture: `FAC-2026-${i}`, date_facture: '29/11/2026', nom_client: `Client ${i}`, code_formule: 'F-STD',
        quantite: 3, prix_unitaire: 75000, montant_total: 225000, statut: 'Émise', observations: 'Déménagement Poto-Poto → Bacongo, 2e étage',
      });
      const mesurer = async (f) => { const t = performance.now(); await f(); return performance.now() - t; };

      // Reference: bare IndexedDB, one put per transaction, no journal.
      const brute = await new Promise((ok, ko) => {
        const r = indexedDB.open('reference', 1);
        r.onupgradeneeded = () => r.result.createObjectStore('t', { keyPath: 'id' });
        r.onsuccess = () => ok(r.result);
        r.onerror = () => ko(r.error);
      });
      const reference = await mesurer(async () => {
        for (let i = 0; i < N; i++) {
          await new Promise((ok, ko) => {
            const tx = brute.transaction('t', 'readwrite');
            tx.objectStore('t').put({ id: `r${i}`, ...fiche(i) });
            tx.oncomplete = ok;
            tx.onerror = () => ko(tx.error);
          });
        }
      });
      brute.close();

      const depot = await ouvrirDepotIdb();
      const ids = [];
      const ecriture = await mesurer(async () => {
        for (let i = 0; i < N; i++) ids.push((await depot.ecrireEnregistrement(T, fiche(i), 'chef'))['id']);
      });
      const reecriture = await mesurer(async () => {
        for (let i = 0; i < 500; i++) await depot.ecrireEnregistrement(T, { id: ids[i], quantite: 4 }, 'chef');
      });
      // Numbers given by the store (provisional number in, next of the series out), on top of the N above.
      const N_NUMEROS = Math.min(N, 1000);
      const numerotation = await mesurer(async () => {
        for (let i = 0; i < N_NUMEROS; i++) ids.push((await depot.ecrireEnregistrement(T, { ...fiche(i), numero_facture: 'FAC-2026-provisoire-0000', statut: 'Acompte versé' }, 'chef'))['id']);
      });
      let lus = 0;
      const lecture = await mesurer(async () => { lus = (await depot.lireTable(T)).length; });
      const suppression = await mesurer(async () => {
        for (let i = 0; i < N; i++) await depot.supprimerEnregistrements(T, [ids[i]], 'chef');
      });
      for (let i = N; i < ids.length; i++) await depot.supprimerEnregistrements(T, [ids[i]], 'chef');
      let verif;
      const verification = await mesurer(async () => { verif = await depot.verifierJournal(); });
      // The same walk with the digests computed in script (phones: no WebCrypto).
      let entrees = [];
      const lectureJournal = await mesurer(async () => { entrees = (await depot.dernieresEntreesJournal(1e9)).reverse(); });
      let verifScript;
      const verificationScript = await mesurer(async () => { verifScript = journal.verifierChaineSync(entrees); });
      let verifWebCrypto;
      const verificationWebCrypto = await mesurer(async () => { verifWebCrypto = await journal.verifierChaine(entrees); });
      let tombstones = 0;
      const lectureTombstones = await mesurer(async () => { tombstones = (await depot.lireTombstones()).length; });
      depot.fermer();
      return { N, N_NUMEROS, numerotation, reference, ecriture, reecriture, lecture, lus, suppression, verification, verif, verificationScript, verifScript, verificationWebCrypto, verifWebCrypto, lectureJournal, tombstones, lectureTombstones };
    },
    { cheminDepot: `/@fs${join(racine, 'ui/records/depot-idb.ts')}`, cheminJournal: `/@fs${join(racine, 'ui/records/journal.ts')}`, N },
  );
  const c = chiffres;
  const ms = (v) => `${v.toFixed(0)} ms`;
  const par = (v, n) => `${((v / n) * 1000).toFixed(0)} µs/op`;
  console.log(`Dépôt IndexedDB (Chromium), ${c.N} enregistrements`);
  console.log(`  référence : put IndexedDB nu, 1 transaction chacun   ${ms(c.reference)}  (${par(c.reference, c.N)})`);
  console.log(`  Write record (création + journal chaîné)            ${ms(c.ecriture)}  (${par(c.ecriture, c.N)}, ×${(c.ecriture / c.reference).toFixed(2)} la référence)`);
  console.log(`  Write record (création, numéro donné par le dépôt, ${c.N_NUMEROS})  ${ms(c.numerotation)}  (${par(c.numerotation, c.N_NUMEROS)}, ×${((c.numerotation / c.N_NUMEROS) / (c.ecriture / c.N)).toFixed(2)} la création sans numéro à donner)`);
  console.log(`  Write record (modification, 500)                    ${ms(c.reecriture)}  (${par(c.reecriture, 500)})`);
  console.log(`  lecture de la table entière (${c.lus} fiches)         ${ms(c.lecture)}`);
  console.log(`  Delete records (1 id par appel)                     ${ms(c.suppression)}  (${par(c.suppression, c.N)}, ×${(c.suppression / c.reference).toFixed(2)} la référence)`);
  console.log(`  lecture des tombstones (${c.tombstones})                  ${ms(c.lectureTombstones)}`);
  console.log(`  Verify journal, ${c.verif.total} entrées (lecture + SHA-256 en script)  ${ms(c.verification)}  (objectif < 1000 ms ; intact=${c.verif.intact})`);
  console.log(`    dont : lecture du journal par curseur ${ms(c.lectureJournal)} ; chaîne seule, SHA-256 en script ${ms(c.verificationScript)} ; chaîne seule, WebCrypto ${ms(c.verificationWebCrypto)} (intact=${c.verifScript.intact && c.verifWebCrypto.intact})`);
} finally {
  await navigateur.close();
  await vite.close();
  rmSync(profil, { recursive: true, force: true });
}
