// What the workspace holds for the backup dialog and the pending conflicts: the root keeps one
// such value, Back closes the backup dialog and then drops the conflicts.

import { useCallback, useMemo, useRef, useState } from 'preact/hooks';

import { nomDossierApplication } from '../records/catalogue';
import type { CommandesNatives } from '../platform/commandes-natives';
import { enregistrerFichier } from '../platform/enregistrer-fichier';

import type { Conflit } from '../partage/fusion';
import type { Enregistreur } from './operations';

export type EtatDialogueSauvegarde = { mode: 'export' } | { mode: 'restauration'; texte: string };

export interface ControleDonnees {
  dialogue: EtatDialogueSauvegarde | null;
  ouvrirExport(): void;
  ouvrirRestauration(texte: string): void;
  fermerDialogue(): void;
  /** Pending conflicts shown: the dialog shows the first one. Each side keeps them stored until settled. */
  conflits: readonly Conflit[];
  ajouterConflits(nouveaux: readonly Conflit[]): void;
  retirerConflit(conflit: Conflit): void;
  reporterConflits(): void;
  /** The last resolution message, for the screen's message line (`n` changes at each one). */
  annonce: { texte: string; n: number } | null;
  annoncer(texte: string): void;
  enregistrer: Enregistreur;
  maintenant: () => Date;
}

export function useDonneesSauvegarde(commandes: CommandesNatives, noyauPresent: boolean, horloge: () => Date): ControleDonnees {
  const horlogeRef = useRef(horloge);
  horlogeRef.current = horloge;
  const maintenant = useCallback(() => horlogeRef.current(), []);
  const enregistrer = useCallback<Enregistreur>((d) => enregistrerFichier(commandes, noyauPresent, nomDossierApplication(), d), [commandes, noyauPresent]);
  const [dialogue, setDialogue] = useState<EtatDialogueSauvegarde | null>(null);
  const [conflits, setConflits] = useState<readonly Conflit[]>([]);
  const [annonce, setAnnonce] = useState<{ texte: string; n: number } | null>(null);
  const ouvrirExport = useCallback(() => setDialogue({ mode: 'export' }), []);
  const ouvrirRestauration = useCallback((texte: string) => setDialogue({ mode: 'restauration', texte }), []);
  const fermerDialogue = useCallback(() => setDialogue(null), []);
  const ajouterConflits = useCallback((nouveaux: readonly Conflit[]) => {
    // One pending conflict per record and source: a newer one takes its place.
    const cle = (x: Conflit) => `${x.source}|${x.table}|${x.id}`;
    if (nouveaux.length > 0) setConflits((c) => [...c.filter((x) => !nouveaux.some((n) => cle(n) === cle(x))), ...nouveaux]);
  }, []);
  const retirerConflit = useCallback((conflit: Conflit) => setConflits((c) => c.filter((x) => x !== conflit)), []);
  const reporterConflits = useCallback(() => setConflits([]), []);
  const annoncer = useCallback((texte: string) => setAnnonce((a) => ({ texte, n: (a?.n ?? 0) + 1 })), []);
  return useMemo(
    () => ({ dialogue, ouvrirExport, ouvrirRestauration, fermerDialogue, conflits, ajouterConflits, retirerConflit, reporterConflits, annonce, annoncer, enregistrer, maintenant }),
    [dialogue, ouvrirExport, ouvrirRestauration, fermerDialogue, conflits, ajouterConflits, retirerConflit, reporterConflits, annonce, annoncer, enregistrer, maintenant],
  );
}
