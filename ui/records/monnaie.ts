// Which fields hold money: shown in the money format by lists, sheets, documents and sharing texts.

import type { DefinitionChamp } from './catalogue';

const MOTS_MONNAIE_CALCULE = ['total', 'reste', 'valeur', 'montant', 'cout', 'recette'];

/** Money field: `montant`, or `calcule` whose key names an amount (case-sensitive). */
export function estChampMonnaie(champ: DefinitionChamp | undefined): boolean {
  if (!champ) return false;
  if (champ.type === 'montant') return true;
  return champ.type === 'calcule' && MOTS_MONNAIE_CALCULE.some((m) => champ.cle.includes(m));
}
