import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { attendreQue, attendreTexte, installerProprietaireAvecExemples } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';
import { dossierCaptures } from '../navigateur/outils';

// Printing in the real window: the list of invoices, long enough for several pages, goes
// through the window's own print operation (WebKitGTK), here straight into a PDF file
// (MOVARA_IMPRESSION_PDF) in place of the print dialog; each printed page carries its number.

const FACTURES = 45;

describe('impression dans la fenêtre', () => {
  let fenetre: Fenetre;
  let dossier: string;
  let pdf: string;

  beforeAll(async () => {
    dossier = mkdtempSync(join(tmpdir(), 'movara-impression-'));
    pdf = join(dossier, 'impression.pdf');
    fenetre = await ouvrirFenetre({ environnement: { MOVARA_IMPRESSION_PDF: pdf } });
  });

  afterAll(async () => {
    await fenetre?.fermer();
    if (dossier) rmSync(dossier, { recursive: true, force: true });
  });

  it('imprime la liste sur plusieurs pages A4 numérotées « Page n / N »', async () => {
    await installerProprietaireAvecExemples(fenetre);

    // A CSV of invoices imported through the module's own button; the file is chosen the way
    // the driver chooses files (the system's file dialog is not opened).
    const csv = join(dossier, 'factures.csv');
    const lignes = Array.from({ length: FACTURES }, (_, i) => `IMP-${String(i + 1).padStart(3, '0')},Client imprimé ${i + 1},1,25000,25000`);
    writeFileSync(csv, ['numero_facture,nom_client,quantite,prix_unitaire,montant_verse', ...lignes].join('\r\n') + '\r\n');
    await fenetre.cliquer('[data-testid="nav-module3"]');
    await fenetre.attendreElement('[data-testid="ligne-module"]');
    await fenetre.executer(`
      const cliquer = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function () { if (this.type !== 'file') cliquer.call(this); };`);
    await fenetre.cliquer('[data-testid="btn-doc-csv-import"]');
    await fenetre.saisir('[data-testid="choix-fichier-csv"]', csv);
    await attendreTexte(fenetre, 'message-module', new RegExp(`${FACTURES} ligne\\(s\\) importée\\(s\\)`), 60_000);

    await fenetre.cliquer('[data-testid="btn-doc-apercu-liste"]');
    await fenetre.attendreElement('[data-testid="visualiseur-a4"]');
    await fenetre.cliquer('[data-testid="visualiseur-imprimer"]');
    await attendreQue(() => existsSync(pdf), 'le PDF imprimé par la fenêtre', 120_000);

    const texte = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    const pages = texte.split('\f').filter((p) => p.trim() !== '');
    const nombre = Number(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)?.[1]);
    expect(nombre).toBeGreaterThan(1);
    expect(pages).toHaveLength(nombre);
    pages.forEach((page, i) => expect(page).toContain(`A4 Paysage · Page ${i + 1} / ${nombre}`));
    // Nothing of the program's screen, every invoice once, in the list's order, whole.
    expect(texte).not.toContain('Visualiseur');
    expect(pages[0]).toContain('ÉTAT — DEVIS CLIENTS, FACTURES COURSES ET ENCAISSEMENTS');
    const imprimees = [...texte.matchAll(/IMP-(\d{3})/g)].map((m) => Number(m[1]));
    expect(new Set(imprimees).size).toBe(imprimees.length);
    expect([...imprimees].sort((a, b) => a - b)).toEqual(Array.from({ length: FACTURES }, (_, i) => i + 1));
    expect(texte).toContain('Client imprimé 45');
    expect(texte).toContain(`TOTAL (${FACTURES + 3})`);
    // The signature and the closing line end the document together.
    expect(pages.at(-1)).toContain('Signature et cachet');
    expect(pages.at(-1)).toMatch(/Mon Entreprise\s+A4 Paysage/);
    // The page is A4 landscape, as the document asks.
    expect(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' })).toMatch(/Page size:\s+841\.89 x 595\.2\d pts \(A4\)|Page size:\s+842 x 595 pts \(A4\)/);
    // Only the finished file bears the name: no half-written file stays beside it.
    expect(readdirSync(dossier).filter((f) => f.endsWith('.en-cours'))).toEqual([]);

    // Kept for a look: the PDF and its first two pages as images.
    const captures = join(dossierCaptures, 'impression');
    mkdirSync(captures, { recursive: true });
    copyFileSync(pdf, join(captures, 'liste-fenetre.pdf'));
    execFileSync('pdftoppm', ['-png', '-r', '50', '-f', '1', '-l', '2', pdf, join(captures, 'liste-fenetre')]);
  }, 300_000);
});
