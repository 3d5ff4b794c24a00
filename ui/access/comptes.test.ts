import { IDBFactory } from 'fake-indexeddb';
import 'fake-indexeddb/auto'; // idb's wrapper checks values against the global IDB classes
import { describe, expect, it } from 'vitest';

import { ErreurDepot, type DepotEnregistrements } from '../records/depot';
import { creerDepotMemoire } from '../records/depot-memoire';
import { ouvrirDepotIdb } from '../records/depot-idb';
import { structureParDefaut, type Structure } from '../organisation/structure';
import {
  CLE_SESSION,
  compteDeSession,
  creerProprietaire,
  ErreurConfigurationIncomplete,
  deverrouillerAvecPin,
  ecrireMarqueurSession,
  effacerMarqueurSession,
  filtrerPin,
  libelleCompte,
  lireComptes,
  lireComptesEtRejets,
  lireMarqueurSession,
  MESSAGES_COMPTES,
  messageComptesEcartes,
  type Compte,
} from './comptes';
import { hacherSecret } from './secret';

const MAINTENANT = new Date('2026-03-14T09:26:53.589Z');
const profil = (modif: Partial<Structure> = {}): Structure => ({ ...structureParDefaut(), ...modif });

describe('Create owner', { timeout: 30_000 }, () => {
  it('writes the account with exactly its members, the profile and the INITIALISATION entry', async () => {
    const depot = creerDepotMemoire();
    const structure = profil({ nomOrganisme: 'Déménagements Ngoma', signataireNom: '  Paul Ngoma ' });
    const compte = await creerProprietaire(depot, { identifiant: '  Patron ', pin: '482915', structure }, MAINTENANT);

    const [stocke] = await depot.lireTable<Record<string, unknown>>('comptes');
    expect(Object.keys(stocke!)).toEqual(['id', 'identifiant', 'nom_affiche', 'nom_complet', 'role', 'sel_hex', 'pin_hash_hex', 'actif', 'cree_le']);
    expect(stocke).toMatchObject({ identifiant: 'Patron', nom_affiche: 'Patron', nom_complet: 'Paul Ngoma', role: 'proprietaire', actif: true, cree_le: '2026-03-14T09:26:53.589Z' });
    expect(stocke).toEqual(compte);
    expect(compte.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(compte.pin_hash_hex).toBe(await hacherSecret('482915', compte.sel_hex));
    expect(JSON.stringify(stocke)).not.toContain('482915');

    expect(await depot.lireParametre('structure')).toEqual(structure);
    const [entree] = await depot.dernieresEntreesJournal(5);
    expect(entree).toMatchObject({ action: 'INITIALISATION', cible: 'appareil_maitre', details: 'Déménagements Ngoma', utilisateur: 'Patron' });
  });

  it('takes the identifiant as full name when the signatory is empty; two owners with one PIN get different hashes', async () => {
    const a = await creerProprietaire(creerDepotMemoire(), { identifiant: 'proprietaire', pin: '111111', structure: profil() }, MAINTENANT);
    const b = await creerProprietaire(creerDepotMemoire(), { identifiant: 'proprietaire', pin: '111111', structure: profil() }, MAINTENANT);
    expect(a.nom_complet).toBe('proprietaire');
    expect(a.sel_hex).not.toBe(b.sel_hex);
    expect(a.pin_hash_hex).not.toBe(b.pin_hash_hex);
  });

  it.each([
    ['   ', '123456', "L'identifiant Propriétaire est obligatoire."],
    ['patron', '12345', 'Le code PIN doit comporter exactement 6 chiffres.'],
    ['patron', '12345a', 'Le code PIN doit comporter exactement 6 chiffres.'],
  ])('refuses identifiant %j with PIN %j and writes nothing', async (identifiant, pin, message) => {
    const depot = creerDepotMemoire();
    await expect(creerProprietaire(depot, { identifiant, pin, structure: profil() }, MAINTENANT)).rejects.toThrow(message);
    expect(await depot.lireTable('comptes')).toEqual([]);
  });

  it('refuses a second owner on a device that already has an account', async () => {
    const depot = creerDepotMemoire();
    await creerProprietaire(depot, { identifiant: 'a', pin: '123456', structure: profil() }, MAINTENANT);
    await expect(creerProprietaire(depot, { identifiant: 'b', pin: '123456', structure: profil() }, MAINTENANT)).rejects.toBeInstanceOf(ErreurDepot);
    expect((await lireComptes(depot)).map((c) => c.identifiant)).toEqual(['a']);
  });

  it.each(['ajouterLigneSiTableVide', 'ecrireParametre', 'ajouterJournal'] as const)(
    'reports a failed %s as ErreurDepot and leaves no account behind, so a retry works',
    async (operation) => {
      const vrai = creerDepotMemoire();
      let enPanne = true;
      const depot: DepotEnregistrements = {
        ...vrai,
        [operation]: (...args: unknown[]) => {
          if (enPanne) return Promise.reject(new ErreurDepot('Écriture impossible dans la base locale : QuotaExceededError', 'ecriture'));
          return (vrai[operation] as (...a: unknown[]) => Promise<unknown>)(...args);
        },
      };
      await expect(creerProprietaire(depot, { identifiant: 'patron', pin: '123456', structure: profil() }, MAINTENANT)).rejects.toThrow(
        'QuotaExceededError',
      );
      expect(await vrai.lireTable('comptes')).toEqual([]);
      enPanne = false;
      await creerProprietaire(depot, { identifiant: 'patron', pin: '123456', structure: profil() }, MAINTENANT);
      expect(await vrai.lireTable('comptes')).toHaveLength(1);
    },
  );
});

describe('Create owner, when the store fails or two windows race', { timeout: 30_000 }, () => {
  it('says the account exists when it cannot be taken back after a failed step', async () => {
    const vrai = creerDepotMemoire();
    const depot: DepotEnregistrements = {
      ...vrai,
      ecrireParametre: () => Promise.reject(new ErreurDepot("Échec de l'écriture dans la base locale : QuotaExceededError", 'ecriture')),
      supprimerLigne: () => Promise.reject(new ErreurDepot("Échec de l'écriture dans la base locale : QuotaExceededError", 'ecriture')),
    };
    const erreur = await creerProprietaire(depot, { identifiant: 'patron', pin: '123456', structure: profil() }, MAINTENANT).catch((e: unknown) => e);
    expect(erreur).toBeInstanceOf(ErreurConfigurationIncomplete);
    expect((erreur as Error).message).toBe(
      "La configuration est restée incomplète : le compte « patron » a bien été créé, mais Échec de l'écriture dans la base locale : QuotaExceededError. " +
        'Rechargez la page ou relancez le programme, déverrouillez ce compte avec le code PIN choisi, puis complétez les paramètres.',
    );
    expect(await lireComptes(vrai)).toHaveLength(1);
  });

  it('two owners created at once from two connections to one IndexedDB database: exactly one succeeds', async () => {
    const fabrique = new IDBFactory();
    const [premiere, seconde] = await Promise.all([ouvrirDepotIdb({ fabrique }), ouvrirDepotIdb({ fabrique })]);
    const resultats = await Promise.allSettled([
      creerProprietaire(premiere!, { identifiant: 'patron', pin: '111111', structure: profil() }, MAINTENANT),
      creerProprietaire(seconde!, { identifiant: 'gerant', pin: '222222', structure: profil() }, MAINTENANT),
    ]);
    expect(resultats.filter((r) => r.status === 'fulfilled')).toHaveLength(1);
    const refus = resultats.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    expect(refus?.reason).toMatchObject({ genre: 'refus', message: MESSAGES_COMPTES.proprietaireExistant });
    expect(await lireComptes(premiere!)).toHaveLength(1);
    premiere!.fermer();
    seconde!.fermer();
  });
});

describe('Unlock with PIN', { timeout: 30_000 }, () => {
  let comptes: Compte[];
  const preparer = async () => {
    if (comptes) return comptes;
    const sel1 = '01'.repeat(16);
    const sel2 = '02'.repeat(16);
    comptes = [
      { id: '1', identifiant: 'Patron', nom_complet: 'Paul Ngoma', role: 'proprietaire', sel_hex: sel1, pin_hash_hex: await hacherSecret('482915', sel1), actif: true },
      { id: '2', identifiant: 'mireille', nom_complet: 'Mireille K.', role: 'operateur', sel_hex: sel2, pin_hash_hex: await hacherSecret('482915', sel2), actif: false },
      { id: '3', identifiant: 'casse', role: 'lecteur', sel_hex: 'pas-hex', pin_hash_hex: '00', actif: true },
    ];
    return comptes;
  };

  // Checks stop at the first failure, in this order.
  it.each([
    ['  ', '12345', 'Sélectionnez ou saisissez votre identifiant.', false],
    ['patron', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.', false],
    ['inconnu', '12345', 'Saisissez votre code PIN personnel à 6 chiffres.', false],
    ['inconnu', '482915', 'Identifiant introuvable sur cet appareil.', false],
    ['MIREILLE', '482915', 'Ce compte a été révoqué par le Propriétaire.', false],
    ['patron', '482916', 'Code PIN incorrect. Veuillez réessayer.', true],
    ['casse', '482915', 'Code PIN incorrect. Veuillez réessayer.', true],
  ])('refuses %j / %j with %j', async (identifiant, pin, message, viderPin) => {
    expect(await deverrouillerAvecPin(await preparer(), identifiant, pin)).toEqual({ ok: false, message, viderPin });
  });

  it('finds the owner typed in lower case, with spaces around', async () => {
    const r = await deverrouillerAvecPin(await preparer(), '  PATRON ', '482915');
    expect(r.ok && r.compte.id).toBe('1');
  });

  it('reads accounts in ascending id order and leaves unusable rows out', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', { id: 'b', identifiant: 'b', role: 'lecteur', actif: 'oui' });
    await depot.ecrireLigne('comptes', { id: 'a', identifiant: 'a', role: 'operateur', actif: true, telephone_whatsapp: '+242 ' });
    await depot.ecrireLigne('comptes', { id: 'c' });
    const lus = await lireComptes(depot);
    expect(lus.map((c) => [c.id, c.actif])).toEqual([['a', true], ['b', false]]);
    expect(lus[0]!.telephone_whatsapp).toBe('+242 ');
    expect(compteDeSession(lus, 'b')).toBeUndefined();
    expect(compteDeSession(lus, 'a')?.identifiant).toBe('a');
    expect(libelleCompte(lus[0]!)).toBe('a (a)');
  });

  it('leaves out rows that cannot be used, counts them, and keeps an account whose name is a number', async () => {
    const depot = creerDepotMemoire();
    await depot.ecrireLigne('comptes', { id: '1', identifiant: 'patron', nom_complet: 42, nom_affiche: { x: 1 }, role: 'proprietaire', sel_hex: 'aa', pin_hash_hex: 'bb', actif: true });
    await depot.ecrireLigne('comptes', { id: '2', identifiant: 'mireille', nom_complet: 'Mireille K.', role: 7, actif: true });
    await depot.ecrireLigne('comptes', { id: '3', identifiant: 12, actif: true });
    await depot.ecrireLigne('comptes', { id: '4', identifiant: '   ', actif: true });
    const { comptes, ecartes } = await lireComptesEtRejets(depot);
    expect(comptes.map((c) => c.identifiant)).toEqual(['patron', 'mireille']);
    expect(ecartes).toBe(2);
    expect(comptes.map(libelleCompte)).toEqual(['patron (patron)', 'Mireille K. (mireille)']);
    expect(comptes[0]).not.toHaveProperty('nom_complet');
    expect(comptes[1]!.role).toBe('');
    expect(messageComptesEcartes(ecartes)).toBe('2 comptes enregistrés sur cet appareil sont illisibles et ont été laissés de côté.');
    expect(messageComptesEcartes(0)).toBe('');
  });
});

describe('session marker and PIN field', () => {
  it('writes, reads and removes the marker, ignoring a storage that throws', () => {
    const m = new Map<string, string>();
    const stockage = { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
    ecrireMarqueurSession(stockage, 'id-1');
    expect(m.get(CLE_SESSION)).toBe('id-1');
    expect(lireMarqueurSession(stockage)).toBe('id-1');
    effacerMarqueurSession(stockage);
    expect(lireMarqueurSession(stockage)).toBeUndefined();
    const enPanne = { getItem: () => { throw new Error('x'); }, setItem: () => { throw new Error('x'); }, removeItem: () => { throw new Error('x'); } };
    expect(lireMarqueurSession(enPanne)).toBeUndefined();
    expect(() => ecrireMarqueurSession(enPanne, 'x')).not.toThrow();
    expect(() => effacerMarqueurSession(enPanne)).not.toThrow();
  });

  it.each([
    ['12 34-56', '123456'],
    ['١٢٣4567', '4567'],
    ['abc', ''],
    ['1234567890', '123456'],
  ])('keeps the digits of %j: %j', (saisi, garde) => expect(filtrerPin(saisi)).toBe(garde));
});
