// Training titles as a reader sees them: rendered by the real PDF writer, read back with poppler's
// pdftotext and pdfinfo, and drawn as PNG under test-results/titres for a look.

import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it, vi } from 'vitest';

import { rendreOctets } from '../documents/moteur-pdf';
import { pageDuTransport, transportable } from '../documents/page-transportable';
import type { DemandeEnregistrement } from '../platform/enregistrer-fichier';
import { trouverModuleParId } from '../records/catalogue';
import { exporterTitre, messageExportTitre } from './export-titre';
import { nomFichierTitre, pageTitre, titreCertificat, titreDiplome, type DescriptionTitre } from './titres';

vi.setConfig({ testTimeout: 60_000 });

const dossier = mkdtempSync(join(tmpdir(), 'movara-titres-'));
const captures = resolve(import.meta.dirname, '../../test-results/titres');
mkdirSync(captures, { recursive: true });
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

const maintenant = new Date(2026, 11, 13, 10, 0, 0, 0);
const m2 = trouverModuleParId('module2');

async function ecrirePdf(nom: string, d: DescriptionTitre, images?: Parameters<typeof pageTitre>[1]): Promise<string> {
  const fichier = join(dossier, `${nom}.pdf`);
  const page = pageTitre(d, images);
  // The page crosses to the PDF worker: plain data only.
  expect(transportable(page)).toBe(true);
  writeFileSync(fichier, await rendreOctets(pageDuTransport(page)));
  return fichier;
}
const texte = (fichier: string) => execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' });
const aplati = (fichier: string) => execFileSync('pdftotext', [fichier, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
const pages = (fichier: string) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [fichier], { encoding: 'utf8' }))?.[1]);
const capture = (fichier: string, nom: string) =>
  execFileSync('pdftoppm', ['-png', '-r', '70', '-singlefile', fichier, join(captures, nom)]);

describe('titres de formation en PDF', () => {
  it('certificat : énoncé, note, référence, dates et « Fait à Brazzaville » sur une page A4', async () => {
    const d = titreCertificat(m2, { note: 16, dateReussite: '02/12/2026', dateDelivrance: '02/12/2026', reference: 'CERT-KVL-MODULE2-4821' }, 'Awa Mbemba', maintenant);
    const fichier = await ecrirePdf('certificat', d);
    capture(fichier, 'certificat');
    expect(pages(fichier)).toBe(1);
    expect(execFileSync('pdfinfo', [fichier], { encoding: 'utf8' })).toMatch(/Page size:\s+595\.2\d? x 841\.8\d? pts \(A4\)/);

    const lu = aplati(fichier);
    expect(lu).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(lu).toContain(
      `TAVRIN certifie que Awa Mbemba a réussi avec succès le module « ${m2.nom} » de la formation officielle à l'utilisation de TAVRIN Movara, avec la note vérifiée de 16/20 (seuil requis : 14/20).`,
    );
    expect(lu).toContain('Réf. : CERT-KVL-MODULE2-4821');
    expect(lu).toContain('Réussite : 02/12/2026');
    expect(lu).toContain('Délivré le : 02/12/2026');
    expect(lu).toContain(`${m2.nom} — Note 16/20`);
    expect(lu).toContain('TAVRIN Movara (v 1.0.1)');
    expect(lu).toContain('02/12/2026 / 02/12/2026');
    expect(lu).toContain('Fait à Brazzaville, le 02/12/2026');
    expect(lu).toContain('POUR TAVRIN');
    expect(lu).toContain('Réf. CERT-KVL-MODULE2-4821 · Page 1 / 1');
    expect(texte(fichier)).toMatch(/Décerné à\s+Awa Mbemba/);
  });

  it('diplôme : parcours complet, nouvelle référence à chaque ouverture, dates du jour ; un long nom passe à la ligne', async () => {
    const long = 'Marie-Thérèse Ngouabi-Moukoko Loubaki épouse Tchicaya-Mabiala de Pointe-Noire';
    const d = titreDiplome(long, maintenant);
    const autre = titreDiplome(long, new Date(maintenant.getTime() + 1));
    expect(autre.reference).not.toBe(d.reference);
    expect(d.reference).toBe(`DIPL-KVL-${String(maintenant.getTime()).slice(-4)}`);
    expect([d.dateReussite, d.dateDelivrance]).toEqual(['13/12/2026', '13/12/2026']);
    expect(nomFichierTitre(d)).toBe(`Diplome-TAVRIN-${d.reference}.pdf`);

    const fichier = await ecrirePdf('diplome', d);
    capture(fichier, 'diplome');
    expect(pages(fichier)).toBe(1);
    const lu = aplati(fichier);
    expect(lu).toContain('DIPLÔME OFFICIEL TAVRIN DE FIN DE FORMATION');
    expect(lu).toContain("l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier TAVRIN Movara (v 1.0.1).");
    expect(lu).toContain('Parcours validé Intégralité des 5 modules métier');
    expect(lu).toContain('Fait à Brazzaville, le 13/12/2026');
    // The name is centred on two lines, not cut.
    const bloc = texte(fichier).split('Décerné à')[1]?.split('TAVRIN certifie')[0] ?? '';
    const lignesNom = bloc.split('\n').map((l) => l.trim()).filter(Boolean);
    expect(lignesNom).toEqual(['Marie-Thérèse Ngouabi-Moukoko Loubaki épouse', 'Tchicaya-Mabiala de Pointe-Noire']);
  });

  it('sans images, leur place reste vide et la page sort quand même', async () => {
    const d = titreCertificat(m2, { note: 20, reference: 'CERT-KVL-MODULE2-0001' }, 'Jo', maintenant);
    const fichier = await ecrirePdf('sans-images', d, { logo: '', signature: '', cachet: '' });
    expect(pages(fichier)).toBe(1);
    expect(aplati(fichier)).toContain('Fait à Brazzaville, le 13/12/2026');
  });

  it("export : même nom de fichier à chaque émission du certificat, PDF, jamais ouvert ; l'échec d'enregistrement est rapporté", async () => {
    const demandes: DemandeEnregistrement[] = [];
    const d = titreCertificat(m2, { note: 16, reference: 'CERT-KVL-MODULE2-4821' }, 'Awa', maintenant);
    const services = {
      rendre: async () => new TextEncoder().encode('%PDF-'),
      enregistrer: async (demande: DemandeEnregistrement) => {
        demandes.push(demande);
        return { ok: true, chemin: `/docs/${demande.nomFichier}`, message: `Fichier enregistré dans : /docs/${demande.nomFichier}` };
      },
    };
    await exporterTitre(services, d);
    const r = await exporterTitre(services, { ...d, dateDelivrance: '14/12/2026' });
    expect(demandes.map((x) => [x.nomFichier, x.typeMime, x.ouvrirApres])).toEqual([
      ['Certificat-TAVRIN-CERT-KVL-MODULE2-4821.pdf', 'application/pdf', false],
      ['Certificat-TAVRIN-CERT-KVL-MODULE2-4821.pdf', 'application/pdf', false],
    ]);
    expect(messageExportTitre(r)).toBe('Fichier enregistré dans : /docs/Certificat-TAVRIN-CERT-KVL-MODULE2-4821.pdf');
    expect(messageExportTitre({ ok: true, chemin: 'x', message: '' })).toBe('Titre PDF généré.');

    const refus = await exporterTitre({ ...services, enregistrer: async () => ({ ok: false, chemin: '', message: "Échec d'enregistrement Windows : disque plein" }) }, d);
    expect(refus).toEqual({ ok: false, chemin: '', message: "Échec d'enregistrement Windows : disque plein" });
    const casse = await exporterTitre({ ...services, rendre: async () => Promise.reject(new Error('police absente')) }, d);
    expect(casse.ok).toBe(false);
    expect(messageExportTitre(casse)).toBe('Erreur génération du titre PDF : police absente');
    // A stored reference never names a folder.
    expect(nomFichierTitre({ ...d, reference: '../../x' })).toBe('Certificat-TAVRIN-______x.pdf');
  });
});
