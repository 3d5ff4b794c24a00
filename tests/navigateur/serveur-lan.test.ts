import { pbkdf2Sync } from 'node:crypto';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { lancerHarnais, type Harnais } from './harnais';
import { dossierCaptures, lancerChromium, racineProjet, type Navigateur } from './outils';

// A phone on the office Wi-Fi: Chromium opens the LAN server under a plain-HTTP name,
// loads the interface from the program, signs in and sends a change that the main device pulls.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');

interface Statut {
  actif: boolean;
  port: number;
  url_base: string;
  sessions: { token: string; identifiant: string }[];
  revision: number;
}

describe('le serveur Wi-Fi local vu depuis un téléphone', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let statut: Statut;

  beforeAll(async () => {
    harnais = lancerHarnais();
    const snapshot = {
      app_nom: 'TAVRIN Movara',
      app_version: '1.0.1',
      identifiant_paquet: 'com.tavrin.movara',
      structure: { nomOrganisme: 'Déménageurs du Pool' },
      comptes: [
        {
          id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', role: 'operateur', sel_hex: sel,
          pin_hash_hex: hacher('482915'), actif: true, premier_acces: false,
        },
      ],
      invitations: [],
      tables: {
        tarifs_demenagement: [{ id: 'ex-module1-1', code_formule: 'FRM-KVL-001', designation: 'Studio', version_enregistrement: 1 }],
        missions_demenagement: [],
      },
      tombstones: [],
    };
    statut = await harnais.json<Statut>('demarrer_serveur_wifi', { port: 0, snapshotJson: JSON.stringify(snapshot) });
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
  });

  it('sert l’interface avec le marqueur, hors contexte sécurisé, et la page pour rejoindre l’équipe', async () => {
    expect(statut.actif).toBe(true);
    const contexte = await chromium.nouveauContexte({ viewport: { width: 390, height: 844 } });
    const page = await contexte.newPage();
    await page.goto(`http://equipe.lan:${statut.port}/`);
    await page.getByTestId('page-rejoindre').waitFor();
    const faits = await page.evaluate(() => ({
      marqueur: document.querySelector('meta[name="tavrin-wifi-host"]')?.getAttribute('content') ?? null,
      securise: window.isSecureContext,
      subtle: typeof globalThis.crypto?.subtle,
    }));
    expect(faits).toEqual({ marqueur: '1', securise: false, subtle: 'undefined' });
    mkdirSync(dossierCaptures, { recursive: true });
    await page.screenshot({ path: join(dossierCaptures, 'lan-telephone-rejoindre.png') });
    await contexte.close();
  });

  it('sert le module de dérivation et son travailleur, qui donnent au téléphone les chiffres du poste principal', async () => {
    const app = readdirSync(join(racineProjet, 'dist/app'));
    const travailleur = app.find((f) => /^derivation\.worker-.*\.js$/.test(f));
    const module = app.find((f) => f.endsWith('.wasm'));
    expect(travailleur && module).toBeTruthy();
    const contexte = await chromium.nouveauContexte();
    const page = await contexte.newPage();
    await page.goto(`http://equipe.lan:${statut.port}/`);
    const resultat = await page.evaluate(
      async ({ travailleur, module }) => {
        const wasm = await fetch(`/app/${module}`);
        // The worker as the interface starts it: a module worker from the program's own files.
        const worker = new Worker(`/app/${travailleur}`, { type: 'module' });
        const messages: unknown[] = [];
        const fini = new Promise<void>((resoudre, rejeter) => {
          worker.onerror = () => rejeter(new Error('travailleur en échec'));
          worker.onmessage = (e: MessageEvent<{ type: string; octets?: Uint8Array }>) => {
            messages.push(e.data.type === 'resultat' ? Array.from(e.data.octets ?? [], (o) => o.toString(16).padStart(2, '0')).join('') : e.data);
            if (e.data.type === 'resultat') resoudre();
          };
        });
        const sel = Uint8Array.from('00112233445566778899aabbccddeeff'.match(/../g) ?? [], (h) => parseInt(h, 16));
        worker.postMessage({ id: 1, motDePasse: new TextEncoder().encode('482915'), sel, iterations: 600_000, longueur: 32 });
        await fini;
        worker.terminate();
        return { type: wasm.headers.get('content-type'), debut: Array.from(new Uint8Array(await wasm.arrayBuffer()).slice(0, 4)), messages };
      },
      { travailleur, module },
    );
    expect(resultat).toEqual({ type: 'application/wasm', debut: [0, 0x61, 0x73, 0x6d], messages: [{ type: 'pret' }, hacher('482915')] });
    await contexte.close();
  });

  it('connecte un opérateur, lui sert les données et transmet sa modification au poste principal', async () => {
    const contexte = await chromium.nouveauContexte();
    const page = await contexte.newPage();
    await page.goto(`http://equipe.lan:${statut.port}/`);
    const echange = await page.evaluate(async (pinHash) => {
      const json = async (r: Response) => ({ statut: r.status, corps: (await r.json()) as Record<string, unknown> });
      const salt = await json(await fetch('/api/wifi/salt?identifiant=AWA'));
      const login = await json(
        await fetch('/api/wifi/login', { method: 'POST', body: JSON.stringify({ identifiant: 'awa', pin_hash_hex: pinHash, device_label: 'Téléphone Awa' }) }),
      );
      const jeton = String(login.corps.token ?? '');
      const auth = { Authorization: `Bearer ${jeton}` };
      const snapshot = await json(await fetch('/api/wifi/snapshot', { headers: auth }));
      const mutation = {
        type: 'upsert', table: 'missions_demenagement', op_uuid: 'op-tel-1', base_version: 0,
        record: { id: 'mission-tel-1', numero_mission: 'MIS-2026-0042', nom_client: 'Famille Ndalavo' },
      };
      const envoi = await json(await fetch('/api/wifi/mutate', { method: 'POST', headers: auth, body: JSON.stringify(mutation) }));
      const renvoi = await json(await fetch('/api/wifi/mutate', { method: 'POST', headers: auth, body: JSON.stringify(mutation) }));
      const suppression = await json(
        await fetch('/api/wifi/mutate', {
          method: 'POST', headers: auth,
          body: JSON.stringify({ type: 'delete', table: 'tarifs_demenagement', op_uuid: 'op-tel-2', id: 'ex-module1-1' }),
        }),
      );
      return { salt, login: { statut: login.statut, jetonLong: jeton.length }, snapshot, envoi, renvoi, suppression, jeton };
    }, hacher('482915'));

    expect(echange.salt).toEqual({ statut: 200, corps: expect.objectContaining({ ok: true, sel_hex: sel }) });
    expect(echange.login).toEqual({ statut: 200, jetonLong: 64 });
    expect(echange.snapshot.statut).toBe(200);
    expect(echange.snapshot.corps).toMatchObject({ ok: true, tables: { tarifs_demenagement: [{ id: 'ex-module1-1' }] } });
    expect(echange.envoi).toMatchObject({ statut: 200, corps: { ok: true, record: { id: 'mission-tel-1', version_enregistrement: 1 } } });
    expect(echange.renvoi.statut).toBe(200);
    // An operator may not delete.
    expect(echange.suppression.statut).toBe(403);

    // The main device pulls the change once, and sees the session by its fingerprint only.
    const tirage = await harnais.json<{ mutations: { op_uuid: string }[]; sessions: { token: string }[] }>('tirer_mutations_wifi');
    expect(tirage.mutations.map((m) => m.op_uuid)).toEqual(['op-tel-1']);
    expect(tirage.sessions).toHaveLength(1);
    expect(tirage.sessions[0]!.token).not.toBe(echange.jeton);
    expect((await harnais.json<{ mutations: unknown[] }>('tirer_mutations_wifi')).mutations).toEqual([]);

    // Revoking by that handle signs the phone out.
    expect((await harnais.commande('revoquer_session_wifi', { token: tirage.sessions[0]!.token })).ok).toBe(true);
    const apres = await page.evaluate(async (jeton) => {
      const r = await fetch('/api/wifi/snapshot', { headers: { Authorization: `Bearer ${jeton}` } });
      return { statut: r.status, corps: (await r.json()) as Record<string, unknown> };
    }, echange.jeton);
    expect(apres).toEqual({ statut: 401, corps: { erreur: 'Session révoquée par le Propriétaire.', ok: false } });
    await contexte.close();
  });
});
