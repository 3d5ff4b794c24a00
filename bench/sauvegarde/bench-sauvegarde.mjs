// Export and restore of an encrypted backup on Chromium's real IndexedDB and WebCrypto, with
// N records per module: time of each step, longest time the page stayed busy without drawing,
// peak script heap, file size. The reference is the key derivation alone (PBKDF2, 600,000
// iterations), measured in the same run: it should be most of each operation.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const racine = resolve(import.meta.dirname, '../..');
const N = Number(process.env.BENCH_SAUVEGARDE_N ?? 5000);

const vite = await createServer({
  configFile: join(racine, 'vite.config.ts'),
  server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  logLevel: 'silent',
});
await vite.listen();
const adresse = vite.httpServer.address();
const profil = mkdtempSync(join(tmpdir(), 'bench-sauvegarde-'));
const navigateur = await chromium.launchPersistentContext(profil, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--enable-precise-memory-info'],
});

const module = (chemin) => `/@fs${join(racine, chemin)}`;

try {
  const page = await navigateur.newPage();
  await page.goto(`http://127.0.0.1:${adresse.port}/`);
  const c = await page.evaluate(
    async ({ chemins, N }) => {
      const { ouvrirDepotIdb } = await import(/* @vite-ignore */ chemins.depot);
      const { CATALOGUE } = await import(/* @vite-ignore */ chemins.catalogue);
      const { exporterSauvegarde, restaurerSauvegarde } = await import(/* @vite-ignore */ chemins.operations);
      const { hacherSecret } = await import(/* @vite-ignore */ chemins.secret);
      const { structureParDefaut } = await import(/* @vite-ignore */ chemins.structure);
      const progressif = await import(/* @vite-ignore */ chemins.progressif);
      const chiffrement = await import(/* @vite-ignore */ chemins.chiffrement);
      const format = await import(/* @vite-ignore */ chemins.format);

      // Busy-page watch: a timer asks to run every 5 ms; the longest gap between two runs is the
      // longest time the page could not answer the user. The heap is sampled at each run.
      let veille = null;
      const surveiller = () => {
        const v = { pire: 0, tasMax: 0, fin: false, precedent: performance.now() };
        const tic = () => {
          if (v.fin) return; // work done after the measure does not count
          const t = performance.now();
          v.pire = Math.max(v.pire, t - v.precedent);
          v.precedent = t;
          v.tasMax = Math.max(v.tasMax, performance.memory?.usedJSHeapSize ?? 0);
          setTimeout(tic, 5);
        };
        setTimeout(tic, 5);
        veille = v;
        return v;
      };
      const arreter = () => {
        const t = performance.now();
        veille.pire = Math.max(veille.pire, t - veille.precedent);
        veille.fin = true;
        return veille;
      };
      const mesurer = async (f) => { const t = performance.now(); const r = await f(); return { ms: performance.now() - t, r }; };

      const depot = await ouvrirDepotIdb();
      const plein = { application: 'com.tavrin.movara' };
      for (const m of CATALOGUE) {
        plein[m.table] = Array.from({ length: N }, (_, i) => {
          const ex = m.exemples[i % m.exemples.length];
          return { ...ex, id: crypto.randomUUID(), op_uuid: crypto.randomUUID(), cree_le: '2026-03-01T08:00:00.000Z', modifie_le: '2026-03-02T08:00:00.000Z', version_enregistrement: 1 + (i % 4), est_exemple: false, est_formation: i % 50 === 0 };
        });
      }
      await depot.remplacerTablesSauvegarde(plein, 'bench');
      for (const m of CATALOGUE) delete plein[m.table];

      // Reference for the watch: the page idle for 3 s (on a loaded machine the timer is late too).
      surveiller();
      await new Promise((r) => setTimeout(r, 3000));
      const repos = arreter().pire;

      const sel = Array.from(crypto.getRandomValues(new Uint8Array(16)), (o) => o.toString(16).padStart(2, '0')).join('');
      const derivation = (await mesurer(() => hacherSecret('phrase du bench', sel))).ms;

      let base64 = '';
      const base = performance.memory?.usedJSHeapSize ?? 0;
      surveiller();
      const exp = await mesurer(() =>
        exporterSauvegarde({
          depot, structure: structureParDefaut(), phrase: 'phrase du bench', maintenant: () => new Date(),
          enregistrer: async (d) => { base64 = d.contenuBase64; return { ok: true, chemin: d.nomFichier, message: 'ok' }; },
        }),
      );
      const vExp = arreter();
      // Back to the file text, outside the measures.
      const morceaux = [];
      for (let i = 0; i < base64.length; i += 1 << 22) morceaux.push(atob(base64.slice(i, i + (1 << 22))));
      base64 = '';
      let texte = morceaux.join('');
      morceaux.length = 0;
      const taille = texte.length;
      await new Promise((r) => setTimeout(r, 200));
      surveiller();
      const rest = await mesurer(() => restaurerSauvegarde({ depot, texte, phrase: 'phrase du bench', utilisateur: 'bench' }));
      const vRest = arreter();

      // Each step alone, under the same watch.
      const etapes = {};
      const etape = async (nom, f) => {
        surveiller();
        const { ms, r } = await mesurer(f);
        etapes[nom] = { ms, pire: arreter().pire };
        return r;
      };
      const tables = await etape('lecture des tables', async () => { const t = new Map(); for (const m of CATALOGUE) t.set(m.table, await depot.lireTable(m.table)); return t; });
      const clair = { application: 'com.tavrin.movara', exporte_le: new Date().toISOString(), structure: structureParDefaut(), ...Object.fromEntries(tables) };
      const morceauxClair = await etape('texte clair JSON', () => progressif.jsonEnMorceaux(clair, progressif.cederAuNavigateur));
      await etape('octets UTF-8', () => progressif.encoderUtf8(morceauxClair, progressif.cederAuNavigateur));
      const fichier = await etape('chiffrement (dérivation comprise)', () => chiffrement.chiffrerSauvegarde(clair, 'phrase du bench'));
      await etape('texte du fichier + Base64', async () => {
        const b = new progressif.Base64Ascii();
        const tranche = progressif.creerTranche(progressif.cederAuNavigateur);
        await format.ecrireFichierSauvegarde(fichier, async (p) => { b.ajouter(p); await tranche(); });
        return b.terminer().length;
      });
      const lu = await etape('lecture du fichier (JSON, octets)', () => progressif.analyserJson(texte, progressif.cederAuNavigateur, { octets: true }));
      const fLu = format.lireFichierSauvegarde(lu);
      const dechiffre = await etape('déchiffrement (dérivation comprise) + JSON', () => chiffrement.dechiffrerSauvegarde(fLu, 'phrase du bench'));
      await etape('remplacement des tables (1 transaction)', () => depot.remplacerTablesSauvegarde(dechiffre, 'bench'));
      texte = '';
      return { N, repos, etapes, derivation, export: exp.ms, exportIssue: exp.r, exportPire: vExp.pire, exportTas: vExp.tasMax - base, restauration: rest.ms, restaurationIssue: rest.r, restaurationPire: vRest.pire, restaurationTas: vRest.tasMax - base, taille };
    },
    { chemins: { depot: module('ui/records/depot-idb.ts'), catalogue: module('ui/records/catalogue.ts'), operations: module('ui/backup/operations.ts'), secret: module('ui/access/secret.ts'), structure: module('ui/organisation/structure.ts'), progressif: module('ui/backup/progressif.ts'), chiffrement: module('ui/backup/chiffrement.ts'), format: module('ui/backup/format-sauvegarde.ts') }, N },
  );
  const ms = (v) => `${v.toFixed(0)} ms`;
  const mo = (v) => `${(v / 1048576).toFixed(1)} Mo`;
  console.log(`Sauvegarde chiffrée (Chromium), ${c.N} fiches par module, ${5 * c.N} en tout`);
  console.log(`  référence : dérivation de clé seule (PBKDF2 600 000)   ${ms(c.derivation)}`);
  console.log(`  référence : page au repos pendant 3 s, retard le plus long du minuteur   ${ms(c.repos)}`);
  console.log(`  export      ${ms(c.export)}  (×${(c.export / c.derivation).toFixed(2)} la dérivation ; hors dérivation ${ms(c.export - c.derivation)})  page bloquée au plus ${ms(c.exportPire)}  tas +${mo(c.exportTas)}  [${c.exportIssue.fermer ? 'ok' : c.exportIssue.erreur}]`);
  console.log(`  restauration ${ms(c.restauration)}  (×${(c.restauration / c.derivation).toFixed(2)} la dérivation ; hors dérivation ${ms(c.restauration - c.derivation)})  page bloquée au plus ${ms(c.restaurationPire)} (objectif ≤ 100 ms)  tas +${mo(c.restaurationTas)}  [${c.restaurationIssue.fermer ? c.restaurationIssue.message : c.restaurationIssue.erreur}]`);
  console.log('  étapes seules :');
  for (const [nom, e] of Object.entries(c.etapes)) console.log(`    ${nom.padEnd(46)} ${ms(e.ms).padStart(9)}   page bloquée au plus ${ms(e.pire)}`);
  console.log(`  fichier     ${mo(c.taille)} (${c.taille} octets, ${(c.taille / (5 * c.N)).toFixed(0)} octets par fiche)`);
} finally {
  await navigateur.close();
  await vite.close();
  rmSync(profil, { recursive: true, force: true });
}
