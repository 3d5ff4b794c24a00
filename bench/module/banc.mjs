// The module screen of the built interface in Chromium, with 5,000 invoices in module 3 and 5,000
// records in each other module (25,000 in the store), each tree measured turn about:
//   - first open after unlocking: the lock screen's PIN typed, the dashboard shown, the module's
//     navigation entry clicked a second later → first rows of the list shown;
//   - warm open: from the dashboard again → first rows shown;
//   - one letter typed in the search box, a second after the list showed → list and count updated
//     (a "w": one record in five pays by Wave);
//   - click on the "Date émission" header → list re-sorted;
//   - an invoice edited and saved → the list shows it at its head.
// Each time is taken up to the next painted frame after the change.
import { arbres, chronometrer, creerProprietaire, mediane, PIN, remplirBase, servirDist } from '../commun/chromium.mjs';

const NOMBRE = Number(process.env.FICHES_BANC ?? 5000);
const ESSAIS = Number(process.env.ESSAIS_BANC ?? 5);

const lignesAffichees = () => document.querySelector('[data-testid="ligne-module"]') !== null && document.querySelector('[data-testid="chargement-module"]') === null;

async function preparer(navigateur, arbre) {
  const serveur = await servirDist(arbre.racine);
  const contexte = await navigateur.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  await creerProprietaire(page);
  await remplirBase(page, NOMBRE);
  return { arbre, serveur, contexte, page };
}

/** A new page of the same context (same store, fresh session): the lock screen, then the module a second after the dashboard. */
async function premiereOuverture(c) {
  await c.page.close();
  const page = await c.contexte.newPage();
  c.page = page;
  await page.goto(c.serveur.url);
  await page.getByTestId('login-pin').fill(PIN);
  await page.getByTestId('bouton-deverrouiller').click();
  await page.getByTestId('accueil').waitFor();
  await page.waitForTimeout(1000);
  return chronometrer(page, () => page.getByTestId('nav-module3').click(), lignesAffichees);
}

async function mesurer(c, iteration) {
  const premiere = await premiereOuverture(c);
  await c.page.getByTestId('nav-accueil').click();
  await c.page.getByTestId('accueil').waitFor();
  await c.page.waitForTimeout(500);
  const ouverture = await chronometrer(c.page, () => c.page.getByTestId('nav-module3').click(), lignesAffichees);
  const p = c.page;
  const compte = await p.evaluate(() => document.querySelector('[data-testid="ligne-compte"]')?.textContent);
  // A person looks at the list before typing: the letter comes a second after the list shows.
  await p.waitForTimeout(1000);
  const recherche = p.getByTestId('recherche-module');
  await recherche.focus();
  const frappe = await chronometrer(p, () => p.keyboard.type('w'), (avant) => document.querySelector('[data-testid="ligne-compte"]')?.textContent !== avant, compte);
  await recherche.fill('');
  await p.waitForFunction((c) => document.querySelector('[data-testid="ligne-compte"]')?.textContent === c, compte);
  await p.waitForTimeout(300);
  const entete = await p.evaluate(() => document.querySelector('[data-testid="entete-date_facture"]')?.textContent);
  const tri = await chronometrer(p, () => p.getByTestId('entete-date_facture').click(), (a) => document.querySelector('[data-testid="entete-date_facture"]')?.textContent !== a, entete);
  // Edit the list's first invoice and save it: the list shows the new name at its head.
  await p.getByTestId('ligne-module').first().getByTestId('btn-modifier').click();
  await p.getByTestId('vue-formulaire').waitFor();
  const nom = `Client modifié ${iteration}`;
  await p.getByTestId('form-nom_client').fill(nom);
  const enregistrement = await chronometrer(
    p,
    () => p.getByTestId('btn-enregistrer').click(),
    (n) => document.querySelector('[data-testid="vue-liste"]') !== null && document.querySelector('[data-testid="chargement-module"]') === null && (document.querySelector('[data-testid="ligne-module"]')?.textContent ?? '').includes(n),
    nom,
  );
  return { premiere, ouverture, frappe, tri, enregistrement };
}

export async function banc({ navigateur, tableau }) {
  const cibles = [];
  for (const arbre of arbres()) cibles.push(await preparer(navigateur, arbre));
  for (const c of cibles) await mesurer(c, 0); // warm-up
  const series = new Map(cibles.map((c) => [c.arbre.nom, []]));
  for (let i = 1; i <= ESSAIS; i++) {
    for (const c of cibles) {
      tableau.noterCharge();
      series.get(c.arbre.nom).push(await mesurer(c, i));
    }
  }
  for (const c of cibles) {
    await c.contexte.close();
    await c.serveur.fermer();
  }
  const valeurs = (cle) => Object.fromEntries([...series].map(([nom, s]) => [nom, mediane(s.map((m) => m[cle]))]));
  const groupe = `Module 3, ${NOMBRE} fiches (Chromium)`;
  const moins = (ms) => (v) => v < ms;
  tableau.ajouter(groupe, 'ouverture, première après déverrouillage', valeurs('premiere'), { objectif: '< 300 ms', atteint: moins(300) });
  tableau.ajouter(groupe, 'ouverture, chaude', valeurs('ouverture'), { objectif: '< 100 ms', atteint: moins(100) });
  tableau.ajouter(groupe, 'une lettre de recherche → liste', valeurs('frappe'), { objectif: '< 30 ms', atteint: moins(30) });
  tableau.ajouter(groupe, 'tri par date → liste triée', valeurs('tri'), { objectif: '< 30 ms', atteint: moins(30) });
  tableau.ajouter(groupe, 'enregistrement → liste à jour', valeurs('enregistrement'), { objectif: '< 100 ms', atteint: moins(100) });
}
