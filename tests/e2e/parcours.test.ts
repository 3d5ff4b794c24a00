import { pbkdf2Sync } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { attendreTexte } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// The owner's first day in the real window: set-up, examples, audit journal, then the program
// is closed and opened again and asks for the PIN.

describe('le premier jour du propriétaire dans la fenêtre', () => {
  let fenetre: Fenetre;

  beforeAll(async () => {
    fenetre = await ouvrirFenetre();
  });

  afterAll(async () => {
    await fenetre?.fermer();
  });

  it('crée le compte, charge les exemples, vérifie le journal, puis redemande le PIN au redémarrage', async () => {
    await fenetre.attendreElement('[data-testid="assistant-configuration"]');
    await fenetre.saisir('[data-testid="champ-pin"]', '246810');
    await fenetre.cliquer('[data-testid="bouton-creer-proprietaire"]');
    await fenetre.attendreElement('[data-testid="accueil"]', 30_000);

    await fenetre.cliquer('[data-testid="charger-exemples-accueil"]');
    await attendreTexte(fenetre, 'kpi-total-fiches', /15/);

    await fenetre.cliquer('[data-testid="nav-journal"]');
    await fenetre.cliquer('[data-testid="journal-verifier"]');
    // INITIALISATION then GENERATION_EXEMPLES.
    expect(await attendreTexte(fenetre, 'journal-resultat', /intacte/)).toContain('Chaîne SHA-256 intacte (2 entrées).');

    await fenetre.redemarrer();
    await fenetre.attendreElement('[data-testid="ecran-connexion"]');
    await fenetre.saisir('[data-testid="login-pin"]', '135790');
    await fenetre.cliquer('[data-testid="bouton-deverrouiller"]');
    await attendreTexte(fenetre, 'erreur-connexion', /Code PIN incorrect/);
    await fenetre.saisir('[data-testid="login-pin"]', '246810');
    await fenetre.cliquer('[data-testid="bouton-deverrouiller"]');
    await fenetre.attendreElement('[data-testid="accueil"]', 30_000);
    await attendreTexte(fenetre, 'kpi-total-fiches', /15/);

    // The window is a secure context: PINs are derived by the platform's PBKDF2, not by the
    // phones' WebAssembly worker, and it gives Node's digits.
    const plateforme = await fenetre.executerAsync<{ securise: boolean; empreinte: string }>(`
      const fini = arguments[arguments.length - 1];
      (async () => {
        const cle = await crypto.subtle.importKey('raw', new TextEncoder().encode('246810'), 'PBKDF2', false, ['deriveBits']);
        const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: new Uint8Array(16).fill(7), iterations: 600000 }, cle, 256);
        fini({ securise: window.isSecureContext, empreinte: Array.from(new Uint8Array(bits), (o) => o.toString(16).padStart(2, '0')).join('') });
      })().catch((e) => fini({ securise: window.isSecureContext, empreinte: String(e) }));
    `);
    expect(plateforme).toEqual({
      securise: true,
      empreinte: pbkdf2Sync('246810', Buffer.alloc(16, 7), 600_000, 32, 'sha256').toString('hex'),
    });
  });
});
