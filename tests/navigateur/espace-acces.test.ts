import { describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranVerrou } from './modeles/verrouillage';
import { bancNavigateur, servirDist } from './outils';

// First start, lock and unlock, sessions per window and the inactivity lock, on the built
// interface in Chromium with its real IndexedDB, sessionStorage and WebCrypto.

const banc = bancNavigateur(servirDist);

const PIN = '135790';

describe('premier démarrage, verrouillage et sessions', () => {
  it("passe par l'assistant, garde son brouillon sans le PIN, puis ouvre le tableau de bord", async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 860 } });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    expect(await page.title()).toBe('TAVRIN Movara — Application hors ligne TAVRIN');
    const assistant = new Assistant(page);
    await assistant.attendre();
    // Never the lock screen on an empty store.
    expect(await page.getByTestId('ecran-connexion').count()).toBe(0);

    await assistant.etape1({ identifiant: 'Mireille', pin: PIN, pays: 'CD' });
    await assistant.versEtape2();
    await assistant.etape2({ nom: 'Déménageurs du Pool', ville: 'Kinshasa', signataire: 'Mireille Nkounkou' });

    const brouillon = await page.evaluate(() => localStorage.getItem('tavrin-assistant-draft-v1') ?? '');
    expect(JSON.parse(brouillon)).toMatchObject({ etape: 2, identifiant: 'Mireille', nomOrganisme: 'Déménageurs du Pool' });
    expect(brouillon).not.toContain(PIN);

    await page.reload();
    await assistant.attendre();
    expect(await page.getByTestId('champ-nom-structure').inputValue()).toBe('Déménageurs du Pool');
    expect(await page.getByTestId('champ-ville-signature').inputValue()).toBe('Kinshasa');
    await page.getByTestId('bouton-precedent').click();
    expect(await page.getByTestId('champ-pin').inputValue()).toBe('');
    expect(await page.getByTestId('champ-identifiant').inputValue()).toBe('Mireille');
    await page.getByTestId('champ-pin').fill(PIN);
    await assistant.creer();

    const espace = new Espace(page);
    await espace.attendreAccueil();
    expect(await espace.titreAccueil()).toBe('Tableau de bord — Déménageurs du Pool');
    expect((await page.getByTestId('accueil-session').innerText()).replace(/\s+/g, ' ')).toBe(
      'République démocratique du Congo · CDF · Session : Mireille Nkounkou (Propriétaire)',
    );
    expect(await page.evaluate(() => localStorage.getItem('tavrin-assistant-draft-v1'))).toBeNull();
    await expect.poll(() => espace.total()).toBe(0);
    await espace.chargerExemples();
    expect(await espace.total()).toBeGreaterThan(0);
    await contexte.close();
  });

  it('verrouille et déverrouille ; la session tient au rechargement, pas dans une nouvelle fenêtre', async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1100, height: 800 } });
    // Counts the PBKDF2 runs of the page, to see that five digits are refused before any hashing.
    await contexte.addInitScript(() => {
      const subtil = crypto.subtle;
      const derive = subtil.deriveBits.bind(subtil);
      (window as unknown as { derivations: number }).derivations = 0;
      subtil.deriveBits = (...args: Parameters<SubtleCrypto['deriveBits']>) => {
        (window as unknown as { derivations: number }).derivations++;
        return derive(...args);
      };
    });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    await new Assistant(page).creerProprietaire(PIN, 'patron');
    const espace = new Espace(page);
    const verrou = new EcranVerrou(page);

    await espace.verrouiller();
    expect(await verrou.raison()).toBe('Session verrouillée manuellement.');
    expect(await page.evaluate(() => sessionStorage.getItem('tavrin-session-uid'))).toBeNull();

    const avant = await page.evaluate(() => (window as unknown as { derivations: number }).derivations);
    await verrou.deverrouiller('12345');
    await expect.poll(() => verrou.erreur().innerText()).toBe('Saisissez votre code PIN personnel à 6 chiffres.');
    expect(await page.evaluate(() => (window as unknown as { derivations: number }).derivations)).toBe(avant);

    await verrou.deverrouiller('000000');
    await expect.poll(() => verrou.erreur().innerText()).toBe('Code PIN incorrect. Veuillez réessayer.');
    expect(await verrou.champPin().inputValue()).toBe('');
    expect(await page.evaluate(() => (window as unknown as { derivations: number }).derivations)).toBe(avant + 1);

    await verrou.deverrouiller(PIN);
    await espace.attendreAccueil();
    await page.reload();
    await espace.attendreAccueil();
    expect(await page.getByTestId('ecran-connexion').count()).toBe(0);

    // A new window: same store, fresh session storage.
    const autre = await contexte.newPage();
    await autre.goto(banc.serveur.url);
    const verrouAutre = new EcranVerrou(autre);
    await verrouAutre.attendre();
    expect(await verrouAutre.raison()).toBe('Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.');
    await verrouAutre.deverrouiller(PIN);
    await new Espace(autre).attendreAccueil();
    await contexte.close();
  });

  it("verrouille après 15 minutes sans saisie, et au retour d'arrière-plan après 15 minutes", async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1100, height: 800 } });
    const page = await contexte.newPage();
    await page.clock.install();
    await page.goto(banc.serveur.url);
    await new Assistant(page).creerProprietaire(PIN);
    const espace = new Espace(page);
    const verrou = new EcranVerrou(page);

    // Input at 14 minutes puts the limit off.
    await page.clock.runFor(14 * 60_000);
    await page.getByTestId('kpi-total-fiches').click();
    await page.clock.runFor(10 * 60_000);
    expect(await verrou.racine().count()).toBe(0);
    await page.clock.runFor(5 * 60_000 + 15_000);
    await verrou.attendre();
    expect(await verrou.raison()).toBe("Verrouillage automatique après 15 minutes d'inactivité.");
    expect(await page.evaluate(() => sessionStorage.getItem('tavrin-session-uid'))).toBeNull();

    await verrou.deverrouiller(PIN);
    await espace.attendreAccueil();
    const visibilite = (etat: 'hidden' | 'visible') =>
      page.evaluate((e) => {
        Object.defineProperty(document, 'visibilityState', { value: e, configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, etat);
    await visibilite('hidden');
    await page.clock.runFor(10 * 60_000);
    await page.keyboard.press('Shift');
    await page.clock.runFor(5 * 60_000);
    await visibilite('visible');
    await verrou.attendre();
    expect(await verrou.raison()).toBe('Verrouillage automatique après 15 minutes en arrière-plan.');
    await contexte.close();
  });
});

describe('démarrage particulier', () => {
  it("dit pourquoi la base locale ne s'ouvre pas plutôt que d'afficher une page blanche", async () => {
    const contexte = await banc.chromium.nouveauContexte();
    await contexte.addInitScript(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    const erreur = page.getByTestId('erreur-demarrage');
    await erreur.waitFor();
    expect(await erreur.innerText()).toMatch(/^Impossible d'ouvrir la base locale : .+/);
    await contexte.close();
  });

  it("ouvre la page pour rejoindre l'équipe quand le serveur Wi-Fi répond, l'appareil principal sinon", async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 390, height: 844 } });
    const page = await contexte.newPage();
    let reponse: 'json' | 'panne' = 'json';
    await page.route('**/api/wifi/info', (route) =>
      reponse === 'json'
        ? route.fulfill({
            contentType: 'application/json',
            body: JSON.stringify({ mode_principal: true, app_nom: 'TAVRIN Movara', app_version: '1.0.1', structure_nom: 'Déménageurs du Pool', revision: 3 }),
          })
        : route.abort(),
    );
    await page.goto(`${banc.serveur.url}/rejoindre-equipe?invite=482913`);
    await page.getByTestId('page-rejoindre').waitFor();
    expect(await page.getByTestId('page-rejoindre').innerText()).toContain('Déménageurs du Pool');
    // The invitation link fills the code field.
    expect(await page.getByTestId('input-rejoindre-code').inputValue()).toBe('482913');

    reponse = 'panne';
    await page.reload();
    await page.getByTestId('page-rejoindre').waitFor();

    // Without the join path or an invitation the request is not even sent.
    await page.unroute('**/api/wifi/info');
    let demandes = 0;
    await page.route('**/api/wifi/info', (route) => {
      demandes++;
      return route.abort();
    });
    await page.goto(banc.serveur.url);
    await new Assistant(page).attendre();
    expect(demandes).toBe(0);
    await contexte.close();
  });
});
