// Owner set-up, unlock with PIN and the session marker. Pure over the store contract and a
// Storage-like object: no screen, no DOM.

import { ErreurDepot, type DepotEnregistrements } from '../records/depot';
import { ACTIONS_JOURNAL } from '../records/journal';
import { CLE_STRUCTURE, type Structure } from '../organisation/structure';
import { empreintesEgales, hacherSecret, nouveauSel, nouvelUuid } from './secret';

export interface Compte {
  id: string;
  identifiant: string;
  nom_affiche?: string;
  nom_complet?: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  mot_de_passe_hash_hex?: string;
  actif: boolean;
  premier_acces?: boolean;
  telephone_whatsapp?: string;
  cree_le?: string;
}

export const TABLE_COMPTES = 'comptes';
export const CIBLE_INITIALISATION = 'appareil_maitre';
export const IDENTIFIANT_PROPRIETAIRE_INITIAL = 'proprietaire';
export const LONGUEUR_PIN = 6;

/** Inactivity limits and the period of the check. */
export const LIMITE_INACTIVITE_MS = 900_000;
export const LIMITE_INACTIVITE_SECONDAIRE_MS = 300_000;
export const INTERVALLE_VERIFICATION_MS = 15_000;

/** Session marker: per window (session storage), survives a reload, ends with the window. */
export const CLE_SESSION = 'tavrin-session-uid';

export const RAISONS_VERROU = Object.freeze({
  demarrage: 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.',
  manuel: 'Session verrouillée manuellement.',
  inactivite: "Verrouillage automatique après 15 minutes d'inactivité.",
  arrierePlan: 'Verrouillage automatique après 15 minutes en arrière-plan.',
  defaut: 'Session verrouillée — Déverrouillage local par PIN',
} as const);

export const MESSAGES_COMPTES = Object.freeze({
  identifiantProprietaireVide: "L'identifiant Propriétaire est obligatoire.",
  pinCreationInvalide: 'Le code PIN doit comporter exactement 6 chiffres.',
  proprietaireExistant: 'Un compte est déjà configuré sur cet appareil : déverrouillez-le avec son code PIN.',
  identifiantVide: 'Sélectionnez ou saisissez votre identifiant.',
  pinInvalide: 'Saisissez votre code PIN personnel à 6 chiffres.',
  identifiantInconnu: 'Identifiant introuvable sur cet appareil.',
  compteRevoque: 'Ce compte a été révoqué par le Propriétaire.',
  pinIncorrect: 'Code PIN incorrect. Veuillez réessayer.',
} as const);

const SIX_CHIFFRES = /^[0-9]{6}$/;

/** What a PIN field keeps of typed text: digits only, at most six. */
export function filtrerPin(texte: string): string {
  return texte.replace(/[^0-9]/g, '').slice(0, LONGUEUR_PIN);
}

export function estPinValide(pin: string): boolean {
  return SIX_CHIFFRES.test(pin);
}

/** The set-up assistant's checks, in order; undefined when both pass. */
export function verifierSaisieProprietaire(identifiant: string, pin: string): string | undefined {
  if (identifiant.trim() === '') return MESSAGES_COMPTES.identifiantProprietaireVide;
  if (!estPinValide(pin)) return MESSAGES_COMPTES.pinCreationInvalide;
  return undefined;
}

const TEXTES_FACULTATIFS = ['nom_affiche', 'nom_complet', 'mot_de_passe_hash_hex', 'telephone_whatsapp', 'cree_le'] as const;

/**
 * A stored row as an account, or undefined when it cannot be used (no id, no identifiant).
 * Accounts also arrive from backups and from the LAN, and the screens call text methods on
 * these members: a role, salt or digest that is not text reads as empty (such an account cannot
 * unlock), and an optional member of the wrong type (a number for a name) is left out of the
 * account rather than passed on, so the account and the others stay usable.
 */
export function validerCompte(valeur: unknown): Compte | undefined {
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return undefined;
  const v = valeur as Record<string, unknown>;
  const { id, identifiant } = v;
  if (typeof id !== 'string' || id === '' || typeof identifiant !== 'string' || identifiant.trim() === '') return undefined;
  const texte = (m: unknown) => (typeof m === 'string' ? m : '');
  const compte: Record<string, unknown> = {
    ...v,
    id,
    identifiant,
    role: texte(v['role']),
    sel_hex: texte(v['sel_hex']),
    pin_hash_hex: texte(v['pin_hash_hex']),
    actif: v['actif'] === true,
  };
  for (const membre of TEXTES_FACULTATIFS) if (membre in compte && typeof compte[membre] !== 'string') delete compte[membre];
  if ('premier_acces' in compte && typeof compte['premier_acces'] !== 'boolean') delete compte['premier_acces'];
  return compte as unknown as Compte;
}

const parId = (a: Compte, b: Compte) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** The accounts in ascending order of id (the store's order), and how many rows were left out as unusable. */
export async function lireComptesEtRejets(depot: Pick<DepotEnregistrements, 'lireTable'>): Promise<{ comptes: Compte[]; ecartes: number }> {
  const lignes = await depot.lireTable<unknown>(TABLE_COMPTES);
  const comptes = lignes.map(validerCompte).filter((c): c is Compte => c !== undefined).sort(parId);
  return { comptes, ecartes: lignes.length - comptes.length };
}

/** All usable accounts in ascending order of id; unusable rows are left out. */
export async function lireComptes(depot: Pick<DepotEnregistrements, 'lireTable'>): Promise<Compte[]> {
  return (await lireComptesEtRejets(depot)).comptes;
}

/** What the lock screen says when stored account rows could not be used. */
export function messageComptesEcartes(ecartes: number): string {
  if (ecartes <= 0) return '';
  return ecartes === 1
    ? 'Un compte enregistré sur cet appareil est illisible et a été laissé de côté.'
    : `${ecartes} comptes enregistrés sur cet appareil sont illisibles et ont été laissés de côté.`;
}

export function comptesActifs(comptes: readonly Compte[]): Compte[] {
  return comptes.filter((c) => c.actif === true);
}

/** The active account named by the session marker, if any (a revoked one leads to the lock screen). */
export function compteDeSession(comptes: readonly Compte[], marqueur: string | undefined): Compte | undefined {
  if (!marqueur) return undefined;
  return comptes.find((c) => c.id === marqueur && c.actif === true);
}

/** Name shown in the account list of the lock screen: full name, then the identifiant in brackets. */
export function libelleCompte(compte: Compte): string {
  const nom = (compte.nom_complet ?? '').trim() || compte.identifiant;
  return `${nom} (${compte.identifiant})`;
}

/**
 * Create owner: salt and PIN hash, then the account (exactly its members) added only if the
 * device holds no account yet, the check and the write in one transaction: a second assistant
 * left open in another window cannot add a second owner, even when both are submitted at once.
 * Then the profile under `structure` and the INITIALISATION entry. When one of those fails the
 * account is taken back so that the assistant can simply be submitted again; if taking it back
 * fails too, the message says that the account exists and how to go on.
 * Store failures reach the caller as ErreurDepot.
 */
export async function creerProprietaire(
  depot: DepotEnregistrements,
  saisie: { identifiant: string; pin: string; structure: Structure },
  maintenant: Date,
): Promise<Compte> {
  const identifiant = saisie.identifiant.trim();
  const refus = verifierSaisieProprietaire(identifiant, saisie.pin);
  if (refus) throw new ErreurDepot(refus, 'refus');
  // Checked before hashing too, so that an already set-up device answers at once.
  if ((await depot.lireTable(TABLE_COMPTES)).length > 0) throw new ErreurDepot(MESSAGES_COMPTES.proprietaireExistant, 'refus');

  const sel = nouveauSel();
  const empreinte = await hacherSecret(saisie.pin, sel);
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: saisie.structure.signataireNom.trim() || identifiant,
    role: 'proprietaire',
    sel_hex: sel,
    pin_hash_hex: empreinte,
    actif: true,
    cree_le: maintenant.toISOString(),
  };
  if (!(await depot.ajouterLigneSiTableVide(TABLE_COMPTES, { ...compte }))) {
    throw new ErreurDepot(MESSAGES_COMPTES.proprietaireExistant, 'refus');
  }
  try {
    await depot.ecrireParametre(CLE_STRUCTURE, saisie.structure);
    await depot.ajouterJournal(ACTIONS_JOURNAL.INITIALISATION, CIBLE_INITIALISATION, saisie.structure.nomOrganisme, identifiant);
  } catch (erreur) {
    try {
      await depot.supprimerLigne(TABLE_COMPTES, compte.id);
    } catch {
      throw new ErreurConfigurationIncomplete(messageConfigurationIncomplete(identifiant, erreur));
    }
    throw erreur;
  }
  return compte;
}

/** The account was written, the rest of the set-up failed and the account could not be taken back. */
export class ErreurConfigurationIncomplete extends ErreurDepot {
  override name = 'ErreurConfigurationIncomplete';
  constructor(message: string) {
    super(message, 'ecriture');
  }
}

function messageConfigurationIncomplete(identifiant: string, erreur: unknown): string {
  const cause = erreur instanceof Error && erreur.message ? erreur.message : String(erreur);
  return (
    `La configuration est restée incomplète : le compte « ${identifiant} » a bien été créé, mais ${cause}. ` +
    'Rechargez la page ou relancez le programme, déverrouillez ce compte avec le code PIN choisi, puis complétez les paramètres.'
  );
}

export type ResultatDeverrouillage = { ok: true; compte: Compte } | { ok: false; message: string; viderPin: boolean };

/** Unlock with PIN: the checks in order, stopping at the first failure. No limit, no delay. */
export async function deverrouillerAvecPin(
  comptes: readonly Compte[],
  identifiant: string,
  pin: string,
): Promise<ResultatDeverrouillage> {
  const cherche = identifiant.trim().toLowerCase();
  if (cherche === '') return { ok: false, message: MESSAGES_COMPTES.identifiantVide, viderPin: false };
  if (!estPinValide(pin)) return { ok: false, message: MESSAGES_COMPTES.pinInvalide, viderPin: false };
  const compte = comptes.find((c) => c.identifiant.toLowerCase() === cherche);
  if (!compte) return { ok: false, message: MESSAGES_COMPTES.identifiantInconnu, viderPin: false };
  if (compte.actif !== true) return { ok: false, message: MESSAGES_COMPTES.compteRevoque, viderPin: false };
  let empreinte: string;
  try {
    empreinte = await hacherSecret(pin, compte.sel_hex);
  } catch {
    // A damaged salt can never match.
    return { ok: false, message: MESSAGES_COMPTES.pinIncorrect, viderPin: true };
  }
  if (!empreintesEgales(empreinte, compte.pin_hash_hex)) {
    return { ok: false, message: MESSAGES_COMPTES.pinIncorrect, viderPin: true };
  }
  return { ok: true, compte };
}

// Session marker. Storage failures (private mode, quota) are ignored: without a marker the
// next reload simply asks for the PIN again.

export function lireMarqueurSession(stockage: Pick<Storage, 'getItem'>): string | undefined {
  try {
    const v = stockage.getItem(CLE_SESSION);
    return v ? v : undefined;
  } catch {
    return undefined;
  }
}

export function ecrireMarqueurSession(stockage: Pick<Storage, 'setItem'>, id: string): void {
  try {
    stockage.setItem(CLE_SESSION, id);
  } catch {
    /* ignored, see above */
  }
}

export function effacerMarqueurSession(stockage: Pick<Storage, 'removeItem'>): void {
  try {
    stockage.removeItem(CLE_SESSION);
  } catch {
    /* ignored, see above */
  }
}
