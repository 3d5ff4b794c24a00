import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { attendreQue, attendreTexte, installerProprietaireAvecExemples } from './etapes';
import { ouvrirFenetre, type Fenetre } from './fenetre-pilotee';

// Documents in the real window: a list saved as PDF from the A4 viewer lands in
// ~/Documents/TAVRIN Movara through the native command; "Externe" hands the file to the
// default program; the blank form is saved too.

const racine = resolve(import.meta.dirname, '../..');
const lirePdf = (chemin: string) => execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });

describe('documents dans la fenêtre', () => {
  let fenetre: Fenetre;

  beforeAll(async () => {
    fenetre = await ouvrirFenetre();
  });

  afterAll(async () => {
    await fenetre?.fermer();
  });

  it('enregistre la liste en PDF dans Documents, l’ouvre à la demande et produit la fiche vierge', async () => {
    await installerProprietaireAvecExemples(fenetre);

    await fenetre.cliquer('[data-testid="nav-module3"]');
    await fenetre.attendreElement('[data-testid="vue-liste"]');
    await fenetre.attendreElement('[data-testid="ligne-module"]');
    await fenetre.cliquer('[data-testid="btn-doc-apercu-liste"]');
    await fenetre.attendreElement('[data-testid="visualiseur-a4"]');
    await fenetre.cliquer('[data-testid="visualiseur-enregistrer"]');
    const message = await attendreTexte(fenetre, 'visualiseur-statut', /Fichier enregistré dans : .*\.pdf \(Paysage \(A4 horizontal\)\)/, 120_000);
    const chemin = /Fichier enregistré dans : (.*\.pdf) \(/.exec(message)?.[1] ?? '';
    expect(chemin.startsWith(join(fenetre.home, 'Documents', 'TAVRIN Movara', 'module3-landscape-'))).toBe(true);
    const liste = lirePdf(chemin);
    expect(liste).toContain('ÉTAT — DEVIS CLIENTS, FACTURES COURSES ET ENCAISSEMENTS');
    expect(liste).toContain('TOTAL (3)');
    expect(liste).toContain('A4 Paysage · Page 1 sur 1');

    // The status line still shows the first save: wait for the file handed to the default
    // program, then for the status naming that very file.
    await fenetre.cliquer('[data-testid="visualiseur-externe"]');
    const [ouvert] = await attendreQue(() => (fenetre.ouverturesExternes().length > 0 ? fenetre.ouverturesExternes() : null), 'le PDF confié au programme par défaut', 120_000);
    expect(ouvert!.startsWith(join(fenetre.home, 'Documents', 'TAVRIN Movara', 'module3-landscape-'))).toBe(true);
    expect(existsSync(ouvert!)).toBe(true);
    await attendreTexte(fenetre, 'visualiseur-statut', new RegExp(`Fichier enregistré dans : ${ouvert!.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} \\(Paysage`));

    await fenetre.cliquer('[data-testid="visualiseur-a4"] button[aria-label="Fermer le visualiseur documentaire"]');
    await fenetre.cliquer('[data-testid="btn-doc-fiche-vierge"]');
    await attendreTexte(fenetre, 'message-module', /fiche-vierge-module3-landscape\.pdf \(Paysage \(A4 horizontal\)\)/, 120_000);
    const vierge = join(fenetre.home, 'Documents', 'TAVRIN Movara', 'fiche-vierge-module3-landscape.pdf');
    expect(existsSync(vierge)).toBe(true);
    expect(lirePdf(vierge)).toContain('FICHE DE SAISIE VIERGE');

    // The PDF worker itself starts from the embedded files under the window's policy, reads a
    // description as the bytes of its compact text, fetches its fonts from the window's scheme and
    // renders.
    const script = readdirSync(join(racine, 'dist/app')).find((f) => /^travailleur-pdf-.*\.js$/.test(f));
    const reponse = await fenetre.executerAsync<string>(
      `const fini = arguments[arguments.length - 1];
       const w = new Worker(arguments[0], { type: 'module' });
       w.onerror = (e) => fini('erreur ' + (e.message || 'au démarrage'));
       w.onmessage = (e) => { if (e.data.resultat) fini(e.data.resultat.ok ? 'pdf ' + String.fromCharCode(...e.data.resultat.octets.subarray(0, 5)) + ' ' + (e.data.resultat.octets.buffer instanceof ArrayBuffer) : 'échec ' + e.data.resultat.message); };
       const { lignes, ...tete } = arguments[1];
       const octets = new TextEncoder().encode(JSON.stringify({ tete, lignes, choix: [], cellules: null }));
       w.postMessage({ id: 1, genre: 'document', octets }, [octets.buffer]);`,
      `app/${script}`,
      {
        titre: 'Essai', dateDocument: '13/12/2026', entetes: ['A'], lignes: [['1']], alignements: ['left'],
        densiteTableau: 'normal', signable: false, orientation: 'portrait', genre: 'liste',
        structure: { nomOrganisme: 'X', niveaux: [], paysCode: 'CG', devise: 'FCFA', mentionsDroite: '', villeSignature: '', signataireTitre: '', signataireNom: '', signataireFonction: '', afficherLogo: false, apposerSignature: false, apposerCachet: false },
      },
    );
    expect(reponse).toBe('pdf %PDF- true');
  });
});
