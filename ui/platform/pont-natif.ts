import { echec, succes, type Resultat } from './resultat';

/**
 * Channel to the native core of the desktop window. The window injects a small script, in a
 * script world of its own, that answers DOM events carrying JSON text; in a browser (a phone on
 * the office Wi-Fi) nobody answers and the core counts as absent.
 */
export interface PontNatif {
  readonly present: boolean;
  /** `delaiMs`: this call's own limit, for a command that waits on the user (a print dialog). */
  appeler(commande: string, args?: Record<string, unknown>, options?: { delaiMs?: number }): Promise<Resultat<unknown>>;
}

interface ReponseNoyau {
  id: number;
  ok: boolean;
  resultat?: unknown;
  erreur?: string;
}

function lireReponse(texte: unknown): ReponseNoyau | undefined {
  if (typeof texte !== 'string') return undefined;
  try {
    const valeur: unknown = JSON.parse(texte);
    if (typeof valeur !== 'object' || valeur === null) return undefined;
    const { id, ok, erreur } = valeur as Record<string, unknown>;
    if (typeof id !== 'number' || typeof ok !== 'boolean') return undefined;
    return { id, ok, resultat: (valeur as Record<string, unknown>).resultat, erreur: typeof erreur === 'string' ? erreur : undefined };
  } catch {
    return undefined;
  }
}

/** How long a native call may take before it fails with a French message. */
export const DELAI_APPEL_NATIF_MS = 20_000;

export const messageDelaiDepasse = (commande: string) =>
  `Le programme de bureau ne répond pas (opération « ${commande} »). Réessayez ; si cela se reproduit, fermez puis relancez le programme.`;

export interface OptionsPontNatif {
  delaiMs?: number;
  minuterie?: Pick<typeof globalThis, 'setTimeout' | 'clearTimeout'>;
}

export function creerPontNatif(cible: EventTarget = document, options: OptionsPontNatif = {}): PontNatif {
  const delaiMs = options.delaiMs ?? DELAI_APPEL_NATIF_MS;
  const minuterie = options.minuterie ?? globalThis;
  // The bridge answers the ping synchronously when it is there.
  let present = false;
  const surPresence = () => {
    present = true;
  };
  cible.addEventListener('tavrin-noyau-present', surPresence);
  cible.dispatchEvent(new CustomEvent('tavrin-noyau-ping'));
  cible.removeEventListener('tavrin-noyau-present', surPresence);

  let prochainId = 1;
  const enAttente = new Map<number, (reponse: Resultat<unknown>) => void>();
  if (present) {
    cible.addEventListener('tavrin-reponse', (evenement) => {
      const reponse = lireReponse((evenement as CustomEvent<unknown>).detail);
      if (!reponse) return;
      const resoudre = enAttente.get(reponse.id);
      if (!resoudre) return;
      enAttente.delete(reponse.id);
      resoudre(reponse.ok ? succes(reponse.resultat ?? null) : echec(reponse.erreur ?? 'Erreur inconnue du programme'));
    });
  }

  return {
    present,
    appeler(commande, args = {}, options = {}) {
      if (!present) return Promise.resolve(echec('Programme de bureau absent'));
      const id = prochainId++;
      return new Promise((resoudre) => {
        // A core that never answers must not leave the caller waiting for ever; a late answer
        // finds no waiting caller and is dropped.
        const minute = minuterie.setTimeout(() => {
          enAttente.delete(id);
          resoudre(echec(messageDelaiDepasse(commande)));
        }, options.delaiMs ?? delaiMs);
        enAttente.set(id, (reponse) => {
          minuterie.clearTimeout(minute);
          resoudre(reponse);
        });
        cible.dispatchEvent(
          new CustomEvent('tavrin-commande', { detail: JSON.stringify({ id, commande, arguments: args }) }),
        );
      });
    },
  };
}
