// Start and unlock of the built interface in Chromium, with 5,000 records per module in the
// store against an empty store measured in the same run:
//   - page load → lock screen shown (the start sequence reads accounts, profile and every table);
//   - click on "Déverrouiller l'application" → dashboard shown, and → its counts refreshed.
// Goal: the dashboard within 300 ms of the unlock at 5,000 records per module.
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

const PAR_MODULE = 5000;
const TABLES = ['tarifs_demenagement', 'missions_demenagement', 'factures_demenagement', 'materiel_demenagement', 'caisse_demenagement'];
const PIN = '135790';
const ESSAIS = 5;

const navigateur = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// Marks, in ms since navigation start, when the lock screen, the dashboard and its counts appear.
function sonde() {
  const marques = {};
  window.__marques = marques;
  const observer = () => {
    if (!marques.verrou && document.querySelector('[data-testid="ecran-connexion"]')) marques.verrou = performance.now();
    if (!marques.accueil && document.querySelector('[data-testid="accueil"]')) marques.accueil = performance.now();
    const total = document.querySelector('[data-testid="kpi-total-fiches"]');
    if (marques.attendu !== undefined && !marques.compteurs && total && total.textContent === String(marques.attendu)) marques.compteurs = performance.now();
  };
  new MutationObserver(observer).observe(document, { subtree: true, childList: true, characterData: true });
  document.addEventListener('click', (e) => {
    if (e.target instanceof Element && e.target.closest('[data-testid="bouton-deverrouiller"]')) marques.clic = performance.now();
  }, true);
}

async function preparer(avecDonnees) {
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 860 } });
  await contexte.addInitScript(sonde);
  const page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('champ-pin').fill(PIN);
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('accueil').waitFor();
  if (avecDonnees) {
    await page.evaluate(
      ({ tables, nombre }) =>
        new Promise((resoudre, rejeter) => {
          const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
          ouverture.onerror = () => rejeter(ouverture.error);
          ouverture.onsuccess = () => {
            const base = ouverture.result;
            const transaction = base.transaction(tables, 'readwrite');
            const maintenant = new Date().toISOString();
            for (const table of tables) {
              const magasin = transaction.objectStore(table);
              for (let i = 0; i < nombre; i++) {
                magasin.put({
                  id: `${table}-${String(i).padStart(6, '0')}-0000-4000-8000-000000000000`,
                  op_uuid: crypto.randomUUID(),
                  cree_le: maintenant,
                  modifie_le: maintenant,
                  version_enregistrement: 1,
                  est_exemple: false,
                  est_formation: i % 10 === 0,
                  code: `C-${i}`,
                  nom_client: `Client numéro ${i} de Brazzaville`,
                  telephone: '+242 06 123 45 67',
                  date: '12/11/2026',
                  montant: 125000 + i,
                  quantite: i % 17,
                  statut: 'Tarif actif',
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
      { tables: TABLES, nombre: PAR_MODULE },
    );
  }
  await page.close();
  return { contexte, attendu: avecDonnees ? TABLES.length * (PAR_MODULE - PAR_MODULE / 10) : 0 };
}

async function mesurer({ contexte, attendu }, attenteMs) {
  // A new page of the same context: same store, fresh session storage → the lock screen.
  const page = await contexte.newPage();
  await page.goto(url);
  await page.getByTestId('ecran-connexion').waitFor();
  await page.evaluate((n) => (window.__marques.attendu = n), attendu);
  // A person types the PIN in a few seconds: meanwhile the start sequence's count finishes.
  if (attenteMs) await page.waitForTimeout(attenteMs);
  await page.getByTestId('login-pin').fill(PIN);
  await page.getByTestId('bouton-deverrouiller').click();
  await page.waitForFunction(() => window.__marques.compteurs !== undefined, undefined, { timeout: 60_000 });
  const m = await page.evaluate(() => window.__marques);
  await page.close();
  return { verrou: m.verrou, accueil: m.accueil - m.clic, compteurs: Math.max(0, m.compteurs - m.clic) };
}

const mediane = (valeurs) => {
  const t = [...valeurs].sort((a, b) => a - b);
  return t[Math.floor(t.length / 2)];
};

const resume = (mesures) => ({
  verrou: mediane(mesures.map((m) => m.verrou)),
  accueil: mediane(mesures.map((m) => m.accueil)),
  compteurs: mediane(mesures.map((m) => m.compteurs)),
});

// The three cases take turns, so that a busy moment of the machine weighs on each alike.
const SAISIE_MS = 5000;
const baseVide = await preparer(false);
const basePleine = await preparer(true);
await mesurer(baseVide, 0); // warm-up
await mesurer(basePleine, 0);
const series = { vide: [], plein: [], pleinSaisie: [] };
for (let i = 0; i < ESSAIS; i++) {
  series.vide.push(await mesurer(baseVide, 0));
  series.plein.push(await mesurer(basePleine, 0));
  series.pleinSaisie.push(await mesurer(basePleine, SAISIE_MS));
}
await baseVide.contexte.close();
await basePleine.contexte.close();
const vide = resume(series.vide);
const plein = resume(series.plein);
const pleinSaisie = resume(series.pleinSaisie);
await navigateur.close();
serveur.close();

const f = (ms) => `${ms.toFixed(0).padStart(5)} ms`;
const r = (a, b) => `${(a / b).toFixed(2)}x`;
console.log(`Espace de travail — Chromium, médiane de ${ESSAIS} essais, base vide contre ${PAR_MODULE} fiches par module (${TABLES.length * PAR_MODULE} au total)`);
console.log(`  chargement → écran de verrouillage       vide ${f(vide.verrou)}   plein ${f(plein.verrou)}   rapport ${r(plein.verrou, vide.verrou)}`);
console.log('  déverrouillage aussitôt l\'écran affiché (le comptage du démarrage tourne encore) :');
console.log(`    clic → tableau de bord                 vide ${f(vide.accueil)}   plein ${f(plein.accueil)}   rapport ${r(plein.accueil, vide.accueil)}`);
console.log(`    clic → compteurs affichés              vide ${f(vide.compteurs)}   plein ${f(plein.compteurs)}`);
console.log(`  déverrouillage après ${SAISIE_MS / 1000} s de saisie du PIN (cas courant) :`);
console.log(`    clic → tableau de bord                 plein ${f(pleinSaisie.accueil)}   rapport au vide ${r(pleinSaisie.accueil, vide.accueil)}   (objectif : ≤ 300 ms)`);
console.log(`    clic → compteurs affichés              plein ${f(pleinSaisie.compteurs)}`);
console.log(`  objectif tableau de bord ≤ 300 ms après la saisie du PIN : ${pleinSaisie.accueil <= 300 ? 'atteint' : 'NON atteint'} (${f(pleinSaisie.accueil).trim()}) ; déverrouillage immédiat : ${f(plein.accueil).trim()}`);
