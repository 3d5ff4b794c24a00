// The payment receipt as a reader sees it, on A4 and on an 80 mm thermal roll: rendered by the real
// PDF writer, read back with pdftotext, measured with pdfinfo, drawn with pdftoppm (PNG under
// test-results/documents for a look) and its QR read by zbarimg.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';

import { structureParDefaut, type Structure } from '../organisation/structure';
import type { Enregistrement } from '../records/catalogue';
import type { FormatRecu } from './description';
import { creerGenerateur } from './generation-pdf';
import { rendreOctets } from './moteur-pdf';
import { LARGEUR_TICKET_PT } from './page-pdf';
import { descriptionRecu, donneesRecu, estPaiement, faitsRecu, nomFichierRecu } from './recu';
import { codeVerification, texteQrVerification } from './verification';

vi.setConfig({ testTimeout: 60_000 });

const dossier = mkdtempSync(join(tmpdir(), 'movara-recu-'));
const captures = resolve(import.meta.dirname, '../../test-results/documents');
mkdirSync(captures, { recursive: true });
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const generateur = creerGenerateur(rendreOctets);
const cle = new Uint8Array(32).fill(7);

const identite: Structure = {
  ...structureParDefaut(),
  nomOrganisme: 'Déménageurs du Pool',
  telephones: '+242 06 555 12 34',
  mobileMoneyMtn: '06 555 12 34',
  signataireNom: 'Paul Ngoma',
  signataireFonction: 'Le Gérant',
};

/** A payment's cash line as the payment writes it. */
const paiement = (autres: Record<string, unknown> = {}): Enregistrement => ({
  id: 'c-1',
  numero_piece: 'REC-2026-0001',
  date_operation: '13/12/2026',
  type_operation: 'Recette déménagement / transport',
  libelle_operation: 'Encaissement FAC-2026-0007',
  mode_paiement: 'MTN Mobile Money',
  montant_entree: 30000,
  montant_sortie: 0,
  statut: 'Validé',
  observations: '',
  facture_id: 'f-1',
  numero_facture: 'FAC-2026-0007',
  nom_client: 'Famille Ndalavo',
  telephone: '+242 06 000 00 01',
  total_facture: 155000,
  encaisse_apres: 85000,
  reste_apres: 70000,
  ...autres,
});

async function produire(nom: string, ligne: Enregistrement, format: FormatRecu, avecCode = true) {
  const code = avecCode ? codeVerification(donneesRecu(ligne), cle) : undefined;
  const r = await generateur.generer(descriptionRecu(ligne, { structure: identite, format, codeVerification: code }));
  if (!r.ok) throw new Error(r.message);
  const fichier = join(dossier, `${nom}.pdf`);
  writeFileSync(fichier, r.octets);
  const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' }).replace(/\u00a0/g, ' ');
  const info = execFileSync('pdfinfo', [fichier], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-png', '-r', '150', '-singlefile', fichier, join(captures, nom)]);
  return { plat: texte.replace(/\s+/g, ' '), info, png: join(captures, `${nom}.png`), code };
}

/** Page size in points, from pdfinfo. */
function taillePage(info: string): { largeur: number; hauteur: number; pages: number } {
  const m = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  const pages = Number(/Pages:\s+(\d+)/.exec(info)?.[1]);
  return { largeur: Number(m?.[1]), hauteur: Number(m?.[2]), pages };
}

const COMMUN = [
  'REÇU DE PAIEMENT',
  'REC-2026-0001',
  'Déménageurs du Pool',
  'Famille Ndalavo',
  'FAC-2026-0007',
  'Montant reçu 30 000 FCFA',
  'Mode de paiement MTN Mobile Money',
  'Total de la facture 155 000 FCFA',
  'Payé à ce jour 85 000 FCFA',
  'Reste à payer 70 000 FCFA',
  'Reçu de Famille Ndalavo la somme de trente mille (30 000) francs CFA, en règlement de la facture FAC-2026-0007.',
  'Fait à Brazzaville, le 13/12/2026',
  'Le Gérant',
  'Paul Ngoma',
];

describe('reçu de paiement', () => {
  it('A4: number, customer, payment, what is left, words, signature and a code whose QR reads back', async () => {
    const { plat, info, png, code } = await produire('recu-a4', paiement(), 'a4');
    for (const attendu of [...COMMUN, 'Date du paiement : 13/12/2026', code!]) expect(plat).toContain(attendu);
    expect(plat).not.toContain('Facture soldée');
    const page = taillePage(info);
    expect([Math.round(page.largeur), Math.round(page.hauteur), page.pages]).toEqual([595, 842, 1]);
    expect(execFileSync('zbarimg', ['--raw', '-q', png], { encoding: 'utf8' }).trim()).toBe(
      texteQrVerification({ numero: 'REC-2026-0001', date: '13/12/2026', total: 30000 }, code!),
    );
  });

  it('80 mm: the same facts on one page 80 mm wide, as tall as its content', async () => {
    const { plat, info, code } = await produire('recu-80mm', paiement(), '80mm');
    for (const attendu of [...COMMUN, code!]) expect(plat).toContain(attendu);
    const page = taillePage(info);
    expect(page.largeur).toBeCloseTo(LARGEUR_TICKET_PT, 1);
    expect(page.pages).toBe(1);
    // Taller than wide, far shorter than an A4 page.
    expect(page.hauteur).toBeGreaterThan(page.largeur);
    expect(page.hauteur).toBeLessThan(700);
  });

  it('the last payment says "Facture soldée"; without a code or the invoice’s figures, nothing is made up', async () => {
    const solde = await produire('recu-80mm-solde', paiement({ numero_piece: 'REC-2026-0002', montant_entree: 1_000_000, reste_apres: 0, encaisse_apres: 155000 }), '80mm', false);
    expect(solde.plat).toContain('Facture soldée 0 FCFA');
    expect(solde.plat).toContain("la somme d'un million (1 000 000) de francs CFA");
    expect(solde.plat).not.toContain('Reste à payer');
    expect(solde.plat).not.toContain('Code de vérification');

    const sansSituation = paiement({ total_facture: undefined, encaisse_apres: '', reste_apres: undefined, nom_client: '' });
    const d = descriptionRecu(sansSituation, { structure: identite, format: 'a4' });
    expect(d.recu?.situation).toEqual([]);
    expect(d.recu?.montantEnLettres).toBe('Reçu la somme de trente mille (30 000) francs CFA, en règlement de la facture FAC-2026-0007.');
  });

  it('a cash line offers a receipt only when it pays an invoice; what its code covers; file names', () => {
    expect([estPaiement(paiement()), estPaiement(paiement({ facture_id: '' })), estPaiement(paiement({ facture_id: undefined }))]).toEqual([true, false, false]);
    expect(donneesRecu(paiement())).toEqual({ numero: 'REC-2026-0001', date: '13/12/2026', total: 30000 });
    expect(faitsRecu(paiement({ montant_entree: '30000' })).montant).toBe(30000);
    const t = new Date(1_800_000_000_000);
    expect([nomFichierRecu(paiement(), 'a4', t), nomFichierRecu(paiement({ numero_piece: '' }), '80mm', t)]).toEqual([
      'recu-REC-2026-0001-A4-1800000000000.pdf',
      'recu-sans-numero-80mm-1800000000000.pdf',
    ]);
  });
});
