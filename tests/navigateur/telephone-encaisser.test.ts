import { pbkdf2Sync } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { appliquerMutations } from '../../ui/partage/cycle';
import { construireInstantane } from '../../ui/partage/instantane';
import { ouvrirDepotIdb } from '../../ui/records/depot-idb';
import type { DepotEnregistrements } from '../../ui/records/depot';
import { lancerHarnais, type Harnais } from './harnais';
import { EcranModulePage } from './modeles/module';
import { dossierCaptures, lancerChromium, type Navigateur } from './outils';

// A payment taken on a phone through the real LAN server: the invoice's change and its cash
// line arrive on the main device (the interface's own apply code on an IndexedDB in this
// process), which gives the receipt number; a second phone paying from the copy it showed before
// is refused and sends nothing else.

const sel = '00112233445566778899aabbccddeeff';
const hacher = (secret: string) => pbkdf2Sync(Buffer.from(secret, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex');
const F = 'factures_demenagement';
const C = 'caisse_demenagement';
const annee = new Date().getFullYear();
const sansEspaces = (t: string) => t.replace(/[\u00A0\u202F]/g, ' ');

const membre = (id: string, identifiant: string, pin: string) => ({
  id, identifiant, nom_complet: identifiant, role: 'operateur', sel_hex: sel, pin_hash_hex: hacher(pin), mot_de_passe_hash_hex: '', actif: true, premier_acces: false,
});

describe('encaisser depuis un téléphone', () => {
  let harnais: Harnais;
  let chromium: Navigateur;
  let principal: DepotEnregistrements;
  let numero: string;
  let adresse = '';
  const instantane = async () => construireInstantane(principal);

  beforeAll(async () => {
    principal = await ouvrirDepotIdb({ fabrique: new IDBFactory() });
    await principal.ecrireLigne('comptes', membre('c-awa', 'awa', '482915'));
    await principal.ecrireLigne('comptes', membre('c-bea', 'bea', '135790'));
    await principal.ecrireParametre('structure', { nomOrganisme: 'Déménageurs du Pool' });
    const facture = await principal.ecrireEnregistrement(
      F,
      { numero_facture: '', date_facture: `02/01/${annee}`, nom_client: 'Éts Maman Ridelle', telephone: '+242 05 000 00 02', code_formule: 'FRM-KVL-003', quantite: 2, prix_unitaire: 45_000, montant_total: 90_000, montant_verse: 60_000, reste_a_payer: 30_000, mode_paiement: 'Espèces', statut: 'Acompte versé' },
      'patron',
    );
    numero = String(facture['numero_facture']);
    harnais = lancerHarnais();
    const { port } = await harnais.json<{ port: number }>('demarrer_serveur_wifi', { port: 0, snapshotJson: await instantane() });
    chromium = await lancerChromium(['--host-resolver-rules=MAP equipe.lan 127.0.0.1']);
    adresse = `http://equipe.lan:${port}`;
  });

  afterAll(async () => {
    await chromium?.fermer();
    await harnais?.fermer();
    principal?.fermer();
  });

  async function telephone(identifiant: string, pin: string): Promise<{ page: Page; ecran: EcranModulePage }> {
    const contexte = await chromium.nouveauContexte({ viewport: { width: 390, height: 800 } });
    const page = await contexte.newPage();
    await page.goto(adresse);
    await page.getByTestId('onglet-connexion').click();
    await page.getByTestId('input-rejoindre-identifiant').fill(identifiant);
    await page.getByTestId('input-rejoindre-pin').fill(pin);
    await page.getByTestId('btn-connexion-equipe').click();
    await page.getByTestId('banniere-wifi-secondaire').waitFor({ timeout: 60_000 });
    const ecran = new EcranModulePage(page);
    await ecran.ouvrir('module3');
    await expect.poll(() => ecran.lignes().count()).toBe(1);
    return { page, ecran };
  }

  /** Opens the invoice's payment dialog from the row's action sheet. */
  async function ouvrirEncaisser(page: Page): Promise<void> {
    await page.getByTestId('btn-actions-ligne').click();
    await page.getByTestId('feuille-encaisser').click();
    await page.getByTestId('dialogue-encaisser').waitFor();
  }

  it('le paiement arrive sur l’appareil maître : facture payée, ligne de caisse REC ; l’autre téléphone, sur sa copie d’avant, est refusé sans rien envoyer', async () => {
    const awa = await telephone('awa', '482915');
    const bea = await telephone('bea', '135790');
    // Bea opens the dialog on the copy she has now; Awa pays first.
    await ouvrirEncaisser(bea.page);
    await ouvrirEncaisser(awa.page);
    const champ = awa.page.getByTestId('encaisser-montant');
    await champ.click();
    await champ.fill('');
    await champ.pressSequentially('10000');
    await awa.page.getByTestId('encaisser-mode').selectOption('MTN Mobile Money');
    mkdirSync(dossierCaptures, { recursive: true });
    await awa.page.screenshot({ path: join(dossierCaptures, 'telephone-encaisser-dialogue.png') });
    await awa.page.getByTestId('encaisser-valider').click();
    await expect.poll(async () => sansEspaces(await awa.ecran.message().innerText())).toContain(`Paiement de 10 000 FCFA envoyé pour ${numero}`);

    await bea.page.getByTestId('encaisser-valider').click();
    await expect.poll(async () => sansEspaces(await bea.ecran.message().innerText()), { timeout: 15_000 }).toContain(`La facture ${numero} a été modifiée entre-temps`);
    // No conflict to settle: keeping this phone's version would raise the paid amount without its cash line.
    expect(await bea.page.getByTestId('modal-conflit').count()).toBe(0);

    // The main device pulls Awa's payment only: one batch, invoice first, and applies it.
    const { mutations } = await harnais.json<{ mutations: Record<string, unknown>[] }>('tirer_mutations_wifi');
    expect(mutations.map((m) => [m['utilisateur'], m['type']])).toEqual([['awa', 'lot']]);
    expect((mutations[0]!['mutations'] as Record<string, unknown>[]).map((m) => m['table'])).toEqual([F, C]);
    expect(await appliquerMutations(principal, mutations)).toEqual({ appliquees: 2, conflits: [] });
    const [facture] = await principal.lireTable(F);
    expect(facture).toMatchObject({ numero_facture: numero, montant_verse: 70_000, reste_a_payer: 20_000, statut: 'Acompte versé', mode_paiement: 'MTN Mobile Money', version_enregistrement: 2 });
    const lignes = await principal.lireTable(C);
    expect(lignes).toHaveLength(1);
    expect(lignes[0]).toMatchObject({
      numero_piece: `REC-${annee}-0001`, montant_entree: 10_000, montant_sortie: 0, type_operation: 'Recette déménagement / transport', libelle_operation: `Encaissement ${numero}`,
      mode_paiement: 'MTN Mobile Money', facture_id: facture!['id'], encaisse_apres: 70_000, reste_apres: 20_000, statut: 'Validé',
    });
    const journal = (await principal.dernieresEntreesJournal(2)).map((e) => [e.utilisateur, e.cible.split(':')[0]]).reverse();
    expect(journal).toEqual([
      ['awa', F],
      ['awa', C],
    ]);

    // The phones see the receipt number once the main device has pushed its snapshot.
    await harnais.json('maj_snapshot_wifi', { snapshotJson: await instantane() });
    await awa.ecran.ouvrir('module5');
    await expect.poll(async () => awa.ecran.colonne(0), { timeout: 20_000 }).toEqual([`REC-${annee}-0001`]);
    await awa.page.screenshot({ path: join(dossierCaptures, 'telephone-encaisser-caisse.png') });
  });
});
