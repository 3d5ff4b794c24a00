// What arrives in a backup or a packet file is outside input: records that a later screen could
// not draw (a nested object, an id that is not text) and profile members of the wrong kind are
// left out here, and counted so the user is told. Pure, apart from the image decoder that
// `verifierImage` uses where the page has one.

import type { Enregistrement } from '../records/catalogue';
import { fusionnerStructure, structureParDefaut, type Structure } from '../organisation/structure';
import { verifierImage } from '../organisation/image';

export interface EnregistrementsVerifies {
  valides: Enregistrement[];
  /** Items refused: not a record, no text id, a value that is not plain text, number or yes/no, or an id seen before. */
  ecartes: number;
}

const METADONNEES_TEXTE = ['op_uuid', 'cree_le', 'modifie_le'] as const;
const METADONNEES_BOOLEEN = ['est_exemple', 'est_formation'] as const;

function valeurSimple(v: unknown): boolean {
  return v === null || typeof v === 'string' || typeof v === 'boolean' || (typeof v === 'number' && Number.isFinite(v));
}

/** A flat record whose metadata, when present, has its type. */
export function estEnregistrementValide(valeur: unknown): valeur is Enregistrement {
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) return false;
  const e = valeur as Record<string, unknown>;
  if (typeof e['id'] !== 'string' || e['id'] === '') return false;
  for (const v of Object.values(e)) if (!valeurSimple(v)) return false;
  for (const cle of METADONNEES_TEXTE) if (cle in e && typeof e[cle] !== 'string') return false;
  for (const cle of METADONNEES_BOOLEEN) if (cle in e && typeof e[cle] !== 'boolean') return false;
  const version = e['version_enregistrement'];
  if (version !== undefined && !(Number.isInteger(version) && (version as number) >= 0)) return false;
  return true;
}

/** The records of one table as they came, minus the ones refused; undefined when it is not an array. */
/** One array's check, record by record: a valid record whose id was not met yet is kept. */
function creerVerification() {
  const vus = new Set<string>();
  const valides: Enregistrement[] = [];
  let ecartes = 0;
  return {
    ajouter(item: unknown) {
      if (!estEnregistrementValide(item) || vus.has(item['id'] as string)) {
        ecartes++;
        return;
      }
      vus.add(item['id'] as string);
      valides.push(item);
    },
    resultat: (): EnregistrementsVerifies => ({ valides, ecartes }),
  };
}

export function verifierEnregistrements(valeur: unknown): EnregistrementsVerifies | undefined {
  if (!Array.isArray(valeur)) return undefined;
  const verification = creerVerification();
  for (const item of valeur) verification.ajouter(item);
  return verification.resultat();
}

/**
 * The same check, awaiting `tranche` between slices of records (a backup's tables hold thousands
 * of records: the page keeps drawing meanwhile).
 */
export async function verifierEnregistrementsParTranches(valeur: unknown, tranche: () => Promise<void>, taille = 500): Promise<EnregistrementsVerifies | undefined> {
  if (!Array.isArray(valeur)) return undefined;
  const verification = creerVerification();
  for (let i = 0; i < valeur.length; i++) {
    if (i % taille === 0) await tranche();
    verification.ajouter(valeur[i]);
  }
  return verification.resultat();
}

const NOMS_MEMBRES_PROFIL: Readonly<Record<string, string>> = {
  nomOrganisme: "nom de l'entreprise",
  niveaux: 'niveaux',
  paysCode: 'pays',
  devise: 'devise',
  mentionsDroite: 'mentions en-tête',
  villeSignature: 'ville de signature',
  signataireTitre: 'titre du signataire',
  signataireNom: 'signataire',
  signataireFonction: 'fonction',
  afficherLogo: 'affichage du logo',
  apposerSignature: 'signature apposée',
  apposerCachet: 'cachet apposé',
  logoDataUrl: 'logo',
  signatureDataUrl: 'signature',
  cachetDataUrl: 'cachet',
};

const IMAGES = ['logoDataUrl', 'signatureDataUrl', 'cachetDataUrl'] as const;
const DRAPEAU_IMAGE = { logoDataUrl: 'afficherLogo', signatureDataUrl: 'apposerSignature', cachetDataUrl: 'apposerCachet' } as const;

export interface StructureVerifiee {
  structure: Structure;
  /** French names of the members left out (wrong type, or an image that is not an image). */
  ecartes: string[];
}

/**
 * A received profile laid over the defaults; members of the wrong type keep their default, an
 * image that does not decode is dropped and its switch turned off. Unknown members are dropped
 * silently, as every stored profile is read.
 */
export async function verifierStructure(valeur: Readonly<Record<string, unknown>>): Promise<StructureVerifiee> {
  const structure = fusionnerStructure(valeur);
  const defaut = structureParDefaut() as unknown as Record<string, unknown>;
  const ecartes: string[] = [];
  for (const cle of Object.keys(NOMS_MEMBRES_PROFIL)) {
    if (!(cle in valeur) || valeur[cle] === undefined) continue;
    const v = valeur[cle];
    const attendu = cle in defaut ? typeof defaut[cle] : 'string';
    const bonType = cle === 'niveaux' ? Array.isArray(v) && v.every((n) => typeof n === 'string') : typeof v === attendu;
    if (!bonType) ecartes.push(NOMS_MEMBRES_PROFIL[cle]!);
  }
  for (const cle of IMAGES) {
    const image = structure[cle];
    if (image === undefined) continue;
    const verifiee = await verifierImage(image);
    if (verifiee.ok) structure[cle] = verifiee.valeur;
    else {
      delete structure[cle];
      structure[DRAPEAU_IMAGE[cle]] = false;
      if (!ecartes.includes(NOMS_MEMBRES_PROFIL[cle]!)) ecartes.push(NOMS_MEMBRES_PROFIL[cle]!);
    }
  }
  return { structure, ecartes };
}

/** The sentence appended to a success message when something was left out; empty otherwise. */
export function messageEcartes(fiches: number, profil: readonly string[] = []): string {
  const parties: string[] = [];
  if (fiches > 0) parties.push(` ${fiches} fiche(s) invalide(s) ignorée(s).`);
  if (profil.length > 0) parties.push(` Éléments du profil invalides ignorés : ${profil.join(', ')}.`);
  return parties.join('');
}
