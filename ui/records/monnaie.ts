// Which fields hold money: shown in the money format by lists, sheets, documents and sharing texts.

import type { DefinitionChamp } from './catalogue';

// `marge`: a margin is the difference of two amounts (tariff less cost), an amount itself.
const MOTS_MONNAIE_CALCULE = ['total', 'reste', 'valeur', 'montant', 'cout', 'recette', 'marge'];

/** Money field: `montant`, or `calcule` whose key names an amount (case-sensitive). */
export function estChampMonnaie(champ: Pick<DefinitionChamp, 'cle' | 'type'> | undefined): boolean {
  if (!champ) return false;
  if (champ.type === 'montant') return true;
  return champ.type === 'calcule' && MOTS_MONNAIE_CALCULE.some((m) => champ.cle.includes(m));
}
