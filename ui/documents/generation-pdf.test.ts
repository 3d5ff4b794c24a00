import { describe, expect, it, vi } from 'vitest';

import { structureParDefaut } from '../organisation/structure';
import type { DescriptionDocument } from './description';
import { AVERTISSEMENT_DELAI, AVERTISSEMENT_IMAGE, creerGenerateur, type Rendu } from './generation-pdf';

// The image trials of the generator, with a writer that answers when the test says so.

const JPEG =
  'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP//////////////////////////////////////////////////////////////////////////////////////wgALCAABAAEBAREA/8QAFBABAAAAAAAAAAAAAAAAAAAAAP/aAAgBAQABPxA=';

const document: DescriptionDocument = {
  titre: 'Grille',
  dateDocument: '13/12/2026',
  structure: { ...structureParDefaut(), afficherLogo: true, logoDataUrl: JPEG },
  entetes: ['A'],
  lignes: [['1']],
  alignements: ['left'],
  densiteTableau: 'normal',
  signable: true,
  orientation: 'portrait',
  genre: 'liste',
};

const UERG = new Uint8Array([0x50, 0x44, 0x46]);
const attendre = (ms: number) => new Promise((r) => setTimeout(r, ms));
const estEssaiImage = (page: object) => JSON.stringify(page).startsWith('{"content":[{"image"');
/** Whether the page handed to the writer for the whole document still carries the logo. */
const avecLogo = (rendre: ReturnType<typeof vi.fn>) => JSON.stringify(rendre.mock.calls.at(-1)?.[0]).includes(JPEG);

describe('essai des images du profil', () => {
  it('le chargement du moteur ne compte pas dans le délai de l’essai', async () => {
    const rendre = vi.fn<Rendu>(async () => UERG);
    const preparer = vi.fn(() => attendre(120)); // a cold engine, slower than the trial's delay
    const generateur = creerGenerateur(rendre, { preparer, delaiEssaiImageMs: 40 });
    const r = await generateur.generer(document);
    expect(r).toEqual({ ok: true, octets: UERG, avertissements: [] });
    expect(preparer).toHaveBeenCalled();
    expect(avecLogo(rendre)).toBe(true);
  });

  it('un essai hors délai écarte l’image de ce document seulement ; le suivant la réessaie et la garde', async () => {
    let lent = true;
    const rendre = vi.fn<Rendu>(async (page) => {
      if (estEssaiImage(page) && lent) await attendre(200);
      return UERG;
    });
    const generateur = creerGenerateur(rendre, { delaiEssaiImageMs: 40 });
    const premier = await generateur.generer(document);
    expect(premier).toMatchObject({ ok: true, avertissements: [AVERTISSEMENT_DELAI.logo] });
    expect(avecLogo(rendre)).toBe(false);

    lent = false;
    const second = await generateur.generer(document);
    expect(second).toMatchObject({ ok: true, avertissements: [] });
    expect(avecLogo(rendre)).toBe(true);
  });

  it('un refus du moteur est gardé : l’image n’est essayée qu’une fois', async () => {
    const rendre = vi.fn<Rendu>(async (page) => {
      if (estEssaiImage(page)) throw new Error('image illisible');
      return UERG;
    });
    const generateur = creerGenerateur(rendre, { delaiEssaiImageMs: 40 });
    for (let i = 0; i < 2; i++) expect(await generateur.generer(document)).toMatchObject({ ok: true, avertissements: [AVERTISSEMENT_IMAGE.logo] });
    expect(rendre.mock.calls.filter(([page]) => estEssaiImage(page))).toHaveLength(1);
  });
});
