// What the conflict dialog shows, computed from the conflict. Pure.

import type { DefinitionModule } from '../records/catalogue';
import { MEMBRES_METADONNEES, type Conflit } from './fusion';

export function titreConflit(restants: number): string {
  return `Conflit de synchronisation (${restants} ${restants > 1 ? 'restants' : 'restant'})`;
}

/** Where the other version came from, as the dialog's badge says it. */
export function badgeConflit(source: Conflit['source']): string {
  if (source === 'wifi') return 'Conflit Wi-Fi (HTTP 409)';
  if (source === 'local') return 'Cet ordinateur';
  return 'Conflit paquet local (.json)';
}

export interface LigneComparaison {
  cle: string;
  libelle: string;
  local: string;
  distant: string;
  different: boolean;
}

function enTexte(v: unknown): string {
  if (v === undefined || v === null) return '—';
  return typeof v === 'string' ? v : typeof v === 'object' ? JSON.stringify(v) : String(v);
}

/** One row per member of either record (local order first), metadata left out. */
export function lignesComparaison(conflit: Conflit, module: DefinitionModule | undefined): LigneComparaison[] {
  const cles = [...new Set([...Object.keys(conflit.local), ...Object.keys(conflit.distant)])].filter((c) => !MEMBRES_METADONNEES.includes(c));
  return cles.map((cle) => {
    const local = enTexte(conflit.local[cle]);
    const distant = enTexte(conflit.distant[cle]);
    return { cle, libelle: module?.champs.find((c) => c.cle === cle)?.libelle ?? cle, local, distant, different: local !== distant };
  });
}
