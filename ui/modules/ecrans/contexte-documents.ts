// What the document and exchange operations of the module screen receive from it: the module,
// what is listed and selected, the record in view, the orientations and alignment settings, and
// the screen's message line.

import type { ReglagesAlignement, Orientation } from '../../documents/reglages';
import type { Structure } from '../../organisation/structure';
import type { SourceEnregistrements } from '../../partage/source';
import type { DefinitionModule, Enregistrement } from '../../records/catalogue';

export type GenreMessage = 'succes' | 'erreur' | 'info';

export interface Message {
  texte: string;
  genre: GenreMessage;
}

export interface ContexteDocuments {
  module: DefinitionModule;
  structure: Structure | undefined;
  devise: string;
  /** The list's period in words ("Du 01/12/2026 au 31/12/2026"), added to list titles; none for all dates. */
  periode?: string | undefined;
  /** Records listed now (filtered and sorted). */
  listes: readonly Readonly<Enregistrement>[];
  /** Selected records among the listed ones, in list order. */
  selection: readonly Readonly<Enregistrement>[];
  /** Record of the open sheet, or of the row action sheet. */
  enregistrement: Readonly<Enregistrement> | null;
  peutEcrire: boolean;
  /** Orientations of the list, the record sheet and the blank form for documents made now. */
  orientations: { liste: Orientation; fiche: Orientation; vierge: Orientation };
  /** The module's table alignment settings. */
  alignement: ReglagesAlignement;
  /** Reports on the screen's message line. */
  signaler(texte: string, genre?: GenreMessage): void;
  /** Reloads the list after records came in (CSV import), then tells the shell. */
  apresImport(): Promise<void>;
  source: SourceEnregistrements | null;
}
