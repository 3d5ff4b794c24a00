// Export and restore of an encrypted backup on Chromium's real IndexedDB and WebCrypto, with N
// records per module (5,000 by default, 25,000 in the store), each tree's sources measured turn
// about: time of each, longest time the page stayed busy without drawing (a 5 ms timer's longest
// gap), file size against the plaintext JSON, and the steps alone (the progress line's weights).
import { arbres, mediane, servirSources } from '../commun/chromium.mjs';

const N = Number(process.env.BENCH_SAUVEGARDE_N ?? process.env.FICHES_BANC ?? 5000);
const ESSAIS = Number(process.env.ESSAIS_SAUVEGARDE ?? 3);

const CHEMINS = {
  depot: 'ui/records/depot-idb.ts',
  catalogue: 'ui/records/catalogue.ts',
  operations: 'ui/backup/operations.ts',
  structure: 'ui/organisation/structure.ts',
  progressif: 'ui/backup/progressif.ts',
  chiffrement: 'ui/backup/chiffrement.ts',
  format: 'ui/backup/format-sauvegarde.ts',
};

async function preparer(navigateur, arbre) {
  const serveur = await servirSources(arbre.racine);
  const contexte = await navigateur.newContext();
  const page = await contexte.newPage();
  await page.goto(serveur.url);
  const chemins = Object.fromEntries(Object.entries(CHEMINS).map(([k, v]) => [k, serveur.module(v)]));
  await page.evaluate(
    async ({ chemins, N }) => {
      const { ouvrirDepotIdb } = await import(/* @vite-ignore */ chemins.depot);
      const { CATALOGUE } = await import(/* @vite-ignore */ chemins.catalogue);
      const depot = await ouvrirDepotIdb();
      const plein = { application: 'com.tavrin.movara' };
      for (const m of CATALOGUE) {
        plein[m.table] = Array.from({ length: N }, (_, i) => {
          const ex = m.exemples[i % m.exemples.length];
          return { ...ex, id: crypto.randomUUID(), op_uuid: crypto.randomUUID(), cree_le: '2026-03-01T08:00:00.000Z', modifie_le: '2026-03-02T08:00:00.000Z', version_enregistrement: 1 + (i % 4), est_exemple: false, est_formation: i % 50 === 0 };
        });
      }
      await depot.remplacerTablesSauvegarde(plein, 'bench');
      depot.fermer();
    },
    { chemins, N },
  );
  return { arbre, serveur, contexte, page, chemins };
}

/** One export then one restore of its file, each under the busy-page watch; then each step alone. */
function mesurer(c, etapes) {
  return c.page.evaluate(
    async ({ chemins, etapes }) => {
      const { ouvrirDepotIdb } = await import(/* @vite-ignore */ chemins.depot);
      const { CATALOGUE } = await import(/* @vite-ignore */ chemins.catalogue);
      const { exporterSauvegarde, restaurerSauvegarde } = await import(/* @vite-ignore */ chemins.operations);
      const { structureParDefaut } = await import(/* @vite-ignore */ chemins.structure);
      const progressif = await import(/* @vite-ignore */ chemins.progressif);
      const chiffrement = await import(/* @vite-ignore */ chemins.chiffrement);
      const format = await import(/* @vite-ignore */ chemins.format);
      let veille = null;
      const surveiller = () => {
        const v = { pire: 0, fin: false, precedent: performance.now() };
        const tic = () => {
          if (v.fin) return;
          const t = performance.now();
          v.pire = Math.max(v.pire, t - v.precedent);
          v.precedent = t;
          setTimeout(tic, 5);
        };
        setTimeout(tic, 5);
        veille = v;
      };
      const arreter = () => {
        veille.pire = Math.max(veille.pire, performance.now() - veille.precedent);
        veille.fin = true;
        return veille.pire;
      };
      const chrono = async (f) => {
        surveiller();
        const t = performance.now();
        const r = await f();
        return { ms: performance.now() - t, pire: arreter(), r };
      };
      // A store opened afresh: the export reads the tables as the program would after unlocking.
      const depot = await ouvrirDepotIdb();
      let base64 = '';
      const exp = await chrono(() =>
        exporterSauvegarde({
          depot, structure: structureParDefaut(), phrase: 'phrase du bench', maintenant: () => new Date(),
          enregistrer: async (d) => { base64 = d.contenuBase64; return { ok: true, chemin: d.nomFichier, message: 'ok' }; },
        }),
      );
      if (!exp.r.fermer) throw new Error(exp.r.erreur);
      const morceaux = [];
      for (let i = 0; i < base64.length; i += 1 << 22) morceaux.push(atob(base64.slice(i, i + (1 << 22))));
      base64 = '';
      let texte = morceaux.join('');
      morceaux.length = 0;
      const taille = texte.length;
      await new Promise((r) => setTimeout(r, 200));
      const rest = await chrono(() => restaurerSauvegarde({ depot, texte, phrase: 'phrase du bench', utilisateur: 'bench' }));
      if (!rest.r.fermer) throw new Error(rest.r.erreur);
      const tables = new Map();
      for (const m of CATALOGUE) tables.set(m.table, await depot.lireTable(m.table));
      const clair = { application: 'com.tavrin.movara', exporte_le: new Date().toISOString(), structure: structureParDefaut(), ...Object.fromEntries(tables) };
      const tailleClair = new TextEncoder().encode(JSON.stringify(clair)).length;
      const parEtape = {};
      if (etapes) {
        const etape = async (nom, f) => {
          const m = await chrono(f);
          parEtape[nom] = m.ms;
          return m.r;
        };
        const c = progressif.cederAuNavigateur;
        const fichier = await etape('export : chiffrement (dérivation, JSON, octets, AES)', () => chiffrement.chiffrerSauvegarde(clair, 'phrase du bench'));
        await etape('export : texte du fichier + Base64', async () => {
          const b = new progressif.Base64Ascii();
          const tranche = progressif.creerTranche(c);
          await format.ecrireFichierSauvegarde(fichier, async (p) => { b.ajouter(p); await tranche(); });
          return b.terminer().length;
        });
        const lu = await etape('restauration : lecture du fichier', () => progressif.analyserJson(texte, c, { octets: true }));
        const dechiffre = await etape('restauration : déchiffrement + JSON', () => chiffrement.dechiffrerSauvegarde(format.lireFichierSauvegarde(lu), 'phrase du bench'));
        await etape('restauration : remplacement des tables', () => depot.remplacerTablesSauvegarde(dechiffre, 'bench'));
      }
      texte = '';
      depot.fermer();
      return { export: exp.ms, exportPire: exp.pire, restauration: rest.ms, restaurationPire: rest.pire, taille, tailleClair, parEtape };
    },
    { chemins: c.chemins, etapes },
  );
}

export async function banc({ navigateur, tableau }) {
  const cibles = [];
  for (const arbre of arbres()) cibles.push(await preparer(navigateur, arbre));
  for (const c of cibles) await mesurer(c, false); // warm-up: Vite's transforms, the engine's code
  const series = new Map(cibles.map((c) => [c.arbre.nom, []]));
  for (let i = 0; i < ESSAIS; i++) {
    for (const c of cibles) {
      tableau.noterCharge();
      series.get(c.arbre.nom).push(await mesurer(c, i === ESSAIS - 1));
    }
  }
  for (const c of cibles) {
    await c.contexte.close();
    await c.serveur.fermer();
  }
  const valeurs = (cle) => Object.fromEntries([...series].map(([nom, s]) => [nom, mediane(s.map((m) => m[cle]))]));
  const groupe = `Sauvegarde, ${5 * N} fiches (Chromium)`;
  tableau.ajouter(groupe, 'export', valeurs('export'), { objectif: '< 6 s', atteint: (v) => v < 6000 });
  tableau.ajouter(groupe, 'restauration', valeurs('restauration'), { objectif: '< 6 s', atteint: (v) => v < 6000 });
  tableau.ajouter(groupe, 'page bloquée au plus, export', valeurs('exportPire'), { objectif: '< 100 ms', atteint: (v) => v < 100 });
  tableau.ajouter(groupe, 'page bloquée au plus, restauration', valeurs('restaurationPire'), { objectif: '< 100 ms', atteint: (v) => v < 100 });
  const mo = (cle) => Object.fromEntries([...series].map(([nom, s]) => [nom, s[0][cle] / 1048576]));
  const rapport = Object.fromEntries([...series].map(([nom, s]) => [nom, s[0].taille / s[0].tailleClair]));
  tableau.ajouter(groupe, 'fichier', mo('taille'), { unite: 'Mo' });
  tableau.ajouter(groupe, 'fichier / texte clair JSON', rapport, { unite: 'x', objectif: '< 4×', atteint: (v) => v < 4 });
  for (const [nom, s] of series) {
    const e = s.at(-1).parEtape;
    console.log(`  sauvegarde, étapes seules (${nom}) : ${Object.entries(e).map(([k, v]) => `${k} ${v.toFixed(0)} ms`).join(' ; ')}`);
  }
}
