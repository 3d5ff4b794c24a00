// Theme and form display preferences, per device and per account, kept in the key-value
// storage. Pure over a Storage-like object and the root element's attribute and style.

export type Theme = 'clair' | 'sombre';

export interface PreferencesAffichage {
  hauteurChampPx: number;
  espacementLibellePx: number;
}

/** What is read and written of the key-value storage (window.localStorage in the program). */
export interface StockageCles {
  getItem(cle: string): string | null;
  setItem(cle: string, valeur: string): void;
}

/** What is touched of the document's root element. */
export interface ElementRacine {
  setAttribute(nom: string, valeur: string): void;
  style: { setProperty(nom: string, valeur: string): void };
}

export const CLE_THEME = 'tavrin-theme';
export const CLE_AFFICHAGE = 'tavrin-form-affichage';
export const CLE_AFFICHAGE_TELEPHONE = 'tavrin-form-affichage-android';
export const VERSION_SCHEMA_AFFICHAGE = 2;

export const LIMITES_HAUTEUR_CHAMP = { min: 40, max: 56 } as const;
export const LIMITES_ESPACEMENT_LIBELLE = { min: 2, max: 16 } as const;

const DEFAUTS_LARGE: PreferencesAffichage = { hauteurChampPx: 44, espacementLibellePx: 8 };
const DEFAUTS_TELEPHONE: PreferencesAffichage = { hauteurChampPx: 40, espacementLibellePx: 2 };

function lire(stockage: StockageCles, cle: string): string | null {
  try {
    return stockage.getItem(cle);
  } catch {
    return null;
  }
}

// A full or refused storage must never stop the screen: the choice then lasts for the window only.
function ecrire(stockage: StockageCles, cle: string, valeur: string): void {
  try {
    stockage.setItem(cle, valeur);
  } catch {
    /* ignored on purpose */
  }
}

const cleCompte = (base: string, compteId: string | undefined): string | undefined => (compteId ? `${base}-${compteId}` : undefined);

// ---------------------------------------------------------------------------
// Theme
// ---------------------------------------------------------------------------

export function lireTheme(stockage: StockageCles, compteId?: string): Theme {
  const cle = cleCompte(CLE_THEME, compteId);
  const duCompte = cle ? lire(stockage, cle) : null;
  if (duCompte === 'sombre' || duCompte === 'clair') return duCompte;
  return lire(stockage, CLE_THEME) === 'sombre' ? 'sombre' : 'clair';
}

export function appliquerTheme(stockage: StockageCles, racine: ElementRacine, theme: Theme, compteId?: string): void {
  racine.setAttribute('data-theme', theme);
  ecrire(stockage, CLE_THEME, theme);
  const cle = cleCompte(CLE_THEME, compteId);
  if (cle) ecrire(stockage, cle, theme);
}

export const themeInverse = (theme: Theme): Theme => (theme === 'clair' ? 'sombre' : 'clair');

// ---------------------------------------------------------------------------
// Display preferences
// ---------------------------------------------------------------------------

export function preferencesAffichageParDefaut(telephone: boolean): PreferencesAffichage {
  return { ...(telephone ? DEFAUTS_TELEPHONE : DEFAUTS_LARGE) };
}

function borner(valeur: unknown, defaut: number, limites: { min: number; max: number }): number {
  const n = typeof valeur === 'number' ? valeur : typeof valeur === 'string' && valeur.trim() !== '' ? Number(valeur) : NaN;
  if (!Number.isFinite(n) || n === 0) return defaut;
  return Math.min(limites.max, Math.max(limites.min, Math.round(n)));
}

export function bornerPreferences(valeur: Partial<Record<keyof PreferencesAffichage, unknown>>, telephone: boolean): PreferencesAffichage {
  const defauts = preferencesAffichageParDefaut(telephone);
  return {
    hauteurChampPx: borner(valeur.hauteurChampPx, defauts.hauteurChampPx, LIMITES_HAUTEUR_CHAMP),
    espacementLibellePx: borner(valeur.espacementLibellePx, defauts.espacementLibellePx, LIMITES_ESPACEMENT_LIBELLE),
  };
}

interface ValeurStockee {
  cle: string;
  objet: Record<string, unknown>;
}

/** The stored object of the account, else of the device, in the layout's key family. */
function lireStocke(stockage: StockageCles, compteId: string | undefined, telephone: boolean): ValeurStockee | 'illisible' | undefined {
  const base = telephone ? CLE_AFFICHAGE_TELEPHONE : CLE_AFFICHAGE;
  const cles = [cleCompte(base, compteId), base].filter((c): c is string => c !== undefined);
  for (const cle of cles) {
    const texte = lire(stockage, cle);
    if (texte === null) continue;
    try {
      const objet: unknown = JSON.parse(texte);
      if (typeof objet !== 'object' || objet === null || Array.isArray(objet)) return 'illisible';
      return { cle, objet: objet as Record<string, unknown> };
    } catch {
      return 'illisible';
    }
  }
  return undefined;
}

function serialiser(preferences: PreferencesAffichage, personnalise: boolean): string {
  return JSON.stringify({
    hauteurChampPx: preferences.hauteurChampPx,
    espacementLibellePx: preferences.espacementLibellePx,
    personnaliseParUtilisateur: personnalise,
    versionSchema: VERSION_SCHEMA_AFFICHAGE,
  });
}

export function lirePreferencesAffichage(stockage: StockageCles, compteId: string | undefined, telephone: boolean): PreferencesAffichage {
  const stocke = lireStocke(stockage, compteId, telephone);
  if (stocke === undefined || stocke === 'illisible') return preferencesAffichageParDefaut(telephone);
  const preferences = bornerPreferences(stocke.objet, telephone);
  // The wide layout's defaults once carried over to phones, where they are too roomy:
  // unless the user chose them, they become the phone's own defaults.
  if (telephone && stocke.objet.personnaliseParUtilisateur !== true && preferences.hauteurChampPx === 44 && preferences.espacementLibellePx === 8) {
    const telephoneDefauts = preferencesAffichageParDefaut(true);
    const texte = serialiser(telephoneDefauts, false);
    ecrire(stockage, CLE_AFFICHAGE_TELEPHONE, texte);
    const cle = cleCompte(CLE_AFFICHAGE_TELEPHONE, compteId);
    if (cle) ecrire(stockage, cle, texte);
    return telephoneDefauts;
  }
  return preferences;
}

/**
 * Sets the two style variables and stores the preferences for the device and the account.
 * `choixUtilisateur` is given by the settings screen (true for a slider, false for the reset
 * button); otherwise the stored flag is kept as found.
 */
export function appliquerPreferencesAffichage(
  stockage: StockageCles,
  racine: ElementRacine,
  preferences: PreferencesAffichage,
  compteId: string | undefined,
  telephone: boolean,
  choixUtilisateur?: boolean,
): PreferencesAffichage {
  const bornees = bornerPreferences(preferences, telephone);
  racine.style.setProperty('--tavrin-field-height', `${bornees.hauteurChampPx}px`);
  racine.style.setProperty('--tavrin-label-gap', `${bornees.espacementLibellePx}px`);
  let personnalise = choixUtilisateur;
  if (personnalise === undefined) {
    const stocke = lireStocke(stockage, compteId, telephone);
    personnalise = typeof stocke === 'object' && stocke.objet.personnaliseParUtilisateur === true;
  }
  const base = telephone ? CLE_AFFICHAGE_TELEPHONE : CLE_AFFICHAGE;
  const texte = serialiser(bornees, personnalise);
  ecrire(stockage, base, texte);
  const cle = cleCompte(base, compteId);
  if (cle) ecrire(stockage, cle, texte);
  return bornees;
}
