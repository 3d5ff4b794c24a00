import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { codewordsCorrection, encoderQr, PREFIXE_DATA_URL_SVG, qrCodeDataUrl, type SymboleQr } from './qr';

const dossier = mkdtempSync(join(tmpdir(), 'qr-'));
afterAll(() => rmSync(dossier, { recursive: true, force: true }));

/**
 * Renders the symbol's data URL with librsvg and reads it back with zbar: both are independent of
 * this encoder. Returns the bytes zbar found, or null when it found no symbol.
 */
function lireAvecZbar(dataUrl: string, nom: string): Buffer | null {
  const svg = decodeURIComponent(dataUrl.slice(PREFIXE_DATA_URL_SVG.length));
  const fichierSvg = join(dossier, `${nom}.svg`);
  const fichierPng = join(dossier, `${nom}.png`);
  writeFileSync(fichierSvg, svg);
  execFileSync('rsvg-convert', ['-o', fichierPng, fichierSvg], { stdio: ['ignore', 'ignore', 'ignore'] });
  try {
    // Binary output: the symbol's bytes exactly, no character-set guess and no final line feed.
    return execFileSync('zbarimg', ['--quiet', '--raw', '-Sbinary', fichierPng], { stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (erreur) {
    // Exit status 4: the image was read and no symbol was found.
    if ((erreur as { status?: number }).status === 4) return null;
    throw erreur;
  }
}

const lienInvitation = 'http://192.168.1.25:47820/rejoindre-equipe?invite=042517';

describe('code QR lu par un lecteur standard', () => {
  const cas: { nom: string; texte: string; octets: number; version: number }[] = [
    { nom: '17 octets', texte: 'FAC-2026-4821 ok!', octets: 17, version: 1 },
    { nom: '18 octets', texte: 'FAC-2026-4821 ok!!', octets: 18, version: 2 },
    { nom: 'lien d’invitation de 56 octets', texte: lienInvitation, octets: 56, version: 4 },
    { nom: 'accents en UTF-8', texte: 'Déménagement « Étages » & coût ≥ 5 € — ok', octets: 53, version: 3 },
    { nom: 'version 5', texte: 'x'.repeat(100), octets: 100, version: 5 },
    { nom: 'version 6 (deux blocs)', texte: 'y'.repeat(120), octets: 120, version: 6 },
    { nom: 'version 7 (information de version)', texte: 'z'.repeat(150), octets: 150, version: 7 },
    { nom: '192 octets', texte: '0123456789abcdef'.repeat(12), octets: 192, version: 8 },
  ];

  it.each(cas)('$nom : version $version, lu à l’identique', ({ nom, texte, octets, version }) => {
    expect(Buffer.byteLength(texte)).toBe(octets);
    const symbole = encoderQr(texte);
    expect(symbole.version).toBe(version);
    expect(symbole.taille).toBe(17 + 4 * version);
    const url = qrCodeDataUrl(texte);
    expect(lireAvecZbar(url, nom)?.toString('utf8')).toBe(texte);
  });

  it('193 octets : symbole de version 8 qui garde les 192 premiers', () => {
    const texte = 'é'.repeat(96) + 'x'; // 193 bytes: the cut falls on a whole character here
    expect(Buffer.byteLength(texte)).toBe(193);
    const symbole = encoderQr(texte);
    expect([symbole.version, symbole.taille, symbole.octets]).toEqual([8, 49, 192]);
    expect(lireAvecZbar(qrCodeDataUrl(texte), 'coupe')?.toString('utf8')).toBe('é'.repeat(96));
  });

  it('texte vide : version 1, que le lecteur trouve et lit comme un contenu vide', () => {
    const symbole = encoderQr('');
    expect([symbole.version, symbole.taille, symbole.octets]).toEqual([1, 21, 0]);
    const lu = lireAvecZbar(qrCodeDataUrl(''), 'vide');
    // zbar reports one QR code (exit status 0) holding no byte; null would mean nothing was found.
    expect(lu).not.toBeNull();
    expect(lu?.length).toBe(0);
  });
});

/** Format word computed from its definition: level L (01), mask 000, BCH(15,5), then the XOR mask. */
function formatAttendu(): number {
  const donnees = 0b01000;
  let reste = donnees << 10;
  for (let i = 14; i >= 10; i--) if ((reste >>> i) & 1) reste ^= 0x537 << (i - 10);
  return ((donnees << 10) | reste) ^ 0x5412;
}

function lireFormat(s: SymboleQr): [number, number] {
  const n = s.taille;
  const m = (l: number, c: number) => (s.modules[l]![c] ? 1 : 0);
  const premiers = [[0, 8], [1, 8], [2, 8], [3, 8], [4, 8], [5, 8], [7, 8], [8, 8], [8, 7], [8, 5], [8, 4], [8, 3], [8, 2], [8, 1], [8, 0]];
  const seconds = [...Array.from({ length: 8 }, (_, i) => [8, n - 1 - i]), ...Array.from({ length: 7 }, (_, i) => [n - 7 + i, 8])];
  const mot = (positions: number[][]) => positions.reduce((acc, [l, c], i) => acc | (m(l!, c!) << i), 0);
  return [mot(premiers), mot(seconds)];
}

describe('structure du symbole', () => {
  it('porte le niveau L et le masque 0 dans ses deux copies du format, et le module sombre', () => {
    for (const texte of ['', lienInvitation, 'z'.repeat(150)]) {
      const s = encoderQr(texte);
      expect(lireFormat(s)).toEqual([formatAttendu(), formatAttendu()]);
      expect(s.modules[s.taille - 8]![8]).toBe(true);
    }
  });

  it('porte l’information de version 7 et 8 dans ses deux blocs 6 × 3', () => {
    // Golay(18,6) words of the standard, recomputed here from the generator 0x1F25.
    const golay = (v: number) => {
      let reste = v << 12;
      for (let i = 17; i >= 12; i--) if ((reste >>> i) & 1) reste ^= 0x1f25 << (i - 12);
      return (v << 12) | reste;
    };
    for (const [texte, version] of [['z'.repeat(150), 7], ['z'.repeat(180), 8]] as const) {
      const s = encoderQr(texte);
      expect(s.version).toBe(version);
      let haut = 0;
      let bas = 0;
      for (let i = 0; i < 18; i++) {
        const a = Math.floor(i / 3);
        const b = s.taille - 11 + (i % 3);
        haut |= (s.modules[a]![b] ? 1 : 0) << i;
        bas |= (s.modules[b]![a] ? 1 : 0) << i;
      }
      expect([haut, bas]).toEqual([golay(version), golay(version)]);
    }
  });

  it('calcule la correction d’erreurs de l’exemple de la norme (version 1-M, « 01234567 »)', () => {
    const donnees = Uint8Array.from([16, 32, 12, 86, 97, 128, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17]);
    expect([...codewordsCorrection(donnees, 10)]).toEqual([165, 36, 212, 193, 237, 54, 199, 135, 44, 85]);
  });
});

describe('image SVG en data URL', () => {
  it('lien de 56 octets : 33 × 33 modules, boîte 41 × 41, taille demandée, tout échappé', () => {
    const url = qrCodeDataUrl(lienInvitation, 200);
    expect(url.startsWith(PREFIXE_DATA_URL_SVG)).toBe(true);
    const corps = url.slice(PREFIXE_DATA_URL_SVG.length);
    expect(corps).toMatch(/^[A-Za-z0-9\-._~%]+$/);
    const svg = decodeURIComponent(corps);
    expect(svg).toContain('xmlns="http://www.w3.org/2000/svg"');
    expect(svg).toContain('width="200" height="200" viewBox="0 0 41 41"');
    expect(svg).toContain('<rect x="0" y="0" width="41" height="41" fill="#FFFFFF"/>');
    // Top-left finder: its first dark module sits at (4, 4), after the quiet zone.
    expect(svg).toMatch(/<path fill="#111318" d="M 4,4h1v1h-1zM 5,4h1v1h-1z/);
    const s = encoderQr(lienInvitation);
    const sombres = s.modules.flat().filter(Boolean).length;
    expect(svg.match(/h1v1h-1z/g)).toHaveLength(sombres);
  });

  it('taille par défaut de 220 pixels', () => {
    expect(decodeURIComponent(qrCodeDataUrl('a'))).toContain('width="220" height="220" viewBox="0 0 29 29"');
  });
});
