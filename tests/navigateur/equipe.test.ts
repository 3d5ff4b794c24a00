import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// The team screen in Chromium on the built interface (no native core: sharing is refused with
// its message, members and invitations work on the real IndexedDB store).

const banc = bancNavigateur(servirDist);

beforeAll(async () => {
  mkdirSync(dossierCaptures, { recursive: true });
});

describe("écran Équipe & Wi-Fi local", () => {
  it('crée un collaborateur et montre son invitation (code, lien, QR), refuse les doublons, révoque', async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 } });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    await new Assistant(page).creerProprietaire('246810', 'patron');
    await page.getByTestId('nav-equipe').click();
    await page.getByTestId('ecran-equipe').waitFor();
    const message = () => page.getByTestId('message-equipe').locator('span').innerText();

    await page.getByTestId('btn-toggle-wifi').click();
    await expect.poll(message).toContain("Le serveur Wi-Fi local intégré s'exécute nativement");

    await page.getByTestId('btn-creer-collab').click();
    await expect.poll(message).toBe(
      "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
    );
    await page.getByTestId('collab-nom').fill('Awa Mboma');
    await page.getByTestId('collab-id').fill('PATRON');
    await page.getByTestId('collab-mdp').fill('secret1');
    await page.getByTestId('collab-pin').fill('12ab3456');
    expect(await page.getByTestId('collab-pin').inputValue()).toBe('123456');
    await page.getByTestId('btn-creer-collab').click();
    await expect.poll(message).toBe('Cet identifiant existe déjà sur cet appareil.');
    await page.getByTestId('collab-id').fill('Awa');
    await page.getByTestId('collab-role').selectOption('gestionnaire');
    await page.getByTestId('btn-creer-collab').click();

    await page.getByTestId('bloc-invitation').waitFor({ timeout: 60_000 });
    const texteCode = await page.getByTestId('code-invitation-genere').innerText();
    expect(texteCode).toMatch(/^Code d'invitation 15 minutes : \d{6}$/);
    const code = texteCode.slice(-6);
    expect(await message()).toBe(`Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`);
    expect(await page.getByTestId('lien-invitation-genere').innerText()).toBe(`Lien exact : ${banc.serveur.url.replace(/\/+$/, '')}/rejoindre-equipe?invite=${code}`);
    const qr = page.getByTestId('qr-invitation-wifi');
    expect(await qr.getAttribute('alt')).toBe(`QR Code invitation ${code}`);
    expect(await qr.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    expect(await page.getByTestId('collab-nom').inputValue()).toBe('');
    const ligne = page.getByTestId('compte-awa');
    expect(await ligne.innerText()).toMatch(/awa\s+Awa Mboma\s+Gestionnaire\s+À personnaliser\s+Actif/);
    await page.screenshot({ path: join(dossierCaptures, 'equipe-invitation.png'), fullPage: true });

    // Verification of the code, then again.
    await page.getByTestId('input-rejoindre-code').fill(code);
    await page.getByRole('button', { name: "Valider l'invitation" }).click();
    await expect.poll(message).toBe(`Invitation ${code} vérifiée et validée pour Awa Mboma (awa). Ce collaborateur peut se connecter.`);
    await page.getByTestId('input-rejoindre-code').fill(code);
    await page.getByRole('button', { name: "Valider l'invitation" }).click();
    await expect.poll(message).toBe('Cette invitation a déjà été utilisée.');

    await ligne.getByRole('button', { name: 'Révoquer' }).click();
    await expect.poll(message).toBe('Accès de awa révoqué immédiatement.');
    await expect.poll(() => ligne.innerText()).toContain('Révoqué');
    expect(await ligne.getByRole('button', { name: 'Inviter (15 min)' }).count()).toBe(0);
    // The packet buttons live here now.
    expect(await page.getByTestId('btn-exporter-paquet').count()).toBe(1);
    await contexte.close();
  }, 180_000);
});
