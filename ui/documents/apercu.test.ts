import { describe, expect, it } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import { paginer, sousTitre, zoomAjuste, zoomManuel } from './apercu';
import type { DescriptionDocument } from './description';
import { echapperHtml, gabaritImpression } from './gabarit-impression';

describe('viewer pages', () => {
  const lignes = Array.from({ length: 35 }, (_, i) => i);
  it.each([
    ['portrait', [16, 16, 3], [0, 16, 32]],
    ['landscape', [10, 10, 10, 5], [0, 10, 20, 30]],
  ] as const)('35 records in %s', (orientation, tailles, debuts) => {
    const pages = paginer(lignes, orientation);
    expect(pages.map((p) => p.lignes.length)).toEqual(tailles);
    expect(pages.map((p) => p.debut)).toEqual(debuts);
  });

  it('an empty document still has one page', () => {
    expect(paginer([], 'portrait')).toEqual([{ debut: 0, lignes: [] }]);
  });
});

describe('viewer zoom', () => {
  const portrait = { largeur: 794, hauteur: 1123 };
  it.each([
    ['wide stage: never above 1', 'largeur', { largeur: 1600, hauteur: 900 }, 1],
    ['width fit', 'largeur', { largeur: 420, hauteur: 700 }, 0.5038],
    ['tiny stage: at least 240 px of room', 'largeur', { largeur: 100, hauteur: 100 }, 0.3023],
    ['page fit takes the height', 'page', { largeur: 1600, hauteur: 600 }, 0.5165],
  ] as const)('%s', (_, mode, scene, attendu) => {
    expect(zoomAjuste(mode, scene, portrait)).toBe(attendu);
  });

  it('manual steps of 0.12 between 0.2 and 2', () => {
    expect(zoomManuel(0.5038, 1)).toBe(0.624);
    expect(zoomManuel(0.25, -1)).toBe(0.2);
    expect(zoomManuel(1.95, 1)).toBe(2);
  });

  it('subtitle', () => {
    expect(sousTitre('Paysage (A4 horizontal)', 'landscape', 9)).toBe('Format Paysage (A4 horizontal) (297 × 210 mm) · 9 colonnes');
    expect(sousTitre('Portrait (A4 vertical)', 'portrait', 0)).toBe('Format Portrait (A4 vertical) (210 × 297 mm)');
  });
});

describe('print template', () => {
  const base: DescriptionDocument = {
    titre: 'Devis & <Factures>',
    dateDocument: '13/12/2026',
    structure: { ...structureParDefaut(), nomOrganisme: 'Transports "Kongo" & Fils', villeSignature: '' },
    entetes: ['Client', 'Montant'],
    lignes: [['<script>alert(1)</script>', '1 000 FCFA'], ['B & C', '2 FCFA'], ['D', '3 FCFA']],
    ligneTotaux: ['TOTAL (3)', '1 005 FCFA'],
    alignements: ['left', 'right'],
    densiteTableau: 'compact',
    signable: true,
    orientation: 'landscape',
    genre: 'liste',
  };

  it('escapes every text it inserts', () => {
    expect(echapperHtml(`a & b < c > d " e ' f`)).toBe('a &amp; b &lt; c &gt; d &quot; e &#39; f');
    const html = gabaritImpression(base);
    expect(html).toContain('<title>Devis &amp; &lt;Factures&gt;</title>');
    expect(html).toContain('DEVIS &amp; &lt;FACTURES&gt;');
    expect(html).toContain('&lt;script&gt;alert(1)&lt;/script&gt;');
    expect(html).not.toContain('<script');
    expect(html).toContain('Transports &quot;Kongo&quot; &amp; Fils');
  });

  it('page rule, repeated header row, unsplit rows, totals apart, signature without a city', () => {
    const html = gabaritImpression(base);
    expect(html).toContain('size: A4 landscape; margin: 10mm');
    expect(html).toContain('thead { display: table-header-group; }');
    expect(html).toMatch(/tr \{ break-inside: avoid;/);
    expect(html).toContain('<tbody class="totaux"><tr><td style="text-align:left;padding:6px 9px">TOTAL (3)</td>');
    expect(html).toContain('Fait à ________, le 13/12/2026');
    expect(html).toContain('Signature et cachet');
    expect(html).toContain('<td style="text-align:right;vertical-align:middle;padding:6px 9px">1 000 FCFA</td>');
  });

  it('the signatory line needs a name: a title alone prints nothing, a title and a name print both', () => {
    const titreSeul = { ...base, structure: { ...base.structure, signataireTitre: 'Dr', signataireNom: '  ' } };
    expect(gabaritImpression(titreSeul)).not.toContain('class="signataire"');
    const complet = { ...base, structure: { ...base.structure, signataireTitre: 'Dr', signataireNom: 'Aimé Moukouamou' } };
    expect(gabaritImpression(complet)).toContain('<div class="signataire">Dr Aimé Moukouamou</div>');
  });

  it('only image data URLs become images; none without their switch', () => {
    const piege = { ...base, structure: { ...base.structure, afficherLogo: true, logoDataUrl: 'javascript:alert(1)' } };
    expect(gabaritImpression(piege)).not.toContain('<img');
    const logo = { ...base, structure: { ...base.structure, afficherLogo: true, logoDataUrl: 'data:image/png;base64,AAA"onerror="x' } };
    expect(gabaritImpression(logo)).toContain('<img src="data:image/png;base64,AAA&quot;onerror=&quot;x" alt="Logo">');
    const eteint = { ...logo, structure: { ...logo.structure, afficherLogo: false } };
    expect(gabaritImpression(eteint)).not.toContain('<img');
  });
});
