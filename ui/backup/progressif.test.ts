import { describe, expect, it } from 'vitest';

import { ecrireFichierSauvegarde, lireFichierSauvegarde } from './format-sauvegarde';
import { analyserJson, Base64Ascii, decoderUtf8, encoderUtf8, jsonEnMorceaux } from './progressif';

// The sliced readers and writers must give exactly what JSON.parse / JSON.stringify give.

const ceder = () => Promise.resolve();

describe('lecture JSON par tranches', () => {
  const grand = Array.from({ length: 20_000 }, (_, i) => ({ id: `r${i}`, texte: `a"b]c}{[,\\ é ${i}`, n: i / 3, ok: i % 2 === 0, rien: null }));
  const textes = [
    '{}',
    ' \n{ "a" : 1 , "b":[ ] ,"c" : "x]}\\"y", "d": {"e": [1, {"f": "}"}]}, "g": true, "h": null, "i": -1.5e3 } \n',
    '{"a":1,"a":2}',
    '{"__proto__": {"pollue": true}, "x": [0, 255, 7]}',
    '[1, 2, 3]',
    '"texte"',
    JSON.stringify({ application: 'x', grand, vide: [] }),
    JSON.stringify({ grand }, null, 2),
  ];
  it.each(textes.map((t) => [t.slice(0, 40), t]))('comme JSON.parse : %s', async (_, texte) => {
    const lu = await analyserJson(texte, ceder);
    expect(lu).toEqual(JSON.parse(texte));
    expect(Object.getPrototypeOf(lu)).toBe(Object.getPrototypeOf(JSON.parse(texte)));
    // 20,000 records read in slices take seconds on a busy two-core machine.
  }, 60_000);

  it.each(['', '{', '{"a":1,}', '{"a":[1,]}', '{"a":[,1]}', '{"a" 1}', '{"a":1} x', '{"a":tru}', '{"a":[1 2]}', '{"a":"non fermé}'])(
    'refuse %j comme JSON.parse',
    async (texte) => {
      expect(() => JSON.parse(texte)).toThrow();
      await expect(analyserJson(texte, ceder)).rejects.toThrow();
      await expect(analyserJson(texte, ceder, { octets: true })).rejects.toThrow();
    },
  );

  it('lit les tableaux d’octets en Uint8Array, le reste comme JSON.parse', async () => {
    const lu = (await analyserJson('{"sel": [\n 0,\n 255 , 17], "v": [256], "x": [1.5], "y": [], "z": [-1]}', ceder, { octets: true })) as Record<string, unknown>;
    expect(lu['sel']).toEqual(new Uint8Array([0, 255, 17]));
    expect([lu['v'], lu['x'], lu['y'], lu['z']]).toEqual([[256], [1.5], [], [-1]]);
    await expect(analyserJson('{"w": [01]}', ceder, { octets: true })).rejects.toThrow();
    // Short numbers take fewer characters than the reader first makes room for: it grows.
    const chiffres = Array.from({ length: 50_000 }, (_, i) => i % 10);
    const court = (await analyserJson(JSON.stringify({ a: [7], d: chiffres, e: 1 }), ceder, { octets: true })) as Record<string, unknown>;
    expect(court).toEqual({ a: new Uint8Array([7]), d: new Uint8Array(chiffres), e: 1 });
  });
});

describe('écriture par morceaux', () => {
  it.each([16, 65_536, 65_537, 140_000])('le fichier de sauvegarde (%i octets chiffrés) est celui de JSON.stringify sans espaces, et se relit', async (n) => {
    const donnees = new Uint8Array(n).map((_, i) => (i * 37) % 256);
    const f = { iterations: 600000, sel: new Uint8Array(16).fill(9), iv: new Uint8Array(12).fill(200), donnees };
    let texte = '';
    const b64 = new Base64Ascii();
    const parts: number[] = [];
    await ecrireFichierSauvegarde(
      f,
      async (p) => {
        texte += p;
        b64.ajouter(p);
      },
      (part) => parts.push(part),
    );
    const attendu = { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000, sel: [...f.sel], iv: [...f.iv], donnees: [...donnees] };
    expect(texte).toBe(JSON.stringify(attendu));
    expect(b64.terminer()).toBe(Buffer.from(texte).toString('base64'));
    expect(b64.taille).toBe(texte.length);
    expect(parts.at(-1)).toBe(1);
    expect(parts).toEqual([...parts].sort((a, b) => a - b));
    // Our reader, the one restores use, on the new layout and on the former one (one byte per line).
    for (const version of [texte, JSON.stringify(attendu, null, 2)]) {
      const lu = lireFichierSauvegarde(await analyserJson(version, ceder, { octets: true }));
      expect({ ...lu, donnees: undefined }).toEqual({ iterations: 600000, sel: f.sel, iv: f.iv, donnees: undefined });
      // Compared as bytes: a deep comparison of 140,000 elements takes seconds.
      expect(Buffer.from(lu!.donnees).equals(Buffer.from(donnees))).toBe(true);
    }
  });

  it("la part faite d'une lecture monte jusqu'au bout", async () => {
    const texte = JSON.stringify({ a: Array.from({ length: 300_000 }, (_, i) => i % 256), b: Array.from({ length: 30_000 }, (_, i) => ({ i })) });
    const parts: number[] = [];
    let tranches = 0;
    await analyserJson(texte, async () => void tranches++, { octets: true, avancer: (p) => parts.push(p) });
    expect(tranches).toBeGreaterThan(0);
    expect(parts.length).toBeGreaterThan(1);
    expect(parts).toEqual([...parts].sort((a, b) => a - b));
    expect(parts.at(-1)).toBe(1);
  });

  it('le texte clair est celui de JSON.stringify, ses octets ceux de TextEncoder, et se relisent', async () => {
    const objet = { application: 'com.tavrin.movara', absent: undefined, structure: { nomOrganisme: 'Société «Ngoma» 🚚' }, t: Array.from({ length: 1234 }, (_, i) => ({ id: `é${i}` })), vide: [] };
    const morceaux = await jsonEnMorceaux(objet, ceder);
    expect(morceaux.join('')).toBe(JSON.stringify(objet));
    const octets = await encoderUtf8(morceaux, ceder);
    expect(octets).toEqual(new TextEncoder().encode(JSON.stringify(objet)));
    // Text far from ASCII outgrows the buffer's first size: it grows without cutting a character.
    const accents = ['é'.repeat(5000), '🚚'.repeat(3000), 'aé🚚'.repeat(2000)];
    expect(await encoderUtf8(accents, ceder)).toEqual(new TextEncoder().encode(accents.join('')));
    // A character cut by a slice boundary of the decoder.
    const long = `${'a'.repeat((1 << 20) - 1)}é🚚`;
    expect(await decoderUtf8(new TextEncoder().encode(long), ceder)).toBe(long);
    await expect(decoderUtf8(new Uint8Array([0x61, 0xff]), ceder)).rejects.toThrow();
  });
});
