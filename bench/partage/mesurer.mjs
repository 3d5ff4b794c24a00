// LAN sharing with 5,000 records per module (25,000 in the store), measured end to end:
//   - main device: Chromium on a secure page (127.0.0.1) with a real IndexedDB store, running the
//     real pull cycle (ui/partage/cycle.ts) against the program's LAN server in the command
//     harness (build/movara-commandes). CPU per cycle: with one change from a phone, the next one
//     (it acknowledges that change), one with none, and over a steady window when nothing changes
//     (2-second timer running, a phone refreshing), scaled to a minute. CPU is read from /proc
//     (utime + stime) for the harness process and for the main browser's whole process tree
//     (renderer, IndexedDB, browser process), and the renderer's main thread from the DevTools
//     metrics (TaskDuration).
//   - phone: a second Chromium on http://equipe.lan:PORT/ (not a secure context), signed in with
//     a session of the server: snapshot fetch time, list refresh time after a change (Synchroniser
//     until the count of the list shows the new record) and bytes received per minute when nothing
//     changes (DevTools network events over the steady window).
// References measured in the same run: JSON.parse of the same snapshot text in the phone page, and
// JSON.stringify of the same snapshot object in the main page.
// Goals: a pull cycle under 10 % of one core (its CPU over the 2-second period); when nothing
// changes, the main device under 2 % of a core and each phone under 50 KB a minute.
import { spawn } from 'node:child_process';
import { pbkdf2Sync } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

import { lancerChromium, servirSources } from '../commun/chromium.mjs';

const racine = resolve(import.meta.dirname, '../..');
const NOMBRE = Number(process.env.FICHES_BANC ?? 5000);
const FENETRE_S = Number(process.env.FENETRE_BANC_S ?? 30);
const CYCLES = 5;
const PERIODE_CYCLE_MS = 2000;
const TIC = 100; // clock ticks per second of /proc/<pid>/stat (Linux USER_HZ)

// ---------------------------------------------------------------------------------------------
// CPU from /proc
// ---------------------------------------------------------------------------------------------

function statDe(pid) {
  try {
    const texte = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const champs = texte.slice(texte.lastIndexOf(')') + 2).split(' ');
    return { ppid: Number(champs[1]), cpu: Number(champs[11]) + Number(champs[12]) };
  } catch {
    return null;
  }
}

/** CPU seconds used so far by `pid` and every process below it (children that ended are lost). */
function cpuArbre(pid) {
  const enfants = new Map();
  const cpu = new Map();
  for (const nom of readdirSync('/proc')) {
    if (!/^\d+$/.test(nom)) continue;
    const s = statDe(nom);
    if (!s) continue;
    cpu.set(Number(nom), s.cpu);
    if (!enfants.has(s.ppid)) enfants.set(s.ppid, []);
    enfants.get(s.ppid).push(Number(nom));
  }
  let total = 0;
  const pile = [pid];
  while (pile.length) {
    const p = pile.pop();
    total += cpu.get(p) ?? 0;
    pile.push(...(enfants.get(p) ?? []));
  }
  return total / TIC;
}

const enfantsDirects = () =>
  new Set(
    readdirSync('/proc')
      .filter((n) => /^\d+$/.test(n) && statDe(n)?.ppid === process.pid)
      .map(Number),
  );

// ---------------------------------------------------------------------------------------------
// The command harness (the window's commands on JSON lines, LAN server included)
// ---------------------------------------------------------------------------------------------

const dossierDonnees = mkdtempSync(join(tmpdir(), 'movara-banc-partage-'));
// PROGRAMME_BANC: another build of the program (an earlier version, for a before/after pair).
const programme = process.env.PROGRAMME_BANC ?? join(racine, 'build/movara-commandes');
const harnais = spawn(programme, [], { env: { ...process.env, LOCALAPPDATA: dossierDonnees } });
const attente = [];
createInterface({ input: harnais.stdout }).on('line', (ligne) => attente.shift()?.(JSON.parse(ligne)));
const commande = (nom, args = {}) =>
  new Promise((resoudre) => {
    attente.push(resoudre);
    harnais.stdin.write(`${JSON.stringify({ commande: nom, arguments: args })}\n`);
  });

// ---------------------------------------------------------------------------------------------
// Main device
// ---------------------------------------------------------------------------------------------

// The set-up every browser bench shares (bench/commun/chromium.mjs): the sources through Vite, and
// Chromium with the same arguments. Two browsers here, not one: each device's CPU is read from
// its own process tree.
const vite = await servirSources(racine);
const portVite = vite.port;

const avantPrincipal = enfantsDirects();
const navPrincipal = await lancerChromium();
const pidPrincipal = [...enfantsDirects()].find((p) => !avantPrincipal.has(p));
const avantTelephone = enfantsDirects();
const navTelephone = await lancerChromium();
const pidTelephone = [...enfantsDirects()].find((p) => !avantTelephone.has(p) && p !== pidPrincipal);
if (!pidPrincipal || !pidTelephone) throw new Error('processus Chromium introuvables');

const principal = await (await navPrincipal.newContext()).newPage();
principal.on('pageerror', (e) => console.error('page principale :', e.message));
await principal.exposeFunction('__noyau', (nom, args) => commande(nom, args));
await principal.goto(`http://127.0.0.1:${portVite}/@fs${join(racine, 'bench/partage/page.html')}`);
const cdpPrincipal = await principal.context().newCDPSession(principal);
await cdpPrincipal.send('Performance.enable');
const tacheRendu = async () => {
  const { metrics } = await cdpPrincipal.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
};

const sel = '00112233445566778899aabbccddeeff';
const PIN = '482915';
const pinHash = pbkdf2Sync(Buffer.from(PIN, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const compte = { id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'gestionnaire', sel_hex: sel, pin_hash_hex: pinHash, actif: true, premier_acces: false };

const modules = (chemin) => `/@fs${join(racine, chemin)}`;
const preparation = await principal.evaluate(
  async ({ m, nombre, compte }) => {
    const { ouvrirDepotIdb } = await import(m.depot);
    const { CATALOGUE } = await import(m.catalogue);
    const tables = CATALOGUE.map((d) => d.table);
    // The store creates its schema, then the records go in through plain IndexedDB in one transaction.
    (await ouvrirDepotIdb()).fermer();
    await new Promise((resoudre, rejeter) => {
      const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
      ouverture.onerror = () => rejeter(ouverture.error);
      ouverture.onsuccess = () => {
        const base = ouverture.result;
        const tx = base.transaction(tables, 'readwrite');
        const maintenant = Date.now();
        const modes = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave'];
        for (const table of tables) {
          const magasin = tx.objectStore(table);
          for (let i = 0; i < nombre; i++) {
            const quantite = 1 + (i % 4);
            const prix = 15000 + (i % 40) * 2500;
            magasin.put({
              id: `${table}-${String(i).padStart(6, '0')}-0000-4000-8000-000000000000`,
              op_uuid: `op-${table}-${i}`,
              cree_le: new Date(maintenant - i * 60000).toISOString(),
              modifie_le: new Date(maintenant - i * 60000).toISOString(),
              version_enregistrement: 1,
              est_exemple: false,
              est_formation: false,
              numero: `N-2026-${String(i).padStart(4, '0')}`,
              date_operation: `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + ((i * 7) % 12)).padStart(2, '0')}/2026`,
              nom_client: `Client numéro ${i} de Brazzaville`,
              telephone: '+242 06 123 45 67',
              quantite,
              prix_unitaire: prix,
              montant_total: quantite * prix,
              mode_paiement: modes[i % modes.length],
              observations: 'Deux étages, accès étroit, objets fragiles à emballer avec soin.',
            });
          }
        }
        tx.oncomplete = () => {
          base.close();
          resoudre();
        };
        tx.onerror = () => rejeter(tx.error);
      };
    });
    const depot = await ouvrirDepotIdb();
    await depot.ecrireLigne('comptes', compte);
    const { creerCyclePartage } = await import(m.cycle);
    const { construireInstantane } = await import(m.instantane);
    const { commandesNatives } = await import(m.commandes);
    const { succes, echec } = await import(m.resultat);
    const pont = {
      present: true,
      async appeler(nom, args) {
        const r = await window.__noyau(nom, args ?? {});
        return r.ok ? succes(r.resultat) : echec(r.erreur);
      },
    };
    const commandes = commandesNatives(pont, () => 'http://127.0.0.1');
    const instantane = await construireInstantane(depot);
    const demarrage = await commandes.demarrerServeurWifi(0, instantane);
    if (!demarrage.ok) throw new Error(demarrage.message);
    const cycle = creerCyclePartage(depot, commandes);
    window.__banc = {
      async cycle() {
        const t = performance.now();
        const ok = await cycle.executer();
        return { ms: performance.now() - t, ok };
      },
      demarrerMinuterie() {
        window.__minuterie = setInterval(() => void cycle.executer(), 2000);
      },
      arreterMinuterie() {
        clearInterval(window.__minuterie);
      },
      /** Where a push of one table goes (wall ms): reading it, serialising it, sending it. */
      async detail() {
        const t0 = performance.now();
        const lignes = await depot.lireTable(tables[0]);
        const t1 = performance.now();
        const texte = JSON.stringify({ tables: { [tables[0]]: lignes }, tables_partielles: true });
        const t2 = performance.now();
        await commandes.majSnapshotWifi(texte);
        const t3 = performance.now();
        return { lecture: t1 - t0, serialisation: t2 - t1, envoi: t3 - t2, octets: texte.length };
      },
      /** Reference: serialising the same snapshot object, ms. */
      serialiser() {
        const objet = JSON.parse(instantane);
        const t = performance.now();
        JSON.stringify(objet);
        return performance.now() - t;
      },
    };
    return { port: demarrage.valeur.port, octets: new TextEncoder().encode(instantane).length, tables };
  },
  {
    m: {
      depot: modules('ui/records/depot-idb.ts'),
      catalogue: modules('ui/records/catalogue.ts'),
      cycle: modules('ui/partage/cycle.ts'),
      instantane: modules('ui/partage/instantane.ts'),
      commandes: modules('ui/platform/commandes-natives.ts'),
      resultat: modules('ui/platform/resultat.ts'),
    },
    nombre: NOMBRE,
    compte,
  },
);
const { port, tables } = preparation;
const base = `http://127.0.0.1:${port}`;

async function connecter(appareil) {
  const r = await fetch(`${base}/api/wifi/login`, {
    method: 'POST',
    body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: pinHash, device_label: appareil }),
  });
  const corps = await r.json();
  if (!corps.token) throw new Error(`connexion refusée : ${JSON.stringify(corps)}`);
  return corps.token;
}
const jetonEcrivain = await connecter('Banc écrivain');
let numeroMutation = 0;
/** A phone's change over HTTP: one new record in the first module. */
async function muter() {
  numeroMutation++;
  const r = await fetch(`${base}/api/wifi/mutate`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${jetonEcrivain}` },
    body: JSON.stringify({
      type: 'upsert',
      table: tables[0],
      op_uuid: `op-banc-${numeroMutation}-${Date.now()}`,
      record: { id: `banc-${numeroMutation}`, nom_client: `Ajout du banc ${numeroMutation}` },
    }),
  });
  if (r.status !== 200) throw new Error(`mutation refusée : ${r.status}`);
}

/** One measured run of `travail`: wall time, renderer main thread, main browser tree, harness. */
async function mesurer(travail) {
  const r0 = await tacheRendu();
  const b0 = cpuArbre(pidPrincipal);
  const c0 = cpuArbre(harnais.pid);
  const t0 = performance.now();
  const resultat = await travail();
  const mur = performance.now() - t0;
  return {
    mur,
    rendu: ((await tacheRendu()) - r0) * 1000,
    navigateur: (cpuArbre(pidPrincipal) - b0) * 1000,
    noyau: (cpuArbre(harnais.pid) - c0) * 1000,
    resultat,
  };
}

const mediane = (valeurs) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)];
const resumer = (series) => Object.fromEntries(['mur', 'rendu', 'navigateur', 'noyau'].map((k) => [k, mediane(series.map((s) => s[k]))]));

// Pull cycles, with the 2-second timer off: the first two settle the server (acknowledgement).
for (let i = 0; i < 2; i++) await principal.evaluate(() => window.__banc.cycle());
const avecChangement = [];
const acquittement = [];
const sansChangement = [];
for (let i = 0; i < CYCLES; i++) {
  await muter();
  avecChangement.push(await mesurer(() => principal.evaluate(() => window.__banc.cycle())));
  // acknowledges the change: the server drops its queued copy and takes the store's
  acquittement.push(await mesurer(() => principal.evaluate(() => window.__banc.cycle())));
  sansChangement.push(await mesurer(() => principal.evaluate(() => window.__banc.cycle())));
}
if (process.env.DETAIL_BANC === '1') {
  for (let i = 0; i < 3; i++) console.log(`  détail d’une poussée d’une table : ${JSON.stringify(await principal.evaluate(() => window.__banc.detail()))}`);
}
const refSerialiser = mediane(await Promise.all([0, 1, 2].map(() => principal.evaluate(() => window.__banc.serialiser()))));

// ---------------------------------------------------------------------------------------------
// Phone
// ---------------------------------------------------------------------------------------------

const contexteTelephone = await navTelephone.newContext({ viewport: { width: 1280, height: 900 } });
const telephone = await contexteTelephone.newPage();
telephone.on('pageerror', (e) => console.error('téléphone :', e.message));
const jetonTelephone = await connecter('Banc téléphone');
await telephone.goto(`http://equipe.lan:${port}/`);
await telephone.evaluate((j) => sessionStorage.setItem('tavrin-wifi-secondary-token', j), jetonTelephone);
await telephone.reload();
await telephone.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
if (await telephone.evaluate(() => window.isSecureContext)) throw new Error('la page du téléphone est un contexte sécurisé');
const cdpTelephone = await contexteTelephone.newCDPSession(telephone);
await cdpTelephone.send('Network.enable');
let octetsRecus = 0;
let requetes = 0;
// Bytes of the snapshot replies alone (the phone's refresh), by request.
const adresses = new Map();
let octetsInstantanes = 0;
let dureeInstantanes = 0;
cdpTelephone.on('Network.requestWillBeSent', (e) => adresses.set(e.requestId, { url: e.request.url, debut: e.timestamp }));
cdpTelephone.on('Network.loadingFinished', (e) => {
  octetsRecus += e.encodedDataLength;
  requetes++;
  const requete = adresses.get(e.requestId);
  if (requete?.url.includes('/api/wifi/snapshot')) {
    octetsInstantanes += e.encodedDataLength;
    dureeInstantanes += (e.timestamp - requete.debut) * 1000;
  }
  adresses.delete(e.requestId);
});

/** Fetch snapshot as the phone's client does it, then the parse alone of the same text (reference). */
async function chargerInstantane(revision) {
  return telephone.evaluate(
    async ({ jeton, revision }) => {
      const chemin = revision === undefined ? '/api/wifi/snapshot' : `/api/wifi/snapshot?revision=${revision}`;
      const t0 = performance.now();
      const r = await fetch(chemin, { headers: { Authorization: `Bearer ${jeton}`, Accept: 'application/json' }, cache: 'no-store' });
      const octets = await r.arrayBuffer();
      const texte = new TextDecoder().decode(octets);
      const corps = JSON.parse(texte);
      const total = performance.now() - t0;
      const t1 = performance.now();
      JSON.parse(texte);
      return { total, analyse: performance.now() - t1, octets: octets.byteLength, revision: corps.revision, inchange: corps.inchange === true };
    },
    { jeton: jetonTelephone, revision },
  );
}
const chargements = [];
for (let i = 0; i < 3; i++) chargements.push(await chargerInstantane());
const chargement = { total: mediane(chargements.map((c) => c.total)), analyse: mediane(chargements.map((c) => c.analyse)), octets: chargements[0].octets };
const inchanges = [];
for (let i = 0; i < 3; i++) inchanges.push(await chargerInstantane(chargements.at(-1).revision));
const inchange = { total: mediane(inchanges.map((c) => c.total)), octets: inchanges[0].octets, reconnu: inchanges.every((c) => c.inchange) };

// Another device's change shown: the first module's list, a change from another phone, then
// "Synchroniser" until the count shows it; timed from the click to the next painted frame, and
// from the change sent to that frame; bytes of the snapshot replies meanwhile.
await telephone.getByTestId('nav-module1').click();
await telephone.getByTestId('ligne-compte').waitFor({ timeout: 60_000 });
const rafraichissements = [];
const depuisChangement = [];
const octetsChangement = [];
const reseauChangement = [];
for (let i = 0; i < 5; i++) {
  const avant = await telephone.getByTestId('ligne-compte').innerText();
  await telephone.evaluate(() => {
    window.__t0 = undefined;
    document.addEventListener('pointerdown', () => (window.__t0 ??= performance.now()), { capture: true, once: true });
  });
  octetsInstantanes = 0;
  dureeInstantanes = 0;
  const t0 = performance.now();
  await muter();
  await telephone.getByTestId('btn-sync-wifi-maintenant').click();
  await telephone.waitForFunction((a) => document.querySelector('[data-testid="ligne-compte"]')?.textContent !== a, avant, { timeout: 60_000, polling: 'raf' });
  rafraichissements.push(
    await telephone.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now() - window.__t0), 0)))),
  );
  depuisChangement.push(performance.now() - t0);
  octetsChangement.push(octetsInstantanes);
  reseauChangement.push(dureeInstantanes);
}
const rafraichissement = mediane(rafraichissements);
const changementMontre = { mur: mediane(depuisChangement), octets: mediane(octetsChangement), reseau: mediane(reseauChangement) };

// ---------------------------------------------------------------------------------------------
// Steady window: nothing changes; the main device's 2-second cycle and the phone's 4-second
// refresh run as in use. The first cycles take in the changes above, then the window starts.
// ---------------------------------------------------------------------------------------------

// The changes above are pulled, pushed and acknowledged first: cycles run until one leaves the
// server's revision as it was (at most 6; a main device that pushes on every cycle never settles).
const revisionServeur = async () => JSON.parse((await commande('etat_serveur_wifi')).resultat).revision;
for (let i = 0; i < 6; i++) {
  const avant = await revisionServeur();
  await principal.evaluate(() => window.__banc.cycle());
  if ((await revisionServeur()) === avant) break;
}
await principal.evaluate(() => window.__banc.demarrerMinuterie());
// The phone's next refresh takes the last push in.
await new Promise((r) => setTimeout(r, 5000));
octetsRecus = 0;
requetes = 0;
const stable = await mesurer(() => new Promise((r) => setTimeout(r, FENETRE_S * 1000)));
const octetsFenetre = octetsRecus;
const requetesFenetre = requetes;
await principal.evaluate(() => window.__banc.arreterMinuterie());

await navTelephone.close();
await navPrincipal.close();
await vite.fermer();
harnais.stdin.end();
await new Promise((r) => harnais.once('exit', r));
rmSync(dossierDonnees, { recursive: true, force: true });

// ---------------------------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------------------------

const parMinute = 60 / FENETRE_S;
const ac = resumer(avecChangement);
const sc = resumer(sansChangement);
const aq = resumer(acquittement);
const ms = (v) => `${v.toFixed(0).padStart(6)} ms`;
const pc = (v) => `${v.toFixed(1).padStart(5)} %`;
const ko = (o) => `${(o / 1024).toFixed(1)} Ko`;
const atteint = (ok) => (ok ? 'atteint' : 'NON atteint');
const partCycle = (c) => (c.navigateur + c.noyau) / PERIODE_CYCLE_MS * 100;
const partStable = ((stable.navigateur + stable.noyau) / 1000 / FENETRE_S) * 100;
const octetsMinute = octetsFenetre * parMinute;

console.log(`Partage Wi-Fi local — ${NOMBRE} fiches par module (${NOMBRE * tables.length} dans la base), Chromium + ${programme}`);
console.log(`  instantané : ${ko(preparation.octets)} (réponse au téléphone ${ko(chargement.octets)})`);
console.log(`  cycle de tirage, médiane de ${CYCLES} (CPU : navigateur principal entier / fil du rendu / noyau)`);
for (const [nom, c] of [['avec une modification', ac], ['qui l’acquitte       ', aq], ['sans modification    ', sc]]) {
  console.log(
    `    ${nom} : ${ms(c.mur)} de durée, CPU ${ms(c.navigateur)} / ${ms(c.rendu)} / ${ms(c.noyau)} → ${pc(partCycle(c))} d'un cœur sur 2 s` +
      ` (${(c.navigateur / refSerialiser).toFixed(1)}x la sérialisation seule de l'instantané, ${refSerialiser.toFixed(1)} ms) — objectif < 10 % : ${atteint(partCycle(c) < 10)}`,
  );
}
console.log(
  `  minute stable (fenêtre de ${FENETRE_S} s ramenée à la minute) : navigateur principal ${ms(stable.navigateur * parMinute)}, fil du rendu ${ms(stable.rendu * parMinute)}, noyau ${ms(stable.noyau * parMinute)}` +
    ` → ${pc(partStable)} d'un cœur — objectif < 2 % : ${atteint(partStable < 2)}`,
);
console.log(
  `  téléphone : instantané complet ${ms(chargement.total)} (${(chargement.total / chargement.analyse).toFixed(1)}x JSON.parse seul du même texte, ${chargement.analyse.toFixed(0)} ms)` +
    `; avec ?revision= ${ms(inchange.total)} pour ${inchange.octets} octets (${inchange.reconnu ? 'réponse « inchangé »' : 'réponse complète'})`,
);
console.log(`  téléphone : rafraîchissement de la liste après un changement ${ms(rafraichissement)} (du clic « Synchroniser » à l'image)`);
console.log(
  `  téléphone : changement d'un autre appareil affiché ${ms(changementMontre.mur)} de l'envoi à l'image, ${ko(changementMontre.octets)} d'instantané reçus` +
    ` (${(changementMontre.octets / preparation.octets).toFixed(4)}x un instantané complet), dont ${changementMontre.reseau.toFixed(0)} ms de requête d'instantané (de l'envoi à la fin de la réception) — objectifs < 300 ms : ${atteint(changementMontre.mur < 300)}, < 10 Ko : ${atteint(changementMontre.octets < 10 * 1024)}`,
);
console.log(`  charge de la machine (1, 5, 15 min) : ${loadavg().map((v) => v.toFixed(2)).join(' ')} sur ${cpus().length} cœurs`);
console.log(
  `  téléphone au repos : ${ko(octetsMinute)} reçus par minute (${(requetesFenetre * parMinute).toFixed(0)} requêtes, ${(octetsMinute / preparation.octets).toFixed(2)}x la taille d'un instantané)` +
    ` — objectif < 50 Ko : ${atteint(octetsMinute < 50 * 1024)}`,
);
