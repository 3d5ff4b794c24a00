// Screens of the workspace, their table, and the navigation stack behind the Back buttons.
// Pure: no DOM, no Preact; the root and the frame read it.

import type { Droits } from '../access/droits';

export type NomEcran = 'accueil' | 'module' | 'parametres' | 'equipe' | 'journal' | 'verification' | 'formation' | 'aide' | 'apropos';

/** One place the user can come back to. */
export interface Emplacement {
  ecran: NomEcran;
  moduleId?: string;
  sousRubrique?: string;
}

export interface LigneEcran {
  ecran: NomEcran;
  titreDefaut: string;
  afficherBarreInferieure: boolean;
  afficherBarreContextuelle: boolean;
  afficherBoutonAccueil: boolean;
  /** Right the signed-in account needs; such screens never open on a secondary device either. */
  droit?: 'peutGererParametres' | 'peutGererEquipe' | 'peutVoirAudit';
  /** Opens only on the main device, whatever the role (it needs what only that device keeps). */
  appareilPrincipal?: true;
}

export const TABLE_ECRANS: Readonly<Record<NomEcran, LigneEcran>> = Object.freeze({
  accueil: { ecran: 'accueil', titreDefaut: 'Tableau de bord', afficherBarreInferieure: true, afficherBarreContextuelle: false, afficherBoutonAccueil: false },
  module: { ecran: 'module', titreDefaut: 'Module métier', afficherBarreInferieure: true, afficherBarreContextuelle: false, afficherBoutonAccueil: true },
  parametres: { ecran: 'parametres', titreDefaut: 'Paramètres', afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true, droit: 'peutGererParametres' },
  equipe: { ecran: 'equipe', titreDefaut: 'Équipe & Wi-Fi local', afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true, droit: 'peutGererEquipe' },
  journal: { ecran: 'journal', titreDefaut: "Journal d'audit SHA-256", afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true, droit: 'peutVoirAudit' },
  verification: { ecran: 'verification', titreDefaut: 'Vérifier un document', afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true, appareilPrincipal: true },
  formation: { ecran: 'formation', titreDefaut: 'Formation hors ligne', afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true },
  aide: { ecran: 'aide', titreDefaut: 'Aide interactive', afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true },
  apropos: { ecran: 'apropos', titreDefaut: 'À propos', afficherBarreInferieure: false, afficherBarreContextuelle: true, afficherBoutonAccueil: true },
});


/** Whether the signed-in account may open a screen here (the frame hides what this refuses). */
export function peutOuvrirEcran(ecran: NomEcran, droits: Droits, secondaire: boolean): boolean {
  const { droit, appareilPrincipal } = TABLE_ECRANS[ecran];
  if (appareilPrincipal && secondaire) return false;
  if (!droit) return true;
  return !secondaire && droits[droit];
}

// ---------------------------------------------------------------------------
// Navigation stack
// ---------------------------------------------------------------------------

export const TAILLE_MAX_PILE = 40;

export function emplacementsEgaux(a: Emplacement, b: Emplacement): boolean {
  return a.ecran === b.ecran && (a.moduleId ?? '') === (b.moduleId ?? '') && (a.sousRubrique ?? '') === (b.sousRubrique ?? '');
}

/** Appends `courant` unless it is where we are going; keeps the 40 newest locations. */
export function empiler(pile: readonly Emplacement[], courant: Emplacement, cible: Emplacement): Emplacement[] {
  if (emplacementsEgaux(courant, cible)) return [...pile];
  const nouvelle = [...pile, courant];
  return nouvelle.length > TAILLE_MAX_PILE ? nouvelle.slice(nouvelle.length - TAILLE_MAX_PILE) : nouvelle;
}

/** The previous location and the stack left behind, or undefined when Back has nowhere to go. */
export function depiler(pile: readonly Emplacement[], courant: Emplacement): { precedent: Emplacement; pile: Emplacement[] } | undefined {
  const dernier = pile[pile.length - 1];
  if (dernier) return { precedent: dernier, pile: pile.slice(0, -1) };
  if (courant.sousRubrique) {
    const precedent: Emplacement = { ecran: courant.ecran };
    if (courant.moduleId !== undefined) precedent.moduleId = courant.moduleId;
    return { precedent, pile: [] };
  }
  if (courant.ecran !== 'accueil') return { precedent: { ecran: 'accueil' }, pile: [] };
  return undefined;
}
