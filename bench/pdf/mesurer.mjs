// PDF benchmark in Chromium. The documents bench page (tests/navigateur/pages/documents) is built
// by Vite as the application is, and served with the window's content-security policy (without
// eval). Measured:
//  - the first document of a fresh page through the window's PDF service (worker start, writer
//    and fonts loaded, 1,000 rows), and the longest frozen frame of the page meanwhile;
//  - our layout against pdfmake's plain table of the same cells, both on the page's thread,
//    alternated, median of TOURS_BANC rounds, for 1,000 and 5,000 rows; PDF sizes.
// Prints figures and ratios; fails only when a document cannot be produced.
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import preact from '@preact/preset-vite';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const racine = resolve(import.meta.dirname, '../..');
const TOURS = Number(process.env.TOURS_BANC ?? 3);
const TAILLES = (process.env.LIGNES_BANC ?? '1000,5000').split(',').map(Number);
const POLITIQUE =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " +
  "font-src 'self' data: blob:; connect-src 'self'; frame-src 'self' blob:; object-src 'none'; base-uri 'self'";
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

const dossier = mkdtempSync(join(tmpdir(), 'movara-banc-pdf-'));
await build({
  configFile: false,
  root: join(racine, 'tests/navigateur/pages/documents'),
  base: './',
  logLevel: 'error',
  plugins: [preact()],
  worker: { format: 'es' },
  build: { outDir: dossier, emptyOutDir: true, assetsDir: 'app', target: 'es2020', chunkSizeWarningLimit: 4096 },
});
const serveur = createServer((requete, reponse) => {
  const chemin = decodeURIComponent(new URL(requete.url ?? '/', 'http://x').pathname);
  const fichier = normalize(join(dossier, chemin === '/' ? 'index.html' : chemin));
  if (!fichier.startsWith(dossier) || !existsSync(fichier) || statSync(fichier).isDirectory()) return reponse.writeHead(404).end();
  reponse.writeHead(200, { 'Content-Type': TYPES[extname(fichier)] ?? 'application/octet-stream', 'Content-Security-Policy': POLITIQUE });
  createReadStream(fichier).pipe(reponse);
});
await new Promise((r) => serveur.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${serveur.address().port}/index.html`;
const navigateur = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

async function pageNeuve() {
  const page = await (await navigateur.newContext()).newPage();
  const refus = [];
  page.on('console', (m) => /Content Security Policy|unsafe-eval/i.test(m.text()) && refus.push(m.text()));
  page.on('worker', (w) => w.on('console', (m) => /Content Security Policy|unsafe-eval/i.test(m.text()) && refus.push(m.text())));
  await page.goto(url);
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
const mediane = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const ko = (o) => `${Math.round(o / 1024)} Kio`;

try {
  // First document of a fresh page, through the worker, then the same on the page's thread.
  const neuve = await pageNeuve();
  const premier = await appeler(neuve.page, 'service', 1000, 'landscape');
  const second = await appeler(neuve.page, 'service', 1000, 'landscape');
  const neuveLocale = await pageNeuve();
  const premierLocal = await appeler(neuveLocale.page, 'local', 1000, 'landscape');
  console.log(`Premier document (1 000 lignes, paysage, travailleur, chargement compris) : ${s(premier.ms)} ; suivant : ${s(second.ms)} ; objectif < 1.5 s : ${premier.ms < 1500 ? 'atteint' : 'NON atteint'}`);
  console.log(`  image la plus longue de la page pendant ce temps : ${Math.round(premier.gelMs)} ms (travailleur) contre ${Math.round(premierLocal.gelMs)} ms sur le fil de la page (${s(premierLocal.ms)})`);
  for (const refus of [...neuve.refus, ...neuveLocale.refus]) console.log(`  REFUS DE LA POLITIQUE : ${refus}`);
  await neuve.page.context().close();

  const { page } = neuveLocale;
  for (const n of TAILLES) {
    const nous = [];
    const brut = [];
    let tailles = {};
    for (let t = 0; t < TOURS; t++) {
      const a = await appeler(page, 'local', n, 'landscape');
      const b = await appeler(page, 'brut', n, 'landscape');
      nous.push(a.ms);
      brut.push(b.ms);
      tailles = { nous: a.octets, brut: b.octets };
    }
    const rapport = mediane(nous) / mediane(brut);
    console.log(
      `${n} lignes paysage : notre mise en page ${s(mediane(nous))} (${ko(tailles.nous)}), tableau brut pdfmake ${s(mediane(brut))} (${ko(tailles.brut)}) ; rapport ${rapport.toFixed(2)} (objectif ≤ 1.5 : ${rapport <= 1.5 ? 'atteint' : 'NON atteint'})`,
    );
    console.log(`  tours : nous ${nous.map(s).join(', ')} ; brut ${brut.map(s).join(', ')}`);
  }
} finally {
  await navigateur.close();
  serveur.close();
  rmSync(dossier, { recursive: true, force: true });
}
