// Opening the module screen in the real window (WebKitGTK under Xvfb, driven by WebKitWebDriver):
// click on the module's navigation entry → first rows shown and the next frame painted, with 30
// then 5,000 records per module (25,000 in the store), in the same window; then the first open
// after unlocking (page loaded again, PIN typed). Run by bench/module.sh and make bench.
import { afterAll, it } from 'vitest';

import { ouvrirFenetre, type Fenetre } from '../../tests/e2e/fenetre-pilotee';

const ESSAIS = 5;
let fenetre: Fenetre | undefined;

afterAll(async () => {
  await fenetre?.fermer();
});

/** Adds records to every module table so that each holds `jusqua` records. */
async function remplir(f: Fenetre, depuis: number, jusqua: number): Promise<void> {
  await f.executerAsync(
    `const [depuis, jusqua, fini] = arguments;
     const tables = ['tarifs_demenagement', 'missions_demenagement', 'factures_demenagement', 'materiel_demenagement', 'caisse_demenagement'];
     const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
     ouverture.onsuccess = () => {
       const base = ouverture.result;
       const tx = base.transaction(tables, 'readwrite');
       const maintenant = Date.now();
       for (const table of tables) {
         const magasin = tx.objectStore(table);
         for (let i = depuis; i < jusqua; i++) {
           const q = 1 + (i % 4), prix = 15000 + (i % 40) * 2500;
           magasin.put({ id: table + '-' + i, op_uuid: 'op-' + i, cree_le: new Date(maintenant - i * 60000).toISOString(),
             modifie_le: new Date(maintenant - i * 60000).toISOString(), version_enregistrement: 1, est_exemple: false, est_formation: false,
             numero_facture: 'FAC-2026-' + String(i).padStart(4, '0'), date_facture: String(1 + (i % 28)).padStart(2, '0') + '/11/2026',
             nom_client: 'Client numéro ' + i + ' de Brazzaville', telephone: '+242 06 123 45 67', code_formule: 'TAR-' + i,
             designation: 'Formule ' + i, quantite: q, prix_unitaire: prix, montant_total: q * prix, montant_verse: 0,
             reste_a_payer: q * prix, mode_paiement: 'Espèces', statut: 'Devis envoyé', observations: 'Deux étages, accès étroit.' });
         }
       }
       tx.oncomplete = () => { base.close(); fini(); };
     };`,
    depuis,
    jusqua,
  );
}

async function ouvrir(f: Fenetre): Promise<number> {
  await f.cliquer('[data-testid="nav-accueil"]');
  await f.attendreElement('[data-testid="accueil"]');
  return ouvrirDepuisAccueil(f);
}

/** Click on the module's entry → first rows shown and the next frame painted. */
function ouvrirDepuisAccueil(f: Fenetre): Promise<number> {
  return f.executerAsync<number>(
    `const fini = arguments[0];
     const t0 = performance.now();
     document.querySelector('[data-testid="nav-module3"]').click();
     const voir = () => {
       if (document.querySelector('[data-testid="ligne-module"]') && !document.querySelector('[data-testid="chargement-module"]'))
         requestAnimationFrame(() => setTimeout(() => fini(performance.now() - t0), 0));
       else requestAnimationFrame(voir);
     };
     voir();`,
  );
}

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)]!;

it('ouverture de l’écran module dans la fenêtre', async () => {
  fenetre = await ouvrirFenetre();
  await fenetre.attendreElement('[data-testid="assistant-configuration"]', 60_000);
  await fenetre.saisir('[data-testid="champ-pin"]', '246810');
  await fenetre.cliquer('[data-testid="bouton-creer-proprietaire"]');
  await fenetre.attendreElement('[data-testid="accueil"]', 60_000);
  const resultats: Record<number, number> = {};
  let avant = 0;
  for (const nombre of [30, 5000]) {
    await remplir(fenetre, avant, nombre);
    avant = nombre;
    await ouvrir(fenetre); // warm-up
    const temps: number[] = [];
    for (let i = 0; i < ESSAIS; i++) temps.push(await ouvrir(fenetre));
    resultats[nombre] = mediane(temps);
  }
  const f = (ms: number) => `${ms.toFixed(0).padStart(5)} ms`;
  console.log(
    `Écran module — fenêtre réelle (WebKitGTK), médiane de ${ESSAIS} essais : ouverture → premières lignes   30 ${f(resultats[30]!)}   5000 ${f(resultats[5000]!)}   rapport ${(resultats[5000]! / resultats[30]!).toFixed(2)}x   objectif < 100 ms : ${resultats[5000]! < 100 ? 'atteint' : 'NON atteint'}`,
  );
  // The first open after unlocking: the page loaded again (the lock screen), the PIN typed, the
  // module's entry clicked a second after the dashboard shows.
  const premieres: number[] = [];
  for (let i = 0; i < ESSAIS; i++) {
    // A page without the session marker starts at the lock screen, as after a restart.
    await fenetre.executer('sessionStorage.clear(); location.reload();');
    await fenetre.attendreElement('[data-testid="login-pin"]', 60_000);
    await fenetre.saisir('[data-testid="login-pin"]', '246810');
    await fenetre.cliquer('[data-testid="bouton-deverrouiller"]');
    await fenetre.attendreElement('[data-testid="accueil"]', 60_000);
    await fenetre.executerAsync('const fini = arguments[0]; setTimeout(fini, 1000);');
    premieres.push(await ouvrirDepuisAccueil(fenetre));
  }
  const premiere = mediane(premieres);
  console.log(
    `Écran module — fenêtre réelle (WebKitGTK), 5000 fiches, première ouverture après déverrouillage : ${f(premiere)}   objectif < 300 ms : ${premiere < 300 ? 'atteint' : 'NON atteint'}`,
  );
}, 600_000);
