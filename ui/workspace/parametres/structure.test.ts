import { describe, expect, it } from 'vitest';

import { ErreurConfigurationIncomplete, MESSAGES_COMPTES } from '../../access/comptes';
import { ErreurDepot } from '../../records/depot';
import { messageEchecCreation } from './assistant';
import { creerDepotMemoire } from '../../records/depot-memoire';
import { brouillonInitial, CLE_BROUILLON, ecrireBrouillon, effacerBrouillon, lireBrouillon, structureDuBrouillon } from './brouillon';
import { paysParCode } from '../../records/formats';
import { avecVisuel, LIGNES_VISUELS, retourAuManuscrit } from './visuels';
import { avecPays, enregistrerStructure, fusionnerStructure, lireStructure, structureParDefaut } from '../../organisation/structure';

const RDC = paysParCode('CD');

function stockageMemoire() {
  const m = new Map<string, string>();
  return { m, getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
}

describe('organisation profile', () => {
  it('has its defaults in the stored member order, without images', () => {
    const s = structureParDefaut();
    expect(Object.keys(s)).toEqual([
      'nomOrganisme', 'niveaux', 'paysCode', 'devise', 'mentionsDroite', 'villeSignature',
      'signataireTitre', 'signataireNom', 'signataireFonction', 'afficherLogo', 'apposerSignature', 'apposerCachet',
      'numerotationContinue',
    ]);
    // A stored profile from before the setting keeps deleting invoices as it did.
    expect(s.numerotationContinue).toBe(false);
    expect(s.mentionsDroite).toBe('République du Congo\nDevise : FCFA (XAF)');
  });

  it.each([
    ['nothing stored', undefined, {}],
    ['not an object', 'texte', {}],
    ['an older profile without signataireFonction', { nomOrganisme: 'Ngoma' }, { nomOrganisme: 'Ngoma', signataireFonction: 'Le Responsable' }],
    ['wrong types', { nomOrganisme: 3, afficherLogo: 'oui', niveaux: 'x', logoDataUrl: 7 }, { nomOrganisme: 'Mon Entreprise', afficherLogo: false, niveaux: [] }],
    ['an empty name, kept', { nomOrganisme: '' }, { nomOrganisme: '' }],
    ['an image and its flag', { logoDataUrl: 'data:image/png;base64,AA', afficherLogo: true }, { logoDataUrl: 'data:image/png;base64,AA', afficherLogo: true }],
    ['the company number, kept as typed', { telephoneEntreprise: '+242 06 444 55 66' }, { telephoneEntreprise: '+242 06 444 55 66' }],
    ['an empty company number, left out', { telephoneEntreprise: '' }, {}],
  ])('reads %s merged over the defaults', (_cas, stocke, attendu) => {
    const lu = fusionnerStructure(stocke);
    expect(lu).toEqual({ ...structureParDefaut(), ...attendu });
    expect('signatureDataUrl' in lu).toBe(false);
  });

  it('choosing RDC sets CDF and replaces hand-written header lines', () => {
    const s = avecPays({ ...structureParDefaut(), mentionsDroite: 'Mes lignes à moi' }, RDC);
    expect(s).toMatchObject({ paysCode: 'CD', devise: 'CDF', mentionsDroite: 'République démocratique du Congo\nDevise : CDF (CDF)' });
  });

  it('Save profile stores the whole profile and journals MAJ_PARAMETRES in the account name', async () => {
    const depot = creerDepotMemoire();
    const s = { ...structureParDefaut(), nomOrganisme: '' };
    await enregistrerStructure(depot, s, 'Patron');
    expect(await lireStructure(depot)).toEqual(s);
    const [entree] = await depot.dernieresEntreesJournal(1);
    expect(entree).toMatchObject({ action: 'MAJ_PARAMETRES', cible: 'structure', details: '', utilisateur: 'Patron' });
  });
});

describe('set-up draft', () => {
  it('keeps the typed values and the step, never a PIN', () => {
    const st = stockageMemoire();
    const b = { ...brouillonInitial(), etape: 2 as const, nomOrganisme: 'Ngoma Transports', pin: '482915' };
    ecrireBrouillon(st, b);
    expect(st.m.get(CLE_BROUILLON)).not.toContain('482915');
    expect(Object.keys(JSON.parse(st.m.get(CLE_BROUILLON)!))).toEqual([
      'etape', 'identifiant', 'nomOrganisme', 'paysCode', 'villeSignature', 'signataireNom', 'signataireFonction',
    ]);
    expect(lireBrouillon(st)).toEqual({ ...brouillonInitial(), etape: 2, nomOrganisme: 'Ngoma Transports' });
    effacerBrouillon(st);
    expect(lireBrouillon(st)).toEqual(brouillonInitial());
  });

  it.each([
    ['broken JSON', '{etape'],
    ['members of the wrong type', JSON.stringify({ etape: '2', identifiant: 5, villeSignature: null })],
  ])('ignores %s', (_cas, brut) => {
    const st = stockageMemoire();
    st.m.set(CLE_BROUILLON, brut);
    expect(lireBrouillon(st)).toEqual(brouillonInitial());
    const enPanne = { getItem: () => { throw new Error('x'); }, setItem: () => { throw new Error('x'); } };
    expect(lireBrouillon(enPanne)).toEqual(brouillonInitial());
    expect(() => ecrireBrouillon(enPanne, brouillonInitial())).not.toThrow();
  });

  it('builds the profile from step 1 alone with the step-2 defaults', () => {
    expect(structureDuBrouillon(brouillonInitial())).toEqual({
      ...structureParDefaut(),
      nomOrganisme: 'Mon Entreprise',
      villeSignature: 'Brazzaville',
      signataireFonction: 'Le Directeur',
      numerotationContinue: true,
    });
  });

  it('falls back to République du Congo for an unknown country code', () => {
    expect(structureDuBrouillon({ ...brouillonInitial(), paysCode: 'XX' })).toMatchObject({ paysCode: 'CG', devise: 'FCFA', mentionsDroite: structureParDefaut().mentionsDroite });
  });

  it('trims the texts, falls back on empty ones, and takes the country', () => {
    const s = structureDuBrouillon(
      { ...brouillonInitial(), nomOrganisme: '  Ngoma  ', villeSignature: ' ', signataireNom: ' Paul ', signataireFonction: '', paysCode: 'CD' },
    );
    expect(s).toMatchObject({ nomOrganisme: 'Ngoma', villeSignature: 'Brazzaville', signataireNom: 'Paul', signataireFonction: 'Le Responsable', paysCode: 'CD', devise: 'CDF' });
  });
});

describe('images of the profile', () => {
  it('importing a signature ticks it; back to handwriting unticks signature and stamp but keeps the images', () => {
    const ligne = LIGNES_VISUELS.find((l) => l.visuel === 'signature')!;
    const avec = avecVisuel({ ...structureParDefaut(), cachetDataUrl: 'data:image/png;base64,AA', apposerCachet: true }, ligne, 'data:image/png;base64,BB');
    expect(avec).toMatchObject({ signatureDataUrl: 'data:image/png;base64,BB', apposerSignature: true });
    const manuscrit = retourAuManuscrit(avec);
    expect(manuscrit).toMatchObject({ apposerSignature: false, apposerCachet: false, signatureDataUrl: 'data:image/png;base64,BB', cachetDataUrl: 'data:image/png;base64,AA' });
  });
});

describe('set-up failure messages', () => {
  it.each([
    ['a store failure asks to try again', new ErreurDepot("Échec de l'écriture dans la base locale : QuotaExceededError", 'ecriture'),
      "Le compte Propriétaire n'a pas pu être enregistré sur cet appareil (Échec de l'écriture dans la base locale : QuotaExceededError). Vos saisies sont conservées : réessayez."],
    ['an owner already set up is said as it is', new ErreurDepot(MESSAGES_COMPTES.proprietaireExistant, 'refus'), MESSAGES_COMPTES.proprietaireExistant],
    ['a half-done set-up is said as it is, without asking to try again', new ErreurConfigurationIncomplete('Le compte existe.'), 'Le compte existe.'],
  ])('%s', (_cas, erreur, message) => expect(messageEchecCreation(erreur)).toBe(message));
});
