// Long lists are drawn in slices: the first rows at once, the rest in the following frames, so
// that opening a module or typing a search letter never waits for thousands of rows. Every row
// ends up in the page, so keyboard navigation, selection and printing see the whole list.

import { useEffect, useRef, useState } from 'preact/hooks';

export const RANGS_IMMEDIATS = 120;
const RANGS_PAR_TRANCHE = 400;

export function useRangsProgressifs(liste: readonly unknown[]): number {
  const etat = useRef({ liste, rangs: Math.min(liste.length, RANGS_IMMEDIATS) });
  const [, redessiner] = useState(0);
  // A new list starts again from its first rows.
  if (etat.current.liste !== liste) etat.current = { liste, rangs: Math.min(liste.length, RANGS_IMMEDIATS) };
  const rangs = etat.current.rangs;

  useEffect(() => {
    if (rangs >= liste.length) return;
    const minuterie = setTimeout(() => {
      if (etat.current.liste !== liste) return;
      etat.current = { liste, rangs: Math.min(liste.length, etat.current.rangs + RANGS_PAR_TRANCHE) };
      redessiner((n) => n + 1);
    }, 16);
    return () => clearTimeout(minuterie);
  }, [liste, rangs]);

  return rangs;
}
