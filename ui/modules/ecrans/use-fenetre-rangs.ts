// The list view's hook over the windowing rule of rangs.ts: measures the drawn rows and follows
// the window's scrolling.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { HAUTEUR_ESTIMEE_PX, MARGE_RANGS, rangsVisibles, SEUIL_FENETRAGE } from './rangs';

export interface FenetreRangs {
  /** Whether the list is windowed (its rows then stay on one line). */
  actif: boolean;
  debut: number;
  fin: number;
  /** Height of the spacer rows above and below the drawn rows. */
  avant: number;
  apres: number;
  corps: { current: HTMLTableSectionElement | null };
}

export function useFenetreRangs(n: number): FenetreRangs {
  const actif = n > SEUIL_FENETRAGE;
  const corps = useRef<HTMLTableSectionElement | null>(null);
  const hauteurRang = useRef(HAUTEUR_ESTIMEE_PX);
  const [position, setPosition] = useState(() => ({ debut: 0, fin: Math.min(n, 2 * MARGE_RANGS + 20) }));

  useEffect(() => {
    if (!actif) return;
    let image = 0;
    const mesurer = () => {
      image = 0;
      const c = corps.current;
      if (!c) return;
      const rang = c.querySelector<HTMLTableRowElement>('tr[data-id]');
      if (rang && rang.offsetHeight > 0) hauteurRang.current = rang.offsetHeight;
      const suivante = rangsVisibles(n, {
        hautCorps: c.getBoundingClientRect().top + window.scrollY,
        defilement: window.scrollY,
        hauteurFenetre: window.innerHeight,
        hauteurRang: hauteurRang.current,
      });
      setPosition((p) => (p.debut === suivante.debut && p.fin === suivante.fin ? p : suivante));
    };
    const demander = () => {
      if (!image) image = requestAnimationFrame(mesurer);
    };
    mesurer();
    window.addEventListener('scroll', demander, { passive: true });
    window.addEventListener('resize', demander);
    return () => {
      cancelAnimationFrame(image);
      window.removeEventListener('scroll', demander);
      window.removeEventListener('resize', demander);
    };
  }, [actif, n]);

  // A row that takes the focus (Tab, Shift+Tab) gets rows drawn around it at once, before the next
  // key press: the browser's scrolling would bring them only at the next frame.
  useEffect(() => {
    if (!actif) return undefined;
    const surFocus = (e: FocusEvent) => {
      const c = corps.current;
      const cible = e.target;
      if (!c || !(cible instanceof Element) || !c.contains(cible)) return;
      const rang = cible.closest('tr[data-id]');
      const i = rang ? Array.from(c.querySelectorAll('tr[data-id]')).indexOf(rang) : -1;
      if (i < 0) return;
      setPosition((p) => {
        const absolu = p.debut + i;
        const marge = Math.floor(MARGE_RANGS / 3);
        if (absolu - p.debut >= marge && p.fin - 1 - absolu >= marge) return p;
        return { debut: Math.max(0, absolu - MARGE_RANGS), fin: Math.min(n, absolu + MARGE_RANGS + 1) };
      });
    };
    document.addEventListener('focusin', surFocus);
    return () => document.removeEventListener('focusin', surFocus);
  }, [actif, n]);

  // The measured row height changes the spacers: measure again once the rows are drawn.
  useLayoutEffect(() => {
    if (!actif) return;
    const rang = corps.current?.querySelector<HTMLTableRowElement>('tr[data-id]');
    if (rang && rang.offsetHeight > 0 && Math.abs(rang.offsetHeight - hauteurRang.current) > 0.5) {
      hauteurRang.current = rang.offsetHeight;
      setPosition((p) => ({ ...p }));
    }
  }, [actif, n, position]);

  if (!actif) return { actif, debut: 0, fin: n, avant: 0, apres: 0, corps };
  const debut = Math.min(position.debut, n);
  const fin = Math.min(Math.max(position.fin, debut), n);
  return { actif, debut, fin, avant: debut * hauteurRang.current, apres: (n - fin) * hauteurRang.current, corps };
}
