// The program's identity and shared constants, read from identite.json: the interface, the
// build (vite.config.ts) and the tests take them from here; CMake reads the same file for the
// core (core/cmake/Identite.cmake).

import donnees from './identite.json';

export interface Identite {
  nom: string;
  editeur: string;
  /** What the program is for, one sentence (About, the page's description). */
  finalite: string;
  titrePage: string;
  identifiantPaquet: string;
  version: string;
  codeProduit: string;
  portWifiDefaut: number;
  /** Directive → sources, in the order they are written. */
  politiqueSecurite: Readonly<Record<string, string>>;
  /** Extension (lower case, with its dot) → media type. */
  typesMedias: Readonly<Record<string, string>>;
}

export const IDENTITE: Readonly<Identite> = Object.freeze(donnees);

/** The content-security policy as a header or meta value. */
export function politiqueSecurite(identite: Identite = IDENTITE): string {
  return Object.entries(identite.politiqueSecurite)
    .map(([directive, sources]) => `${directive} ${sources}`)
    .join('; ');
}

/** The media type of a file by its extension, application/octet-stream when unknown. */
export function typeMedia(chemin: string, identite: Identite = IDENTITE): string {
  const nom = chemin.slice(chemin.lastIndexOf('/') + 1);
  const point = nom.lastIndexOf('.');
  if (point <= 0) return 'application/octet-stream';
  return identite.typesMedias[nom.slice(point).toLowerCase()] ?? 'application/octet-stream';
}
