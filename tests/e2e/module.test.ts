import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// A record made in the module screen of the real window is still there after the program is
// closed and opened again, and the search finds it.

const lire = (fenetre: Fenetre, script: string) => fenetre.executer<string | null>(script);

async function attendre(fenetre: Fenetre, script: string, attendu: RegExp): Promise<string> {
  let lu: string | null = null;
  for (let i = 0; i < 150; i++) {
    lu = await lire(fenetre, script);
    if (lu !== null && attendu.test(lu)) return lu;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`« ${lu} » ne correspond pas à ${attendu}`);
}

const texteDe = (testId: string) => `return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`;
const lignes = `return [...document.querySelectorAll('[data-testid="ligne-module"]')].map((l) => l.textContent).join('\\n')`;

async function ouvrirModule3(fenetre: Fenetre): Promise<void> {
  // The side bar on a wide window, the modules menu on a narrow one.
  const lateral = await fenetre.executer<boolean>(`return !!document.querySelector('[data-testid="nav-module3"]')`);
  if (lateral) await fenetre.cliquer('[data-testid="nav-module3"]');
  else {
    await fenetre.cliquer('[data-testid="bouton-menu-mobile"]');
    await fenetre.executer(`[...document.querySelectorAll('[data-testid="drawer-modules"] button')].find((b) => b.textContent.includes('Devis clients'))?.click()`);
  }
  await fenetre.attendreElement('[data-testid="vue-liste"]', 30_000);
}

describe('écran module dans la fenêtre', () => {
  let fenetre: Fenetre;

  beforeAll(async () => {
    fenetre = await ouvrirFenetre();
  });

  afterAll(async () => {
    await fenetre?.fermer();
  });

  it('crée une facture, la retrouve après redémarrage par la recherche', async () => {
    await fenetre.attendreElement('[data-testid="assistant-configuration"]');
    await fenetre.saisir('[data-testid="champ-pin"]', '246810');
    await fenetre.cliquer('[data-testid="bouton-creer-proprietaire"]');
    await fenetre.attendreElement('[data-testid="accueil"]', 30_000);

    await ouvrirModule3(fenetre);
    await fenetre.attendreElement('[data-testid="btn-creer-premier"]', 30_000);
    await fenetre.cliquer('[data-testid="btn-creer-premier"]');
    await fenetre.attendreElement('[data-testid="vue-formulaire"]');
    const provisoire = await lire(fenetre, `return document.querySelector('[data-testid="form-numero_facture"]').value`);
    // The store gives the definitive number at the save; the form shows a provisional one.
    expect(provisoire).toMatch(/^FAC-\d{4}-provisoire-\d{4}$/);
    const numero = `FAC-${new Date().getFullYear()}-0001`;
    await fenetre.saisir('[data-testid="form-nom_client"]', 'Famille Moukala');
    await fenetre.saisir('[data-testid="form-code_formule"]', 'Transport frigo');
    await fenetre.saisir('[data-testid="form-quantite"]', '2');
    await fenetre.saisir('[data-testid="form-prix_unitaire"]', '25 000');
    await fenetre.saisir('[data-testid="form-montant_verse"]', '10000');
    // A deposit: the status says so (a paid status would be questioned at the save).
    await fenetre.executer(
      `const s = document.querySelector('[data-testid="form-statut"]'); s.value = 'Acompte versé'; s.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await fenetre.cliquer('[data-testid="btn-enregistrer"]');
    expect(await attendre(fenetre, texteDe('message-module'), /créé/)).toMatch(/Enregistrement créé avec succès\. Numéro attribué : FAC-\d{4}-0001\./);
    // The message comes first; the list is drawn again once the table is read back.
    expect((await attendre(fenetre, lignes, /Famille Moukala/))?.replace(/[\u00A0\u202F]/g, ' ')).toContain('Famille Moukala');

    await fenetre.redemarrer();
    await fenetre.attendreElement('[data-testid="ecran-connexion"]', 30_000);
    await fenetre.saisir('[data-testid="login-pin"]', '246810');
    await fenetre.cliquer('[data-testid="bouton-deverrouiller"]');
    await fenetre.attendreElement('[data-testid="accueil"]', 30_000);
    await ouvrirModule3(fenetre);
    // The list is read after the restart: wait for the invoice's row itself, then the search.
    await attendre(fenetre, lignes, new RegExp(numero));
    await fenetre.saisir('[data-testid="recherche-module"]', 'moukala');
    expect(await attendre(fenetre, texteDe('ligne-compte'), /^1 élément$/)).toBe('1 élément');
    const ligne = (await attendre(fenetre, lignes, new RegExp(numero)))?.replace(/[\u00A0\u202F]/g, ' ') ?? '';
    expect(ligne).toContain(numero);
    expect(ligne).toContain('50 000 FCFA');
  });
});
