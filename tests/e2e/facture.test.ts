import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { attendreQue, attendreTexte, installerProprietaireAvecExemples } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// An invoice of the real window: saved as PDF in ~/Documents/TAVRIN Movara through the native
// command, with the amount in words and its verification code, which "Vérifier un document"
// then finds genuine.

const lirePdf = (chemin: string) => execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');

describe('facture dans la fenêtre', () => {
  let fenetre: Fenetre;

  beforeAll(async () => {
    fenetre = await ouvrirFenetre();
  });

  afterAll(async () => {
    await fenetre?.fermer();
  });

  it('enregistre la facture A4 d’une fiche et la reconnaît authentique', async () => {
    await installerProprietaireAvecExemples(fenetre);
    await fenetre.cliquer('[data-testid="nav-module3"]');
    await fenetre.attendreElement('[data-testid="ligne-module"]', 30_000);
    await fenetre.executer(
      `[...document.querySelectorAll('[data-testid="ligne-module"]')].find((l) => l.textContent.includes('FAC-KVL-202'))?.querySelector('[data-testid="btn-ouvrir"]')?.click()`,
    );
    await fenetre.attendreElement('[data-testid="btn-doc-facture-a4"]');
    await fenetre.cliquer('[data-testid="btn-doc-facture-a4"]');
    const message = await attendreTexte(fenetre, 'message-module', /Fichier enregistré dans : .*\.pdf/, 120_000);
    const chemin = /Fichier enregistré dans : (.*\.pdf)/.exec(message)?.[1] ?? '';
    expect(chemin.startsWith(join(fenetre.home, 'Documents', 'TAVRIN Movara', 'facture-FAC-KVL-202-'))).toBe(true);
    const texte = lirePdf(chemin).replace(/\u00a0/g, ' ');
    expect(texte).toContain('FACTURE N° FAC-KVL-202');
    expect(texte).toContain('Total 90 000 FCFA');
    expect(texte).toContain('Reste à payer 30 000 FCFA');
    expect(texte).toContain('Arrêtée la présente facture à la somme de quatre-vingt-dix mille (90 000) francs CFA.');
    const code = /\b29112026-90000-[0-9A-Z]{5}-[0-9A-Z]{5}\b/.exec(texte)?.[0] ?? '';
    expect(code).not.toBe('');

    const avant = await fenetre.redimensionner(800, 860);
    await fenetre.cliquer('[data-testid="bouton-menu-mobile"]');
    await fenetre.cliquer('[data-testid="menu-verification"]');
    await fenetre.attendreElement('[data-testid="ecran-verification"]');
    await fenetre.redimensionner(avant.largeur, avant.hauteur);
    await fenetre.saisir('[data-testid="verif-numero"]', 'FAC-KVL-202');
    await fenetre.saisir('[data-testid="verif-code"]', code);
    await fenetre.cliquer('[data-testid="btn-verifier-document"]');
    expect(await attendreTexte(fenetre, 'resultat-verification', /authentique/)).toBe('Document authentique et non modifié.');
  });

  it('du devis numéroté à la facture numérotée et à son PDF', async () => {
    const annee = new Date().getFullYear();
    const cliquerDansLigne = (texte: string, bouton: string) =>
      fenetre.executer(
        `[...document.querySelectorAll('[data-testid="ligne-module"]')].find((l) => l.textContent.includes(arguments[0]))?.querySelector(arguments[1])?.click()`,
        texte,
        `[data-testid="${bouton}"]`,
      );
    await fenetre.cliquer('[data-testid="nav-module3"]');
    await fenetre.attendreElement('[data-testid="ligne-module"]', 30_000);

    // A quote made from a copy of an invoice: the store gives it the first quote number.
    await cliquerDansLigne('FAC-KVL-203', 'btn-dupliquer');
    await fenetre.attendreElement('[data-testid="vue-formulaire"]');
    await fenetre.executer(
      `const s = document.querySelector('[data-testid="form-statut"]'); s.value = 'Devis envoyé'; s.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await fenetre.cliquer('[data-testid="btn-enregistrer"]');
    await attendreTexte(fenetre, 'message-module', new RegExp(`Numéro attribué : DEV-${annee}-0001\\.`), 60_000);

    await attendreQue(async () => (await fenetre.executer<boolean>(`return [...document.querySelectorAll('[data-testid="ligne-module"]')].some((l) => l.textContent.includes('DEV-${annee}-0001'));`)) || null, 'ligne du devis');
    await cliquerDansLigne(`DEV-${annee}-0001`, 'btn-ouvrir');
    await fenetre.cliquer('[data-testid="btn-transformer-facture"]');
    await attendreTexte(fenetre, 'message-module', new RegExp(`Facture FAC-${annee}-0001 créée depuis le devis DEV-${annee}-0001\\.`), 60_000);

    await fenetre.cliquer('[data-testid="btn-doc-facture-a4"]');
    const message = await attendreTexte(fenetre, 'message-module', /Fichier enregistré dans : .*facture-FAC-.*\.pdf/, 120_000);
    const chemin = /Fichier enregistré dans : (.*\.pdf)/.exec(message)?.[1] ?? '';
    const texte = lirePdf(chemin).replace(/\u00a0/g, ' ');
    expect(texte).toContain(`FACTURE N° FAC-${annee}-0001`);
    expect(texte).toContain('M. Firmin Ossapo');
    expect(texte).toContain('Déjà versé 15 000 FCFA');
    expect(texte).toContain('Reste à payer 20 000 FCFA');
    expect(texte).toContain('Arrêtée la présente facture à la somme de trente-cinq mille (35 000) francs CFA.');
    expect(texte).toMatch(/Code de vérification \d{8}-35000-[0-9A-Z]{5}-[0-9A-Z]{5}/);
  });

  it('encaisse le reste d’une facture, enregistre son reçu A4 et clôture la journée', async () => {
    const annee = new Date().getFullYear();
    // From the home screen, so that the invoices open on their list.
    await fenetre.cliquer('[data-testid="nav-accueil"]');
    await fenetre.cliquer('[data-testid="nav-module3"]');
    await fenetre.attendreElement('[data-testid="ligne-module"]', 30_000);
    await fenetre.executer(
      `[...document.querySelectorAll('[data-testid="ligne-module"]')].find((l) => l.textContent.includes('FAC-KVL-202'))?.querySelector('[data-testid="btn-ouvrir"]')?.click()`,
    );
    await fenetre.cliquer('[data-testid="btn-encaisser-fiche"]');
    await fenetre.attendreElement('[data-testid="dialogue-encaisser"]');
    await fenetre.cliquer('[data-testid="encaisser-valider"]');
    await attendreTexte(fenetre, 'message-module', new RegExp(`Paiement de 30\\s000 FCFA enregistré pour FAC-KVL-202 : reçu REC-${annee}-0001\\.`), 60_000);

    // The receipt offered at once, saved in ~/Documents/TAVRIN Movara.
    await fenetre.attendreElement('[data-testid="dialogue-recu-paiement"]');
    await fenetre.cliquer('[data-testid="btn-recu-a4"]');
    const message = await attendreTexte(fenetre, 'message-module', /Fichier enregistré dans : .*recu-REC-.*\.pdf/, 120_000);
    const chemin = /Fichier enregistré dans : (.*\.pdf)/.exec(message)?.[1] ?? '';
    expect(chemin.startsWith(join(fenetre.home, 'Documents', 'TAVRIN Movara', `recu-REC-${annee}-0001-A4-`))).toBe(true);
    const texte = lirePdf(chemin).replace(/\u00a0/g, ' ');
    expect(texte).toContain(`N° REC-${annee}-0001`);
    expect(texte).toContain('FAC-KVL-202');
    expect(texte).toContain('la somme de trente mille (30 000) francs CFA');
    expect(texte).toContain('Facture soldée');
    expect(texte).toMatch(/Code de vérification \d{8}-30000-[0-9A-Z]{5}-[0-9A-Z]{5}/);

    // The day's close counts the payment.
    await fenetre.cliquer('[data-testid="nav-module5"]');
    await fenetre.cliquer('[data-testid="btn-cloture-jour"]');
    await fenetre.cliquer('[data-testid="btn-cloturer-journee"]');
    expect(await attendreTexte(fenetre, 'message-cloture', /clôturée/, 60_000)).toMatch(/^Journée du \d{2}\/\d{2}\/\d{4} clôturée : solde de clôture 30\s000 FCFA\.$/);
  });
});
