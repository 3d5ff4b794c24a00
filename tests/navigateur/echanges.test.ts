import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';

import { Assistant } from './modeles/assistant';
import { Espace } from './modeles/espace';
import { EcranModulePage } from './modeles/module';
import { bancNavigateur, dossierCaptures, servirDist } from './outils';

// CSV export and import, the WhatsApp summary and a drawn QR code, in Chromium on the built
// interface (no desktop program: files are downloads and links open in a browser window).

const banc = bancNavigateur(servirDist);

beforeAll(async () => {
  mkdirSync(dossierCaptures, { recursive: true });
});

async function appareilAvecExemples(): Promise<{ contexte: BrowserContext; page: Page; ecran: EcranModulePage }> {
  const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  const page = await contexte.newPage();
  await page.goto(banc.serveur.url);
  await new Assistant(page).creerProprietaire('246810', 'patron');
  await new Espace(page).chargerExemples();
  return { contexte, page, ecran: new EcranModulePage(page) };
}

const aujourdhui = () => {
  const d = new Date();
  return `${String(d.getDate()).padStart(2, '0')}-${String(d.getMonth() + 1).padStart(2, '0')}-${d.getFullYear()}`;
};

/** Text of the module screen's message line, without its close button. */
const message = (page: Page) => page.getByTestId('message-module').locator('span').first().innerText();

async function importer(page: Page, nom: string, octets: Buffer): Promise<void> {
  const choix = page.waitForEvent('filechooser');
  await page.getByTestId('btn-doc-csv-import').click();
  await (await choix).setFiles({ name: nom, mimeType: 'text/csv', buffer: octets });
}

describe('CSV d’un module', () => {
  it('exporte la liste affichée, puis importe un petit fichier qui ajoute ses lignes à la liste', async () => {
    const { contexte, page, ecran } = await appareilAvecExemples();
    await ecran.ouvrir('module3');
    expect(await ecran.ligneCompte().innerText()).toContain('3 éléments');

    // Export of the filtered list only.
    await ecran.rechercher('ossapo');
    await expect.poll(() => ecran.lignes().count()).toBe(1);
    const telechargement = page.waitForEvent('download');
    await page.getByTestId('btn-doc-csv-export').click();
    const fichier = await telechargement;
    expect(fichier.suggestedFilename()).toBe(`module3-${aujourdhui()}.csv`);
    const octets = readFileSync((await fichier.path())!);
    expect([...octets.subarray(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    const lignes = octets.subarray(3).toString('utf8').split('\r\n');
    expect(lignes[0]).toBe(
      'N° devis / facture;Date émission;Client / Entreprise;Téléphone;Prestation facturée;Voyages / Rotations;Tarif / voyage;Total TTC;Encaissé;Reste à payer;Paiement;État règlement;Détails accord client',
    );
    // The phone number is kept as text (a spreadsheet would take "+242 …" for a formula); the
    // observation holding a semicolon is quoted.
    expect(lignes.slice(1)).toEqual([
      `FAC-KVL-203;29/11/2026;M. Firmin Ossapo;'+242 06 000 00 03;FRM-KVL-002;1;35000;35000;15000;20000;Airtel Money;Solde livraison;"Réservation confirmée pour demain 07h30 ; solde de 20 000 FCFA à la livraison."`,
    ]);
    expect(await message(page)).toBe(`1 ligne(s) CSV exportée(s). Fichier « module3-${aujourdhui()}.csv » téléchargé.`);
    await ecran.rechercher('');

    // Import: a comma-separated file with keys, amounts typed as people do, a blank line.
    const csv = 'numero_facture,nom_client,quantite,prix_unitaire,montant_verse\r\nFAC-IMP-1,Mme Bouesso,2,"95 000","12,5"\r\n\r\n,Éts Kiminou,1,beaucoup,0\r\n';
    await importer(page, 'clients.csv', Buffer.from(csv, 'utf8'));
    await expect.poll(() => message(page)).toBe(
      '2 ligne(s) importée(s) depuis le fichier CSV. 1 cellule numérique illisible laissée vide (ligne 4 « Tarif / voyage » : « beaucoup »).',
    );
    expect(await ecran.ligneCompte().innerText()).toContain('5 éléments');
    await ecran.ouvrirFiche('FAC-IMP-1');
    const fiche = (await page.getByTestId('vue-fiche').innerText()).replace(/[\u00A0\u202F]/g, ' ');
    expect(fiche).toContain('Mme Bouesso');
    expect(fiche).toContain('190 000 FCFA'); // computed on import: 2 × 95 000
    await page.screenshot({ path: join(dossierCaptures, 'echanges-import-csv.png'), fullPage: true });
    await contexte.close();
  });

  it('importe un export de tableur français : Windows-1252, « TV 32" », montants « 95 000 FCFA », un numéro par ligne', async () => {
    const { contexte, page, ecran } = await appareilAvecExemples();
    await ecran.ouvrir('module3');
    // As a French spreadsheet saves "CSV (séparateur : point-virgule)": Windows-1252, no-break
    // spaces (byte A0) inside the amounts, no invoice numbers, stray inch marks in two cells.
    const ansi = Buffer.from(
      [
        'Client / Entreprise;Téléphone;Voyages / Rotations;Tarif / voyage;Encaissé;Détails accord client',
        'Société Mabiala;06 111 22 33;1;95\u00A0000 FCFA;50 000 FCFA;TV 32" et réfrigérateur',
        'Éts Loemba;05 444 55 66;2;45 000;à voir;TV 40" fragile',
        'Mme Nkounkou;;1;35000;35000;Carton de vaisselle',
      ].join('\r\n'),
      'latin1',
    );
    await importer(page, 'clients-ansi.csv', ansi);
    await expect.poll(() => message(page)).toMatch(/^3 ligne\(s\) importée\(s\) depuis le fichier CSV\./);
    const texte = await message(page);
    expect(texte).toContain('1 cellule numérique illisible laissée vide (ligne 3 « Encaissé » : « à voir »).');
    expect(texte).toContain('lu en Windows-1252');
    expect(await ecran.ligneCompte().innerText()).toContain('6 éléments');

    // Each imported invoice got its own number.
    const numeros = (await ecran.colonne(0)).filter((n) => !n.includes('KVL'));
    expect(numeros).toHaveLength(3);
    expect(new Set(numeros).size).toBe(3);

    await ecran.ouvrirFiche('Société Mabiala');
    const fiche = (await page.getByTestId('vue-fiche').innerText()).replace(/[\u00A0\u202F]/g, ' ');
    expect(fiche).toContain('95 000 FCFA');
    expect(fiche).toContain('Reste à payer');
    expect(fiche).toContain('45 000 FCFA'); // 95 000 − 50 000
    expect(fiche).toContain('TV 32" et réfrigérateur');
    await page.screenshot({ path: join(dossierCaptures, 'echanges-import-ansi.png'), fullPage: true });
    await contexte.close();
  });
});

describe('WhatsApp depuis une fiche', () => {
  it('sans programme de bureau, ouvre le lien de discussion dans une nouvelle fenêtre', async () => {
    const { contexte, page, ecran } = await appareilAvecExemples();
    await contexte.route('https://wa.me/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>wa</p>' }));
    await ecran.ouvrir('module3');
    await ecran.ouvrirFiche('FAC-KVL-201');
    const fenetre = contexte.waitForEvent('page');
    await page.getByTestId('btn-doc-whatsapp').click();
    const lien = new URL((await fenetre).url());
    // The invoice's own telephone, "+242 06 000 00 01", in international form.
    expect(lien.origin + lien.pathname).toBe('https://wa.me/242060000001');
    const texte = lien.searchParams.get('text') ?? '';
    expect(texte.split('\n').slice(0, 2)).toEqual(['*Mon Entreprise — Devis / Facture*', '- N° devis / facture : FAC-KVL-201']);
    expect(texte).toContain('- Total TTC : 95\u00A0000 FCFA');
    await expect.poll(() => message(page)).toBe('WhatsApp ouvert avec le récapitulatif de la fiche.');
    await contexte.close();
  });

  it('une fiche sans téléphone laisse WhatsApp demander le contact ; marge en FCFA ; le numéro de l’entreprise ferme le message', async () => {
    const { contexte, page, ecran } = await appareilAvecExemples();
    await contexte.route('https://wa.me/**', (route) => route.fulfill({ contentType: 'text/html', body: '<p>wa</p>' }));
    // The owner gives the company's own WhatsApp number on the settings screen.
    await page.getByTestId('bouton-parametres').click();
    await page.getByTestId('param-telephone-entreprise').fill('06 444 55 66');
    await page.getByTestId('btn-sauver-structure').click();
    await expect.poll(() => page.getByTestId('message-parametres').locator('span').innerText()).toBe('Identité et préférences documentaires enregistrées.');
    await page.getByTestId('param-identite').screenshot({ path: join(dossierCaptures, 'echanges-parametres-whatsapp.png') });
    await ecran.ouvrir('module1');
    await ecran.ouvrirFiche('FRM-KVL-001');
    const fenetre = contexte.waitForEvent('page');
    await page.getByTestId('btn-doc-whatsapp').click();
    const lien = new URL((await fenetre).url());
    expect(lien.origin + lien.pathname).toBe('https://wa.me/');
    const texte = lien.searchParams.get('text') ?? '';
    expect(texte).toContain('- Marge nette / course : 53\u00A0000 FCFA');
    expect(texte.endsWith('\n\nContactez-nous sur WhatsApp : https://wa.me/242064445566')).toBe(true);
    await contexte.close();
  });
});

describe('code QR dessiné par le navigateur', () => {
  it('l’image SVG en data URL, affichée à 176 px, se lit avec un lecteur standard', async () => {
    const contexte = await banc.chromium.nouveauContexte({ viewport: { width: 400, height: 300 } });
    const page = await contexte.newPage();
    await page.goto(banc.serveur.url);
    const lien = 'http://192.168.1.25:47820/rejoindre-equipe?invite=042517';
    // The data URL made by the encoder, shown as the invitation screen shows it (200 px image drawn at 176 px).
    const { qrCodeDataUrl } = await import('../../ui/documents/qr');
    const url = qrCodeDataUrl(lien, 200);
    await page.setContent(`<body style="margin:0;background:#fff"><img data-testid="qr" width="176" height="176" alt="QR" src="${url}"></body>`);
    const image = page.getByTestId('qr');
    await expect.poll(() => image.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(200);
    const capture = join(dossierCaptures, 'echanges-qr-invitation.png');
    await image.screenshot({ path: capture });
    const lu = execFileSync('zbarimg', ['--quiet', '--raw', '-Sbinary', capture], { stdio: ['ignore', 'pipe', 'ignore'] }).toString('utf8');
    expect(lu).toBe(lien);
    await contexte.close();
  });
});
