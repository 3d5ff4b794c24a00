// The list view's hook over the windowing rule of rangs.ts: measures every drawn row (rows wrap,
// so they differ in height) and follows the window's scrolling.

import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { HAUTEUR_ESTIMEE_PX, hauteurEntre, hauteursRangs, MARGE_RANGS, rangsVisibles, SEUIL_FENETRAGE } from './rangs';

/** Rows drawn before anything is measured: those a window of this height shows from the top, and the margin below them. */
const rangsInitiaux = () => (typeof window !== 'undefined' && window.innerHeight > 0 ? Math.ceil(window.innerHeight / HAUTEUR_ESTIMEE_PX) + MARGE_RANGS : 2 * MARGE_RANGS + 20);

export interface FenetreRangs {
  /** Whether the list is windowed. */
  actif: boolean;
  debut: number;
  fin: number;
  /** Height of the spacer rows above and below the drawn rows. */
  avant: number;
  apres: number;
  corps: { current: HTMLTableSectionElement | null };
}

/** Records the height of every drawn row; true when one changed. */
function mesurerRangs(corps: HTMLTableSectionElement, mesures: Map<string, number>): boolean {
  let change = false;
  for (const rang of corps.querySelectorAll<HTMLTableRowElement>('tr[data-id]')) {
    const h = rang.getBoundingClientRect().height;
    const id = rang.dataset['id'] ?? '';
    if (h > 0 && Math.abs((mesures.get(id) ?? 0) - h) > 0.5) {
      mesures.set(id, h);
      change = true;
    }
  }
  return change;
}

/** `ids`: the listed rows' ids, in list order. */
export function useFenetreRangs(ids: readonly string[]): FenetreRangs {
  const n = ids.length;
  const actif = n > SEUIL_FENETRAGE;
  const corps = useRef<HTMLTableSectionElement | null>(null);
  const mesures = useRef(new Map<string, number>());
  const idsRef = useRef(ids);
  idsRef.current = ids;
  const [position, setPosition] = useState(() => ({ debut: 0, fin: Math.min(n, rangsInitiaux()) }));
  const [, setVersionMesures] = useState(0);

  useEffect(() => {
    if (!actif) return;
    let image = 0;
    const placer = () => {
      image = 0;
      const c = corps.current;
      if (!c) return;
      mesurerRangs(c, mesures.current);
      const suivante = rangsVisibles(n, {
        hautCorps: c.getBoundingClientRect().top + window.scrollY,
        defilement: window.scrollY,
        hauteurFenetre: window.innerHeight,
        hauteurDe: hauteursRangs(idsRef.current, mesures.current),
      });
      setPosition((p) => (p.debut === suivante.debut && p.fin === suivante.fin ? p : suivante));
    };
    const demander = () => {
      if (!image) image = requestAnimationFrame(placer);
    };
    placer();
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

  // The drawn rows' heights change the spacers: measure them once they are drawn, and draw again
  // only when the upper spacer moves by a pixel (the drawn rows would sit off their place) or the
  // lower one by half a row (it only lengthens the page; scrolling draws with fresh heights).
  const espaceurs = useRef({ avant: 0, apres: 0, debut: 0, fin: 0 });
  useLayoutEffect(() => {
    if (!actif || !corps.current) return;
    if (!mesurerRangs(corps.current, mesures.current)) return;
    const e = espaceurs.current;
    const hauteurDe = hauteursRangs(idsRef.current, mesures.current);
    const avant = hauteurEntre(0, e.debut, hauteurDe);
    const apres = hauteurEntre(e.fin, idsRef.current.length, hauteurDe);
    if (Math.abs(avant - e.avant) >= 1 || Math.abs(apres - e.apres) >= HAUTEUR_ESTIMEE_PX / 2) setVersionMesures((v) => v + 1);
  }, [actif, position, ids]);

  if (!actif) return { actif, debut: 0, fin: n, avant: 0, apres: 0, corps };
  const debut = Math.min(position.debut, n);
  const fin = Math.min(Math.max(position.fin, debut), n);
  const hauteurDe = hauteursRangs(ids, mesures.current);
  const avant = hauteurEntre(0, debut, hauteurDe);
  const apres = hauteurEntre(fin, n, hauteurDe);
  espaceurs.current = { avant, apres, debut, fin };
  return { actif, debut, fin, avant, apres, corps };
}
