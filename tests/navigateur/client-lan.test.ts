import { pbkdf2Sync } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { dossierCaptures, lancerChromium, type Navigateur } from './outils';

// A phone on the office Wi-Fi, through the real LAN server of the command harness, from a
// plain-HTTP name: joining with an invitation, first access, working on the owner's records,
// the offline queue and revocation.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string, s = sel) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(s, 'hex'), 600_000, 32, 'sha256').toString('hex');

const mission = {
  id: 'mis-1', numero_mission: 'MIS-2026-0001', date_mission: '12/12/2026', creneau: 'Journée complète', nom_client: 'Famille Ndalavo',
  trajet_resume: 'Poto-Poto -> Bacongo', code_formule: 'FRM-KVL-001', nb_manoeuvres: 3, km_estimes: 12, statut: 'Planifiée', version_enregistrement: 1,
};

function snapshot(roleAwa: string, comptesAwa: Record<string, unknown> = {}) {
  return {
    app_nom: 'TAVRIN Movara', app_version: '1.0.1', identifiant_paquet: 'com.tavrin.movara',
    structure: { nomOrganisme: 'Déménageurs du Pool' },
    comptes: [
      {
        id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa Mabiala', sel_hex: sel, pin_hash_hex: hacher('482915'),
        mot_de_passe_hash_hex: hacher('initial1'), actif: true, premier_acces: true, ...comptesAwa, role: roleAwa,
      },
    ],
    invitations: [{ code: '123456', statut: 'active', expire_le_ms: Date.now() + 15 * 60_000, collaborateur_id: 'c-awa', identifiant: 'awa' }],
    tables: {
      tarifs_demenagement: [{ id: 'tar-1', code_formule: 'FRM-KVL-001', designation: 'Studio', version_enregistrement: 1 }],
      missions_demenagement: [mission],
    },
    tombstones: [],
  };
}

interface Statut {
  actif: boolean;
  port: number;
}
interface Tirage {
  mutations: { op_uuid: string; type: string; record?: Record<string, unknown> }[];
  comptes_maj: Record<string, unknown>[] | null;
  sessions: { token: string }[];
}

async function connecter(page: Page, mdp: string, pin: string) {
  await page.getByTestId('input-rejoindre-mdp').fill(mdp);
  await page.getByTestId('input-rejoindre-pin').fill(pin);
  await page.getByTestId('btn-connexion-equipe').click();
}

describe('téléphone collaborateur sur le serveur Wi-Fi local', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let port: number;
  let page: Page;
  /** Awa's account as the main device stores it after her first access. */
  let compteAwa: Record<string, unknown> = {};
  const adresse = () => `http://equipe.lan:${port}`;

  beforeAll(async () => {
    harnais = lancerHarnais();
    port = (await harnais.json<Statut>('demarrer_serveur_wifi', { port: 0, snapshotJson: JSON.stringify(snapshot('operateur')) })).port;
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    const contexte = await chromium.nouveauContexte({ viewport: { width: 390, height: 844 } });
    page = await contexte.newPage();
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
  });

  it('montre les deux onglets de la page pour rejoindre, hors contexte sécurisé', async () => {
    await page.goto(`${adresse()}/rejoindre-equipe?invite=12-3456`);
    await page.getByTestId('page-rejoindre').waitFor();
    expect(await page.evaluate(() => window.isSecureContext)).toBe(false);
    expect(await page.getByTestId('input-rejoindre-code').inputValue()).toBe('123456');
    expect(await page.getByTestId('page-rejoindre').innerText()).toContain('TAVRIN Movara · Déménageurs du Pool');
    mkdirSync(dossierCaptures, { recursive: true });
    await page.screenshot({ path: join(dossierCaptures, 'lan-rejoindre-invitation.png') });

    await page.getByTestId('input-rejoindre-code').fill('12345');
    await page.getByTestId('btn-valider-invitation').click();
    expect(await page.getByTestId('rejoindre-erreur').innerText()).toBe("Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.");

    await page.getByTestId('onglet-connexion').click();
    expect(await page.locator('h1').innerText()).toBe('Connexion collaborateur');
    await page.getByTestId('input-rejoindre-identifiant').fill('inconnu');
    await page.getByTestId('input-rejoindre-pin').fill('111111');
    await page.getByTestId('btn-connexion-equipe').click();
    await expect.poll(() => page.getByTestId('rejoindre-erreur').innerText()).toBe("Identifiant collaborateur introuvable sur l'appareil maître.");
    await page.screenshot({ path: join(dossierCaptures, 'lan-rejoindre-connexion.png') });
  });

  it('réclame le code, impose le premier accès, puis reconnecte avec les nouveaux accès', async () => {
    await page.goto(`${adresse()}/rejoindre-equipe?invite=123456`);
    await page.getByTestId('btn-valider-invitation').click();
    await expect.poll(() => page.getByTestId('rejoindre-info').innerText()).toBe(
      'Invitation validée pour Awa Mabiala. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.',
    );
    expect(await page.getByTestId('input-rejoindre-identifiant').inputValue()).toBe('awa');
    expect(await page.getByTestId('input-rejoindre-identifiant').getAttribute('readonly')).not.toBeNull();

    await page.getByTestId('input-nouveau-mdp').fill('initial1');
    await page.getByTestId('input-confirmer-mdp').fill('initial1');
    await page.getByTestId('input-nouveau-pin').fill('135790');
    await page.getByTestId('input-confirmer-pin').fill('135790');
    await connecter(page, 'initial1', '482915');
    expect(await page.getByTestId('rejoindre-erreur').innerText()).toBe('Choisissez un mot de passe différent du mot de passe initial.');
    await page.getByTestId('input-nouveau-mdp').fill('perso-awa');
    await page.getByTestId('input-confirmer-mdp').fill('perso-awa');
    await page.getByTestId('btn-connexion-equipe').click();
    const banniere = page.getByTestId('banniere-wifi-secondaire');
    await banniere.waitFor({ timeout: 60_000 });
    expect(await banniere.innerText()).toContain('Connecté au Wi-Fi équipe · Awa Mabiala');

    // The server kept the new hashes only (never the PIN or the password) and consumed the invitation.
    const tirage = await harnais.json<Tirage & { invitations_maj: { statut: string }[] | null }>('tirer_mutations_wifi');
    const compte = tirage.comptes_maj?.[0] ?? {};
    compteAwa = compte;
    expect(compte['premier_acces']).toBe(false);
    expect(compte['sel_hex']).not.toBe(sel);
    expect(compte['pin_hash_hex']).toBe(hacher('135790', String(compte['sel_hex'])));
    expect(compte['mot_de_passe_hash_hex']).toBe(hacher('perso-awa', String(compte['sel_hex'])));
    expect(tirage.invitations_maj?.[0]?.statut).toBe('consommee');
    // The main device stores the accounts it pulled and pushes them back.
    await harnais.json('maj_snapshot_wifi', { snapshotJson: JSON.stringify(snapshot('operateur', compte)) });

    await page.getByTestId('btn-deconnexion-wifi').click();
    await expect.poll(() => page.getByTestId('rejoindre-erreur').innerText()).toBe("Vous avez été déconnecté de l'équipe.");
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill('AWA');
    await connecter(page, 'perso-awa', '135790');
    await banniere.waitFor({ timeout: 60_000 });
  });

  it('liste et modifie une fiche ; le poste principal reçoit la modification', async () => {
    await page.setViewportSize({ width: 1280, height: 900 });
    await page.getByTestId('nav-module2').waitFor();
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module2');
    expect(await ecran.lignes().count()).toBe(1);
    await ecran.modifier('Famille Ndalavo');
    await ecran.taper('nom_client', 'Famille Ndalavo-Mbemba');
    await ecran.enregistrerEtRevenir();
    await ecran.ligne('Famille Ndalavo-Mbemba').waitFor();
    const tirage = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(tirage.mutations).toHaveLength(1);
    expect(tirage.mutations[0]!.record).toMatchObject({ id: 'mis-1', nom_client: 'Famille Ndalavo-Mbemba', version_enregistrement: 2 });
  });

  it('met en file une modification hors ligne et la transmet une seule fois au retour du serveur', async () => {
    const ecran = new EcranModulePage(page);
    const etatServeur = await harnais.json<Statut>('etat_serveur_wifi');
    expect(etatServeur.actif).toBe(true);
    await harnais.commande('arreter_serveur_wifi');

    await ecran.modifier('Famille Ndalavo-Mbemba');
    await ecran.taper('nom_client', 'Famille Ndalavo (hors ligne)');
    await ecran.enregistrerEtRevenir();
    const banniere = page.getByTestId('banniere-wifi-secondaire');
    await expect.poll(() => banniere.getAttribute('data-en-ligne')).toBe('non');
    await expect.poll(() => banniere.innerText()).toContain('1 opération(s) en attente');
    await ecran.ligne('Famille Ndalavo (hors ligne)').waitFor();
    await page.screenshot({ path: join(dossierCaptures, 'lan-banniere-hors-ligne.png') });
    // The queue is in the browser's local storage, kept after the tab closes.
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('tavrin-wifi-offline-queue') ?? '[]').length)).toBe(1);

    // The main device restarts sharing on the same port, with the record as it had it.
    const repris = snapshot('operateur', compteAwa);
    repris.tables.missions_demenagement = [{ ...mission, nom_client: 'Famille Ndalavo-Mbemba', version_enregistrement: 2 }];
    await harnais.json('demarrer_serveur_wifi', { port, snapshotJson: JSON.stringify(repris) });
    await expect.poll(() => banniere.getAttribute('data-en-ligne'), { timeout: 15_000 }).toBe('oui');
    await expect.poll(() => banniere.innerText()).not.toContain('en attente');
    await page.screenshot({ path: join(dossierCaptures, 'lan-banniere-en-ligne.png') });
    // One more refresh cycle after the queue emptied (the first snapshot may close the replay's
    // own cycle): nothing is sent twice.
    for (let i = 0; i < 2; i++) await page.waitForResponse((r) => r.url().includes('/api/wifi/snapshot'), { timeout: 30_000 });
    const tirage = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(tirage.mutations.map((m) => m.record?.['nom_client'])).toEqual(['Famille Ndalavo (hors ligne)']);
    expect(await page.evaluate(() => localStorage.getItem('tavrin-wifi-offline-queue'))).toBe('[]');
  });

  it('fait d’un 409 le dialogue de conflit ; garder la version locale la force chez le poste principal', async () => {
    const ecran = new EcranModulePage(page);
    await ecran.modifier('Famille Ndalavo (hors ligne)');
    // Meanwhile the owner changed the same record on the main device.
    const bureau = snapshot('operateur', compteAwa);
    bureau.tables.missions_demenagement = [{ ...mission, nom_client: 'Version du bureau', version_enregistrement: 5 }];
    await harnais.json('maj_snapshot_wifi', { snapshotJson: JSON.stringify(bureau) });
    await ecran.taper('nom_client', 'Version du téléphone');
    await ecran.enregistrer();
    const dialogue = page.getByTestId('modal-conflit');
    await dialogue.waitFor();
    expect(await page.getByTestId('badge-conflit').innerText()).toBe('Conflit Wi-Fi (HTTP 409)');
    expect(await dialogue.innerText()).toContain('Version du bureau');
    await page.getByTestId('btn-garder-local').click();
    await dialogue.waitFor({ state: 'detached' });

    const tirage = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(tirage.mutations.map((m) => [m.record?.['nom_client'], m.record?.['version_enregistrement']])).toEqual([['Version du téléphone', 6]]);
    await harnais.json('maj_snapshot_wifi', {
      snapshotJson: JSON.stringify({ ...bureau, tables: { ...bureau.tables, missions_demenagement: [tirage.mutations[0]!.record] } }),
    });
    await page.getByTestId('btn-sync-wifi-maintenant').click();
    await ecran.ligne('Version du téléphone').waitFor();
  });

  it('refuse l’enregistrement d’un lecteur et le retire de la file', async () => {
    const ecran = new EcranModulePage(page);
    await harnais.commande('arreter_serveur_wifi');
    await ecran.modifier('Version du téléphone');
    await ecran.taper('nom_client', 'Modification du lecteur');
    await ecran.enregistrerEtRevenir();
    await ecran.ligne('Modification du lecteur').waitFor();

    // Meanwhile the owner made Awa a reader.
    const lecteur = snapshot('lecteur', compteAwa);
    lecteur.tables.missions_demenagement = [{ ...mission, nom_client: 'Version du téléphone', version_enregistrement: 6 }];
    await harnais.json('demarrer_serveur_wifi', { port, snapshotJson: JSON.stringify(lecteur) });
    const banniere = page.getByTestId('banniere-wifi-secondaire');
    await expect.poll(() => banniere.innerText(), { timeout: 15_000 }).toContain('(Lecteur)');
    await expect.poll(() => banniere.innerText()).not.toContain('en attente');
    await ecran.ligne('Version du téléphone').waitFor();
    expect(await ecran.ligne('Modification du lecteur').count()).toBe(0);
    expect((await harnais.json<Tirage>('tirer_mutations_wifi')).mutations).toEqual([]);
  });

  it('ramène la page pour rejoindre avec la raison du serveur quand le propriétaire révoque l’appareil', async () => {
    const { sessions } = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(sessions).toHaveLength(1);
    await harnais.commande('revoquer_session_wifi', { token: sessions[0]!.token });
    await page.getByTestId('page-rejoindre').waitFor({ timeout: 15_000 });
    expect(await page.getByTestId('rejoindre-erreur').innerText()).toBe('Session révoquée par le Propriétaire.');
    expect(await page.evaluate(() => sessionStorage.getItem('tavrin-wifi-secondary-token'))).toBeNull();
  });

  it('garde la file à la fermeture de l’onglet et la rejoue après la connexion suivante', async () => {
    const operateur = snapshot('operateur', compteAwa);
    operateur.tables.missions_demenagement = [{ ...mission, nom_client: 'Version du téléphone', version_enregistrement: 6 }];
    await harnais.json('maj_snapshot_wifi', { snapshotJson: JSON.stringify(operateur) });
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill('awa');
    await connecter(page, 'perso-awa', '135790');
    await page.getByTestId('nav-module2').waitFor({ timeout: 60_000 });
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module2');
    await harnais.commande('arreter_serveur_wifi');
    await ecran.modifier('Version du téléphone');
    await ecran.taper('nom_client', 'Saisie avant fermeture');
    await ecran.enregistrerEtRevenir();
    await expect.poll(() => page.getByTestId('banniere-wifi-secondaire').innerText()).toContain('1 opération(s) en attente');
    const contexte = page.context();
    await page.close();

    await harnais.json('demarrer_serveur_wifi', { port, snapshotJson: JSON.stringify(operateur) });
    page = await contexte.newPage();
    await page.goto(adresse());
    await page.getByTestId('page-rejoindre').waitFor();
    expect(await page.evaluate(() => JSON.parse(localStorage.getItem('tavrin-wifi-offline-queue') ?? '[]').length)).toBe(1);
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill('awa');
    await connecter(page, 'perso-awa', '135790');
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tavrin-wifi-offline-queue')), { timeout: 15_000 }).toBe('[]');
    const tirage = await harnais.json<Tirage>('tirer_mutations_wifi');
    expect(tirage.mutations.map((m) => m.record?.['nom_client'])).toEqual(['Saisie avant fermeture']);
  });

  it('déconnecte après 5 minutes sans saisie avec son propre texte', async () => {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const telephone = await contexte.newPage();
    await telephone.clock.install();
    await telephone.goto(adresse());
    await telephone.getByTestId('onglet-connexion').click();
    await telephone.getByTestId('input-rejoindre-identifiant').fill('awa');
    await connecter(telephone, 'perso-awa', '135790');
    await telephone.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    await telephone.clock.runFor(4 * 60_000);
    expect(await telephone.getByTestId('banniere-wifi-secondaire').isVisible()).toBe(true);
    await telephone.clock.runFor(60_000 + 15_000);
    await telephone.getByTestId('page-rejoindre').waitFor();
    expect(await telephone.getByTestId('rejoindre-erreur').innerText()).toBe("Session Wi-Fi expirée après 5 minutes d'inactivité.");
    await contexte.close();
  });
});
