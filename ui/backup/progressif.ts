// Large texts without freezing the page: a backup of a well-filled store is a file of tens of
// megabytes (each byte of the ciphertext is a JSON number). Writing, reading and converting it in
// one go would keep the page busy for seconds, so the work below is cut into slices, and between
// slices `ceder` gives the page back (a timer in the browser). Each step may report the share of
// its work done (`avancer`, 0 to 1), for the dialog's progress line.
// Pure: no DOM; the results are the same as JSON.parse / JSON.stringify would give.

export type Ceder = () => Promise<void>;

/** Share of a step's work done, 0 to 1. */
export type Avancer = (part: number) => void;

export const cederAuNavigateur: Ceder = () => new Promise((r) => setTimeout(r, 0));

/** The part of a larger step that runs from `debut` to `fin` of it. */
export function portion(avancer: Avancer | undefined, debut: number, fin: number): Avancer | undefined {
  return avancer && ((part) => avancer(debut + (fin - debut) * Math.min(1, Math.max(0, part))));
}

/**
 * A whole percent for a progress line from the share done: never goes back, and is reported only
 * when it changes.
 */
export function creerPourcentage(rapporter: ((pourcent: number) => void) | undefined): Avancer {
  let dernier = -1;
  return (part) => {
    const pourcent = Math.floor(100 * Math.min(1, Math.max(0, part)));
    if (pourcent <= dernier) return;
    dernier = pourcent;
    rapporter?.(pourcent);
  };
}

/** Calls `ceder` once the current slice has run longer than `budgetMs`. */
export function creerTranche(ceder: Ceder, budgetMs = 8): () => Promise<void> {
  let debut = performance.now();
  return async () => {
    if (performance.now() - debut < budgetMs) return;
    await ceder();
    debut = performance.now();
  };
}

const ESPACES = new Set([0x20, 0x0a, 0x0d, 0x09]);

function sauterEspaces(t: string, i: number): number {
  while (i < t.length && ESPACES.has(t.charCodeAt(i))) i++;
  return i;
}

/** Index just past the JSON value starting at `i` (its syntax is checked later by JSON.parse). */
function finValeur(t: string, i: number): number {
  const premier = t.charCodeAt(i);
  if (premier === 0x22) return finChaine(t, i);
  if (premier === 0x7b || premier === 0x5b) {
    let profondeur = 0;
    while (i < t.length) {
      const c = t.charCodeAt(i);
      if (c === 0x22) {
        i = finChaine(t, i);
        continue;
      }
      if (c === 0x7b || c === 0x5b) profondeur++;
      else if (c === 0x7d || c === 0x5d) {
        profondeur--;
        if (profondeur === 0) return i + 1;
      }
      i++;
    }
    throw new SyntaxError('JSON incomplet');
  }
  while (i < t.length) {
    const c = t.charCodeAt(i);
    if (c === 0x2c || c === 0x7d || c === 0x5d || ESPACES.has(c)) break;
    i++;
  }
  return i;
}

function finChaine(t: string, i: number): number {
  for (i++; i < t.length; i++) {
    const c = t.charCodeAt(i);
    if (c === 0x5c) i++;
    else if (c === 0x22) return i + 1;
  }
  throw new SyntaxError('JSON incomplet');
}

/** Parsed as JSON.parse would, or `undefined` when the fast path does not apply. */
async function lireOctets(t: string, i: number, sortie: { fin: number }, tranche: () => Promise<void>, position: { i: number }): Promise<Uint8Array | undefined> {
  // A run of decimal integers 0–255 separated by commas: the bytes of a backup file.
  // A backup's bytes take about 3.6 characters each: room for all of them at 3.4, grown if need be.
  let octets = new Uint8Array(Math.max(16, Math.ceil((t.length - i) / 3.4)));
  let n = 0;
  i = sauterEspaces(t, i + 1);
  if (t.charCodeAt(i) === 0x5d) return undefined; // an empty array stays an array
  for (;;) {
    let c = t.charCodeAt(i);
    if (c < 0x30 || c > 0x39) return undefined;
    if (c === 0x30 && (t.charCodeAt(i + 1) >= 0x30 && t.charCodeAt(i + 1) <= 0x39)) return undefined;
    let v = 0;
    while (c >= 0x30 && c <= 0x39) {
      v = v * 10 + (c - 0x30);
      c = t.charCodeAt(++i);
    }
    if (v > 255) return undefined;
    if ((n & 0x1fff) === 0) {
      position.i = i;
      await tranche();
    }
    if (n === octets.length) {
      const plus = new Uint8Array(octets.length * 2);
      plus.set(octets);
      octets = plus;
    }
    octets[n++] = v;
    i = sauterEspaces(t, i);
    c = t.charCodeAt(i);
    if (c === 0x2c) {
      i = sauterEspaces(t, i + 1);
      continue;
    }
    if (c === 0x5d) {
      sortie.fin = i + 1;
      // The ciphertext fills most of its buffer: kept as a view, without a copy of megabytes.
      return n >= (octets.length * 3) / 4 ? octets.subarray(0, n) : octets.slice(0, n);
    }
    return undefined;
  }
}

/**
 * JSON.parse of a text whose top value is an object, done in slices: each member, and the
 * elements of an array member in batches. With `octets`, an array made only of integers 0–255
 * comes back as a Uint8Array. Any other top value goes to JSON.parse whole.
 */
export async function analyserJson(t: string, ceder: Ceder, options: { octets?: boolean; avancer?: Avancer } = {}): Promise<unknown> {
  const avancer = options.avancer;
  // Where the reader stands, for the share done reported at each slice.
  const position = { i: 0 };
  const tranche = creerTranche(async () => {
    avancer?.(position.i / t.length);
    await ceder();
  });
  let i = sauterEspaces(t, 0);
  if (t.charCodeAt(i) !== 0x7b) return JSON.parse(t);
  const objet: Record<string, unknown> = {};
  i = sauterEspaces(t, i + 1);
  if (t.charCodeAt(i) === 0x7d) {
    if (sauterEspaces(t, i + 1) !== t.length) throw new SyntaxError('JSON : texte après la valeur');
    return objet;
  }
  for (;;) {
    if (t.charCodeAt(i) !== 0x22) throw new SyntaxError('JSON : nom de membre attendu');
    const finCle = finChaine(t, i);
    const cle = JSON.parse(t.slice(i, finCle)) as string;
    i = sauterEspaces(t, finCle);
    if (t.charCodeAt(i) !== 0x3a) throw new SyntaxError('JSON : « : » attendu');
    i = sauterEspaces(t, i + 1);
    let valeur: unknown;
    if (t.charCodeAt(i) === 0x5b) {
      const sortie = { fin: 0 };
      const octets = options.octets ? await lireOctets(t, i, sortie, tranche, position) : undefined;
      if (octets) {
        valeur = octets;
        i = sortie.fin;
      } else {
        const elements: unknown[] = [];
        let debut = sauterEspaces(t, i + 1);
        let j = debut;
        let fin = -1;
        if (t.charCodeAt(j) === 0x5d) fin = j + 1;
        while (fin < 0) {
          j = sauterEspaces(t, finValeur(t, j));
          const c = t.charCodeAt(j);
          if (c !== 0x2c && c !== 0x5d) throw new SyntaxError('JSON : « , » ou « ] » attendu');
          // About 256 KB of elements at a time.
          if (c === 0x5d || j - debut > 262_144) {
            for (const e of JSON.parse(`[${t.slice(debut, j)}]`) as unknown[]) elements.push(e);
            position.i = j;
            await tranche();
            debut = j + 1;
          }
          if (c === 0x5d) fin = j + 1;
          else j = sauterEspaces(t, j + 1);
        }
        valeur = elements;
        i = fin;
      }
    } else {
      const fin = finValeur(t, i);
      valeur = JSON.parse(t.slice(i, fin));
      i = fin;
    }
    // JSON.parse keeps the last of repeated members, and never sets a prototype.
    Object.defineProperty(objet, cle, { value: valeur, enumerable: true, writable: true, configurable: true });
    position.i = i;
    await tranche();
    i = sauterEspaces(t, i);
    const c = t.charCodeAt(i);
    if (c === 0x2c) {
      i = sauterEspaces(t, i + 1);
      continue;
    }
    if (c !== 0x7d) throw new SyntaxError('JSON : « , » ou « } » attendu');
    if (sauterEspaces(t, i + 1) !== t.length) throw new SyntaxError('JSON : texte après la valeur');
    avancer?.(1);
    return objet;
  }
}

/**
 * UTF-8 bytes of text pieces, encoded piece by piece into one buffer. The result views the start of
 * its buffer (no final copy of tens of megabytes): its length is the bytes', not the buffer's.
 */
export async function encoderUtf8(morceaux: readonly string[], ceder: Ceder, avancer?: Avancer): Promise<Uint8Array<ArrayBuffer>> {
  const tranche = creerTranche(ceder);
  let faits = 0;
  const encodeur = new TextEncoder();
  let caracteres = 0;
  for (const m of morceaux) caracteres += m.length;
  // A backup's text is mostly ASCII: room for a tenth more, grown when accents need it.
  let sortie = new Uint8Array(Math.ceil(caracteres * 1.1) + 16);
  let n = 0;
  for (const m of morceaux) {
    let reste = m;
    for (;;) {
      const { read, written } = encodeur.encodeInto(reste, sortie.subarray(n));
      n += written;
      if (read === reste.length) break;
      reste = reste.slice(read);
      const plus = new Uint8Array(Math.max(sortie.length * 2, n + reste.length * 3));
      plus.set(sortie.subarray(0, n));
      sortie = plus;
    }
    avancer?.(++faits / morceaux.length);
    await tranche();
  }
  return sortie.subarray(0, n);
}

/** Text of UTF-8 bytes (invalid bytes refused), decoded in slices. */
export async function decoderUtf8(octets: Uint8Array, ceder: Ceder, avancer?: Avancer): Promise<string> {
  const tranche = creerTranche(ceder);
  const decodeur = new TextDecoder('utf-8', { fatal: true });
  const morceaux: string[] = [];
  const pas = 1 << 20;
  for (let i = 0; i < octets.length; i += pas) {
    morceaux.push(decodeur.decode(octets.subarray(i, i + pas), { stream: i + pas < octets.length }));
    avancer?.(Math.min(1, (i + pas) / octets.length));
    await tranche();
  }
  morceaux.push(decodeur.decode());
  return morceaux.join('');
}

/** Base64 of an ASCII text given in pieces (each piece encoded apart, three characters aligned). */
export class Base64Ascii {
  private reste = '';
  private readonly morceaux: string[] = [];
  taille = 0;

  ajouter(piece: string): void {
    this.taille += piece.length;
    const texte = this.reste + piece;
    const coupe = texte.length - (texte.length % 3);
    this.morceaux.push(btoa(texte.slice(0, coupe)));
    this.reste = texte.slice(coupe);
  }

  terminer(): string {
    if (this.reste) this.morceaux.push(btoa(this.reste));
    this.reste = '';
    return this.morceaux.join('');
  }
}

/** JSON.stringify of an object (compact) as pieces: arrays of its members go 500 elements at a time. */
export async function jsonEnMorceaux(objet: Readonly<Record<string, unknown>>, ceder: Ceder, avancer?: Avancer): Promise<string[]> {
  const tranche = creerTranche(ceder);
  // The share done counts array elements, the bulk of the work.
  let total = 0;
  for (const valeur of Object.values(objet)) if (Array.isArray(valeur)) total += valeur.length;
  let faits = 0;
  const morceaux: string[] = ['{'];
  let premier = true;
  for (const [cle, valeur] of Object.entries(objet)) {
    const debut = `${premier ? '' : ','}${JSON.stringify(cle)}:`;
    if (Array.isArray(valeur)) {
      morceaux.push(`${debut}[`);
      for (let i = 0; i < valeur.length; i += 500) {
        const lot = JSON.stringify(valeur.slice(i, i + 500));
        morceaux.push(`${i > 0 ? ',' : ''}${lot.slice(1, -1)}`);
        faits += Math.min(500, valeur.length - i);
        if (total > 0) avancer?.(faits / total);
        await tranche();
      }
      morceaux.push(']');
    } else {
      const texte = JSON.stringify(valeur) as string | undefined;
      if (texte === undefined) continue;
      morceaux.push(debut + texte);
    }
    premier = false;
  }
  morceaux.push('}');
  return morceaux;
}
