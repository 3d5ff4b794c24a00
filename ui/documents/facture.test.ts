// The invoice and quote document as a reader sees it: rendered by the real PDF writer, read back
// with pdftotext, drawn with pdftoppm (PNG under test-results/documents for a look) and its QR
// read by zbarimg.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';

import { structureParDefaut, type Structure } from '../organisation/structure';
import { calculerChamps, trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { dateApres, descriptionFacture, natureDe, totauxFacture } from './facture';
import { creerGenerateur } from './generation-pdf';
import { rendreOctets } from './moteur-pdf';
import { qrCodeDataUrl } from './qr';
import { codeVerification, texteQrVerification } from './verification';

vi.setConfig({ testTimeout: 60_000 });

const dossier = mkdtempSync(join(tmpdir(), 'movara-facture-'));
const captures = resolve(import.meta.dirname, '../../test-results/documents');
mkdirSync(captures, { recursive: true });
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const generateur = creerGenerateur(rendreOctets);
const m3 = trouverModuleParId('module3');
const cle = new Uint8Array(32).fill(3);

const identite: Structure = {
  ...structureParDefaut(),
  nomOrganisme: 'Déménageurs du Pool',
  rccm: 'CG-BZV-01-2024-B12-00345',
  niu: 'M2024110000123',
  adressePostale: 'BP 1234, Avenue de la Paix, Poto-Poto, Brazzaville',
  telephones: '+242 06 555 12 34 / +242 05 444 56 78',
  mobileMoneyMtn: '06 555 12 34',
  mobileMoneyAirtel: '05 444 56 78',
  banque: 'BGFIBank Congo',
  compteBancaire: 'CG39 3001 1000 0123 4567 8901 234',
  conditionsPaiement: '50 % à la commande, solde à la livraison.',
  signataireNom: 'Paul Ngoma',
};

const facture = (autres: Record<string, unknown> = {}): Enregistrement => ({
  ...calculerChamps(m3, {
    numero_facture: 'FAC-2026-0007',
    date_facture: '29/11/2026',
    nom_client: 'Famille Ndalavo',
    telephone: '+242 06 000 00 01',
    code_formule: 'Déménagement appartement 3 pièces',
    quantite: 2,
    prix_unitaire: 77500,
    montant_verse: 55000,
    mode_paiement: 'MTN Mobile Money',
    statut: 'Acompte versé',
    observations: 'Réfrigérateur protégé sous couverture.',
    ...autres,
  }),
  id: 'f-1',
});

async function produire(nom: string, e: Enregistrement, structure: Structure, avecCode = true) {
  const code = avecCode ? codeVerification({ numero: String(e['numero_facture']), date: String(e['date_facture']), total: Number(e['montant_total']) }, cle) : undefined;
  const r = await generateur.generer(descriptionFacture(m3, e, { structure, codeVerification: code }));
  if (!r.ok) throw new Error(r.message);
  const fichier = join(dossier, `${nom}.pdf`);
  writeFileSync(fichier, r.octets);
  const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' }).replace(/\u00a0/g, ' ');
  const polices = execFileSync('pdffonts', [fichier], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-png', '-r', '150', '-singlefile', fichier, join(captures, nom)]);
  return { texte, plat: texte.replace(/\s+/g, ' '), polices, png: join(captures, `${nom}.png`), code };
}

const lireQr = (image: string) => execFileSync('zbarimg', ['--raw', '-q', image], { encoding: 'utf8' }).trim();

describe('facture et devis A4', () => {
  it('invoice without VAT: identity, customer, line, "Total", paid and left to pay, words, terms, code read back from the page', async () => {
    const { plat, polices, png, code } = await produire('facture-sans-tva', facture(), identite);
    for (const attendu of [
      'FACTURE N° FAC-2026-0007',
      'RCCM : CG-BZV-01-2024-B12-00345 · NIU : M2024110000123',
      'BP 1234, Avenue de la Paix, Poto-Poto, Brazzaville',
      'Tél. : +242 06 555 12 34 / +242 05 444 56 78',
      'MTN Mobile Money : 06 555 12 34 · Airtel Money : 05 444 56 78',
      'Banque : BGFIBank Congo · Compte : CG39 3001 1000 0123 4567 8901 234',
      'Facturé à',
      'Famille Ndalavo',
      'Déménagement appartement 3 pièces',
      '77 500 FCFA',
      'Total 155 000 FCFA',
      'Déjà versé 55 000 FCFA',
      'Reste à payer 100 000 FCFA',
      'Arrêtée la présente facture à la somme de cent cinquante-cinq mille (155 000) francs CFA.',
      'Mode de paiement : MTN Mobile Money',
      'Conditions de paiement : 50 % à la commande, solde à la livraison.',
      'Fait à Brazzaville, le 29/11/2026',
      'Paul Ngoma',
      code!,
    ]) expect(plat).toContain(attendu);
    expect(plat).not.toContain('TTC');
    expect(plat).not.toContain('valable');
    // Every font is embedded.
    expect(polices.split('\n').slice(2).filter((l) => l.trim() !== '').every((l) => / yes /.test(l))).toBe(true);
    expect(lireQr(png)).toBe(texteQrVerification({ numero: 'FAC-2026-0007', date: '29/11/2026', total: 155000 }, code!));
  });

  it('invoice with VAT at 18 %: HT, VAT and TTC add up to the record’s total', async () => {
    const { plat } = await produire('facture-tva', facture(), { ...identite, assujettiTva: true, tauxTva: 18 });
    expect(plat).toContain('Total HT 131 356 FCFA');
    expect(plat).toContain('TVA (18 %) 23 644 FCFA');
    expect(plat).toContain('Total TTC 155 000 FCFA');
    expect(plat).toContain('Prix / voyage TTC');
    expect(plat).toContain('Reste à payer 100 000 FCFA');
  });

  it('quote in Congolese francs without identity: validity date, words of a quote, no header identity line', async () => {
    const rdc = { ...structureParDefaut(), devise: 'CDF', validiteDevisJours: 15 };
    const devis = facture({ numero_facture: 'DEV-2026-0002', statut: 'Devis envoyé', montant_verse: 0, quantite: 1, prix_unitaire: 1_000_000 });
    const { plat } = await produire('devis-cdf', devis, rdc, false);
    expect(plat).toContain('DEVIS N° DEV-2026-0002');
    expect(plat).toContain('Devis établi pour');
    expect(plat).toContain("Arrêté le présent devis à la somme d'un million (1 000 000) de francs congolais.");
    expect(plat).toContain("Devis valable 15 jours, jusqu'au 14/12/2026.");
    expect(plat).toContain('Total 1 000 000 CDF');
    expect(plat).not.toContain('Reste à payer');
    expect(plat).not.toContain('RCCM');
    expect(plat).not.toContain('Code de vérification');
  });

  it('the QR as the screens draw it (SVG) reads back too', () => {
    const texte = texteQrVerification({ numero: 'FAC-2026-0007', date: '29/11/2026', total: 155000 }, '29112026-155000-ABCDE-FGHJK');
    const svg = decodeURIComponent(qrCodeDataUrl(texte, 300).slice('data:image/svg+xml;charset=utf-8,'.length));
    const fichierSvg = join(dossier, 'qr.svg');
    writeFileSync(fichierSvg, svg);
    const fichierPng = join(dossier, 'qr.png');
    execFileSync('rsvg-convert', ['-w', '300', '-h', '300', '-o', fichierPng, fichierSvg]);
    expect(lireQr(fichierPng)).toBe(texte);
  });

  it('nature, totals and dates', () => {
    expect([natureDe({ id: 'a', numero_facture: 'DEV-1' }), natureDe({ id: 'a', numero_facture: 'FAC-1', statut: 'Devis envoyé' }), natureDe({ id: 'a', numero_facture: 'X', statut: 'Devis envoyé' })]).toEqual(['devis', 'facture', 'devis']);
    expect(totauxFacture(100, { ...structureParDefaut(), assujettiTva: true, tauxTva: 5.5 })).toEqual([
      ['Total HT', '95 FCFA'],
      ['TVA (5,5 %)', '5 FCFA'],
      ['Total TTC', '100 FCFA'],
    ]);
    expect([dateApres('31/12/2026', 30), dateApres('31/02/2026', 1), dateApres('bientôt', 1)]).toEqual(['30/01/2027', undefined, undefined]);
  });
});
