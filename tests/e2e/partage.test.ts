import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page, Response } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { EcranModulePage } from '../navigateur/modeles/module';
import { Espace } from '../navigateur/modeles/espace';
import { dossierCaptures, lancerChromium, type Navigateur } from '../navigateur/outils';
import { attendreQue, attendreTexte, installerProprietaireAvecExemples } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// The whole team chain: the owner's real window (WebKitWebDriver under Xvfb) shares its data
// over the LAN server of the real core; a phone page in Chromium, from a plain-HTTP name, joins
// with the invitation and works on the owner's records. Then the owner's program is killed
// with SIGKILL while a phone's change is between the server and the owner's store.

const TABLE = 'caisse_demenagement';
const PIN_PROPRIETAIRE = '246810';

interface EtatMagasin {
  /** Rows of the table with the id asked for. */
  fiches: number;
  /** "<utilisateur> <action>" of the journal entries aimed at that record. */
  journal: string[];
  libelles: string[];
  /** The piece number the main device stored for the record (its own, not a phone's provisional one). */
  numero?: string;
}

/** Reads the owner's IndexedDB store from inside the window. */
function lireMagasin(fenetre: Fenetre, id: string): Promise<EtatMagasin> {
  return fenetre.executerAsync<EtatMagasin>(
    `const [table, id, fini] = arguments;
    const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
    ouverture.onerror = () => fini({ fiches: -1, journal: [String(ouverture.error)], libelles: [] });
    ouverture.onsuccess = () => {
      const base = ouverture.result;
      const tx = base.transaction([table, 'journal'], 'readonly');
      const fiches = tx.objectStore(table).getAll();
      const journal = tx.objectStore('journal').index('cible').getAll(table + ':' + id);
      tx.oncomplete = () => {
        base.close();
        fini({
          fiches: fiches.result.filter((f) => f.id === id).length,
          journal: journal.result.map((e) => e.utilisateur + ' ' + e.action),
          libelles: fiches.result.map((f) => f.libelle_operation),
          numero: fiches.result.find((f) => f.id === id)?.numero_piece,
        });
      };
    };`,
    TABLE,
    id,
  );
}

/** The server's state file under the owner's home folder (the per-user data folder). */
function lireEtatServeur(home: string): { mutations: { op_uuid?: string; record?: { id?: string } }[]; comptes_maj?: unknown } | null {
  const dossier = join(home, '.local', 'share');
  const chemin = readdirSync(dossier, { recursive: true, encoding: 'utf8' }).find((f) => f.endsWith('wifi_state.json'));
  return chemin ? JSON.parse(readFileSync(join(dossier, chemin), 'utf8')) : null;
}

const enAttente = (home: string, id: string) => (lireEtatServeur(home)?.mutations ?? []).some((m) => m.record?.id === id);

const lignesProprietaire = (fenetre: Fenetre) =>
  fenetre.executer<string>(`return [...document.querySelectorAll('[data-testid="ligne-module"]')].map((l) => l.textContent).join('\\n')`);

async function capturer(fenetre: Fenetre, nom: string): Promise<void> {
  writeFileSync(join(dossierCaptures, nom), await fenetre.captureEcran());
}

/** Unlocks the owner's window after a start and starts sharing again; returns the port. */
async function reprendrePartage(fenetre: Fenetre): Promise<number> {
  try {
    await fenetre.attendreElement('[data-testid="ecran-connexion"]', 30_000);
    // With a member on the device the lock screen lists the accounts by id: the owner picks theirs.
    await fenetre.executer(
      `const choix = document.querySelector('[data-testid="login-identifiant"]'); choix.value = 'proprietaire'; choix.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await fenetre.saisir('[data-testid="login-pin"]', PIN_PROPRIETAIRE);
    await fenetre.cliquer('[data-testid="bouton-deverrouiller"]');
    await fenetre.attendreElement('[data-testid="accueil"]', 30_000);
    await fenetre.cliquer('[data-testid="nav-equipe"]');
    // Sharing does not come back by itself with a new start of the program.
    expect(await attendreTexte(fenetre, 'badge-wifi', /./)).toBe('Serveur Wi-Fi arrêté');
    await fenetre.cliquer('[data-testid="btn-toggle-wifi"]');
    return Number(new URL((await attendreTexte(fenetre, 'badge-wifi', /^Actif · http/)).replace('Actif · ', '')).port);
  } catch (erreur) {
    await capturer(fenetre, 'chaine-echec-redemarrage.png');
    const lu = await fenetre.executer<string>('return document.body.innerText').catch(String);
    throw new Error(`après redémarrage, la fenêtre montre « ${lu.slice(0, 600)} »`, { cause: erreur });
  }
}

async function ouvrirModuleCaisse(fenetre: Fenetre): Promise<void> {
  await fenetre.cliquer('[data-testid="nav-module5"]');
  await attendreQue(
    () => fenetre.executer<boolean>(`return !!document.querySelector('[data-testid="vue-liste"]') && !document.querySelector('[data-testid="chargement-module"]')`),
    'la liste du module chargée',
  );
}

describe('partage Wi-Fi de bout en bout : fenêtre du propriétaire et téléphone', () => {
  let fenetre: Fenetre;
  let chromium: Navigateur;
  let port = 0;
  let telephone: Page;
  /** Piece number of the line the phone shared first. */
  let numeroPartage = '';
  /** Requests the phone made to the mutation endpoint. */
  let mutations = 0;

  /** A phone page at 360 × 740 on the LAN name, as an old Android phone on the office Wi-Fi. */
  async function nouveauTelephone(chemin = '/'): Promise<Page> {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 360, height: 740 } });
    const page = await contexte.newPage();
    page.on('request', (r) => {
      if (r.url().includes('/api/wifi/mutate')) mutations++;
    });
    await page.goto(`http://equipe.lan:${port}${chemin}`);
    await page.getByTestId('page-rejoindre').waitFor();
    expect(await page.evaluate(() => window.isSecureContext)).toBe(false);
    return page;
  }

  async function seConnecter(page: Page, identifiant = 'awa', motDePasse = 'perso-awa', pin = '135790'): Promise<void> {
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill(identifiant);
    await page.getByTestId('input-rejoindre-mdp').fill(motDePasse);
    await page.getByTestId('input-rejoindre-pin').fill(pin);
    await page.getByTestId('btn-connexion-equipe').click();
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
  }

  /** The phone saves a cash-book line; resolves with the server's reply to the change. */
  async function enregistrerSurTelephone(page: Page, libelle: string): Promise<{ reponse: Promise<Response>; ecran: EcranModulePage }> {
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module5');
    await ecran.nouveau();
    await ecran.choisir('type_operation', 'Carburant gasoil camion');
    await ecran.taper('libelle_operation', libelle);
    await ecran.choisir('mode_paiement', 'Espèces');
    await ecran.taper('montant_entree', '0');
    await ecran.taper('montant_sortie', '25000');
    const reponse = page.waitForResponse((r) => r.url().includes('/api/wifi/mutate') && r.request().method() === 'POST');
    await ecran.enregistrer();
    return { reponse, ecran };
  }

  beforeAll(async () => {
    mkdirSync(dossierCaptures, { recursive: true });
    fenetre = await ouvrirFenetre();
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
  });

  afterAll(async () => {
    await chromium?.fermer();
    await fenetre?.fermer();
  });

  it("le collaborateur créé rejoint l'équipe, sa fiche arrive chez le propriétaire et au journal, puis l'appareil est révoqué", async () => {
    await installerProprietaireAvecExemples(fenetre);
    await fenetre.cliquer('[data-testid="nav-equipe"]');
    await fenetre.attendreElement('[data-testid="ecran-equipe"]');
    await fenetre.saisir('[data-testid="collab-nom"]', 'Awa Mabiala');
    await fenetre.saisir('[data-testid="collab-id"]', 'Awa');
    await fenetre.saisir('[data-testid="collab-mdp"]', 'initial1');
    await fenetre.saisir('[data-testid="collab-pin"]', '482915');
    await fenetre.executer(
      `const choix = document.querySelector('[data-testid="collab-role"]'); choix.value = 'gestionnaire'; choix.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await fenetre.cliquer('[data-testid="btn-creer-collab"]');
    const code = (await attendreTexte(fenetre, 'code-invitation-genere', /\d{6}$/, 60_000)).slice(-6);

    await fenetre.cliquer('[data-testid="btn-toggle-wifi"]');
    const base = (await attendreTexte(fenetre, 'badge-wifi', /^Actif · http/)).replace('Actif · ', '');
    expect(await attendreTexte(fenetre, 'message-equipe', /actif/)).toContain(`Partage Wi-Fi local actif sur ${base}.`);
    port = Number(new URL(base).port);
    // The invitation on display now points at the server.
    const lien = new URL((await attendreTexte(fenetre, 'lien-invitation-genere', /./)).replace('Lien exact : ', ''));
    expect(`${lien.origin}${lien.pathname}${lien.search}`).toBe(`${base.replace(/\/+$/, '')}/rejoindre-equipe?invite=${code}`);
    expect(await attendreTexte(fenetre, 'appareils-connectes', /./)).toContain('Aucun collaborateur connecté pour le moment.');

    // The phone opens the link (on the LAN name), claims the code, sets its own credentials.
    telephone = await nouveauTelephone(`/rejoindre-equipe?invite=${code}`);
    expect(await telephone.getByTestId('input-rejoindre-code').inputValue()).toBe(code);
    await telephone.screenshot({ path: join(dossierCaptures, 'chaine-rejoindre-invitation-360.png') });
    await telephone.getByTestId('btn-valider-invitation').click();
    await expect.poll(() => telephone.getByTestId('rejoindre-info').innerText()).toContain('Invitation validée pour Awa Mabiala.');
    await telephone.getByTestId('input-nouveau-mdp').fill('perso-awa');
    await telephone.getByTestId('input-confirmer-mdp').fill('perso-awa');
    await telephone.getByTestId('input-nouveau-pin').fill('135790');
    await telephone.getByTestId('input-confirmer-pin').fill('135790');
    await telephone.evaluate(() => window.scrollTo(0, 0));
    await telephone.screenshot({ path: join(dossierCaptures, 'chaine-rejoindre-premier-acces-360.png'), fullPage: true });
    await telephone.getByTestId('input-rejoindre-mdp').fill('initial1');
    await telephone.getByTestId('input-rejoindre-pin').fill('482915');
    await telephone.getByTestId('btn-connexion-equipe').click();
    const banniere = telephone.getByTestId('banniere-wifi-secondaire');
    await banniere.waitFor({ timeout: 60_000 });
    expect(await banniere.innerText()).toContain('Connecté au Wi-Fi équipe · Awa Mabiala');
    expect(await banniere.innerText()).toContain('(Gestionnaire)');
    // The workspace opens at its top, banner in view, not where the long form left the page.
    await telephone.getByTestId('accueil').waitFor();
    expect(await telephone.evaluate(() => window.scrollY)).toBe(0);
    await telephone.screenshot({ path: join(dossierCaptures, 'chaine-banniere-en-ligne-360.png') });

    // The owner's list stays open on the cash book while the phone saves there.
    await attendreTexte(fenetre, 'compte-awa', /Personnalisé/);
    await ouvrirModuleCaisse(fenetre);
    const { reponse } = await enregistrerSurTelephone(telephone, 'Gasoil tournée Bacongo');
    const acceptee = await reponse;
    expect(acceptee.status()).toBe(200);
    const { id } = ((await acceptee.json()) as { record: { id: string } }).record;
    const debut = Date.now();
    await attendreQue(async () => (await lignesProprietaire(fenetre)).includes('Gasoil tournée Bacongo'), 'la fiche dans la liste du propriétaire', 10_000);
    console.info(`fiche du téléphone visible chez le propriétaire après ${Date.now() - debut} ms`);
    const magasin = await lireMagasin(fenetre, id);
    expect(magasin).toMatchObject({ fiches: 1, journal: ['awa CREATION'] });
    // The main device replaced the phone's provisional piece number with its own.
    numeroPartage = magasin.numero ?? '';
    expect(numeroPartage).toMatch(/^CAI-\d{4}-\d{4}$/);

    await fenetre.cliquer('[data-testid="nav-journal"]');
    await fenetre.attendreElement('[data-testid="journal-table"] tbody tr');
    const journal = await fenetre.executer<string[]>(
      `return [...document.querySelectorAll('[data-testid="journal-table"] tbody tr')].map((l) => [...l.cells].slice(1, 4).map((c) => c.textContent).join(' | '))`,
    );
    expect(journal).toContain(`awa | CREATION | ${TABLE}:${id}`);

    // The connected devices, at desktop and at phone size, then the revocation.
    await fenetre.cliquer('[data-testid="nav-equipe"]');
    const appareils = await attendreTexte(fenetre, 'appareils-connectes', /Révoquer cet appareil/);
    expect(appareils).toContain('Appareils secondaires connectés (1)');
    expect(appareils).toContain('Awa Mabiala (awa)');
    await capturer(fenetre, 'chaine-equipe-bureau.png');
    // At phone size: nothing wider than the screen; the stacked rows name their columns.
    const taille = await fenetre.redimensionner(360, 740);
    await fenetre.attendreInterface();
    const debordement = await fenetre.executer<number>('return document.documentElement.scrollWidth - document.documentElement.clientWidth');
    const libelles = await fenetre.executer<string>(
      `return getComputedStyle(document.querySelector('[data-testid="appareils-connectes"] td'), '::before').content`,
    );
    await capturer(fenetre, 'chaine-equipe-360.png');
    for (const [carte, nom] of [['carte-collaborateur', 'formulaire'], ['bloc-invitation', 'invitation'], ['carte-comptes', 'comptes']]) {
      await fenetre.executer(`document.querySelector('[data-testid="${carte}"]').scrollIntoView()`);
      await fenetre.attendreInterface();
      await capturer(fenetre, `chaine-equipe-360-${nom}.png`);
    }
    await fenetre.redimensionner(taille.largeur, taille.hauteur);
    await fenetre.executer('window.scrollTo(0, 0)');
    await fenetre.attendreInterface();
    expect(debordement).toBeLessThanOrEqual(0);
    expect(libelles).toContain('Collaborateur');

    await fenetre.cliquer('[data-testid="appareils-connectes"] button.tavrin-danger');
    // The message line ends with its "Fermer" button.
    expect(await attendreTexte(fenetre, 'message-equipe', /révoqué/)).toMatch(/^Appareil « awa \(.+\) » déconnecté et révoqué immédiatement\.Fermer$/);
    await telephone.getByTestId('page-rejoindre').waitFor({ timeout: 60_000 });
    expect(await telephone.getByTestId('rejoindre-erreur').innerText()).toBe('Session révoquée par le Propriétaire.');
    await telephone.getByTestId('onglet-connexion').click();
    await telephone.screenshot({ path: join(dossierCaptures, 'chaine-rejoindre-connexion-360.png'), fullPage: true });
  }, 300_000);

  it("en formation, le téléphone travaille sur son propre magasin ; en sortant, il retrouve les données partagées", async () => {
    await seConnecter(telephone);
    await new Espace(telephone).ouvrirMenuPlus();
    await telephone.getByTestId('plus-formation').click();
    await telephone.getByTestId('entrainer-module5').click();
    await telephone.getByTestId('banniere-formation').waitFor();
    const ecran = new EcranModulePage(telephone);
    await ecran.attendreListe();
    expect(await ecran.lignes().count()).toBe(0);
    const avant = mutations;
    await ecran.nouveau();
    await ecran.choisir('type_operation', 'Carburant gasoil camion');
    await ecran.taper('libelle_operation', 'Exercice de formation');
    await ecran.choisir('mode_paiement', 'Espèces');
    await ecran.taper('montant_entree', '0');
    await ecran.taper('montant_sortie', '1000');
    await ecran.enregistrerEtRevenir();
    // The narrow list shows the piece number, not the reason; it is drawn again after the save.
    await expect.poll(() => ecran.lignes().count()).toBe(1);
    // In the phone's own store, marked as training; nothing went to the server.
    const local = await telephone.evaluate(
      (table) =>
        new Promise<unknown[]>((resoudre, rejeter) => {
          const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
          ouverture.onerror = () => rejeter(ouverture.error);
          ouverture.onsuccess = () => {
            const lecture = ouverture.result.transaction(table).objectStore(table).getAll();
            lecture.onsuccess = () =>
              resoudre(lecture.result.map((f: Record<string, unknown>) => [f['libelle_operation'], f['est_formation'], f['numero_piece']]));
          };
        }),
      TABLE,
    );
    expect(local).toEqual([['Exercice de formation', true, expect.stringMatching(/^CAI-/)]]);
    const numeroFormation = String((local[0] as unknown[])[2]);
    expect(await ecran.ligne(numeroFormation).count()).toBe(1);

    await telephone.getByTestId('banniere-formation').getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
    await ecran.ouvrir('module5');
    await ecran.ligne(numeroPartage).waitFor();
    // The training line is gone. Training numbers have their own series, so its number may be the shared line's.
    expect(await ecran.ligne(numeroFormation).count()).toBe(numeroFormation === numeroPartage ? 1 : 0);
    // Two more refreshes of the phone (a queued change would be sent by them): still nothing
    // sent, nothing at the owner's.
    for (let i = 0; i < 2; i++) await telephone.waitForResponse((r) => r.url().includes('/api/wifi/snapshot'), { timeout: 30_000 });
    expect(mutations).toBe(avant);
    expect((await lireMagasin(fenetre, '')).libelles).not.toContain('Exercice de formation');
  }, 120_000);

  it('SIGKILL juste après l’acceptation par le serveur : la fiche arrive une seule fois au redémarrage', async () => {
    const { reponse } = await enregistrerSurTelephone(telephone, 'Gasoil avant coupure');
    const acceptee = await reponse;
    expect(acceptee.status()).toBe(200);
    await fenetre.tuer();
    const id = ((await acceptee.json()) as { record: { id: string } }).record.id;
    console.info(`arrêt brutal après l'acceptation : changement encore en file dans l'état du serveur = ${enAttente(fenetre.home, id)}`);

    // The phone keeps working offline meanwhile.
    const banniere = telephone.getByTestId('banniere-wifi-secondaire');
    await expect.poll(() => banniere.getAttribute('data-en-ligne'), { timeout: 15_000 }).toBe('non');
    await telephone.screenshot({ path: join(dossierCaptures, 'chaine-banniere-hors-ligne-360.png') });

    await fenetre.redemarrer();
    port = await reprendrePartage(fenetre);
    // Back on its own port: the phone's open page finds the server again by itself.
    expect(port).toBe(fenetre.portWifi);
    await expect.poll(() => banniere.getAttribute('data-en-ligne'), { timeout: 30_000 }).toBe('oui');
    await attendreQue(() => !enAttente(fenetre.home, id), 'acquittement du changement repris');
    expect(await lireMagasin(fenetre, id)).toMatchObject({ fiches: 1, journal: ['awa CREATION'] });

    // The personal credentials chosen at the first access still open a session.
    telephone = await nouveauTelephone();
    await seConnecter(telephone);
  }, 180_000);

  it('SIGKILL dès que la fiche paraît dans la liste du propriétaire : toujours une seule fois', async () => {
    await ouvrirModuleCaisse(fenetre);
    const { reponse } = await enregistrerSurTelephone(telephone, 'Gasoil après tirage');
    const id = ((await (await reponse).json()) as { record: { id: string } }).record.id;
    await attendreQue(async () => (await lignesProprietaire(fenetre)).includes('Gasoil après tirage'), 'la fiche dans la liste du propriétaire', 10_000);
    await fenetre.tuer();
    console.info(`arrêt brutal après l'affichage : changement encore en file (non acquitté) = ${enAttente(fenetre.home, id)}`);

    await fenetre.redemarrer();
    port = await reprendrePartage(fenetre);
    await attendreQue(() => !enAttente(fenetre.home, id), 'acquittement du changement repris');
    const magasin = await lireMagasin(fenetre, id);
    expect(magasin).toMatchObject({ fiches: 1, journal: ['awa CREATION'] });
    expect(magasin.libelles.filter((l) => l === 'Gasoil avant coupure')).toHaveLength(1);
    expect(magasin.libelles).not.toContain('Exercice de formation');
    await ouvrirModuleCaisse(fenetre);
    expect((await lignesProprietaire(fenetre)).split('Gasoil après tirage')).toHaveLength(2);
  }, 180_000);

  it('SIGKILL juste après un premier accès : les accès personnels du collaborateur restent valables', async () => {
    await fenetre.cliquer('[data-testid="nav-equipe"]');
    await fenetre.attendreElement('[data-testid="ecran-equipe"]');
    await fenetre.saisir('[data-testid="collab-nom"]', 'Paul Okemba');
    await fenetre.saisir('[data-testid="collab-id"]', 'paul');
    await fenetre.saisir('[data-testid="collab-mdp"]', 'initial2');
    await fenetre.saisir('[data-testid="collab-pin"]', '362514');
    await fenetre.cliquer('[data-testid="btn-creer-collab"]');
    const code = (await attendreTexte(fenetre, 'message-equipe', /Invitation \d{6}/)).match(/Invitation (\d{6})/)![1]!;

    const page = await nouveauTelephone(`/rejoindre-equipe?invite=${code}`);
    await page.getByTestId('btn-valider-invitation').click();
    await expect.poll(() => page.getByTestId('rejoindre-info').innerText()).toContain('Invitation validée pour Paul Okemba.');
    await page.getByTestId('input-nouveau-mdp').fill('perso-paul');
    await page.getByTestId('input-confirmer-mdp').fill('perso-paul');
    await page.getByTestId('input-nouveau-pin').fill('908172');
    await page.getByTestId('input-confirmer-pin').fill('908172');
    await page.getByTestId('input-rejoindre-mdp').fill('initial2');
    await page.getByTestId('input-rejoindre-pin').fill('362514');
    const connexion = page.waitForResponse((r) => r.url().includes('/api/wifi/login'));
    await page.getByTestId('btn-connexion-equipe').click();
    expect((await connexion).status()).toBe(200);
    await fenetre.tuer();
    const etat = lireEtatServeur(fenetre.home);
    const paul = (Array.isArray(etat?.comptes_maj) ? (etat.comptes_maj as { identifiant?: string; premier_acces?: boolean }[]) : []).find((c) => c.identifiant === 'paul');
    console.info(`arrêt brutal après le premier accès : compte modifié encore à remettre dans l'état du serveur = ${paul?.premier_acces === false}`);
    await page.close();

    await fenetre.redemarrer();
    port = await reprendrePartage(fenetre);
    // The owner's store gets the personal credentials, and the phone signs in with them.
    await attendreTexte(fenetre, 'compte-paul', /Personnalisé/);
    const telephonePaul = await nouveauTelephone();
    await seConnecter(telephonePaul, 'paul', 'perso-paul', '908172');
    expect(await telephonePaul.getByTestId('banniere-wifi-secondaire').innerText()).toContain('Paul Okemba (Opérateur)');
  }, 180_000);
});
