// Legal identity, payment details, VAT and quote validity: optional members of the profile, part
// of the identity form (stored by "Enregistrer l'identité"). An emptied field removes its member,
// so documents print only what is filled.

import {
  TAUX_TVA_DEFAUT,
  VALIDITE_DEVIS_DEFAUT_JOURS,
  VALIDITE_DEVIS_MAX_JOURS,
  type MembreIdentiteLegale,
  type Structure,
} from '../../organisation/structure';

const CHAMPS: readonly { cle: MembreIdentiteLegale; libelle: string; testId: string; large?: boolean; exemple?: string }[] = [
  { cle: 'rccm', libelle: 'RCCM', testId: 'param-rccm', exemple: 'CG-BZV-01-2024-B12-00345' },
  { cle: 'niu', libelle: 'NIU (numéro fiscal)', testId: 'param-niu', exemple: 'M2024110000123' },
  { cle: 'adressePostale', libelle: 'Adresse postale', testId: 'param-adresse', large: true, exemple: 'BP 1234, Avenue de la Paix, Brazzaville' },
  { cle: 'telephones', libelle: 'Téléphones', testId: 'param-telephones', large: true, exemple: '+242 06 000 00 00 / +242 05 000 00 00' },
  { cle: 'mobileMoneyMtn', libelle: 'MTN Mobile Money', testId: 'param-momo-mtn' },
  { cle: 'mobileMoneyAirtel', libelle: 'Airtel Money', testId: 'param-momo-airtel' },
  { cle: 'banque', libelle: 'Banque', testId: 'param-banque' },
  { cle: 'compteBancaire', libelle: 'N° de compte (RIB / IBAN)', testId: 'param-compte' },
];

/** The profile with an optional member set, or removed when the value is empty. */
export function avecMembre<K extends keyof Structure>(s: Structure, cle: K, valeur: Structure[K] | undefined): Structure {
  const copie = { ...s };
  if (valeur === undefined || (typeof valeur === 'string' && valeur.trim() === '')) delete copie[cle];
  else copie[cle] = valeur;
  return copie;
}

/** A whole number typed in a field, within bounds; undefined when empty or out of range. */
export function nombreSaisi(texte: string, min: number, max: number, entier: boolean): number | undefined {
  const t = texte.trim().replace(',', '.');
  if (t === '' || !/^\d+(\.\d+)?$/.test(t)) return undefined;
  const n = Number(t);
  if (!Number.isFinite(n) || n < min || n > max || (entier && !Number.isInteger(n))) return undefined;
  return n;
}

export function ChampsIdentiteLegale({ structure, modifier }: { structure: Structure; modifier: (s: Structure) => void }) {
  const valeurDe = (e: Event) => (e.currentTarget as HTMLInputElement).value;
  return (
    <fieldset class="tavrin-param-large tavrin-param-grille" data-testid="param-identite-legale">
      <legend>Identité légale, paiements et TVA (imprimés sur les documents quand ils sont remplis)</legend>
      {CHAMPS.map((c) => (
        <label key={c.cle} class={`tavrin-acces-champ${c.large ? ' tavrin-param-large' : ''}`}>
          <span>{c.libelle}</span>
          <input
            data-testid={c.testId}
            type="text"
            placeholder={c.exemple}
            value={structure[c.cle] ?? ''}
            onInput={(e) => modifier(avecMembre(structure, c.cle, valeurDe(e)))}
          />
        </label>
      ))}
      <label class="tavrin-acces-champ tavrin-param-large">
        <span>Conditions de paiement</span>
        <textarea
          data-testid="param-conditions"
          rows={2}
          placeholder="Exemple : 50 % à la commande, solde à la livraison."
          value={structure.conditionsPaiement ?? ''}
          onInput={(e) => modifier(avecMembre(structure, 'conditionsPaiement', (e.currentTarget as HTMLTextAreaElement).value))}
        />
      </label>
      <label class="tavrin-param-case">
        <input
          type="checkbox"
          data-testid="param-tva"
          checked={structure.assujettiTva === true}
          onChange={(e) => modifier(avecMembre(structure, 'assujettiTva', (e.currentTarget as HTMLInputElement).checked ? true : undefined))}
        />
        <span>Assujetti à la TVA</span>
      </label>
      <label class="tavrin-acces-champ">
        <span>Taux de TVA (%)</span>
        <input
          data-testid="param-taux-tva"
          type="text"
          inputMode="decimal"
          disabled={structure.assujettiTva !== true}
          placeholder={String(TAUX_TVA_DEFAUT)}
          value={structure.tauxTva === undefined ? '' : String(structure.tauxTva).replace('.', ',')}
          onChange={(e) => modifier(avecMembre(structure, 'tauxTva', nombreSaisi(valeurDe(e), 0, 100, false)))}
        />
      </label>
      <label class="tavrin-acces-champ">
        <span>Validité des devis (jours)</span>
        <input
          data-testid="param-validite-devis"
          type="text"
          inputMode="numeric"
          placeholder={String(VALIDITE_DEVIS_DEFAUT_JOURS)}
          value={structure.validiteDevisJours === undefined ? '' : String(structure.validiteDevisJours)}
          onChange={(e) => modifier(avecMembre(structure, 'validiteDevisJours', nombreSaisi(valeurDe(e), 1, VALIDITE_DEVIS_MAX_JOURS, true)))}
        />
      </label>
    </fieldset>
  );
}
