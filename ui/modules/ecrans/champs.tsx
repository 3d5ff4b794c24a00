// One field of the record form or of the quick-create dialog, drawn by its type.

import { useState } from 'preact/hooks';

import type { DefinitionChamp } from '../../records/catalogue';
import { formaterMonnaie, lireNombreSaisi, nombreAffiche, type TypeNumerique } from '../../records/formats';
import { SaisieDate } from '../../records/ecrans/saisie-date';
import { estNumerique } from '../formulaire';
import { texteValeur } from '../liste';
import { etiquettesChamp } from './etiquettes';

export interface ProprietesChamp {
  champ: DefinitionChamp;
  valeur: unknown;
  erreur?: string | undefined;
  devise: string;
  /** Prefix of the element ids, so the form and the quick-create dialog never share one. */
  prefixe: string;
  onChange(valeur: unknown): void;
  /** Display keys offered by a reference field. */
  suggestions?: readonly string[];
  /** Quick create of the referenced record (writers only). */
  creationRapide?: { titre: string; ouvrir(): void } | undefined;
  /** Selects offer no empty entry (quick-create dialog). */
  sansEntreeVide?: boolean;
  /** Data attributes and width given by the form layout. */
  attributs?: Record<string, string | number>;
  style?: Record<string, string>;
  classe?: string;
  maintenant?: () => Date;
}

const estTelephone = (cle: string) => /telephone|tel|whatsapp/i.test(cle);

function ChampNombre(p: { id: string; champ: DefinitionChamp & { type: TypeNumerique }; valeur: unknown; exemple: string; invalide: boolean; testid: string; onChange(v: unknown): void }) {
  const [focus, setFocus] = useState(false);
  const decimal = p.champ.type === 'decimal';
  // A decimal keeps the typed text while focused ("10," must survive until the next digit).
  const [brut, setBrut] = useState<string | null>(null);
  const affiche = focus && decimal && brut !== null ? brut : nombreAffiche(p.valeur, p.champ.type, focus);
  return (
    <input
      id={p.id}
      name={p.champ.cle}
      type="text"
      inputMode={decimal ? 'decimal' : 'numeric'}
      autoComplete="off"
      placeholder={p.exemple}
      value={affiche}
      aria-invalid={p.invalide ? 'true' : 'false'}
      data-testid={p.testid}
      class={p.champ.type === 'montant' ? 'tavrin-champ-montant' : undefined}
      onFocus={() => {
        setFocus(true);
        setBrut(null);
      }}
      onBlur={() => {
        setFocus(false);
        setBrut(null);
      }}
      onInput={(e) => {
        const texte = e.currentTarget.value;
        const lu = lireNombreSaisi(texte, decimal);
        if (decimal) setBrut(texte);
        else e.currentTarget.value = lu === '' ? '' : String(lu);
        p.onChange(lu);
      }}
    />
  );
}

export function ChampFormulaire(p: ProprietesChamp) {
  const { champ } = p;
  const et = etiquettesChamp(champ, p.devise);
  const id = `${p.prefixe}-${champ.cle}`;
  const testid = `${p.prefixe}-${champ.cle}`;
  const libelle = `${et.court}${champ.obligatoire ? ' *' : ''}`;
  const titre = et.indication ? `${champ.libelle} — ${et.indication}` : champ.libelle;
  const invalide = Boolean(p.erreur);
  const classes = `tavrin-champ tavrin-champ-${champ.type}${p.classe ? ` ${p.classe}` : ''}`;

  if (champ.type === 'date') {
    return (
      <div class={classes} style={p.style} data-champ={champ.cle} {...p.attributs}>
        <SaisieDate
          cle={`${p.prefixe}-${champ.cle}`}
          libelle={et.court}
          titre={champ.libelle}
          indication={et.indication}
          valeur={texteValeur(p.valeur)}
          obligatoire={champ.obligatoire === true}
          erreurExterne={p.erreur}
          onChange={(v) => p.onChange(v)}
          {...(p.maintenant ? { maintenant: p.maintenant } : {})}
        />
        {et.indication && <div class="tavrin-champ-indication">{et.indication}</div>}
      </div>
    );
  }

  let saisie;
  if (champ.type === 'select' || champ.type === 'statut') {
    const v = texteValeur(p.valeur);
    const options = champ.options ?? [];
    // A stored value outside the options still shows (a damaged or older record).
    const horsListe = v !== '' && !options.includes(v);
    saisie = (
      <select id={id} name={champ.cle} value={v} aria-invalid={invalide ? 'true' : 'false'} data-testid={testid} onChange={(e) => p.onChange(e.currentTarget.value)}>
        {!p.sansEntreeVide && <option value="">Sélectionner...</option>}
        {horsListe && <option value={v}>{v}</option>}
        {options.map((o) => (
          <option key={o} value={o}>
            {o}
          </option>
        ))}
      </select>
    );
  } else if (champ.type === 'textarea') {
    saisie = (
      <textarea
        id={id}
        name={champ.cle}
        rows={3}
        placeholder={et.exemple}
        value={texteValeur(p.valeur)}
        aria-invalid={invalide ? 'true' : 'false'}
        data-testid={testid}
        onInput={(e) => p.onChange(e.currentTarget.value)}
      />
    );
  } else if (champ.type === 'calcule') {
    const v = p.valeur;
    const numerique = typeof v === 'number' && Number.isFinite(v);
    saisie = (
      <input id={id} name={champ.cle} type="text" readOnly tabIndex={-1} class="tavrin-champ-calcule-boite" value={numerique ? formaterMonnaie(v, p.devise) : texteValeur(v)} data-testid={testid} />
    );
  } else if (estNumerique(champ)) {
    saisie = <ChampNombre id={id} champ={champ} valeur={p.valeur} exemple={et.exemple} invalide={invalide} testid={testid} onChange={p.onChange} />;
  } else {
    const listeId = champ.type === 'reference' ? `${id}-suggestions` : undefined;
    saisie = (
      <div class={champ.type === 'reference' ? 'tavrin-champ-reference' : 'tavrin-champ-ligne'}>
        <input
          id={id}
          name={champ.cle}
          type={estTelephone(champ.cle) ? 'tel' : 'text'}
          inputMode={estTelephone(champ.cle) ? 'tel' : undefined}
          autoComplete="off"
          placeholder={et.exemple}
          value={texteValeur(p.valeur)}
          list={listeId}
          aria-invalid={invalide ? 'true' : 'false'}
          data-testid={testid}
          onInput={(e) => p.onChange(e.currentTarget.value)}
        />
        {listeId && (
          <datalist id={listeId}>
            {(p.suggestions ?? []).map((s) => (
              <option key={s} value={s} />
            ))}
          </datalist>
        )}
        {p.creationRapide && (
          <button
            type="button"
            class="tavrin-bouton tavrin-bouton-rapide"
            title={p.creationRapide.titre}
            aria-label={p.creationRapide.titre}
            data-testid={`creation-rapide-${champ.cle}`}
            onClick={p.creationRapide.ouvrir}
          >
            +
          </button>
        )}
      </div>
    );
  }

  return (
    <div class={classes} style={p.style} data-champ={champ.cle} {...p.attributs}>
      <label for={id} title={titre}>
        {libelle}
        {et.indication && (
          <span class="tavrin-champ-aide" title={et.indication} aria-hidden="true">
            ?
          </span>
        )}
      </label>
      {saisie}
      {et.indication && <div class="tavrin-champ-indication">{et.indication}</div>}
      {p.erreur && (
        <div class="tavrin-message-champ" role="alert" data-testid={`erreur-${champ.cle}`}>
          {p.erreur}
        </div>
      )}
    </div>
  );
}
