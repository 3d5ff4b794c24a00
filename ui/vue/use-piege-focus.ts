// Focus of a modal dialog: it takes the focus when it opens, Tab and Shift+Tab stay inside it,
// and the focus goes back where it was when it closes.

import type { RefObject } from 'preact';
import { useEffect } from 'preact/hooks';

const ATTEIGNABLES = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function atteignables(boite: HTMLElement): HTMLElement[] {
  return Array.from(boite.querySelectorAll<HTMLElement>(ATTEIGNABLES)).filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0);
}

/** `premier`: the element that takes the focus at opening (default: the first reachable one). */
export function usePiegeFocus(boite: RefObject<HTMLElement | null>, premier?: () => HTMLElement | null | undefined): void {
  useEffect(() => {
    const precedent = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const b = boite.current;
    if (b) (premier?.() ?? atteignables(b)[0] ?? b).focus();
    const surTouche = (e: KeyboardEvent) => {
      const c = boite.current;
      if (e.key !== 'Tab' || !c) return;
      const liste = atteignables(c);
      if (liste.length === 0) {
        e.preventDefault();
        return;
      }
      const actif = document.activeElement;
      const dedans = actif instanceof Node && c.contains(actif);
      const dernier = liste[liste.length - 1]!;
      const tete = liste[0]!;
      if (e.shiftKey && (!dedans || actif === tete)) {
        e.preventDefault();
        dernier.focus();
      } else if (!e.shiftKey && (!dedans || actif === dernier)) {
        e.preventDefault();
        tete.focus();
      }
    };
    document.addEventListener('keydown', surTouche, true);
    return () => {
      document.removeEventListener('keydown', surTouche, true);
      if (precedent?.isConnected) precedent.focus();
    };
    // The dialog takes the focus once, when it opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
