// Theme and display preferences of the account that stands signed in (or of the device), and
// the fitting of the header title in the phone layout.

import type { RefObject } from 'preact';
import { useLayoutEffect, useState } from 'preact/hooks';

import type { StockageCles } from '../platform/stockage';
import { ajusterTitre, titreDuDom } from '../vue/titre';
import {
  appliquerPreferencesAffichage,
  appliquerTheme,
  lirePreferencesAffichage,
  lireTheme,
  preferencesAffichageParDefaut,
  themeInverse,
  type PreferencesAffichage,
  type Theme,
} from './cadre/affichage';

export interface Affichage {
  theme: Theme;
  changerTheme(): void;
  preferences: PreferencesAffichage;
  /** `choixUtilisateur`: moved by the user (stored), not a reset to the defaults. */
  changerPreferences(p: PreferencesAffichage, choixUtilisateur: boolean): void;
  reinitialiserPreferences(): void;
}

export function useAffichage(options: { fenetre: Window; stockageLocal: StockageCles; compteId: string | undefined; telephone: boolean; pret: boolean }): Affichage {
  const { fenetre, stockageLocal, compteId, telephone, pret } = options;
  const racine = fenetre.document.documentElement;
  // The device's theme from the first paint, before any account is known.
  const [theme, setTheme] = useState<Theme>(() => lireTheme(stockageLocal));
  useLayoutEffect(() => {
    racine.setAttribute('data-theme', lireTheme(stockageLocal));
  }, [racine, stockageLocal]);
  const [preferences, setPreferences] = useState<PreferencesAffichage>(() => preferencesAffichageParDefaut(telephone));

  // Applied before the browser paints, so a screen never shows in the previous account's theme.
  useLayoutEffect(() => {
    if (!pret || compteId === undefined) return;
    const t = lireTheme(stockageLocal, compteId);
    appliquerTheme(stockageLocal, racine, t, compteId);
    setTheme(t);
  }, [pret, compteId, stockageLocal, racine]);

  useLayoutEffect(() => {
    if (!pret) return;
    const p = lirePreferencesAffichage(stockageLocal, compteId, telephone);
    setPreferences(appliquerPreferencesAffichage(stockageLocal, racine, p, compteId, telephone));
  }, [pret, compteId, telephone, stockageLocal, racine]);

  const changerPreferences = (p: PreferencesAffichage, choixUtilisateur: boolean) =>
    setPreferences(appliquerPreferencesAffichage(stockageLocal, racine, p, compteId, telephone, choixUtilisateur));

  return {
    theme,
    changerTheme() {
      const suivant = themeInverse(theme);
      appliquerTheme(stockageLocal, racine, suivant, compteId);
      setTheme(suivant);
    },
    preferences,
    changerPreferences,
    reinitialiserPreferences: () => changerPreferences(preferencesAffichageParDefaut(telephone), false),
  };
}

/** The header title is fitted in the phone layout only, again whenever `quand` changes. */
export function useTitreAjuste(titreRef: RefObject<HTMLSpanElement | null>, telephone: boolean, quand: readonly unknown[]): void {
  useLayoutEffect(() => {
    const element = titreRef.current;
    if (!element) return;
    if (telephone) ajusterTitre(titreDuDom(element), 10, 16.5);
    else {
      element.style.fontSize = '';
      element.style.letterSpacing = '';
    }
    // `quand` lists what moves the title: size of the window, screen, account.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [telephone, titreRef, ...quand]);
}
