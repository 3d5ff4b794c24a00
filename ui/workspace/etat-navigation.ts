// Where the workspace stands (screen, module, stack, menus) and how a navigation changes it,
// the unsaved-changes guard included. Pure: the root keeps one such value and renders it.

import type { Droits } from '../access/droits';
import { depiler, empiler, peutOuvrirEcran, type Emplacement, type NomEcran } from './navigation';

export type VueModule = 'liste' | 'formulaire' | 'fiche';

export type DemandeNavigation =
  | { genre: 'ecran'; ecran: Exclude<NomEcran, 'module'>; reinitialiser: boolean }
  | { genre: 'module'; moduleId: string };

export interface EtatNavigation {
  ecran: NomEcran;
  moduleId: string;
  pile: Emplacement[];
  vueModule: VueModule;
  /** The module form shows unsaved input. */
  sale: boolean;
  /** Navigation held by the unsaved-changes guard (its dialog is open while set). */
  enAttente: DemandeNavigation | null;
  menuModules: boolean;
  menuPlus: boolean;
}

/** What a navigation did: the new state and the screen arrived at (null when nothing moved). */
export interface ResultatNavigation {
  etat: EtatNavigation;
  arrivee: NomEcran | null;
}

export interface Acces {
  droits: Droits;
  secondaire: boolean;
}

export function etatNavigationInitial(premierModuleId: string): EtatNavigation {
  return { ecran: 'accueil', moduleId: premierModuleId, pile: [], vueModule: 'liste', sale: false, enAttente: null, menuModules: false, menuPlus: false };
}

export function emplacementCourant(etat: EtatNavigation): Emplacement {
  return etat.ecran === 'module' ? { ecran: 'module', moduleId: etat.moduleId } : { ecran: etat.ecran };
}

function fermerMenus(etat: EtatNavigation): EtatNavigation {
  return etat.menuModules || etat.menuPlus ? { ...etat, menuModules: false, menuPlus: false } : etat;
}

/** Performs a navigation already allowed and past the guard. */
function effectuer(etat: EtatNavigation, demande: DemandeNavigation): ResultatNavigation {
  const courant = emplacementCourant(etat);
  const base = { ...etat, sale: false, vueModule: 'liste' as const, enAttente: null, menuModules: false, menuPlus: false };
  if (demande.genre === 'module') {
    const pile = empiler(etat.pile, courant, { ecran: 'module', moduleId: demande.moduleId });
    return { etat: { ...base, pile, ecran: 'module', moduleId: demande.moduleId }, arrivee: 'module' };
  }
  const pile = demande.reinitialiser || demande.ecran === 'accueil' ? [] : empiler(etat.pile, courant, { ecran: demande.ecran });
  return { etat: { ...base, pile, ecran: demande.ecran }, arrivee: demande.ecran };
}

/**
 * Go to screen / Open module: refused silently without the right (or on a secondary device
 * for the owner's screens); held behind the guard while the module form is dirty.
 */
export function naviguer(etat: EtatNavigation, demande: DemandeNavigation, acces: Acces): ResultatNavigation {
  if (demande.genre === 'ecran' && !peutOuvrirEcran(demande.ecran, acces.droits, acces.secondaire)) {
    return { etat, arrivee: null };
  }
  if (etat.ecran === 'module' && etat.sale) {
    return { etat: { ...fermerMenus(etat), enAttente: demande }, arrivee: null };
  }
  return effectuer(etat, demande);
}

/** "Continuer la saisie": the held navigation is dropped, the form stays as it is. */
export function continuerSaisie(etat: EtatNavigation): EtatNavigation {
  return etat.enAttente ? { ...etat, enAttente: null } : etat;
}

/** "Quitter sans enregistrer": dirty is cleared and the held navigation performed. */
export function quitterSansEnregistrer(etat: EtatNavigation): ResultatNavigation {
  if (!etat.enAttente) return { etat, arrivee: null };
  return effectuer({ ...etat, sale: false }, etat.enAttente);
}

/** The Pop step of Back (no guard: the module screen protects its own form). */
export function revenir(etat: EtatNavigation): ResultatNavigation {
  const resultat = depiler(etat.pile, emplacementCourant(etat));
  if (!resultat) return { etat, arrivee: null };
  const { precedent, pile } = resultat;
  const suivant: EtatNavigation = { ...etat, pile, ecran: precedent.ecran, vueModule: 'liste', sale: false };
  if (precedent.ecran === 'module' && precedent.moduleId) suivant.moduleId = precedent.moduleId;
  return { etat: suivant, arrivee: precedent.ecran };
}

/**
 * Which step of Back acts first, after the calendar (which the root asks through a
 * cancellable window event): the guard's dialog, the backup dialog, the conflicts, a menu;
 * otherwise the module screen is asked, then the stack is popped.
 */
export type EtapeRetour = 'protection' | 'sauvegarde' | 'conflits' | 'menus' | 'module-puis-pile';

export function etapeRetour(situation: { etat: EtatNavigation; sauvegardeOuverte: boolean; nombreConflits: number }): EtapeRetour {
  if (situation.etat.enAttente) return 'protection';
  if (situation.sauvegardeOuverte) return 'sauvegarde';
  if (situation.nombreConflits > 0) return 'conflits';
  if (situation.etat.menuModules || situation.etat.menuPlus) return 'menus';
  return 'module-puis-pile';
}

export function basculerMenuModules(etat: EtatNavigation): EtatNavigation {
  return { ...etat, menuModules: !etat.menuModules, menuPlus: false };
}

export function basculerMenuPlus(etat: EtatNavigation): EtatNavigation {
  return { ...etat, menuPlus: !etat.menuPlus, menuModules: false };
}

export { fermerMenus };
