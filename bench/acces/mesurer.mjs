// Hash secret in Chromium: WebCrypto on a secure page (127.0.0.1) against each fallback on a
// plain-HTTP LAN name (equipe.lan mapped to loopback) where crypto.subtle is missing, as on a phone:
// the core's derivation in WebAssembly in a worker, and the script fallback (@noble/hashes).
// Each round opens fresh pages, so the first call (worker start, module load, code not yet
// optimised) is measured as well as a warm call; the longest gap between two animation frames
// during a derivation tells whether the page stalls.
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
  const contexte = await navigateur.newContext();
  const page = await contexte.newPage();
  await page.goto(`http://${hote}:${port}${chemin}`);
  // The module itself is loaded before any timing.
  const faits = await page.evaluate(async (module) => {
    await import(module);
    return { securise: window.isSecureContext, subtle: Boolean(globalThis.crypto?.subtle) };
  }, module);
  return { page, contexte, ...faits };
}

/** One timed hash in the page, with the longest gap between two animation frames meanwhile. */
function une(page, voie) {
  return page.evaluate(
    async ({ module, voie }) => {
      const m = await import(module);
      const sel = '0f1e2d3c4b5a69788796a5b4c3d2e1f0';
      const f = {
        webcrypto: async () => ({ empreinte: await m.hacherSecretWebCrypto(crypto.subtle, '482915', sel), voie: 'webcrypto' }),
        wasm: async () => ({ empreinte: await m.hacherSecretTravailleur('482915', sel), voie: 'wasm' }),
        'wasm prechauffe': async () => {
          // A sign-in screen starts the worker when it opens; the user types for a second or two.
          m.prechaufferDerivation();
          await new Promise((r) => setTimeout(r, 1500));
          const debut = performance.now();
          return { empreinte: await m.hacherSecretTravailleur('482915', sel), voie: 'wasm', debut };
        },
        script: async () => ({ empreinte: await m.hacherSecretSecours('482915', sel), voie: 'script' }),
        hacherSecret: () => m.hacherSecretDetaille('482915', sel),
        // No derivation: the gaps a page shows anyway on this machine at this moment.
        repos: async () => {
          await new Promise((r) => setTimeout(r, 800));
          return { voie: 'repos' };
        },
      }[voie];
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
      const { debut, ...r } = await f();
      const ms = performance.now() - (debut ?? t0);
      // The frame after the end closes the last gap.
      await new Promise((r) => requestAnimationFrame(r));
      actif = false;
      return { ...r, ms, ecartMax };
    },
    { module, voie },
  );
}

const mediane = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const series = {};
const ecarts = {};
const chiffres = new Set();
const voiesAuto = new Set();
let lanSansSubtle = true;
function noter(nom, r) {
  (series[nom] ??= []).push(r.ms);
  ecarts[nom] = Math.max(ecarts[nom] ?? 0, r.ecartMax);
  if (r.empreinte !== undefined) chiffres.add(r.empreinte);
}

try {
  // One unmeasured round: the browser's caches and Vite's transforms are warm for everybody.
  for (const [hote, voies] of [['127.0.0.1', ['webcrypto']], ['equipe.lan', ['wasm', 'script']]]) {
    const p = await ouvrir(hote);
    for (const v of voies) await une(p.page, v);
    await p.contexte.close();
  }
  for (let i = 0; i < TOURS; i++) {
    // Paths in turn, each on fresh pages, so that a busy machine weighs on each of them alike.
    const sur = await ouvrir('127.0.0.1');
    noter('webcrypto premier', await une(sur.page, 'webcrypto'));
    noter('webcrypto chaud', await une(sur.page, 'webcrypto'));
    await sur.contexte.close();
    for (const v of ['wasm', 'script']) {
      const lan = await ouvrir('equipe.lan');
      lanSansSubtle &&= !lan.securise && !lan.subtle;
      noter(`${v} premier`, await une(lan.page, v));
      noter(`${v} chaud`, await une(lan.page, v));
      await lan.contexte.close();
    }
    const prechauffe = await ouvrir('equipe.lan');
    noter('wasm prechauffe', await une(prechauffe.page, 'wasm prechauffe'));
    await prechauffe.contexte.close();
    const lan = await ouvrir('equipe.lan');
    const r = await une(lan.page, 'hacherSecret');
    voiesAuto.add(r.voie);
    noter('hacherSecret premier', r);
    noter('repos', await une(lan.page, 'repos'));
    await lan.contexte.close();
  }
  const ref = mediane(series['webcrypto chaud']);
  const libelles = {
    'webcrypto premier': 'WebCrypto, http://127.0.0.1, premier appel',
    'webcrypto chaud': 'WebCrypto, http://127.0.0.1, appel suivant',
    'wasm premier': 'WebAssembly (travailleur), http://equipe.lan, premier appel',
    'wasm chaud': 'WebAssembly (travailleur), http://equipe.lan, appel suivant',
    'wasm prechauffe': 'WebAssembly, travailleur lancé 1,5 s avant, premier appel',
    'script premier': 'secours @noble/hashes, http://equipe.lan, premier appel',
    'script chaud': 'secours @noble/hashes, http://equipe.lan, appel suivant',
    'hacherSecret premier': `hacherSecret, http://equipe.lan (voie : ${[...voiesAuto].join(', ')})`,
  };
  const ecartRepos = ecarts['repos'];
  console.log(`Hachage d'un secret (PBKDF2-HMAC-SHA-256, 600000 itérations) dans Chromium, médiane de ${TOURS} :`);
  const refMeilleur = Math.min(...series['webcrypto chaud']);
  const wasmMeilleur = Math.min(...series['wasm chaud']);
  for (const [nom, libelle] of Object.entries(libelles)) {
    const m = mediane(series[nom]);
    const rapport = nom === 'webcrypto chaud' ? '   (référence)' : `   x${(m / ref).toFixed(2)}`;
    const meilleur = Math.min(...series[nom]);
    console.log(
      `  ${libelle.padEnd(62)} ${m.toFixed(0).padStart(6)} ms${rapport.padEnd(12)} meilleur ${meilleur.toFixed(0).padStart(5)} ms` +
        `   image la plus espacée : ${ecarts[nom].toFixed(0)} ms`,
    );
  }
  console.log(`  image la plus espacée sur une page au repos (charge de la machine) : ${ecartRepos.toFixed(0)} ms`);
  console.log(`  rapport des meilleurs temps, WebAssembly chaud / WebCrypto chaud : x${(wasmMeilleur / refMeilleur).toFixed(2)}`);
  console.log(`  mêmes 64 chiffres partout : ${chiffres.size === 1 ? 'oui' : 'NON'} (${[...chiffres].join(', ')})`);
  if (chiffres.size !== 1 || !lanSansSubtle) process.exitCode = 1;
} finally {
  await navigateur.close();
  await vite.close();
}
