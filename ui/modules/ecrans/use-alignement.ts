// State of the alignment tool for one module's list: the stored settings (read when the module
// opens, replaced by what is stored after each change), the target and the scope, and what
// the table and the toolbar need from them.

import { useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { DefinitionChamp, TypeChamp } from '../../records/catalogue';
import {
  choixEffectif,
  enregistrerAlignements,
  lireAlignements,
  nombreChoix,
  reinitialiserAlignements,
  styleCellule,
  type ChoixCellule,
  type ReglagesAlignement,
  type Stockage,
} from '../../documents/reglages';
import {
  appliquerChoix,
  basculerOutil,
  changerPortee,
  choixAffiche,
  cibleVisible,
  etatOutilInitial,
  selectionnerCellule,
  selectionnerEnTete,
  selectionnerEtActiver,
  texteCible,
  type EtatOutilAlignement,
} from '../alignement';
import type { ProprietesBarreAlignement } from './barre-alignement';

export interface EntreesOutilAlignement {
  moduleId: string;
  stockage: Stockage;
  champs: readonly DefinitionChamp[];
  /** Ids of the listed records, in the listed order. */
  idsListes: readonly string[];
  /** Keys of the columns shown by the table. */
  colonnes: readonly string[];
}

export interface OutilAlignement {
  reglages: ReglagesAlignement;
  etat: EtatOutilAlignement;
  nombre: number;
  basculer: () => void;
  /** Single click in alignment mode. */
  choisirEnTete: (cle: string) => void;
  choisirCellule: (ligneId: string, cle: string) => void;
  /** Double click: selects and turns the tool on. */
  choisirEtActiver: (ligneId: string, cle: string) => void;
  estCible: (ligneId: string, cle: string) => boolean;
  style: (ligneId: string, cle: string) => ReturnType<typeof styleCellule>;
  barre: ProprietesBarreAlignement;
}

export function useOutilAlignement({ moduleId, stockage, champs, idsListes, colonnes }: EntreesOutilAlignement): OutilAlignement {
  const [reglages, setReglages] = useState(() => lireAlignements(stockage, moduleId));
  const [etatBrut, setEtat] = useState(etatOutilInitial);

  // Another module opened: its own settings, no target. The storage may be a new object on each
  // render; only the module decides when to read again.
  const stockageCourant = useRef(stockage);
  stockageCourant.current = stockage;
  const moduleLu = useRef(moduleId);
  useEffect(() => {
    if (moduleLu.current === moduleId) return;
    moduleLu.current = moduleId;
    setReglages(lireAlignements(stockageCourant.current, moduleId));
    setEtat(etatOutilInitial());
  }, [moduleId]);

  const types = useMemo(() => new Map<string, TypeChamp>(champs.map((c) => [c.cle, c.type])), [champs]);
  const libelles = useMemo(() => new Map<string, string>(champs.map((c) => [c.cle, c.libelle])), [champs]);

  // A target whose row or column is no longer shown is dropped.
  const cible = cibleVisible(etatBrut.cible, idsListes, colonnes);
  const etat: EtatOutilAlignement = { ...etatBrut, cible };

  const stocker = (suivants: ReglagesAlignement) => setReglages(enregistrerAlignements(stockage, moduleId, suivants));
  const appliquer = (choix: ChoixCellule) => stocker(appliquerChoix(reglages, cible, etat.portee, choix));

  return {
    reglages,
    etat,
    nombre: nombreChoix(reglages),
    basculer: () => setEtat((e) => basculerOutil(e, idsListes, colonnes)),
    choisirEnTete: (cle) => setEtat((e) => selectionnerEnTete(e, cle)),
    choisirCellule: (ligneId, cle) => setEtat((e) => selectionnerCellule(e, ligneId, cle)),
    choisirEtActiver: (ligneId, cle) => setEtat((e) => selectionnerEtActiver(e, ligneId, cle)),
    estCible: (ligneId, cle) => etat.actif && cible !== undefined && cible.ligneId === ligneId && cible.cle === cle,
    style: (ligneId, cle) => styleCellule(choixEffectif(reglages, ligneId, cle, types.get(cle))),
    barre: {
      cible: cible === undefined ? undefined : texteCible(cible, libelles.get(cible.cle) ?? cible.cle, idsListes),
      portee: etat.portee,
      choix: choixAffiche(reglages, cible, cible === undefined ? undefined : types.get(cible.cle)),
      onPortee: (portee) => setEtat((e) => changerPortee(e, portee)),
      onHorizontal: (h) => appliquer({ h }),
      onVertical: (v) => appliquer({ v }),
      onMarges: (pad) => appliquer({ pad }),
      onReinitialiser: () => setReglages(reinitialiserAlignements(stockage, moduleId)),
    },
  };
}
