// Hash secret in Chromium: WebCrypto against the script fallback (@noble/hashes), in a secure context (127.0.0.1) and from a plain-HTTP LAN name
// (equipe.lan mapped to loopback) where crypto.subtle is missing, as on a phone.
// Prints figures; fails only when the digits disagree or the LAN page still has WebCrypto.
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const racine = resolve(import.meta.dirname, '../..');
const TOURS = Number(process.env.TOURS_BANC ?? 5);

const vite = await createServer({
  configFile: join(racine, 'vite.config.ts'),
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false, allowedHosts: ['equipe.lan'] },
  logLevel: 'error',
});
await vite.listen();
const port = vite.httpServer.address().port;
// Playwright gives each launch a fresh temporary profile.
const navigateur = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--host-resolver-rules=MAP equipe.lan 127.0.0.1',
  ],
});

const chemin = `/@fs${join(racine, 'bench/acces/page.html')}`;
const module = `/@fs${join(racine, 'ui/access/secret.ts')}`;

async function ouvrir(hote) {
  const page = await navigateur.newPage();
  await page.goto(`http://${hote}:${port}${chemin}`);
  const contexte = await page.evaluate(() => ({ securise: window.isSecureContext, subtle: Boolean(globalThis.crypto?.subtle) }));
  return { page, ...contexte };
}

/** One timed hash in the page, with the longest gap between two animation frames meanwhile. */
function une(page, chemin) {
  return page.evaluate(
    async ({ module, chemin }) => {
      const m = await import(module);
      const sel = '0f1e2d3c4b5a69788796a5b4c3d2e1f0';
      const f = {
        webcrypto: () => m.hacherSecretWebCrypto(crypto.subtle, '482915', sel),
        secours: () => m.hacherSecretSecours('482915', sel),
        hacherSecret: () => m.hacherSecret('482915', sel),
      }[chemin];
      let actif = true;
      let precedente = performance.now();
      let ecartMax = 0;
      const image = (t) => {
        ecartMax = Math.max(ecartMax, t - precedente);
        precedente = t;
        if (actif) requestAnimationFrame(image);
      };
      requestAnimationFrame(image);
      await new Promise((r) => requestAnimationFrame(r));
      const t0 = performance.now();
      const chiffres = await f();
      const ms = performance.now() - t0;
      actif = false;
      return { chiffres, ms, ecartMax };
    },
    { module, chemin },
  );
}

const mediane = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

try {
  const sur = await ouvrir('127.0.0.1');
  const lan = await ouvrir('equipe.lan');
  const series = { webcrypto: [], secours: [], lan: [] };
  const ecarts = { secours: 0, lan: 0 };
  const chiffres = new Set();
  // Warm-up, then the paths in turn, so that a busy machine weighs on each of them alike.
  for (const c of ['webcrypto', 'secours']) await une(sur.page, c);
  await une(lan.page, 'hacherSecret');
  for (let i = 0; i < TOURS; i++) {
    for (const c of ['webcrypto', 'secours']) {
      const r = await une(sur.page, c);
      series[c].push(r.ms);
      if (c !== 'webcrypto') ecarts[c] = Math.max(ecarts[c], r.ecartMax);
      chiffres.add(r.chiffres);
    }
    const r = await une(lan.page, 'hacherSecret');
    series.lan.push(r.ms);
    ecarts.lan = Math.max(ecarts.lan, r.ecartMax);
    chiffres.add(r.chiffres);
  }
  const ref = mediane(series.webcrypto);
  const ligne = (libelle, v, ecart) =>
    `  ${libelle.padEnd(52)} ${mediane(v).toFixed(0).padStart(6)} ms   x${(mediane(v) / ref).toFixed(2)}` +
    (ecart === undefined ? '   (référence)' : `   image la plus espacée : ${ecart.toFixed(0)} ms`);
  console.log(`Hachage d'un secret (PBKDF2-HMAC-SHA-256, 600000 itérations) dans Chromium, médiane de ${TOURS} :`);
  console.log(ligne('WebCrypto, http://127.0.0.1 (contexte sécurisé)', series.webcrypto));
  console.log(ligne('secours @noble/hashes, http://127.0.0.1', series.secours, ecarts.secours));
  console.log(ligne(`hacherSecret, http://equipe.lan (subtle ${lan.subtle ? 'présent' : 'absent'})`, series.lan, ecarts.lan));
  console.log(`  mêmes 64 chiffres partout : ${chiffres.size === 1 ? 'oui' : 'NON'} (${[...chiffres].join(', ')})`);
  if (chiffres.size !== 1 || lan.securise || lan.subtle) process.exitCode = 1;
} finally {
  await navigateur.close();
  await vite.close();
}
