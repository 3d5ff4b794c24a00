// Where the page stays busy during a backup's export and restore: a CPU profile of each (Chrome
// DevTools protocol), cut into the stretches the page ran without a break longer than SEUIL_MS,
// and for each stretch the functions that took the most of it (self time, and the first frame of
// our own code beneath). One tree, this one:  node bench/sauvegarde/profil.mjs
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
    await page.evaluate(code, { depot: m('ui/records/depot-idb.ts'), operations: m('ui/backup/operations.ts'), structure: m('ui/organisation/structure.ts') });
    const { profile } = await cdp.send('Profiler.stop');
    analyser(nom, profile);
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

function analyser(nom, profile) {
  const noeuds = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const nomDe = (n) => `${n.callFrame.functionName || '(anonyme)'} ${n.callFrame.url.split('/').slice(-2).join('/')}:${n.callFrame.lineNumber + 1}`;
  const inactif = (n) => ['(idle)', '(program)', '(garbage collector)'].includes(n.callFrame.functionName) ? n.callFrame.functionName : undefined;
  const notreCode = (id) => {
    for (let x = id; x !== undefined; x = parent.get(x)) {
      const n = noeuds.get(x);
      if (/\/ui\//.test(n.callFrame.url)) return nomDe(n);
    }
    return '(hors de ui/)';
  };
  // Stretches of non-idle samples.
  let t = profile.startTime;
  const tranches = [];
  let courante;
  for (let i = 0; i < profile.samples.length; i++) {
    t += profile.timeDeltas[i];
    const n = noeuds.get(profile.samples[i]);
    if (n.callFrame.functionName === '(idle)') {
      if (courante) tranches.push(courante);
      courante = undefined;
      continue;
    }
    courante ??= { debut: t, fin: t, echantillons: [] };
    courante.fin = t;
    courante.echantillons.push(profile.samples[i]);
  }
  if (courante) tranches.push(courante);
  const longues = tranches.filter((x) => (x.fin - x.debut) / 1000 > SEUIL_MS).sort((a, b) => b.fin - b.debut - (a.fin - a.debut));
  console.log(`\n${nom} : ${((profile.endTime - profile.startTime) / 1000).toFixed(0)} ms, ${longues.length} tranches > ${SEUIL_MS} ms`);
  for (const x of longues.slice(0, 8)) {
    const parSoi = new Map();
    const parNous = new Map();
    for (const id of x.echantillons) {
      const n = noeuds.get(id);
      const soi = inactif(n) ?? nomDe(n);
      parSoi.set(soi, (parSoi.get(soi) ?? 0) + 1);
      const nous = notreCode(id);
      parNous.set(nous, (parNous.get(nous) ?? 0) + 1);
    }
    const haut = (m) => [...m].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([k, v]) => `${k} ${Math.round((100 * v) / x.echantillons.length)} %`).join(' ; ');
    console.log(`  ${((x.fin - x.debut) / 1000).toFixed(0)} ms à +${((x.debut - profile.startTime) / 1000).toFixed(0)} ms\n    soi : ${haut(parSoi)}\n    notre code : ${haut(parNous)}`);
  }
}
