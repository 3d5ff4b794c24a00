// Start and unlock of the built interface in Chromium with 5,000 records per module (25,000 in
// the store), each tree measured turn about:
//   - page load → lock screen shown;
//   - the PIN typed for 5 s, click on "Déverrouiller l'application" → dashboard shown, and → its
//     counts shown.
// Goal: the dashboard within 300 ms of the unlock.
import { arbres, creerProprietaire, mediane, PIN, remplirBase, servirDist, TABLES } from '../commun/chromium.mjs';

const NOMBRE = Number(process.env.FICHES_BANC ?? 5000);
const ESSAIS = Number(process.env.ESSAIS_BANC ?? 5);
const SAISIE_MS = 5000;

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
  document.addEventListener(
    'click',
    (e) => {
      if (e.target instanceof Element && e.target.closest('[data-testid="bouton-deverrouiller"]')) marques.clic = performance.now();
    },
    true,
  );
}

async function preparer(navigateur, arbre) {
  const serveur = await servirDist(arbre.racine);
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 860 } });
  await contexte.addInitScript(sonde);
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await creerProprietaire(page);
  await remplirBase(page, NOMBRE);
  await page.close();
  return { arbre, serveur, contexte, attendu: TABLES.length * NOMBRE };
}

async function mesurer(c) {
  // A new page of the same context: same store, fresh session storage → the lock screen.
  const page = await c.contexte.newPage();
  await page.goto(c.serveur.url);
  await page.getByTestId('ecran-connexion').waitFor();
  await page.evaluate((n) => (window.__marques.attendu = n), c.attendu);
  await page.waitForTimeout(SAISIE_MS);
  await page.getByTestId('login-pin').fill(PIN);
  await page.getByTestId('bouton-deverrouiller').click();
  await page.waitForFunction(() => window.__marques.compteurs !== undefined, undefined, { timeout: 120_000 });
  const m = await page.evaluate(() => window.__marques);
  await page.close();
  return { verrou: m.verrou, accueil: m.accueil - m.clic, compteurs: Math.max(0, m.compteurs - m.clic) };
}

export async function banc({ navigateur, tableau }) {
  const cibles = [];
  for (const arbre of arbres()) cibles.push(await preparer(navigateur, arbre));
  for (const c of cibles) await mesurer(c); // warm-up
  const series = new Map(cibles.map((c) => [c.arbre.nom, []]));
  for (let i = 0; i < ESSAIS; i++) {
    for (const c of cibles) {
      tableau.noterCharge();
      series.get(c.arbre.nom).push(await mesurer(c));
    }
  }
  for (const c of cibles) {
    await c.contexte.close();
    await c.serveur.fermer();
  }
  const valeurs = (cle) => Object.fromEntries([...series].map(([nom, s]) => [nom, mediane(s.map((m) => m[cle]))]));
  const groupe = `Espace, ${NOMBRE} fiches par module (Chromium)`;
  tableau.ajouter(groupe, 'chargement → écran de verrouillage', valeurs('verrou'));
  tableau.ajouter(groupe, `déverrouillage (PIN saisi en ${SAISIE_MS / 1000} s) → tableau de bord`, valeurs('accueil'), { objectif: '≤ 300 ms', atteint: (v) => v <= 300 });
  tableau.ajouter(groupe, 'déverrouillage → compteurs affichés', valeurs('compteurs'));
}
