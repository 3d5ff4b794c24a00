// The record form as pure rules: defaults and drafts of a new record, values of an edited record,
// a field change with the reference price rule, computed values, validation and the record that
// is saved; the quick-create dialog's fields and checks; the rights' refusal texts.

import {
  calculerChamps,
  cleAffichage,
  prixDeReference,
  valeurReference,
  trouverModuleParTable,
  valeursInitiales,
  type DefinitionChamp,
  type DefinitionModule,
  type Enregistrement,
} from '../records/catalogue';
import { verifierDate } from '../records/formats';
import { texteValeur } from './liste';

export const MESSAGES = Object.freeze({
  creationRefusee: "Rôle Lecteur : la création d'enregistrements n'est pas autorisée.",
  modificationRefusee: "Rôle Lecteur : la modification n'est pas autorisée.",
  enregistrementRefuse: 'Rôle Lecteur : enregistrement refusé (lecture seule).',
  suppressionRefusee: "Votre rôle ne permet pas la suppression d'enregistrements.",
  creationRapideRefusee: 'Rôle Lecteur : création refusée.',
  echecEnregistrement: 'Enregistrement non appliqué.',
  formulaireIncomplet: (n: number) => `Enregistrement impossible : ${n} champ${n > 1 ? 's' : ''} à corriger.`,
  cree: 'Enregistrement créé avec succès.',
  modifie: 'Modifications enregistrées.',
  echecCreationRapide: 'Création rapide refusée.',
  echecSuppression: 'Suppression non appliquée.',
  obligatoire: (libelle: string) => `Le champ « ${libelle} » est obligatoire.`,
  negatif: (libelle: string) => `Le champ « ${libelle} » ne peut pas être négatif.`,
  creeEtSelectionne: (objet: string, cle: string) => `${objet} « ${cle} » créé et sélectionné.`,
  supprimes: (n: number) => `${n} élément(s) supprimé(s) définitivement.`,
});

export type Valeurs = Record<string, unknown>;

/** Key-value storage as the form needs it; every failure is ignored by the callers. */
export type StockageBrouillon = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/** Storage key of the draft of one module for one account (training drafts apart). */
export function cleBrouillon(moduleId: string, formation: boolean, compte: string): string {
  return `tavrin-draft-${moduleId}-${formation ? 'form' : 'op'}-${encodeURIComponent(compte)}`;
}

/** A generated code, an automatic date or a computed value: made again for every new record. */
function valeurProduite(champ: DefinitionChamp): boolean {
  return champ.auto !== undefined || champ.type === 'calcule';
}

/**
 * What the draft keeps of a new form: the values the user gave (typed, or copied from a chosen
 * reference), never a generated code, an automatic date or a computed value, nor a default left
 * as it was (today's date would come back days later).
 */
export function brouillonAEcrire(module: DefinitionModule, valeurs: Readonly<Valeurs>, saisis: ReadonlySet<string>): Valeurs {
  const brouillon: Valeurs = {};
  for (const champ of module.champs) {
    if (saisis.has(champ.cle) && !valeurProduite(champ) && valeurs[champ.cle] !== undefined) brouillon[champ.cle] = valeurs[champ.cle];
  }
  return brouillon;
}

/** The stored draft, or null when there is none, it is not JSON or not an object. */
export function lireBrouillon(stockage: StockageBrouillon | undefined, cle: string): Valeurs | null {
  try {
    const texte = stockage?.getItem(cle);
    if (!texte) return null;
    const v: unknown = JSON.parse(texte);
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Valeurs) : null;
  } catch {
    return null;
  }
}

export function ecrireBrouillon(stockage: StockageBrouillon | undefined, cle: string, valeurs: Valeurs): void {
  try {
    stockage?.setItem(cle, JSON.stringify(valeurs));
  } catch {
    // A full or refused storage must not stop the input.
  }
}

export function effacerBrouillon(stockage: StockageBrouillon | undefined, cle: string): void {
  try {
    stockage?.removeItem(cle);
  } catch {
    // Ignored as every other storage failure.
  }
}

const estVide = (v: unknown): boolean => v === undefined || v === null || texteValeur(v).trim() === '';

/** Fields of a draft that a new form takes back: filled, and neither generated nor computed. */
export function champsRestaures(module: DefinitionModule, brouillon: Readonly<Valeurs> | null): string[] {
  if (!brouillon) return [];
  return module.champs.filter((c) => !valeurProduite(c) && !estVide(brouillon[c.cle])).map((c) => c.cle);
}

/**
 * Values of a new form: the draft where it has a non-empty value, else each field's default.
 * Generated codes, automatic dates and computed values are always made afresh.
 */
export function valeursNouveauFormulaire(module: DefinitionModule, brouillon: Valeurs | null, maintenant: Date): Valeurs {
  const defauts = valeursInitiales(module, maintenant);
  const restaures = new Set(champsRestaures(module, brouillon));
  const valeurs: Valeurs = {};
  for (const champ of module.champs) valeurs[champ.cle] = restaures.has(champ.cle) ? brouillon?.[champ.cle] : defauts[champ.cle];
  return calculerChamps(module, valeurs);
}

/**
 * Values of an edited record: each field's stored value (missing as empty text). A value of a
 * type the field does not hold (an object, a number in a text field) is turned into text so the
 * form can show it and save it back.
 */
export function valeursEdition(module: DefinitionModule, enregistrement: Readonly<Enregistrement>): Valeurs {
  const valeurs: Valeurs = {};
  for (const champ of module.champs) {
    const v = enregistrement[champ.cle];
    if (v === undefined || v === null) valeurs[champ.cle] = '';
    else if (estNumerique(champ) || champ.type === 'calcule') valeurs[champ.cle] = typeof v === 'number' ? v : texteValeur(v);
    else if (champ.type === 'booleen') valeurs[champ.cle] = v;
    else valeurs[champ.cle] = texteValeur(v);
  }
  return calculerChamps(module, valeurs);
}

/** Stored version of an edited record; 1 when absent or unreadable, as the record store reads it. */
export function versionDeBase(enregistrement: Readonly<Enregistrement>): number {
  const v = enregistrement['version_enregistrement'];
  return typeof v === 'number' && Number.isFinite(v) && v >= 1 ? Math.trunc(v) : 1;
}

export function estNumerique(champ: DefinitionChamp): champ is DefinitionChamp & { type: 'entier' | 'montant' | 'decimal' } {
  return champ.type === 'entier' || champ.type === 'montant' || champ.type === 'decimal';
}

/** Records of each referenced table, keyed by table name. */
export type References = Readonly<Record<string, readonly Readonly<Enregistrement>[]>>;

/**
 * A field's new value, with the reference price rule: a reference naming a record (by its
 * display key) that has a price sets the form's `prix_unitaire`. On an existing record
 * (`edition`) a price already there is a negotiated one and stays; only an empty price is
 * filled. Computed values follow.
 */
export function changerValeur(
  module: DefinitionModule,
  valeurs: Readonly<Valeurs>,
  cle: string,
  valeur: unknown,
  references: References,
  formation: boolean,
  edition = false,
): Valeurs {
  const champ = module.champs.find((c) => c.cle === cle);
  // A chosen suggestion "code — designation" keeps the code alone.
  const gardee = champ?.type === 'reference' && champ.reference && typeof valeur === 'string' ? valeurReference(references[champ.reference] ?? [], valeur, formation) : valeur;
  const suivantes: Valeurs = { ...valeurs, [cle]: gardee };
  if (champ?.type === 'reference' && champ.reference && typeof valeur === 'string') {
    const prix = prixDeReference(module, champ, valeur, references[champ.reference] ?? [], formation);
    if (prix !== undefined && !(edition && !estVide(valeurs['prix_unitaire']))) suivantes['prix_unitaire'] = prix;
  }
  return calculerChamps(module, suivantes);
}

/** Tables named by the module's reference fields, each once. */
export function tablesReferencees(module: DefinitionModule): string[] {
  return [...new Set(module.champs.flatMap((c) => (c.type === 'reference' && c.reference ? [c.reference] : [])))];
}

function champVisible(champ: DefinitionChamp, valeurs: Readonly<Valeurs>): boolean {
  return champ.afficheSi ? champ.afficheSi(valeurs) : true;
}

/** Errors of the form, per field key: required, date check, negative whole numbers and amounts. */
export function validerFormulaire(module: DefinitionModule, valeurs: Readonly<Valeurs>): Record<string, string> {
  const erreurs: Record<string, string> = {};
  for (const champ of module.champs) {
    if (!champVisible(champ, valeurs)) continue;
    const v = valeurs[champ.cle];
    if (champ.obligatoire && estVide(v)) {
      erreurs[champ.cle] = MESSAGES.obligatoire(champ.libelle);
      continue;
    }
    if (champ.type === 'date' && !estVide(v)) {
      const c = verifierDate(texteValeur(v));
      if (!c.valide) erreurs[champ.cle] = c.message;
      continue;
    }
    if ((champ.type === 'entier' || champ.type === 'montant') && !estVide(v)) {
      const n = typeof v === 'number' ? v : Number(texteValeur(v).replace(/[\s\u00A0\u202F]/g, '').replace(',', '.'));
      if (Number.isFinite(n) && n < 0) erreurs[champ.cle] = MESSAGES.negatif(champ.libelle);
    }
  }
  return erreurs;
}

/** The record handed to the store: the form values with computed values, never an example. */
export function enregistrementASauver(module: DefinitionModule, valeurs: Readonly<Valeurs>, id: string | null): Enregistrement {
  const e: Enregistrement = {};
  for (const champ of module.champs) e[champ.cle] = valeurs[champ.cle] ?? '';
  const calcule = calculerChamps(module, e);
  calcule['est_exemple'] = false;
  if (id) calcule['id'] = id;
  return calcule;
}

// ---------------------------------------------------------------------------
// Quick create
// ---------------------------------------------------------------------------

/** The module of a reference field's table, when it is a module table. */
export function moduleReference(champ: DefinitionChamp): DefinitionModule | undefined {
  return champ.type === 'reference' && champ.reference ? trouverModuleParTable(champ.reference) : undefined;
}

/**
 * Fields of the quick-create dialog: the first six fields that are neither computed nor
 * multi-line, then every other required field of the module, in field order, so that a
 * required field beyond the six (module 1's client tariff) can be filled.
 */
export function champsCreationRapide(module: DefinitionModule): DefinitionChamp[] {
  const eligibles = module.champs.filter((c) => c.type !== 'calcule' && c.type !== 'textarea');
  const six = new Set(eligibles.slice(0, 6).map((c) => c.cle));
  return eligibles.filter((c) => six.has(c.cle) || c.obligatoire);
}

/** First error of the quick-create dialog over its shown fields, or null. */
export function verifierCreationRapide(module: DefinitionModule, valeurs: Readonly<Valeurs>): string | null {
  for (const champ of champsCreationRapide(module)) {
    const v = valeurs[champ.cle];
    if (champ.obligatoire && estVide(v)) return MESSAGES.obligatoire(champ.libelle);
    if (champ.type === 'date' && !estVide(v)) {
      const c = verifierDate(texteValeur(v));
      if (!c.valide) return `${champ.libelle} : ${c.message}`;
    }
  }
  return null;
}

/** Defaults of a quick-created record (computed values included). */
export function valeursCreationRapide(module: DefinitionModule, maintenant: Date): Valeurs {
  return valeursInitiales(module, maintenant);
}

export { cleAffichage };
