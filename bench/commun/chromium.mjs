// What every browser bench shares: one Chromium, the interface served from a project tree (built
// dist/ or sources through Vite), a store filled with N records per module straight through
// IndexedDB, the owner created, the machine's load, medians, and the one table every bench
// writes its figures into.
//
// Measuring before and after in the same run: BENCH_REFERENCE names a copy of the project at the
// reference commit (bench/preparer-reference.sh makes one); each bench then measures both trees
// turn about, so that a busy moment of the machine weighs on both alike.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { cpus, loadavg } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer as creerServeurVite } from 'vite';

export const racineProjet = resolve(import.meta.dirname, '../..');
export const TABLES = ['tarifs_demenagement', 'missions_demenagement', 'factures_demenagement', 'materiel_demenagement', 'caisse_demenagement'];
export const PIN = '135790';
export const NOM_BASE = 'tavrin_com_tavrin_movara';

/** The trees measured: this one ("après"), and the reference ("avant") when BENCH_REFERENCE is set. */
export function arbres() {
  const liste = [{ nom: 'après', racine: racineProjet }];
  const reference = process.env.BENCH_REFERENCE;
  if (reference) {
    if (!existsSync(join(reference, 'dist', 'index.html'))) throw new Error(`BENCH_REFERENCE=${reference} : dist/ absent (bench/preparer-reference.sh)`);
    liste.unshift({ nom: 'avant', racine: resolve(reference) });
  }
  // Further built trees measured alongside, to try a change: BENCH_VARIANTES="nom=racine,nom=racine".
  for (const variante of (process.env.BENCH_VARIANTES ?? '').split(',').filter(Boolean)) {
    const [nom, racine] = variante.split('=');
    if (!nom || !racine || !existsSync(join(racine, 'dist', 'index.html'))) throw new Error(`BENCH_VARIANTES : « ${variante} » n'est pas nom=racine d'un arbre construit`);
    liste.push({ nom, racine: resolve(racine) });
  }
  return liste;
}

export const ARGUMENTS_CHROMIUM = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--enable-precise-memory-info', '--host-resolver-rules=MAP equipe.lan 127.0.0.1',
];

/** One Chromium for a whole run; each measure takes its own context (its own profile and store). */
export function lancerChromium() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ARGUMENTS_CHROMIUM });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.json': 'application/json' };

/** The built interface of a tree (its dist/), any unknown path giving index.html as the program does. */
export async function servirDist(racine) {
  const dist = join(racine, 'dist');
  if (!existsSync(join(dist, 'index.html'))) throw new Error(`${dist} absent : lancez \`npm run build\` avant ce banc`);
  const serveur = createServer((requete, reponse) => {
    let fichier = normalize(join(dist, decodeURIComponent(new URL(requete.url ?? '/', 'http://x').pathname)));
    if (!fichier.startsWith(dist) || !existsSync(fichier) || statSync(fichier).isDirectory()) fichier = join(dist, 'index.html');
    reponse.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
    createReadStream(fichier).pipe(reponse);
  });
  await new Promise((r) => serveur.listen(0, '127.0.0.1', r));
  const port = serveur.address().port;
  return { url: `http://127.0.0.1:${port}/`, port, fermer: () => new Promise((r) => serveur.close(r)) };
}

/** A tree's sources through Vite (its own configuration, which sets its root): `module(chemin)` is the URL a page imports. */
export async function servirSources(racine) {
  const vite = await creerServeurVite({
    configFile: join(racine, 'vite.config.ts'),
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, allowedHosts: ['equipe.lan'] },
    logLevel: 'silent',
  });
  await vite.listen();
  const port = vite.httpServer.address().port;
  return { url: `http://127.0.0.1:${port}/`, port, module: (chemin) => `/@fs${join(racine, chemin)}`, fermer: () => vite.close() };
}

/**
 * Fills every module table of the page's store with `nombre` records shaped like an invoice (every
 * module's screen shows them), written straight through IndexedDB in one transaction.
 */
export async function remplirBase(page, nombre) {
  await page.evaluate(
    ({ tables, nombre, nomBase }) =>
      new Promise((resoudre, rejeter) => {
        const ouverture = indexedDB.open(nomBase);
        ouverture.onerror = () => rejeter(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const transaction = base.transaction(tables, 'readwrite');
          const maintenant = Date.now();
          const modes = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave'];
          // A status that agrees with the amounts: saving an invoice asks nothing more.
          const statutDe = (verse, total) => (verse <= 0 ? 'Devis envoyé' : verse >= total ? 'Payée & Soldée' : 'Acompte versé');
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
                statut: statutDe(verse, quantite * prix),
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
    { tables: TABLES, nombre, nomBase: NOM_BASE },
  );
}

/** On a fresh store: the owner created with the bench's PIN, the dashboard shown. */
export async function creerProprietaire(page) {
  await page.getByTestId('champ-pin').fill(PIN);
  await page.getByTestId('bouton-creer-proprietaire').click();
  await page.getByTestId('accueil').waitFor();
}

/**
 * Time from `agir` to the first painted frame in which `pret` holds, in the page's clock (from the
 * first pointer or key event). The condition is checked in the page at each frame, before it is
 * painted, and the time taken once that frame is out: no round trip to this process is counted.
 */
export async function chronometrer(page, agir, pret, argument) {
  // One expression built here: the page's content policy forbids it to build functions from text.
  await page.evaluate(`(${installerChronometre})(${pret.toString()}, ${JSON.stringify(argument ?? null)})`);
  await agir();
  return page.evaluate(() => window.__mesure);
}

function installerChronometre(pret, argument) {
  window.__t0 = undefined;
  window.__mesure = new Promise((resoudre, rejeter) => {
    const marquer = () => (window.__t0 ??= performance.now());
    document.addEventListener('pointerdown', marquer, { capture: true, once: true });
    document.addEventListener('keydown', marquer, { capture: true, once: true });
    const limite = setTimeout(() => rejeter(new Error('condition jamais remplie en 120 s')), 120_000);
    const image = () => {
      // A frame's animation callbacks run before it is painted: the task queued here runs once it is.
      if (window.__t0 !== undefined && pret(argument)) {
        clearTimeout(limite);
        setTimeout(() => resoudre(performance.now() - window.__t0), 0);
      } else requestAnimationFrame(image);
    };
    requestAnimationFrame(image);
  });
}

export const mediane = (valeurs) => {
  const t = valeurs.filter((v) => v !== undefined && Number.isFinite(v)).sort((a, b) => a - b);
  return t.length === 0 ? undefined : t[Math.floor(t.length / 2)];
};

/** The machine's load: the 1-minute load average and the number of cores. */
export const charge = () => ({ moyenne: loadavg()[0], coeurs: cpus().length });

/**
 * The one table of a run: a row per measure with its median before and after (when a reference
 * is measured), its goal, and the machine's load while it was measured.
 */
export function creerTableau() {
  const lignes = [];
  const charges = [];
  return {
    lignes,
    /** `valeurs`: { après, avant? } (numbers, in `unite`); `objectif`: text; `atteint`: (après) → boolean. */
    ajouter(groupe, mesure, valeurs, { unite = 'ms', objectif = '', atteint } = {}) {
      lignes.push({ groupe, mesure, valeurs, unite, objectif, atteint: atteint && valeurs['après'] !== undefined ? atteint(valeurs['après']) : undefined });
    },
    noterCharge() {
      charges.push(charge());
    },
    imprimer(titre) {
      const fmt = (v, unite) => (v === undefined ? '—' : unite === 'ms' ? `${v.toFixed(0)} ms` : unite === 'Mo' ? `${v.toFixed(1)} Mo` : unite === 'x' ? `×${v.toFixed(2)}` : `${v.toFixed(1)} ${unite}`);
      const avecAvant = lignes.some((l) => l.valeurs['avant'] !== undefined);
      const variantes = [...new Set(lignes.flatMap((l) => Object.keys(l.valeurs)))].filter((nom) => nom !== 'avant' && nom !== 'après');
      const entetes = ['Mesure', ...(avecAvant ? ['avant'] : []), 'après', ...variantes, ...(avecAvant ? ['rapport'] : []), 'objectif', ''];
      const rangs = lignes.map((l) => [
        `${l.groupe} — ${l.mesure}`,
        ...(avecAvant ? [fmt(l.valeurs['avant'], l.unite)] : []),
        fmt(l.valeurs['après'], l.unite),
        ...variantes.map((nom) => fmt(l.valeurs[nom], l.unite)),
        ...(avecAvant ? [l.valeurs['avant'] && l.valeurs['après'] !== undefined ? `÷${(l.valeurs['avant'] / l.valeurs['après']).toFixed(1)}` : '—'] : []),
        l.objectif,
        l.atteint === undefined ? '' : l.atteint ? 'atteint' : 'NON atteint',
      ]);
      const largeurs = entetes.map((e, i) => Math.max(e.length, ...rangs.map((r) => r[i].length)));
      const ligne = (r) => `| ${r.map((c, i) => c.padEnd(largeurs[i])).join(' | ')} |`;
      console.log(`\n${titre}`);
      console.log(ligne(entetes));
      console.log(`|${largeurs.map((l) => '-'.repeat(l + 2)).join('|')}|`);
      for (const r of rangs) console.log(ligne(r));
      if (charges.length > 0) {
        const moyennes = charges.map((c) => c.moyenne);
        console.log(`Charge de la machine pendant les mesures (moyenne sur 1 min, ${charges[0].coeurs} cœurs) : de ${Math.min(...moyennes).toFixed(1)} à ${Math.max(...moyennes).toFixed(1)}, médiane ${mediane(moyennes).toFixed(1)}`);
      }
    },
  };
}
