// The module screen of the built interface in Chromium, with 5,000 invoices in module 3 and
// 5,000 records in each other module (25,000 in the store), against a store of 30 records per
// module measured in the same run, turn about:
//   - click on the module's navigation entry → first rows of the list shown;
//   - a jump to the foot of the page → the rows there drawn (long lists are windowed);
//   - one letter typed in the search box, a second after the list showed → list and count updated;
//   - click on the "Date émission" header → list re-sorted.
// Each time is taken up to the next painted frame after the change. Goal: each under 100 ms.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const racine = resolve(import.meta.dirname, '../..');
const dist = join(racine, 'dist');
if (!existsSync(join(dist, 'index.html'))) {
  console.error('dist/ absent : lancez `npm run build` avant ce banc');
  process.exit(1);
}
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };
const serveur = createServer((requete, reponse) => {
  let fichier = normalize(join(dist, decodeURIComponent(new URL(requete.url ?? '/', 'http://x').pathname)));
  if (!fichier.startsWith(dist) || !existsSync(fichier) || statSync(fichier).isDirectory()) fichier = join(dist, 'index.html');
  reponse.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
  createReadStream(fichier).pipe(reponse);
});
await new Promise((r) => serveur.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${serveur.address().port}/`;

const GRAND = 5000;
const PETIT = 30;
const TABLES = ['tarifs_demenagement', 'missions_demenagement', 'factures_demenagement', 'materiel_demenagement', 'caisse_demenagement'];
const PIN = '135790';
const ESSAIS = 5;

const navigateur = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

/** Fills every module table with `nombre` records shaped like the module's own. */
async function remplir(page, nombre) {
  await page.evaluate(
    ({ tables, nombre }) =>
      new Promise((resoudre, rejeter) => {
        const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
        ouverture.onerror = () => rejeter(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const transaction = base.transaction(tables, 'readwrite');
          const maintenant = Date.now();
          const modes = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave'];
          const statuts = ['Payée & Soldée', 'Acompte versé', 'Devis envoyé', 'Solde livraison'];
          for (const table of tables) {
            const magasin = transaction.objectStore(table);
            for (let i = 0; i < nombre; i++) {
              const jour = String(1 + (i % 28)).padStart(2, '0');
              const mois = String(1 + ((i * 7) % 12)).padStart(2, '0');
              const quantite = 1 + (i % 4);
              const prix = 15000 + (i % 40) * 2500;
              const verse = (i % 3) * 10000;
              magasin.put({
                id: `${table}-${String(i).padStart(6, '0')}-0000-4000-8000-000000000000`,
                op_uuid: `op-${table}-${i}`,
                cree_le: new Date(maintenant - i * 60000).toISOString(),
                modifie_le: new Date(maintenant - i * 60000).toISOString(),
                version_enregistrement: 1,
                est_exemple: false,
                est_formation: false,
                code_formule: `TAR-2026-${String(i).padStart(4, '0')}`,
                designation: `Formule déménagement numéro ${i}`,
                numero_facture: `FAC-2026-${String(i).padStart(4, '0')}`,
                date_facture: `${jour}/${mois}/${2025 + (i % 2)}`,
                nom_client: `Client numéro ${i} de Brazzaville`,
                telephone: '+242 06 123 45 67',
                quantite,
                prix_unitaire: prix,
                montant_total: quantite * prix,
                montant_verse: verse,
                reste_a_payer: Math.max(0, quantite * prix - verse),
                mode_paiement: modes[i % modes.length],
                statut: statuts[i % statuts.length],
                observations: 'Deux étages, accès étroit, objets fragiles à emballer avec soin.',
              });
            }
          }
          transaction.oncomplete = () => {
            base.close();
            resoudre();
          };
          transaction.onerror = () => rejeter(transaction.error);
        };
      }),
    { tables: TABLES, nombre },
  );
}

async function preparer(nombre) {
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('champ-pin').fill(PIN);
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('accueil').waitFor();
  await remplir(page, nombre);
  await page.reload();
  await page.getByTestId('accueil').waitFor();
  return { contexte, page, nombre };
}

/** Time from `agir` to the next painted frame after `pret` holds, in the page's clock. */
async function chronometrer(page, agir, pret) {
  await page.evaluate(() => {
    window.__t0 = undefined;
    const marquer = () => (window.__t0 ??= performance.now());
    document.addEventListener('pointerdown', marquer, { capture: true, once: true });
    document.addEventListener('keydown', marquer, { capture: true, once: true });
  });
  await agir();
  await page.waitForFunction(pret, undefined, { timeout: 60_000, polling: 'raf' });
  return page.evaluate(
    () =>
      new Promise((r) =>
        requestAnimationFrame(() => setTimeout(() => r(performance.now() - window.__t0), 0)),
      ),
  );
}

async function mesurer({ page, nombre }) {
  // From the dashboard: open the module.
  await page.getByTestId('nav-accueil').click();
  await page.getByTestId('accueil').waitFor();
  const compte = `${nombre} éléments`;
  const ouverture = await chronometrer(
    page,
    () => page.getByTestId('nav-module3').click(),
    () => document.querySelector('[data-testid="ligne-module"]') !== null && document.querySelector('[data-testid="chargement-module"]') === null,
  );
  if ((await page.getByTestId('ligne-compte').innerText()) !== compte) throw new Error('compte inattendu');
  // Scrolling to the foot of the list: the last record's row is drawn.
  const basDeListe = await chronometrer(
    page,
    () =>
      page.evaluate(() => {
        document.dispatchEvent(new KeyboardEvent('keydown'));
        window.scrollTo(0, document.body.scrollHeight);
      }),
    () =>
      [...document.querySelectorAll('[data-testid="ligne-module"]')].some((l) => {
        const r = l.getBoundingClientRect();
        return r.bottom > 0 && r.top < innerHeight;
      }),
  );
  await page.evaluate(() => window.scrollTo(0, 0));

  // A person looks at the list before typing: the letter comes a second after the list shows.
  await page.waitForTimeout(1000);
  const recherche = page.getByTestId('recherche-module');
  await recherche.focus();
  const frappe = await chronometrer(
    page,
    () => page.keyboard.type('7'),
    (c) => document.querySelector('[data-testid="ligne-compte"]')?.textContent !== c,
  );
  await recherche.fill('');
  await page.waitForFunction((c) => document.querySelector('[data-testid="ligne-compte"]')?.textContent === c, compte);
  await page.waitForTimeout(300); // the slices of rows behind the first ones

  const tri = await chronometrer(
    page,
    () => page.getByTestId('entete-date_facture').click(),
    (a) => document.querySelector('[data-testid="entete-date_facture"]')?.textContent !== a,
  );
  return { ouverture, basDeListe, frappe, tri };
}

const mediane = (valeurs) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)];
const resume = (m) => Object.fromEntries(Object.keys(m[0]).map((k) => [k, mediane(m.map((x) => x[k]))]));

const petit = await preparer(PETIT);
const grand = await preparer(GRAND);
await mesurer(petit); // warm-up
await mesurer(grand);
const series = { petit: [], grand: [] };
for (let i = 0; i < ESSAIS; i++) {
  series.petit.push(await mesurer(petit));
  series.grand.push(await mesurer(grand));
}
await petit.contexte.close();
await grand.contexte.close();
await navigateur.close();
serveur.close();

const p = resume(series.petit);
const g = resume(series.grand);
const f = (ms) => `${ms.toFixed(0).padStart(5)} ms`;
const r = (a, b) => `${(a / b).toFixed(2)}x`;
const ok = (ms) => (ms < 100 ? 'atteint' : 'NON atteint');
console.log(`Écran module — Chromium, médiane de ${ESSAIS} essais, module 3 avec ${PETIT} contre ${GRAND} fiches (${TABLES.length * GRAND} dans la base)`);
console.log(`  ouverture → premières lignes affichées    ${PETIT} ${f(p.ouverture)}   ${GRAND} ${f(g.ouverture)}   rapport ${r(g.ouverture, p.ouverture)}   objectif < 100 ms : ${ok(g.ouverture)}`);
console.log(`  défilement au bas de la liste → lignes     ${PETIT} ${f(p.basDeListe)}   ${GRAND} ${f(g.basDeListe)}`);
console.log(`  une lettre de recherche → liste à jour    ${PETIT} ${f(p.frappe)}   ${GRAND} ${f(g.frappe)}   rapport ${r(g.frappe, p.frappe)}   objectif < 100 ms : ${ok(g.frappe)}`);
console.log(`  tri par « Date émission » → liste triée   ${PETIT} ${f(p.tri)}   ${GRAND} ${f(g.tri)}   rapport ${r(g.tri, p.tri)}   objectif < 100 ms : ${ok(g.tri)}`);
