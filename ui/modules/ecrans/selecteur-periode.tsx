// The period choice above a dated module's list: one list of choices, and for "Du … au …" two
// dates and "Appliquer". A range is applied only once both dates are valid; the choice in use
// stays until then.

import { useState } from 'preact/hooks';

import { SaisieDate } from '../../records/ecrans/saisie-date';
import { CHOIX_PERIODES, verifierPlage, type GenrePeriode, type Periode } from '../periodes';

export function SelecteurPeriode(p: { periode: Periode; onChange(periode: Periode): void; maintenant?: () => Date }) {
  const [genre, setGenre] = useState<GenrePeriode>(p.periode.genre);
  const [du, setDu] = useState(p.periode.genre === 'plage' ? p.periode.du : '');
  const [au, setAu] = useState(p.periode.genre === 'plage' ? p.periode.au : '');
  const [message, setMessage] = useState('');
  // The screen mounts this anew for each period in use (its key), so the choice follows a
  // period set from outside ("Effacer les filtres").
  const genreAffiche = genre;

  function choisir(g: GenrePeriode) {
    setGenre(g);
    setMessage('');
    if (g !== 'plage') p.onChange({ genre: g });
  }

  function appliquer() {
    const r = verifierPlage(du, au);
    if (!r.ok) return setMessage(r.message);
    setMessage('');
    p.onChange(r.valeur);
  }

  return (
    <div class="tavrin-periode" data-testid="periode-liste">
      <label class="tavrin-periode-choix">
        <span>Période :</span>
        <select aria-label="Période" value={genreAffiche} data-testid="choix-periode" onChange={(e) => choisir(e.currentTarget.value as GenrePeriode)}>
          {CHOIX_PERIODES.map((c) => (
            <option key={c.genre} value={c.genre}>
              {c.libelle}
            </option>
          ))}
        </select>
      </label>
      {genreAffiche === 'plage' && (
        <div class="tavrin-periode-plage">
          <SaisieDate cle="periode_du" libelle="Du" valeur={du} onChange={setDu} {...(p.maintenant ? { maintenant: p.maintenant } : {})} />
          <SaisieDate cle="periode_au" libelle="Au" valeur={au} onChange={setAu} {...(p.maintenant ? { maintenant: p.maintenant } : {})} />
          <button type="button" class="tavrin-bouton" data-testid="btn-appliquer-periode" onClick={appliquer}>
            Appliquer
          </button>
        </div>
      )}
      {message && (
        <p class="tavrin-message-champ" role="alert" data-testid="message-periode">
          {message}
        </p>
      )}
    </div>
  );
}
