// Signing in on a phone: the Hash secret a plain-HTTP LAN page (equipe.lan mapped to loopback, no
// WebCrypto) really runs, against WebCrypto on a secure page (127.0.0.1) in the same run, each
// tree's sources measured turn about. The LAN page does what that tree's join page does when it
// shows: it starts the derivation worker at once where the page does so; the user types for
// 1.5 s; then the password's hash (the first call) and the PIN's hash (a warm call) are timed.
// A last measure asks for the hash at once when the page shows: the worker's start, the module's
// compilation and the first call on baseline code all count.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { arbres, mediane, servirSources } from '../commun/chromium.mjs';

const TOURS = Number(process.env.TOURS_BANC ?? 5);
const SEL = '0f1e2d3c4b5a69788796a5b4c3d2e1f0';

async function page(navigateur, serveur, hote) {
  const contexte = await navigateur.newContext();
  const p = await contexte.newPage();
  await p.goto(`http://${hote}:${serveur.port}${serveur.module('bench/acces/page.html')}`);
  return { contexte, page: p };
}

/** WebCrypto, a call after a first one. */
async function webcrypto(navigateur, c) {
  const { contexte, page: p } = await page(navigateur, c.serveur, '127.0.0.1');
  const ms = await p.evaluate(
    async ({ module, sel }) => {
      const m = await import(/* @vite-ignore */ module);
      await m.hacherSecretWebCrypto(crypto.subtle, '482915', sel);
      const t = performance.now();
      await m.hacherSecretWebCrypto(crypto.subtle, '482915', sel);
      return performance.now() - t;
    },
    { module: c.serveur.module('ui/access/secret.ts'), sel: SEL },
  );
  await contexte.close();
  return ms;
}

/** The LAN page's sign-in: the worker started when the page shows (where the tree's page does), `attente` ms of typing, two hashes. */
async function lan(navigateur, c, attente = 1500) {
  const { contexte, page: p } = await page(navigateur, c.serveur, 'equipe.lan');
  const r = await p.evaluate(
    async ({ module, sel, prechauffe, attente }) => {
      const m = await import(/* @vite-ignore */ module);
      if (globalThis.crypto?.subtle) throw new Error('la page LAN a WebCrypto');
      if (prechauffe) m.prechaufferDerivation();
      if (attente > 0) await new Promise((r) => setTimeout(r, attente));
      let t = performance.now();
      const premier = await m.hacherSecretDetaille('mot de passe 1', sel);
      const motDePasse = performance.now() - t;
      t = performance.now();
      await m.hacherSecret('482915', sel);
      return { motDePasse, pin: performance.now() - t, voie: premier.voie };
    },
    { module: c.serveur.module('ui/access/secret.ts'), sel: SEL, prechauffe: c.prechauffe, attente },
  );
  await contexte.close();
  return r;
}

export async function banc({ navigateur, tableau }) {
  const cibles = [];
  for (const arbre of arbres()) {
    const prechauffe = readFileSync(join(arbre.racine, 'ui/lan-client/page-rejoindre.tsx'), 'utf8').includes('prechaufferDerivation');
    cibles.push({ arbre, prechauffe, serveur: await servirSources(arbre.racine) });
  }
  for (const c of cibles) {
    await webcrypto(navigateur, c); // warm-up: Vite's transforms
    await lan(navigateur, c);
  }
  const series = new Map(cibles.map((c) => [c.arbre.nom, { webcrypto: [], motDePasse: [], pin: [], froid: [], voies: new Set() }]));
  for (let i = 0; i < TOURS; i++) {
    for (const c of cibles) {
      tableau.noterCharge();
      const s = series.get(c.arbre.nom);
      s.webcrypto.push(await webcrypto(navigateur, c));
      const r = await lan(navigateur, c);
      s.motDePasse.push(r.motDePasse);
      s.pin.push(r.pin);
      s.voies.add(r.voie);
      s.froid.push((await lan(navigateur, c, 0)).motDePasse);
    }
  }
  for (const c of cibles) await c.serveur.fermer();
  const groupe = 'Connexion d’un téléphone (page LAN sans WebCrypto)';
  const par = (f) => Object.fromEntries([...series].map(([nom, s]) => [nom, f(s)]));
  tableau.ajouter(groupe, 'WebCrypto, page sûre (référence)', par((s) => mediane(s.webcrypto)));
  tableau.ajouter(groupe, `mot de passe, 1,5 s après l’affichage (voie : ${[...series.values()].map((s) => [...s.voies].join('/')).join(' / ')})`, par((s) => mediane(s.motDePasse)));
  // WebCrypto is the same in both trees: one reference from all its runs.
  const reference = mediane([...series.values()].flatMap((s) => s.webcrypto));
  tableau.ajouter(groupe, 'mot de passe / WebCrypto', par((s) => mediane(s.motDePasse) / reference), { unite: 'x', objectif: '≤ 2×', atteint: (v) => v <= 2 });
  tableau.ajouter(groupe, 'PIN ensuite / WebCrypto', par((s) => mediane(s.pin) / reference), { unite: 'x', objectif: '≤ 2×', atteint: (v) => v <= 2 });
  tableau.ajouter(groupe, 'mot de passe dès l’affichage (travailleur froid) / WebCrypto', par((s) => mediane(s.froid) / reference), { unite: 'x' });
}
