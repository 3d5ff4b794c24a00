// Entries of the side bar and of the two menus beyond the modules, filtered by the rights of
// the signed-in account. Pure.

import type { Droits } from '../../access/droits';
import type { DefinitionModule } from '../../records/catalogue';
import { peutOuvrirEcran, type NomEcran } from '../navigation';

export interface EntreeOutil {
  ecran: Exclude<NomEcran, 'module' | 'accueil'>;
  icone: string;
  /** Label in the side bar. */
  barre: string;
  /** Label in the modules menu. */
  menu: string;
  /** Label in the Plus menu. */
  plus: string;
}

const OUTILS: readonly EntreeOutil[] = [
  { ecran: 'parametres', icone: 'parametres', barre: 'Paramètres', menu: 'Paramètres', plus: 'Paramètres' },
  { ecran: 'equipe', icone: 'equipe', barre: 'Équipe', menu: 'Équipe & Wi-Fi', plus: 'Équipe & Wi-Fi' },
  { ecran: 'journal', icone: 'journal', barre: 'Audit', menu: 'Journal SHA-256', plus: 'Audit SHA-256' },
  { ecran: 'verification', icone: 'document', barre: 'Vérifier', menu: 'Vérifier un document', plus: 'Vérifier un document' },
  { ecran: 'formation', icone: 'formation', barre: 'Formation', menu: 'Formation', plus: 'Formation' },
  { ecran: 'aide', icone: 'aide', barre: 'Aide', menu: 'Aide interactive', plus: 'Aide' },
  { ecran: 'apropos', icone: 'info', barre: 'À propos', menu: 'À propos', plus: 'À propos' },
];

/** Screens reached from the menus only: settings (the header has it) and the document check. */
const HORS_BARRE: readonly EntreeOutil['ecran'][] = ['parametres', 'verification'];

/** Tools the account may open, in menu order. */
export function outilsVisibles(droits: Droits, secondaire: boolean, ou: 'barre' | 'menu'): EntreeOutil[] {
  return OUTILS.filter((o) => (ou === 'barre' ? !HORS_BARRE.includes(o.ecran) : true) && peutOuvrirEcran(o.ecran, droits, secondaire));
}

export const nomCourtModule = (module: DefinitionModule): string => module.nomCourt ?? module.nom;
