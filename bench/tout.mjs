// Every browser bench in one run, on one Chromium, with one table of figures at the end:
//   node bench/tout.mjs [module] [espace] [sauvegarde] [acces]   (all of them by default)
// BENCH_REFERENCE=<copy of the project at the reference commit, built> adds the "avant" column
// (bench/preparer-reference.sh makes one). Figures are medians; the machine's load is printed.
import { creerTableau, lancerChromium } from './commun/chromium.mjs';

const BANCS = {
  module: () => import('./module/banc.mjs'),
  espace: () => import('./espace/banc.mjs'),
  sauvegarde: () => import('./sauvegarde/banc.mjs'),
  acces: () => import('./acces/banc.mjs'),
};

const demandes = process.argv.slice(2);
for (const nom of demandes) if (!(nom in BANCS)) throw new Error(`banc inconnu : ${nom} (${Object.keys(BANCS).join(', ')})`);
const noms = demandes.length > 0 ? demandes : Object.keys(BANCS);
const tableau = creerTableau();
const navigateur = await lancerChromium();
try {
  for (const nom of noms) {
    const debut = performance.now();
    const { banc } = await BANCS[nom]();
    await banc({ navigateur, tableau });
    console.log(`banc ${nom} : ${((performance.now() - debut) / 1000).toFixed(0)} s`);
  }
} finally {
  await navigateur.close();
}
tableau.imprimer(`Figures (médianes)${process.env.BENCH_REFERENCE ? `, avant = ${process.env.BENCH_REFERENCE}` : ''} :`);
