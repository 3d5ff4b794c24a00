// State of the record form: values, errors, the record being edited, the unsaved-input flag and
// the draft of a new record, kept per account and holding only what the user gave.

import { useRef, useState } from 'preact/hooks';

import { calculerChamps, type DefinitionModule, type Enregistrement } from '../../records/catalogue';
import {
  brouillonAEcrire,
  champsRestaures,
  changerValeur,
  cleBrouillon,
  ecrireBrouillon,
  effacerBrouillon,
  lireBrouillon,
  validerFormulaire,
  valeursEdition,
  valeursNouveauFormulaire,
  versionDeBase,
  type References,
  type StockageBrouillon,
  type Valeurs,
} from '../formulaire';
import { texteValeur } from '../liste';

export interface Edition {
  id: string;
  version: number;
}

export interface EtatFormulaire {
  valeurs: Valeurs;
  erreurs: Readonly<Record<string, string>>;
  edition: Edition | null;
  sale: boolean;
  /** A new form that took back values of the account's draft. */
  brouillonRestaure: boolean;
  /** Raised by every refused save: the form then brings its first field in error into view. */
  tentativeRefusee: number;
  nouveau(): void;
  modifier(e: Readonly<Enregistrement>): void;
  /** A new record prefilled with a copy's values; leaving it unsaved asks first. */
  dupliquer(valeurs: Valeurs): void;
  changer(cle: string, valeur: unknown, references: References): void;
  /** Removes the draft and starts the new form again from the defaults. */
  effacerLeBrouillon(): void;
  /** Computed values and validation: the values to save, or the number of errors now shown. */
  verifier(): { ok: true; valeurs: Valeurs } | { ok: false; nombre: number };
  /** After a successful save: a new record's draft is removed. */
  apresEnregistrement(): void;
  oublierSaisie(): void;
}

export function useFormulaireModule(e: {
  config: DefinitionModule;
  modeFormation: boolean;
  compte: string;
  stockage: StockageBrouillon | undefined;
  maintenant: () => Date;
}): EtatFormulaire {
  const { config, modeFormation, stockage, maintenant } = e;
  const [valeurs, setValeurs] = useState<Valeurs>({});
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [edition, setEdition] = useState<Edition | null>(null);
  const [sale, setSale] = useState(false);
  const [brouillonRestaure, setBrouillonRestaure] = useState(false);
  const [tentativeRefusee, setTentativeRefusee] = useState(0);
  const valeursRef = useRef(valeurs);
  valeursRef.current = valeurs;
  const saisis = useRef<Set<string>>(new Set());
  const cle = cleBrouillon(config.id, modeFormation, e.compte);

  function ouvrir(v: Valeurs, ed: Edition | null, restaures: readonly string[]) {
    valeursRef.current = v;
    saisis.current = new Set(restaures);
    setValeurs(v);
    setErreurs({});
    setEdition(ed);
    setSale(false);
    setBrouillonRestaure(ed === null && restaures.length > 0);
  }

  return {
    valeurs,
    erreurs,
    edition,
    sale,
    brouillonRestaure,
    tentativeRefusee,
    nouveau: () => {
      const brouillon = lireBrouillon(stockage, cle);
      ouvrir(valeursNouveauFormulaire(config, brouillon, maintenant()), null, champsRestaures(config, brouillon));
    },
    modifier: (r) => ouvrir(valeursEdition(config, r), { id: texteValeur(r['id']), version: versionDeBase(r) }, []),
    dupliquer: (v) => {
      ouvrir(v, null, []);
      setSale(true);
    },
    changer: (c, valeur, references) => {
      const avant = valeursRef.current;
      const suivantes = changerValeur(config, avant, c, valeur, references, modeFormation, edition !== null);
      for (const champ of config.champs) if (suivantes[champ.cle] !== avant[champ.cle]) saisis.current.add(champ.cle);
      valeursRef.current = suivantes;
      setValeurs(suivantes);
      setSale(true);
      if (!edition) ecrireBrouillon(stockage, cle, brouillonAEcrire(config, suivantes, saisis.current));
    },
    effacerLeBrouillon: () => {
      effacerBrouillon(stockage, cle);
      ouvrir(valeursNouveauFormulaire(config, null, maintenant()), null, []);
    },
    verifier: () => {
      const v = calculerChamps(config, valeursRef.current);
      valeursRef.current = v;
      setValeurs(v);
      const trouvees = validerFormulaire(config, v);
      setErreurs(trouvees);
      const nombre = Object.keys(trouvees).length;
      if (nombre === 0) return { ok: true, valeurs: v };
      setTentativeRefusee((n) => n + 1);
      return { ok: false, nombre };
    },
    apresEnregistrement: () => {
      if (!edition) effacerBrouillon(stockage, cle);
      setSale(false);
    },
    oublierSaisie: () => setSale(false),
  };
}
