import { webcrypto } from 'node:crypto';
import { describe, expect, it } from 'vitest';

import { FORME_UUID_V4, nouvelUuid } from './identifiants';
import { HASH_INITIAL, entreeChainee, hacher, hacherSync, horodatageSuivant, texteChaine, verifierChaine, verifierChaineSync } from './journal';

describe('empreintes et horodatages du journal', () => {
  it('SHA-256 en script et par WebCrypto donnent la même empreinte (UTF-8)', async () => {
    expect(hacherSync('abc')).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    const texte = `${HASH_INITIAL}|2026-03-10T08:00:00.000Z|chef|CREATION|caisse_demenagement:é€|version=1`;
    expect(await hacher(texte, webcrypto.subtle)).toBe(hacherSync(texte));
    expect(await hacher(texte, undefined)).toBe(hacherSync(texte));
  });

  it.each([
    ['2026-03-10T08:00:00.005Z', undefined, '2026-03-10T08:00:00.005Z'],
    ['2026-03-10T08:00:00.005Z', '2026-03-10T08:00:00.004Z', '2026-03-10T08:00:00.005Z'],
    ['2026-03-10T08:00:00.005Z', '2026-03-10T08:00:00.005Z', '2026-03-10T08:00:00.006Z'],
    // The clock went back (time set by hand): the chain order still follows the appends.
    ['2026-03-10T07:00:00.000Z', '2026-03-10T08:00:00.999Z', '2026-03-10T08:00:01.000Z'],
  ])('maintenant %s après %s → %s', (maintenant, precedent, attendu) => {
    expect(horodatageSuivant(new Date(maintenant), precedent)).toBe(attendu);
  });

  it('chaîne, vérifie (script et WebCrypto) et situe la première entrée fausse', async () => {
    const entrees = [];
    let precedente;
    for (let i = 0; i < 4; i++) {
      precedente = entreeChainee(
        { id: `id${i}`, horodatage: `2026-03-10T08:00:0${i}.000Z`, utilisateur: 'chef', action: 'CREATION', cible: `t:${i}`, details: 'version=1' },
        precedente,
        hacherSync,
      );
      entrees.push(precedente);
    }
    expect(entrees[0]!.hash_precedent).toBe(HASH_INITIAL);
    expect(texteChaine(entrees[1]!)).toBe(`${entrees[0]!.hash_courant}|2026-03-10T08:00:01.000Z|chef|CREATION|t:1|version=1`);
    expect(await verifierChaine(entrees, webcrypto.subtle)).toEqual({ intact: true, total: 4 });
    const alteree = entrees.map((e, i) => (i === 2 ? { ...e, details: 'version=2' } : e));
    expect(verifierChaineSync(alteree)).toMatchObject({ intact: false, total: 4, anomalieIndex: 2 });
    expect(await verifierChaine(alteree, webcrypto.subtle)).toMatchObject({ intact: false, anomalieIndex: 2 });
  });

  it('identifiants v4 sans crypto.randomUUID (téléphone en HTTP simple)', () => {
    const sansRandomUuid = { getRandomValues: <T extends ArrayBufferView | null>(t: T) => webcrypto.getRandomValues(t as unknown as Uint8Array<ArrayBuffer>) as unknown as T };
    const ids = new Set(Array.from({ length: 200 }, () => nouvelUuid(sansRandomUuid)));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(FORME_UUID_V4);
  });
});
