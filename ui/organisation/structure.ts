// The organisation profile: the company's identity printed on documents and messages.
// Pure: stored values are laid over the defaults here, the store is reached through its contract.

import type { DepotEnregistrements } from '../records/depot';
import { profilPays, type Pays } from '../records/formats';
import { ACTIONS_JOURNAL } from '../records/journal';

export const CLE_STRUCTURE = 'structure';
export const MESSAGE_STRUCTURE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';

export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  /**
   * "Numérotation continue des factures": an invoice is cancelled, never deleted. On for new
   * set-ups; a stored profile without the member reads it off (the deletions it allowed stay).
   */
  numerotationContinue: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
  /** The company's own WhatsApp number, as typed (optional): the "contact us" link of messages. */
  telephoneEntreprise?: string;
  // Legal identity and payment details, printed on documents when filled (all optional).
  rccm?: string;
  niu?: string;
  adressePostale?: string;
  telephones?: string;
  mobileMoneyMtn?: string;
  mobileMoneyAirtel?: string;
  banque?: string;
  compteBancaire?: string;
  /** Payment terms printed on invoices and quotes. */
  conditionsPaiement?: string;
  /** VAT on invoices and quotes: off when absent. */
  assujettiTva?: boolean;
  /** VAT rate in per cent (default 18). */
  tauxTva?: number;
  /** Days a quote stays valid (default 30). */
  validiteDevisJours?: number;
}

/** Text members of the legal identity, in the order the settings screen and documents show them. */
export const MEMBRES_IDENTITE_LEGALE = [
  'rccm',
  'niu',
  'adressePostale',
  'telephones',
  'mobileMoneyMtn',
  'mobileMoneyAirtel',
  'banque',
  'compteBancaire',
  'conditionsPaiement',
] as const;
export type MembreIdentiteLegale = (typeof MEMBRES_IDENTITE_LEGALE)[number];

export const TAUX_TVA_DEFAUT = 18;
export const VALIDITE_DEVIS_DEFAUT_JOURS = 30;
export const VALIDITE_DEVIS_MAX_JOURS = 365;

export const tvaActive = (s: Structure) => s.assujettiTva === true;
export const tauxTvaDe = (s: Structure) => s.tauxTva ?? TAUX_TVA_DEFAUT;
export const validiteDevisDe = (s: Structure) => s.validiteDevisJours ?? VALIDITE_DEVIS_DEFAUT_JOURS;

/** Defaults, in the stored member order. The image members stay absent. */
export function structureParDefaut(): Structure {
  return {
    nomOrganisme: 'Mon Entreprise',
    niveaux: [],
    paysCode: 'CG',
    devise: 'FCFA',
    mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
    villeSignature: 'Brazzaville',
    signataireTitre: '',
    signataireNom: '',
    signataireFonction: 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
    numerotationContinue: false,
  };
}

const TEXTES = [
  'nomOrganisme',
  'paysCode',
  'devise',
  'mentionsDroite',
  'villeSignature',
  'signataireTitre',
  'signataireNom',
  'signataireFonction',
] as const;
const DRAPEAUX = ['afficherLogo', 'apposerSignature', 'apposerCachet', 'numerotationContinue'] as const;
const IMAGES = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;
const OPTIONNELS = [...IMAGES, 'telephoneEntreprise', ...MEMBRES_IDENTITE_LEGALE] as const;

/**
 * A stored (or received) profile laid over the defaults: a member missing, or of the wrong type,
 * takes its default; image members, the company's number and the legal identity stay absent unless they are non-empty
 * text, the VAT and quote settings unless they are in range. Unknown members
 * are dropped: screens and documents only ever see the members below.
 */
export function fusionnerStructure(valeur: unknown): Structure {
  const s = structureParDefaut();
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return s;
  const v = valeur as Record<string, unknown>;
  for (const cle of TEXTES) if (typeof v[cle] === 'string') s[cle] = v[cle] as string;
  for (const cle of DRAPEAUX) if (typeof v[cle] === 'boolean') s[cle] = v[cle] as boolean;
  if (Array.isArray(v['niveaux'])) s.niveaux = v['niveaux'].filter((n): n is string => typeof n === 'string');
  for (const cle of OPTIONNELS) if (typeof v[cle] === 'string' && v[cle] !== '') s[cle] = v[cle] as string;
  if (typeof v['assujettiTva'] === 'boolean') s.assujettiTva = v['assujettiTva'];
  const taux = v['tauxTva'];
  if (typeof taux === 'number' && Number.isFinite(taux) && taux >= 0 && taux <= 100) s.tauxTva = taux;
  const jours = v['validiteDevisJours'];
  if (typeof jours === 'number' && Number.isInteger(jours) && jours >= 1 && jours <= VALIDITE_DEVIS_MAX_JOURS) s.validiteDevisJours = jours;
  return s;
}

/** Read profile: the stored entry merged over the defaults (no entry → the defaults). */
export async function lireStructure(depot: Pick<DepotEnregistrements, 'lireParametre'>): Promise<Structure> {
  return fusionnerStructure(await depot.lireParametre(CLE_STRUCTURE));
}

/** Choosing a country: code, currency label and header lines (hand-written lines are replaced). */
export function avecPays(structure: Structure, pays: Pays): Structure {
  return { ...structure, ...profilPays(pays) };
}

/**
 * Save profile, store side: the whole profile under `structure`, then the MAJ_PARAMETRES entry in
 * the signed-in account's name. Store failures reach the caller (ErreurDepot) for the screen to say.
 */
export async function enregistrerStructure(
  depot: Pick<DepotEnregistrements, 'ecrireParametre' | 'ajouterJournal'>,
  structure: Structure,
  utilisateur: string,
): Promise<void> {
  await depot.ecrireParametre(CLE_STRUCTURE, structure);
  await depot.ajouterJournal(ACTIONS_JOURNAL.MAJ_PARAMETRES, CLE_STRUCTURE, structure.nomOrganisme, utilisateur);
}
