// Where the page stays busy during a backup's export and restore: a CPU profile of each (Chrome
// DevTools protocol) beside the bench's watch (a 5 ms timer); for each gap of the timer longer
// than SEUIL_MS, the functions that took the most of it (self time, and the first frame of our
// own code beneath). One tree, this one:  node bench/sauvegarde/profil.mjs
import { lancerChromium, servirSources } from '../commun/chromium.mjs';

const N = Number(process.env.BENCH_SAUVEGARDE_N ?? 5000);
const SEUIL_MS = Number(process.env.SEUIL_MS ?? 50);

const navigateur = await lancerChromium();
const serveur = await servirSources(process.cwd());
try {
  const page = await (await navigateur.newContext()).newPage();
  await page.goto(serveur.url);
  const m = (c) => serveur.module(c);
  await page.evaluate(
    async ({ depot, catalogue, N }) => {
      const { ouvrirDepotIdb } = await import(/* @vite-ignore */ depot);
      const { CATALOGUE } = await import(/* @vite-ignore */ catalogue);
      const d = await ouvrirDepotIdb();
      const plein = { application: 'com.tavrin.movara' };
      for (const mod of CATALOGUE) {
        plein[mod.table] = Array.from({ length: N }, (_, i) => ({ ...mod.exemples[i % mod.exemples.length], id: crypto.randomUUID(), op_uuid: crypto.randomUUID(), cree_le: '2026-03-01T08:00:00.000Z', modifie_le: '2026-03-02T08:00:00.000Z', version_enregistrement: 1, est_exemple: false, est_formation: false }));
      }
      await d.remplacerTablesSauvegarde(plein, 'profil');
      d.fermer();
    },
    { depot: m('ui/records/depot-idb.ts'), catalogue: m('ui/records/catalogue.ts'), N },
  );
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
  const etape = async (nom, code) => {
    await cdp.send('Profiler.start');
    // A landmark the profile shows by name, to put the page's clock and the profile's side by side.
    const debutRepere = await page.evaluate(() => {
      const t = performance.now();
      (function repereProfil() {
        while (performance.now() - t < 30);
      })();
      window.__ecarts = [];
      window.__veille = true;
      let precedent = performance.now();
      const tic = () => {
        const n = performance.now();
        if (n - precedent > 0) window.__ecarts.push([precedent, n]);
        precedent = n;
        if (window.__veille) setTimeout(tic, 5);
      };
      setTimeout(tic, 5);
      return t;
    });
    await page.evaluate(code, { depot: m('ui/records/depot-idb.ts'), operations: m('ui/backup/operations.ts'), structure: m('ui/organisation/structure.ts') });
    const ecarts = await page.evaluate(() => {
      window.__veille = false;
      return window.__ecarts;
    });
    const { profile } = await cdp.send('Profiler.stop');
    analyser(nom, profile, debutRepere, ecarts.filter(([a, b]) => b - a > SEUIL_MS));
  };
  const preparer = async ({ depot, operations, structure }) => {
    const { ouvrirDepotIdb } = await import(/* @vite-ignore */ depot);
    const { exporterSauvegarde } = await import(/* @vite-ignore */ operations);
    const { structureParDefaut } = await import(/* @vite-ignore */ structure);
    const d = await ouvrirDepotIdb();
    const r = await exporterSauvegarde({ depot: d, structure: structureParDefaut(), phrase: 'phrase du profil', maintenant: () => new Date(), enregistrer: async (f) => { window.__fichier = f.contenuBase64; return { ok: true, chemin: f.nomFichier, message: 'ok' }; } });
    if (!r.fermer) throw new Error(r.erreur);
    d.fermer();
  };
  await page.evaluate(preparer, { depot: m('ui/records/depot-idb.ts'), operations: m('ui/backup/operations.ts'), structure: m('ui/organisation/structure.ts') }); // warm-up
  await etape('export', preparer);
  await etape('restauration', async ({ depot, operations }) => {
    const { ouvrirDepotIdb } = await import(/* @vite-ignore */ depot);
    const { restaurerSauvegarde } = await import(/* @vite-ignore */ operations);
    const d = await ouvrirDepotIdb();
    const b = window.__fichier;
    const morceaux = [];
    for (let i = 0; i < b.length; i += 1 << 22) morceaux.push(atob(b.slice(i, i + (1 << 22))));
    const texte = morceaux.join('');
    await new Promise((r) => setTimeout(r, 100));
    const r = await restaurerSauvegarde({ depot: d, texte, phrase: 'phrase du profil', utilisateur: 'profil' });
    if (!r.fermer) throw new Error(r.erreur);
    d.fermer();
  });
} finally {
  await navigateur.close();
  await serveur.fermer();
}

function analyser(nom, profile, debutRepere, ecarts) {
  const noeuds = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const nomDe = (n) => `${n.callFrame.functionName || '(anonyme)'} ${n.callFrame.url.split('/').slice(-2).join('/')}:${n.callFrame.lineNumber + 1}`;
  const pile = (id) => {
    const p = [];
    for (let x = id; x !== undefined; x = parent.get(x)) p.push(noeuds.get(x));
    return p;
  };
  const notreCode = (id) => pile(id).find((n) => /\/ui\//.test(n.callFrame.url));
  // Sample times in the profile's clock (µs).
  const temps = [];
  let t = profile.startTime;
  for (let i = 0; i < profile.samples.length; i++) temps.push((t += profile.timeDeltas[i]));
  const premier = profile.samples.findIndex((id) => pile(id).some((n) => n.callFrame.functionName === 'repereProfil'));
  const decalage = temps[premier] / 1000 - debutRepere;
  console.log(`\n${nom} : ${((profile.endTime - profile.startTime) / 1000).toFixed(0)} ms, ${ecarts.length} écarts du minuteur > ${SEUIL_MS} ms`);
  for (const [a, b] of [...ecarts].sort((x, y) => y[1] - y[0] - (x[1] - x[0])).slice(0, 8)) {
    const parSoi = new Map();
    const parNous = new Map();
    let n = 0;
    for (let i = 0; i < temps.length; i++) {
      const ms = temps[i] / 1000 - decalage;
      if (ms < a || ms > b) continue;
      n++;
      const noeud = noeuds.get(profile.samples[i]);
      const soi = nomDe(noeud);
      parSoi.set(soi, (parSoi.get(soi) ?? 0) + 1);
      const nous = notreCode(profile.samples[i]);
      const cle = nous ? nomDe(nous) : '(hors de ui/)';
      parNous.set(cle, (parNous.get(cle) ?? 0) + 1);
    }
    const haut = (m) => [...m].sort((x, y) => y[1] - x[1]).slice(0, 4).map(([k, v]) => `${k} ${Math.round((100 * v) / Math.max(1, n))} %`).join(' ; ');
    console.log(`  ${(b - a).toFixed(0)} ms à +${(a - debutRepere).toFixed(0)} ms\n    soi : ${haut(parSoi)}\n    notre code : ${haut(parNous)}`);
  }
}
