import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { attendreQue } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// Calls a native command the way the interface does: a DOM event to the window's bridge.
const APPEL_COMMANDE = `
  const [commande, args, fini] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const id = Math.floor(Math.random() * 1e9);
  document.addEventListener('tavrin-reponse', function ecoute(e) {
    const r = JSON.parse(e.detail);
    if (r.id !== id) return;
    document.removeEventListener('tavrin-reponse', ecoute);
    fini(r);
  });
  document.dispatchEvent(new CustomEvent('tavrin-commande', { detail: JSON.stringify({ id, commande, arguments: args }) }));
`;

type Reponse = { ok: boolean; resultat?: unknown; erreur?: string };

describe('la fenêtre du programme', () => {
  let fenetre: Fenetre;

  beforeAll(async () => {
    fenetre = await ouvrirFenetre();
    await fenetre.attendreInterface();
  });

  afterAll(async () => {
    await fenetre?.fermer();
  });

  it('charge l’interface embarquée dans un contexte sécurisé', async () => {
    const page = await fenetre.executer<Record<string, unknown>>(`return {
      origine: location.origin, securise: window.isSecureContext, subtle: typeof crypto.subtle?.digest,
      uuid: typeof crypto.randomUUID, noyau: document.documentElement.dataset.tavrinNoyau,
      titre: document.title,
      canalVisible: typeof window.webkit?.messageHandlers?.tavrin }`);
    expect(page).toEqual({
      origine: 'app://localhost', securise: true, subtle: 'function', uuid: 'function', noyau: 'present',
      titre: 'TAVRIN Movara — Application hors ligne TAVRIN', canalVisible: 'undefined',
    });
    const png = await fenetre.captureEcran();
    mkdirSync(resolve('test-results'), { recursive: true });
    writeFileSync(resolve('test-results/fenetre.png'), png);
  });

  it('enregistre un fichier dans Documents par le canal de commandes', async () => {
    const contenu = Buffer.from('%PDF-1.4 essai été').toString('base64');
    const reponse = await fenetre.executerAsync<Reponse>(APPEL_COMMANDE, 'enregistrer_fichier_local', {
      dossierApp: 'TAVRIN Movara', nomFichier: 'facture-essai.pdf', contenuBase64: contenu, ouvrirApres: false,
    });
    const attendu = join(fenetre.home, 'Documents', 'TAVRIN Movara', 'facture-essai.pdf');
    expect(reponse).toEqual({ id: expect.any(Number), ok: true, resultat: attendu });
    expect(readFileSync(attendu, 'utf8')).toBe('%PDF-1.4 essai été');

    const inconnue = await fenetre.executerAsync<Reponse>(APPEL_COMMANDE, 'commande_absente', {});
    expect(inconnue.ok).toBe(false);
    expect(inconnue.erreur).toBe('Commande inconnue : commande_absente');

    const refus = await fenetre.executerAsync<Reponse>(APPEL_COMMANDE, 'ouvrir_url_externe', { url: 'https://exemple.org/' });
    expect(refus.ok).toBe(false);
    expect(refus.erreur).toContain('WhatsApp');
  });

  it('confie les liens WhatsApp au programme par défaut, sans nouvelle fenêtre', async () => {
    const lien = 'https://wa.me/242060000001?text=Devis%20%26%20facture';
    await fenetre.executer(`
      const bouton = document.createElement('button');
      bouton.id = 'essai-whatsapp';
      bouton.textContent = 'WhatsApp';
      bouton.onclick = () => window.open(arguments[0], '_blank');
      const lienCible = document.createElement('a');
      lienCible.id = 'essai-lien';
      lienCible.href = arguments[0] + '-lien';
      lienCible.target = '_blank';
      lienCible.textContent = 'lien';
      document.body.prepend(bouton, lienCible);`, lien);
    // One after the other: two launches at once may reach the log in either order.
    await fenetre.cliquer('#essai-whatsapp');
    await attendreQue(() => fenetre.ouverturesExternes().length >= 1, 'le lien du bouton confié au programme par défaut');
    await fenetre.cliquer('#essai-lien');
    await attendreQue(() => fenetre.ouverturesExternes().length >= 2, 'le lien cible confié au programme par défaut');
    expect(fenetre.ouverturesExternes()).toEqual([lien, `${lien}-lien`]);
    expect(await fenetre.poigneesFenetres()).toHaveLength(1);
    expect(await fenetre.executer<string>('return location.href')).toBe('app://localhost/index.html');
  });

  it('écrit les téléchargements de la page dans Documents, sans écraser un fichier', async () => {
    await fenetre.executer(`
      for (const i of [2, 1]) {
        const lien = document.createElement('a');
        lien.id = 'essai-telechargement-' + i;
        lien.download = 'export essai.csv';
        lien.href = URL.createObjectURL(new Blob(['ligne ' + i], { type: 'text/csv' }));
        lien.textContent = 'télécharger ' + i;
        document.body.prepend(lien);
      }`);
    const lire = (nom: string) => {
      try {
        return readFileSync(join(fenetre.home, 'Documents', nom), 'utf8');
      } catch {
        return undefined;
      }
    };
    const attendre = async (nom: string, contenu: string) => {
      for (let i = 0; i < 100 && lire(nom) !== contenu; i++) await new Promise((r) => setTimeout(r, 100));
      expect(lire(nom)).toBe(contenu);
    };
    await fenetre.cliquer('#essai-telechargement-1');
    await attendre('export essai.csv', 'ligne 1');
    await fenetre.cliquer('#essai-telechargement-2');
    await attendre('export essai (2).csv', 'ligne 2');
    expect(lire('export essai.csv')).toBe('ligne 1');
    expect(await fenetre.executer<string>('return location.href')).toBe('app://localhost/index.html');
  });

  it('lit un fichier choisi et écrit dans le presse-papiers', async () => {
    await fenetre.executer(`
      const fichier = document.createElement('input');
      fichier.type = 'file';
      fichier.id = 'essai-fichier';
      const copier = document.createElement('button');
      copier.id = 'essai-copier';
      copier.textContent = 'Copier';
      copier.onclick = () => navigator.clipboard.writeText('Code invitation 482915').then(() => { copier.dataset.copie = 'oui'; });
      document.body.prepend(fichier, copier);`);

    const image = join(fenetre.home, 'logo été.png');
    writeFileSync(image, Buffer.from('89504e470d0a1a0a', 'hex'));
    await fenetre.saisir('#essai-fichier', image);
    const choisi = await fenetre.executerAsync<unknown>(`
      const fini = arguments[0];
      const f = document.getElementById('essai-fichier').files[0];
      f.arrayBuffer().then((b) => fini({ nom: f.name, octets: b.byteLength }));`);
    expect(choisi).toEqual({ nom: 'logo été.png', octets: 8 });

    await fenetre.cliquer('#essai-copier');
    const copie = await fenetre.executerAsync<unknown>(`
      const fini = arguments[0];
      const attendre = () => document.getElementById('essai-copier').dataset.copie === 'oui'
        ? navigator.clipboard.readText().then(fini, (e) => fini('erreur ' + e)) : setTimeout(attendre, 50);
      attendre();`);
    expect(copie).toBe('Code invitation 482915');
  });

  it('garde IndexedDB et localStorage après un redémarrage du programme', async () => {
    const ecrit = await fenetre.executerAsync<string>(`
      const fini = arguments[arguments.length - 1];
      localStorage.setItem('tavrin-essai', 'persistant');
      const ouverture = indexedDB.open('essai-persistance', 1);
      ouverture.onupgradeneeded = () => ouverture.result.createObjectStore('t', { keyPath: 'id' });
      ouverture.onerror = () => fini('erreur ' + ouverture.error);
      ouverture.onsuccess = () => {
        const tx = ouverture.result.transaction('t', 'readwrite');
        tx.objectStore('t').put({ id: 'a', valeur: 'Déménagement' });
        tx.oncomplete = () => { ouverture.result.close(); fini('ok'); };
        tx.onerror = () => fini('erreur ' + tx.error);
      };`);
    expect(ecrit).toBe('ok');

    await fenetre.redemarrer();
    await fenetre.attendreInterface();
    const relu = await fenetre.executerAsync<unknown>(`
      const fini = arguments[arguments.length - 1];
      const ouverture = indexedDB.open('essai-persistance', 1);
      ouverture.onsuccess = () => {
        const lecture = ouverture.result.transaction('t').objectStore('t').get('a');
        lecture.onsuccess = () => fini({ idb: lecture.result ?? null, ls: localStorage.getItem('tavrin-essai') });
      };
      ouverture.onerror = () => fini('erreur');`);
    expect(relu).toEqual({ idb: { id: 'a', valeur: 'Déménagement' }, ls: 'persistant' });
  });
});
