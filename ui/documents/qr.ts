// QR code encoder (Model 2), written here so that invitation links can be drawn offline:
// versions 1 to 8, error-correction level L, byte mode, mask pattern 0. Pure: text in, matrix or
// SVG data URL out.

// ---------------------------------------------------------------------------
// GF(256) on x^8 + x^4 + x^3 + x^2 + 1, generator α = 2
// ---------------------------------------------------------------------------

const POLYNOME_PRIMITIF = 0x11d;

/** α^i for i in 0..511: the 255 powers repeated, so that a sum of two logarithms needs no reduction. */
const EXPOSANTS = new Uint8Array(512);
/** log_α(x) for x in 1..255 (entry 0 unused). */
const LOGARITHMES = new Uint8Array(256);

{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXPOSANTS[i] = x;
    LOGARITHMES[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= POLYNOME_PRIMITIF;
  }
  for (let i = 255; i < 512; i++) EXPOSANTS[i] = EXPOSANTS[i - 255]!;
}

function multiplier(a: number, b: number): number {
  if (a === 0 || b === 0) return 0;
  return EXPOSANTS[LOGARITHMES[a]! + LOGARITHMES[b]!]!;
}

/** Coefficients (highest degree first, leading 1 left out) of (x − α⁰)(x − α¹)…(x − α^(e−1)). */
function polynomeGenerateur(e: number): Uint8Array {
  // Start from the polynomial 1 and multiply by (x + α^i); in GF(2^8) minus is plus.
  let coefficients = [1];
  for (let i = 0; i < e; i++) {
    const suivant = new Array<number>(coefficients.length + 1).fill(0);
    for (let j = 0; j < coefficients.length; j++) {
      suivant[j] = suivant[j]! ^ coefficients[j]!;
      suivant[j + 1] = suivant[j + 1]! ^ multiplier(coefficients[j]!, EXPOSANTS[i]!);
    }
    coefficients = suivant;
  }
  return Uint8Array.from(coefficients.slice(1));
}

/** Remainder of data(x)·x^e divided by the generator: the block's error-correction codewords. */
export function codewordsCorrection(donnees: Uint8Array, e: number): Uint8Array {
  const generateur = polynomeGenerateur(e);
  const reste = new Uint8Array(e);
  for (const octet of donnees) {
    const facteur = octet ^ reste[0]!;
    reste.copyWithin(0, 1);
    reste[e - 1] = 0;
    for (let i = 0; i < e; i++) reste[i] = reste[i]! ^ multiplier(generateur[i]!, facteur);
  }
  return reste;
}

// ---------------------------------------------------------------------------
// Versions 1 to 8, level L
// ---------------------------------------------------------------------------

interface LigneVersion {
  readonly codewordsDonnees: number;
  readonly correctionParBloc: number;
  readonly blocs: number;
  readonly alignements: readonly number[];
}

const VERSIONS: readonly LigneVersion[] = [
  { codewordsDonnees: 19, correctionParBloc: 7, blocs: 1, alignements: [] },
  { codewordsDonnees: 34, correctionParBloc: 10, blocs: 1, alignements: [6, 18] },
  { codewordsDonnees: 55, correctionParBloc: 15, blocs: 1, alignements: [6, 22] },
  { codewordsDonnees: 80, correctionParBloc: 20, blocs: 1, alignements: [6, 26] },
  { codewordsDonnees: 108, correctionParBloc: 26, blocs: 1, alignements: [6, 30] },
  { codewordsDonnees: 136, correctionParBloc: 18, blocs: 2, alignements: [6, 34] },
  { codewordsDonnees: 156, correctionParBloc: 20, blocs: 2, alignements: [6, 22, 38] },
  { codewordsDonnees: 194, correctionParBloc: 24, blocs: 2, alignements: [6, 24, 42] },
];

export const VERSION_MAX = VERSIONS.length;
/** Level L with mask pattern 0, after the BCH code and the format mask. */
const INFORMATION_FORMAT = 0x77c4;
const INFORMATION_VERSION: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };

const ligneVersion = (version: number): LigneVersion => VERSIONS[version - 1]!;

export const tailleSymbole = (version: number): number => 17 + 4 * version;

/** Smallest version holding n bytes (mode, count and bytes); 8 when none does. */
export function choisirVersion(n: number): number {
  const i = VERSIONS.findIndex((v) => v.codewordsDonnees >= n + 2);
  return i < 0 ? VERSION_MAX : i + 1;
}

/** Largest number of bytes a symbol holds: texts beyond it keep their first bytes. */
export const OCTETS_MAX = ligneVersion(VERSION_MAX).codewordsDonnees - 2;

// ---------------------------------------------------------------------------
// Codewords
// ---------------------------------------------------------------------------

function codewordsDonnees(octets: Uint8Array, version: number): Uint8Array {
  const capacite = ligneVersion(version).codewordsDonnees;
  const bits: number[] = [];
  const ajouter = (valeur: number, longueur: number) => {
    for (let i = longueur - 1; i >= 0; i--) bits.push((valeur >>> i) & 1);
  };
  ajouter(0b0100, 4);
  ajouter(octets.length, 8);
  for (const octet of octets) ajouter(octet, 8);
  for (let i = 0; i < 4 && bits.length < capacite * 8; i++) bits.push(0);
  while (bits.length % 8 !== 0) bits.push(0);

  const resultat = new Uint8Array(capacite);
  let i = 0;
  for (; i < bits.length / 8; i++) {
    let octet = 0;
    for (let b = 0; b < 8; b++) octet = (octet << 1) | bits[i * 8 + b]!;
    resultat[i] = octet;
  }
  for (let remplissage = 0xec; i < capacite; i++, remplissage ^= 0xec ^ 0x11) resultat[i] = remplissage;
  return resultat;
}

/** Data codewords interleaved across the blocks, then their error-correction codewords likewise. */
function sequenceFinale(donnees: Uint8Array, version: number): Uint8Array {
  const { blocs, correctionParBloc } = ligneVersion(version);
  const longueurBloc = donnees.length / blocs;
  const blocsDonnees: Uint8Array[] = [];
  for (let b = 0; b < blocs; b++) blocsDonnees.push(donnees.subarray(b * longueurBloc, (b + 1) * longueurBloc));
  const blocsCorrection = blocsDonnees.map((bloc) => codewordsCorrection(bloc, correctionParBloc));

  const sequence: number[] = [];
  for (let i = 0; i < longueurBloc; i++) for (const bloc of blocsDonnees) sequence.push(bloc[i]!);
  for (let i = 0; i < correctionParBloc; i++) for (const bloc of blocsCorrection) sequence.push(bloc[i]!);
  return Uint8Array.from(sequence);
}

// ---------------------------------------------------------------------------
// Matrix
// ---------------------------------------------------------------------------

export interface SymboleQr {
  readonly version: number;
  readonly taille: number;
  /** Bytes actually held (texts beyond the capacity are cut). */
  readonly octets: number;
  /** modules[row][column]: true for dark. */
  readonly modules: readonly (readonly boolean[])[];
}

class Matrice {
  readonly sombre: boolean[][];
  readonly fonction: boolean[][];

  constructor(readonly taille: number) {
    this.sombre = Array.from({ length: taille }, () => new Array<boolean>(taille).fill(false));
    this.fonction = Array.from({ length: taille }, () => new Array<boolean>(taille).fill(false));
  }

  poserFonction(ligne: number, colonne: number, sombre: boolean) {
    this.sombre[ligne]![colonne] = sombre;
    this.fonction[ligne]![colonne] = true;
  }

  /** Finder pattern with its separator, centred on (ligne, colonne); modules outside are skipped. */
  poserRepere(ligne: number, colonne: number) {
    for (let dl = -4; dl <= 4; dl++) {
      for (let dc = -4; dc <= 4; dc++) {
        const l = ligne + dl;
        const c = colonne + dc;
        if (l < 0 || l >= this.taille || c < 0 || c >= this.taille) continue;
        const distance = Math.max(Math.abs(dl), Math.abs(dc));
        this.poserFonction(l, c, distance !== 2 && distance !== 4);
      }
    }
  }

  poserAlignement(ligne: number, colonne: number) {
    for (let dl = -2; dl <= 2; dl++) {
      for (let dc = -2; dc <= 2; dc++) {
        this.poserFonction(ligne + dl, colonne + dc, Math.max(Math.abs(dl), Math.abs(dc)) !== 1);
      }
    }
  }
}

function poserMotifs(m: Matrice, version: number) {
  const n = m.taille;
  for (let i = 8; i <= n - 9; i++) {
    m.poserFonction(6, i, i % 2 === 0);
    m.poserFonction(i, 6, i % 2 === 0);
  }
  m.poserRepere(3, 3);
  m.poserRepere(3, n - 4);
  m.poserRepere(n - 4, 3);

  const positions = ligneVersion(version).alignements;
  const dernier = positions.length - 1;
  for (let i = 0; i <= dernier; i++) {
    for (let j = 0; j <= dernier; j++) {
      const surRepere = (i === 0 && j === 0) || (i === 0 && j === dernier) || (i === dernier && j === 0);
      if (!surRepere) m.poserAlignement(positions[i]!, positions[j]!);
    }
  }

  // Format areas are reserved now and written after the data (the bits are fixed anyway).
  poserFormat(m);
  m.poserFonction(n - 8, 8, true);

  const information = INFORMATION_VERSION[version];
  if (information !== undefined) {
    for (let i = 0; i < 18; i++) {
      const bit = ((information >>> i) & 1) === 1;
      const a = Math.floor(i / 3);
      const b = n - 11 + (i % 3);
      m.poserFonction(a, b, bit);
      m.poserFonction(b, a, bit);
    }
  }
}

function poserFormat(m: Matrice) {
  const n = m.taille;
  const bit = (i: number) => ((INFORMATION_FORMAT >>> i) & 1) === 1;
  for (let i = 0; i <= 5; i++) m.poserFonction(i, 8, bit(i));
  m.poserFonction(7, 8, bit(6));
  m.poserFonction(8, 8, bit(7));
  m.poserFonction(8, 7, bit(8));
  for (let i = 9; i < 15; i++) m.poserFonction(8, 14 - i, bit(i));
  for (let i = 0; i < 8; i++) m.poserFonction(8, n - 1 - i, bit(i));
  for (let i = 8; i < 15; i++) m.poserFonction(n - 15 + i, 8, bit(i));
}

/** Zig-zag placement of the codewords' bits, then mask 0 on every data module. */
function placerDonnees(m: Matrice, sequence: Uint8Array) {
  const n = m.taille;
  const totalBits = sequence.length * 8;
  let indice = 0;
  let montant = true;
  for (let droite = n - 1; droite >= 1; droite -= 2) {
    if (droite === 6) droite = 5;
    for (let k = 0; k < n; k++) {
      const ligne = montant ? n - 1 - k : k;
      for (let j = 0; j < 2; j++) {
        const colonne = droite - j;
        if (m.fonction[ligne]![colonne]) continue;
        let sombre = false;
        if (indice < totalBits) sombre = ((sequence[indice >>> 3]! >>> (7 - (indice & 7))) & 1) === 1;
        indice++;
        if ((ligne + colonne) % 2 === 0) sombre = !sombre;
        m.sombre[ligne]![colonne] = sombre;
      }
    }
    montant = !montant;
  }
}

/** The symbol of a text (UTF-8, at most `OCTETS_MAX` bytes kept). */
export function encoderQr(texte: string): SymboleQr {
  const tous = new TextEncoder().encode(texte);
  const version = choisirVersion(tous.length);
  const octets = tous.subarray(0, ligneVersion(version).codewordsDonnees - 2);
  const m = new Matrice(tailleSymbole(version));
  poserMotifs(m, version);
  placerDonnees(m, sequenceFinale(codewordsDonnees(octets, version), version));
  return { version, taille: m.taille, octets: octets.length, modules: m.sombre };
}

// ---------------------------------------------------------------------------
// SVG
// ---------------------------------------------------------------------------

const ZONE_CALME = 4;

/** SVG text of the symbol: a white square with a 4-module quiet zone and one dark path. */
export function symboleEnSvg(symbole: SymboleQr, taillePixels: number): string {
  const cote = symbole.taille + 2 * ZONE_CALME;
  const carres: string[] = [];
  symbole.modules.forEach((ligne, r) => {
    ligne.forEach((sombre, c) => {
      if (sombre) carres.push(`M ${c + ZONE_CALME},${r + ZONE_CALME}h1v1h-1z`);
    });
  });
  const pixels = Math.max(1, Math.round(taillePixels));
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${pixels}" height="${pixels}" viewBox="0 0 ${cote} ${cote}">` +
    `<rect x="0" y="0" width="${cote}" height="${cote}" fill="#FFFFFF"/>` +
    `<path fill="#111318" d="${carres.join('')}"/>` +
    `</svg>`
  );
}

/** Percent-encoding of everything outside the unreserved set (letters, digits, - . _ ~). */
function encoderPourcent(texte: string): string {
  return encodeURIComponent(texte).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
}

export const PREFIXE_DATA_URL_SVG = 'data:image/svg+xml;charset=utf-8,';

/** Data URL of the QR code of a text, as an SVG image of the given size (default 220 px). */
export function qrCodeDataUrl(texte: string, taillePixels = 220): string {
  return PREFIXE_DATA_URL_SVG + encoderPourcent(symboleEnSvg(encoderQr(texte), taillePixels));
}
