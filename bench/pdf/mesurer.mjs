// PDF benchmark in Chromium. The documents bench page (tests/navigateur/pages/documents) of each
// tree measured is built by Vite as the application is, and served with the window's
// content-security policy (without eval). With BENCH_REFERENCE (bench/preparer-reference.sh), the
// reference tree ("avant") is measured turn about with this one ("après") in the same run.
// Measured, for a landscape list of invoices (1,000 rows by default):
//  - first document after unlocking: a fresh page asks for the warm-up the workspace asks for once
//    idle after unlocking, then at once (no idle time at all: the worst case) for the document; a
//    tree without a warm-up starts a cold worker;
//  - the same once the warm-up is over (the user took a few seconds to reach the button);
//  - warm: the next document of the same page (another title, so that no kept bytes answer);
//  - the longest gap between two frames of the page while a document renders in the worker;
//  - pdfmake's plain table of the same cells on the page's thread, against our layout there too,
//    alternated in the same page: the ratio.
// Prints medians of TOURS_BANC rounds, the machine's load, ratios, and where a document's time
// went inside the worker (its user-timing measures, for a tree that keeps them); fails only when
// a document cannot be produced.
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import preact from '@preact/preset-vite';
import { chromium } from 'playwright-core';
import { build } from 'vite';

import { arbres, charge, mediane } from '../commun/chromium.mjs';

const TOURS = Number(process.env.TOURS_BANC ?? 3);
const LIGNES = (process.env.LIGNES_BANC ?? '1000').split(',').map(Number);
const POLITIQUE =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data: blob:; connect-src 'self'; frame-src 'self' blob:; object-src 'none'; base-uri 'self'";
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.ttf': 'font/ttf' };

const dossier = mkdtempSync(join(tmpdir(), 'movara-banc-pdf-'));
const versions = arbres();
for (const v of versions) {
  await build({
    configFile: false,
    root: join(v.racine, 'tests/navigateur/pages/documents'),
    base: './',
    logLevel: 'error',
    plugins: [preact()],
    worker: { format: 'es' },
    build: { outDir: join(dossier, v.nom), emptyOutDir: true, assetsDir: 'app', target: 'es2020', chunkSizeWarningLimit: 4096 },
  });
}
const serveur = createServer((requete, reponse) => {
  const chemin = decodeURIComponent(new URL(requete.url ?? '/', 'http://x').pathname);
  const fichier = normalize(join(dossier, chemin));
  if (!fichier.startsWith(dossier) || !existsSync(fichier) || statSync(fichier).isDirectory()) return reponse.writeHead(404).end();
  reponse.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream', 'Content-Security-Policy': POLITIQUE });
  createReadStream(fichier).pipe(reponse);
});
await new Promise((r) => serveur.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${serveur.address().port}`;
const navigateur = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

async function pageNeuve(version) {
  const page = await (await navigateur.newContext()).newPage();
  const refus = [];
  page.on('console', (m) => /Content Security Policy|unsafe-eval/i.test(m.text()) && refus.push(m.text()));
  page.on('worker', (w) => w.on('console', (m) => /Content Security Policy|unsafe-eval/i.test(m.text()) && refus.push(m.text())));
  await page.goto(`${base}/${encodeURIComponent(version.nom)}/index.html`);
  await page.waitForFunction(() => 'banc' in window);
  return { page, refus };
}
const appeler = (page, nom, ...args) =>
  page.evaluate(
    async ({ nom, args }) => {
      const r = await window.banc[nom](...args);
      return { ms: r.ms, octets: r.octets, gelMs: r.gelMs };
    },
    { nom, args },
  );
const aPrechauffage = (page) => page.evaluate(() => typeof window.banc.prechauffer === 'function');
// Where the last document's time went inside the PDF worker: the user-timing measures it keeps
// (reading the description, waiting for the writer and fonts, laying out and writing the PDF).
const MESURES_TRAVAILLEUR = { lecture: 'tavrin-pdf-lecture', ecrivain: 'tavrin-pdf-ecrivain', rendu: 'tavrin-pdf-rendu', prechauffage: 'tavrin-pdf-prechauffage' };
async function mesuresTravailleur(page) {
  const travailleur = page.workers().find((w) => /travailleur-pdf/.test(w.url()));
  if (!travailleur) return {};
  const entrees = await travailleur.evaluate(() => performance.getEntriesByType('measure').map((e) => [e.name, e.duration]));
  const parNom = Object.fromEntries(entrees);
  return Object.fromEntries(Object.entries(MESURES_TRAVAILLEUR).filter(([, nom]) => nom in parNom).map(([cle, nom]) => [cle, parNom[nom]]));
}
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const ko = (o) => `${Math.round(o / 1024)} Kio`;
const attendre = (ms) => new Promise((r) => setTimeout(r, ms));

const avant = charge();
const mesures = {};
const noter = (version, cle, valeur) => ((mesures[version] ??= {})[cle] ??= []).push(valeur);
const refusVus = [];
try {
  for (const n of LIGNES) {
    for (let tour = 0; tour < TOURS; tour++) {
      for (const version of tour % 2 === 0 ? versions : [...versions].reverse()) {
        const v = version.nom;
        // First document after unlocking, asked at once.
        const neuve = await pageNeuve(version);
        refusVus.push(...neuve.refus);
        const prechauffe = await aPrechauffage(neuve.page);
        if (prechauffe) void neuve.page.evaluate(() => window.banc.prechauffer());
        const premier = await appeler(neuve.page, 'service', n, 'landscape', 'premier');
        noter(v, `premier-${n}`, premier.ms);
        noter(v, `gel-premier-${n}`, premier.gelMs);
        for (const [cle, ms] of Object.entries(await mesuresTravailleur(neuve.page))) noter(v, `travailleur-premier-${cle}-${n}`, ms);
        // Warm: the next document of the same page.
        const chaud = await appeler(neuve.page, 'service', n, 'landscape', 'chaud');
        noter(v, `chaud-${n}`, chaud.ms);
        noter(v, `gel-chaud-${n}`, chaud.gelMs);
        noter(v, `taille-${n}`, chaud.octets);
        for (const [cle, ms] of Object.entries(await mesuresTravailleur(neuve.page))) noter(v, `travailleur-chaud-${cle}-${n}`, ms);
        await neuve.page.context().close();

        // First document once the warm-up is over ("avant": a cold worker all the same).
        const reposee = await pageNeuve(version);
        if (prechauffe) await appeler(reposee.page, 'prechauffer');
        else await attendre(0);
        const apresRepos = await appeler(reposee.page, 'service', n, 'landscape', 'reposé');
        noter(v, `repos-${n}`, apresRepos.ms);
        for (const [cle, ms] of Object.entries(await mesuresTravailleur(reposee.page))) noter(v, `travailleur-repos-${cle}-${n}`, ms);

        // Our layout against pdfmake's plain table, both on the page's thread, in the same page,
        // once the page's own writer is loaded and has laid out a first list; in turn first.
        await appeler(reposee.page, 'local', 50, 'landscape');
        await appeler(reposee.page, 'brut', 50, 'landscape');
        const local = () => appeler(reposee.page, 'local', n, 'landscape');
        const plat = () => appeler(reposee.page, 'brut', n, 'landscape');
        let nous, brut;
        if (tour % 2 === 0) {
          nous = await local();
          brut = await plat();
        } else {
          brut = await plat();
          nous = await local();
        }
        noter(v, `local-${n}`, nous.ms);
        noter(v, `brut-${n}`, brut.ms);
        await reposee.page.context().close();
      }
    }
  }
} finally {
  await navigateur.close();
  serveur.close();
  rmSync(dossier, { recursive: true, force: true });
}

const apres = charge();
const m = (v, cle) => mediane(mesures[v]?.[cle] ?? [NaN]);
console.log(`Charge de la machine : ${avant.moyenne.toFixed(2)} au début, ${apres.moyenne.toFixed(2)} à la fin (moyenne sur 1 min, ${avant.coeurs} cœurs) ; médianes de ${TOURS} tours`);
for (const n of LIGNES) {
  console.log(`\nListe de ${n} lignes en paysage :`);
  const lignes = [
    ['Premier document après déverrouillage (demandé aussitôt)', `premier-${n}`, s],
    ['Premier document, préchauffage terminé', `repos-${n}`, s],
    ['Document suivant (chaud)', `chaud-${n}`, s],
    ['Plus long écart entre deux images, premier document', `gel-premier-${n}`, (x) => `${Math.round(x)} ms`],
    ['Plus long écart entre deux images, document chaud', `gel-chaud-${n}`, (x) => `${Math.round(x)} ms`],
    ['Notre mise en page sur le fil de la page', `local-${n}`, s],
    ['Tableau brut de pdfmake sur le fil de la page', `brut-${n}`, s],
    ['Taille du PDF', `taille-${n}`, ko],
  ];
  for (const [libelle, cle, format] of lignes) {
    const cellules = versions.map((v) => `${v.nom} ${format(m(v.nom, cle))}`).join(' ; ');
    const rapport = versions.length === 2 ? ` ; après/avant ${(m('après', cle) / m('avant', cle)).toFixed(2)}` : '';
    console.log(`  ${libelle} : ${cellules}${rapport}`);
  }
  for (const v of versions) {
    const parts = ['premier', 'repos', 'chaud']
      .map((doc) => {
        const morceaux = Object.keys(MESURES_TRAVAILLEUR)
          .filter((cle) => mesures[v.nom]?.[`travailleur-${doc}-${cle}-${n}`])
          .map((cle) => `${cle} ${Math.round(m(v.nom, `travailleur-${doc}-${cle}-${n}`))} ms`);
        return morceaux.length > 0 ? `${doc} : ${morceaux.join(', ')}` : '';
      })
      .filter((t) => t !== '');
    if (parts.length > 0) console.log(`  ${v.nom}, dans le travailleur — ${parts.join(' ; ')}`);
    console.log(
      `  ${v.nom} : rapport notre mise en page / tableau brut ${(m(v.nom, `local-${n}`) / m(v.nom, `brut-${n}`)).toFixed(2)} ; document chaud (travailleur) / tableau brut ${(m(v.nom, `chaud-${n}`) / m(v.nom, `brut-${n}`)).toFixed(2)}`,
    );
    console.log(`    tours premier : ${(mesures[v.nom]?.[`premier-${n}`] ?? []).map(s).join(', ')} ; chaud : ${(mesures[v.nom]?.[`chaud-${n}`] ?? []).map(s).join(', ')}`);
  }
}
for (const refus of refusVus) console.log(`REFUS DE LA POLITIQUE : ${refus}`);
