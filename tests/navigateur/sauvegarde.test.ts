import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { CATALOGUE } from '../../ui/records/catalogue';
import { Assistant } from './modeles/assistant';
import { Donnees, lireTablesDeLaBase } from './modeles/donnees';
import { Espace } from './modeles/espace';
import { ecrireDansLaBase } from './modeles/magasin';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// Encrypted backup and sync packets as a user does them, between fresh browser profiles, on
// the built interface with Chromium's real IndexedDB, WebCrypto and downloads.

const banc = bancNavigateur(servirDist);

beforeAll(async () => {
  mkdirSync(dossierCaptures, { recursive: true });
});

const TABLES = CATALOGUE.map((m) => m.table);

/** A fresh profile with its owner signed in, on the settings screen. */
async function nouvelAppareil(exemples: boolean): Promise<{ page: Page; donnees: Donnees; fermer(): Promise<void> }> {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 860 }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  if (exemples) {
    await page.getByTestId('charger-exemples-accueil').click();
    await expect.poll(() => new Espace(page).total()).toBe(15);
  }
  const donnees = new Donnees(page);
  await donnees.ouvrirParametres();
  return { page, donnees, fermer: () => contexte.close() };
}

describe('sauvegarde chiffrée et paquets', () => {
  it('exporte une sauvegarde puis la restaure dans un profil neuf', async () => {
    const a = await nouvelAppareil(true);
    // The key and AES-GCM run in the encryption worker, off the page's thread.
    const travailleurs: string[] = [];
    a.page.on('worker', (w) => travailleurs.push(w.url()));
    await a.page.getByTestId('param-nom-org').fill('Déménageurs du Pool');
    await a.page.getByTestId('btn-sauver-structure').click();
    await a.page.getByTestId('btn-exporter-sauvegarde').click();
    await a.donnees.dialogueSauvegarde().waitFor();
    expect(await a.donnees.dialogueSauvegarde().locator('h2').innerText()).toBe('Exporter une sauvegarde chiffrée');
    await a.donnees.saisirPhrase('abcde');
    await expect.poll(() => a.page.getByTestId('erreur-sauvegarde').innerText()).toBe('La phrase secrète doit contenir au moins 6 caractères.');
    await a.page.screenshot({ path: join(dossierCaptures, 'sauvegarde-dialogue-export.png') });
    // Typing clears the error; Cancel closes without effect.
    await a.page.getByTestId('phrase-sauvegarde').fill('abcdef');
    expect(await a.page.getByTestId('erreur-sauvegarde').count()).toBe(0);
    await a.page.getByTestId('btn-annuler-sauvegarde').click();
    await a.donnees.dialogueSauvegarde().waitFor({ state: 'detached' });

    const fichier = await a.donnees.exporterSauvegarde('phrase du patron');
    await a.donnees.dialogueSauvegarde().waitFor({ state: 'detached' });
    expect(await a.donnees.message().innerText()).toMatch(/^Sauvegarde chiffrée AES-256-GCM créée\. Fichier « kvl-sauvegarde-\d+\.tavrin\.json » téléchargé\./);
    const tablesA = await lireTablesDeLaBase(a.page, TABLES);

    expect(travailleurs.filter((u) => u.includes('chiffrement.worker'))).toHaveLength(1);

    const b = await nouvelAppareil(false);
    b.page.on('worker', (w) => travailleurs.push(w.url()));
    await b.donnees.choisirSauvegarde(fichier);
    expect(await b.donnees.dialogueSauvegarde().locator('h2').innerText()).toBe('Restaurer une sauvegarde chiffrée');
    await b.donnees.saisirPhrase('mauvaise phrase');
    await expect.poll(() => b.page.getByTestId('erreur-sauvegarde').innerText(), { timeout: 20_000 }).toBe('Phrase secrète incorrecte ou fichier de sauvegarde invalide.');
    await b.page.screenshot({ path: join(dossierCaptures, 'sauvegarde-dialogue-restauration.png') });
    await b.donnees.saisirPhrase('phrase du patron');
    await b.donnees.dialogueSauvegarde().waitFor({ state: 'detached', timeout: 20_000 });
    expect(await b.donnees.message().innerText()).toContain('Sauvegarde restaurée : 5 module(s), 15 fiche(s).');
    // One worker for the wrong phrase, one for the right one.
    expect(travailleurs.filter((u) => u.includes('chiffrement.worker'))).toHaveLength(3);
    expect(await lireTablesDeLaBase(b.page, TABLES)).toEqual(tablesA);
    expect(await b.page.getByTestId('param-nom-org').inputValue()).toBe('Déménageurs du Pool');
    await b.page.getByTestId('nav-accueil').click();
    await expect.poll(() => new Espace(b.page).total()).toBe(15);
    await a.fermer();
    await b.fermer();
  });

  it('échange des paquets, trois fiches changées des deux côtés : trancher, reporter, revenir en arrière', async () => {
    const a = await nouvelAppareil(true);
    const b = await nouvelAppareil(false);
    await b.donnees.importerPaquet(await a.donnees.exporterPaquet());
    await expect.poll(() => b.donnees.messageEquipe().innerText()).toBe('Synchronisation : 15 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');

    // The same records changed on both devices to version 2: one per module of the first three.
    const changes = [];
    for (const [n, module] of CATALOGUE.slice(0, 3).entries()) {
      const [origine] = (await lireTablesDeLaBase(a.page, [module.table]))[module.table]!.filter((e) => e['id'] === `ex-module${n + 1}-1`);
      const champ = module.champs.find((c) => c.type === 'texte' && origine![c.cle] !== undefined)!;
      await ecrireDansLaBase(a.page, module.table, { ...origine, [champ.cle]: 'Version du bureau', version_enregistrement: 2, op_uuid: 'op-a' });
      await ecrireDansLaBase(b.page, module.table, { ...origine, [champ.cle]: 'Version du dépôt', version_enregistrement: 2, op_uuid: 'op-b' });
      changes.push({ module, champ });
    }
    const paquetA = await a.donnees.exporterPaquet();
    await b.donnees.importerPaquet(paquetA);
    await expect.poll(() => b.donnees.messageEquipe().innerText()).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 3 conflit(s) à arbitrer.');
    const dialogue = b.donnees.dialogueConflit();
    await dialogue.waitFor();
    expect(await dialogue.getByTestId('titre-conflit').innerText()).toBe('Conflit de synchronisation (3 restants)');
    const { module, champ } = changes[0]!;
    expect((await dialogue.getByTestId('fiche-conflit').innerText()).replace(/\s+/g, ' ').trim()).toBe(
      `Module : ${module.nom} · Fiche ex-module1-1 · Conflit paquet local (.json)`,
    );
    expect(await dialogue.locator('th').allInnerTexts()).toEqual(['Champ', 'Ma version locale (v2)', 'Version distante / Maître (v2)']);
    const differentes = dialogue.locator('tr[data-different="oui"]');
    expect(await differentes.count()).toBe(1);
    expect(await differentes.locator('td').allInnerTexts()).toEqual([champ.libelle, 'Version du dépôt', 'Version du bureau']);
    expect(await differentes.locator('td').first().evaluate((td) => [getComputedStyle(td).backgroundColor, getComputedStyle(td).fontWeight])).toEqual(['rgb(254, 243, 199)', '700']);
    expect(await dialogue.locator('tr[data-different="non"] td').first().evaluate((td) => getComputedStyle(td).fontWeight)).toBe('400');
    await b.page.screenshot({ path: join(dossierCaptures, 'sauvegarde-dialogue-conflit.png') });
    // On a phone the table scrolls inside the dialog and the three buttons stay on screen.
    await b.page.setViewportSize({ width: 390, height: 780 });
    await b.page.screenshot({ path: join(dossierCaptures, 'sauvegarde-dialogue-conflit-telephone.png') });
    expect(await dialogue.getByTestId('btn-garder-local').evaluate((e) => e.getBoundingClientRect().bottom <= window.innerHeight)).toBe(true);
    expect(await dialogue.getByTestId('table-conflit').evaluate((t) => t.scrollWidth <= t.parentElement!.clientWidth)).toBe(true);
    await b.page.setViewportSize({ width: 1280, height: 860 });

    await dialogue.getByTestId('btn-prendre-distant').click();
    await expect.poll(() => dialogue.getByTestId('titre-conflit').innerText()).toBe('Conflit de synchronisation (2 restants)');
    await expect.poll(() => b.donnees.messageEquipe().innerText()).toBe('Conflit résolu sur ex-module1 (version distante appliquée).');
    const resolue = (await lireTablesDeLaBase(b.page, [module.table]))[module.table]!.find((e) => e['id'] === 'ex-module1-1')!;
    expect(resolue).toMatchObject({ [champ.cle]: 'Version du bureau', version_enregistrement: 3 });
    expect(resolue['op_uuid']).not.toBe('op-a');

    // "Reporter" drops the two left, writing nothing; the same packet finds them again; Back drops them too.
    await dialogue.getByTestId('btn-reporter-conflit').click();
    await dialogue.waitFor({ state: 'detached' });
    await b.donnees.importerPaquet(paquetA);
    await expect.poll(() => b.donnees.messageEquipe().innerText()).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 2 conflit(s) à arbitrer.');
    expect(await dialogue.getByTestId('titre-conflit').innerText()).toBe('Conflit de synchronisation (2 restants)');
    await dialogue.getByTestId('btn-garder-local').click();
    await expect.poll(() => dialogue.getByTestId('titre-conflit').innerText()).toBe('Conflit de synchronisation (1 restant)');
    await b.page.evaluate(() => window.dispatchEvent(new Event('tavrin-back')));
    await dialogue.waitFor({ state: 'detached' });
    expect(await b.page.getByTestId('ecran-equipe').count()).toBe(1);

    // A takes B's settled versions without a conflict; the one dropped is still one there.
    await a.donnees.importerPaquet(await b.donnees.exporterPaquet());
    await expect.poll(() => a.donnees.messageEquipe().innerText()).toBe('Synchronisation : 0 ajouté(s), 2 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.');
    await a.donnees.dialogueConflit().getByTestId('btn-reporter-conflit').click();
    await a.donnees.dialogueConflit().waitFor({ state: 'detached' });
    await a.fermer();
    await b.fermer();
  });

  it('sans WebCrypto (page hors contexte sécurisé) : un message à la place des boutons de sauvegarde, les paquets restent', async () => {
    const a = await nouvelAppareil(true);
    // As on a plain-HTTP origin: no crypto.subtle. The session survives the reload.
    await a.page.context().addInitScript(() => Object.defineProperty(globalThis.crypto, 'subtle', { value: undefined }));
    await a.page.reload();
    await a.donnees.ouvrirParametres();
    expect(await a.page.evaluate(() => typeof crypto.subtle)).toBe('undefined');
    expect(await a.page.getByTestId('sauvegarde-indisponible').innerText()).toBe(
      "Le chiffrement AES-256-GCM n'est pas disponible sur cette connexion : faites la sauvegarde depuis l'application installée sur l'ordinateur principal.",
    );
    expect(await a.page.getByTestId('btn-exporter-sauvegarde').count()).toBe(0);
    await a.donnees.exporterPaquet();
    expect(await a.donnees.messageEquipe().innerText()).toMatch(/^Paquet de synchronisation exporté \(incluant 0 suppression\(s\)\)\. Fichier « sync-kvl-\d+\.json » téléchargé\.$/);
    await a.fermer();
  });
});
