// The dual date input: a masked text entry and a calendar panel, both writing "JJ/MM/AAAA".

import { useEffect, useRef, useState } from 'preact/hooks';

import {
  dateAffichee,
  dateDuJour,
  decalageLundi,
  isoVersAffichage,
  joursDansMois,
  MESSAGES_DATE,
  masquerDate,
  verifierDate,
  verifierDateSaisie,
} from '../formats';

export const ANNEE_MIN_CALENDRIER = 1920;
export const ANNEE_MAX_CALENDRIER = 2050;
const DELAI_DOUBLE_TOUCHER_MS = 320;

/** Window event by which the shell's Back action closes an open calendar first. */
export const EVENEMENT_RETOUR_CALENDRIER = 'tavrin-back-cal';

/**
 * Sends Back to the calendars: true when an open calendar closed (it cancels the event), so that
 * Back stops there.
 */
export function envoyerRetourCalendrier(cible: EventTarget = window): boolean {
  const evenement = new Event(EVENEMENT_RETOUR_CALENDRIER, { cancelable: true });
  cible.dispatchEvent(evenement);
  return evenement.defaultPrevented;
}

export const NOMS_MOIS = [
  'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin',
  'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
] as const;
const JOURS_SEMAINE = ['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di'] as const;
const ANNEES = Array.from({ length: ANNEE_MAX_CALENDRIER - ANNEE_MIN_CALENDRIER + 1 }, (_, i) => ANNEE_MIN_CALENDRIER + i);

const borner = (annee: number) => Math.min(ANNEE_MAX_CALENDRIER, Math.max(ANNEE_MIN_CALENDRIER, annee));

/** Day 0–2 → day, 3–5 → month, later → year. */
export function partieSousCurseur(position: number): [number, number] {
  if (position <= 2) return [0, 2];
  if (position <= 5) return [3, 5];
  return [6, 10];
}

function partiesIso(iso: string): { annee: number; mois: number; jour: number } {
  const [a, m, j] = iso.split('-').map(Number) as [number, number, number];
  return { annee: a, mois: m, jour: j };
}

export interface ProprietesSaisieDate {
  /** The field's key: names the entry and the test ids. */
  cle: string;
  libelle: string;
  /** Hint of the field: the label's tooltip and its "?" mark, as on every other field. */
  indication?: string | undefined;
  /** Full name of the field for the label's tooltip (default: the label). */
  titre?: string | undefined;
  valeur: string;
  obligatoire?: boolean;
  /** Message handed in by the form (after a refused save), shown when the input has none of its own. */
  erreurExterne?: string | undefined;
  onChange: (valeur: string) => void;
  maintenant?: () => Date;
}

export function SaisieDate({ cle, libelle, indication, titre, valeur, obligatoire = false, erreurExterne, onChange, maintenant = () => new Date() }: ProprietesSaisieDate) {
  const [message, setMessage] = useState<string | null>(null);
  const [vue, setVue] = useState<{ annee: number; mois: number } | null>(null);
  const racine = useRef<HTMLDivElement>(null);
  const entree = useRef<HTMLInputElement>(null);
  const selecteurSysteme = useRef<HTMLInputElement>(null);
  const dernierToucher = useRef(0);
  const ouvert = vue !== null;
  // Follows the panel synchronously: the effect's listeners are removed only after the next
  // render, and a Back pressed meanwhile must not count as closing a calendar.
  const ouvertMaintenant = useRef(false);
  ouvertMaintenant.current = ouvert;
  const idEntree = `saisie-date-${cle}`;

  const fermer = () => {
    ouvertMaintenant.current = false;
    setVue(null);
  };

  function ecrire(texte: string, messageApres: string | null) {
    if (entree.current) entree.current.value = texte;
    onChange(texte);
    setMessage(messageApres);
  }

  function ecrireVerifiee(texte: string) {
    const c = verifierDate(texte);
    ecrire(texte, c.valide ? null : c.message);
    fermer();
  }

  useEffect(() => {
    if (!ouvert) return;
    const dehors = (e: Event) => {
      if (racine.current && e.target instanceof Node && !racine.current.contains(e.target)) fermer();
    };
    const echap = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        fermer();
      }
    };
    const retour = (e: Event) => {
      if (!ouvertMaintenant.current) return;
      e.preventDefault();
      fermer();
    };
    document.addEventListener('pointerdown', dehors, true);
    document.addEventListener('keydown', echap);
    window.addEventListener(EVENEMENT_RETOUR_CALENDRIER, retour);
    return () => {
      document.removeEventListener('pointerdown', dehors, true);
      document.removeEventListener('keydown', echap);
      window.removeEventListener(EVENEMENT_RETOUR_CALENDRIER, retour);
    };
  }, [ouvert]);

  function basculer() {
    if (ouvert) return fermer();
    const c = verifierDate(valeur);
    if (c.valide) {
      const { annee, mois } = partiesIso(c.iso);
      setVue({ annee: borner(annee), mois });
    } else {
      const d = maintenant();
      setVue({ annee: borner(d.getFullYear()), mois: d.getMonth() + 1 });
    }
  }

  function selectionnerPartie() {
    const e = entree.current;
    if (!e) return;
    const [debut, fin] = partieSousCurseur(e.selectionStart ?? 0);
    e.setSelectionRange(debut, fin);
  }

  function ouvrirSysteme() {
    const s = selecteurSysteme.current;
    if (!s) return;
    const c = verifierDate(valeur);
    s.value = c.valide ? c.iso : '';
    try {
      s.showPicker();
    } catch {
      // Older engines: a click on the date entry opens their picker.
      s.click();
    }
  }

  const choisie = (() => {
    const c = verifierDate(valeur);
    return c.valide ? partiesIso(c.iso) : null;
  })();
  const aujourdhui = maintenant();
  const messageAffiche = message ?? (erreurExterne || null);

  return (
    <div class="tavrin-saisie-date" ref={racine}>
      <label for={idEntree} title={indication ? `${titre ?? libelle} — ${indication}` : (titre ?? libelle)}>
        {libelle}
        {obligatoire ? ' *' : ''}
        {indication && (
          <span class="tavrin-champ-aide" title={indication} aria-hidden="true">
            ?
          </span>
        )}
      </label>
      <div class="tavrin-saisie-date-ligne">
        <input
          ref={entree}
          id={idEntree}
          name={cle}
          type="text"
          maxLength={10}
          inputMode="numeric"
          placeholder="JJ/MM/AAAA"
          autoComplete="off"
          value={valeur}
          aria-invalid={messageAffiche ? 'true' : 'false'}
          data-testid={idEntree}
          onInput={(e) => {
            const masque = masquerDate(e.currentTarget.value);
            e.currentTarget.value = masque;
            onChange(masque);
            const c = verifierDateSaisie(masque, obligatoire);
            setMessage(c.valide ? null : c.message);
          }}
          onBlur={(e) => {
            const texte = e.currentTarget.value;
            if (texte.trim() === '') {
              setMessage(obligatoire ? MESSAGES_DATE.obligatoire : null);
              return;
            }
            const c = verifierDate(texte);
            setMessage(c.valide ? null : c.message);
          }}
          onDblClick={selectionnerPartie}
          onTouchEnd={() => {
            const t = Date.now();
            if (t - dernierToucher.current < DELAI_DOUBLE_TOUCHER_MS) {
              // Let the caret settle where the second touch put it.
              setTimeout(selectionnerPartie, 0);
              dernierToucher.current = 0;
            } else dernierToucher.current = t;
          }}
        />
        <button
          type="button"
          class="tavrin-bouton-calendrier"
          title="Choisir dans le calendrier (sélection directe année / décennie)"
          aria-label={`Ouvrir le calendrier pour ${libelle}`}
          aria-expanded={ouvert ? 'true' : 'false'}
          data-testid={`${idEntree}-calendrier`}
          onClick={basculer}
        >
          <svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round">
            <rect x="3.5" y="5" width="17" height="15.5" rx="2" />
            <path d="M3.5 10h17M8 3v4M16 3v4" />
            <path d="M8 14h.01M12 14h.01M16 14h.01M8 17.5h.01M12 17.5h.01" stroke-width="2.6" />
          </svg>
        </button>
        <input
          ref={selecteurSysteme}
          class="tavrin-selecteur-systeme"
          type="date"
          tabIndex={-1}
          aria-hidden="true"
          min={`${ANNEE_MIN_CALENDRIER}-01-01`}
          max={`${ANNEE_MAX_CALENDRIER}-12-31`}
          onChange={(e) => {
            const iso = e.currentTarget.value;
            if (iso) ecrireVerifiee(isoVersAffichage(iso));
          }}
        />
      </div>
      {vue && (
        <div class="tavrin-calendrier" role="dialog" aria-label={`Calendrier : ${libelle}`} data-testid={`calendrier-${cle}`}>
          <div class="tavrin-calendrier-tete">
            <button type="button" title="Reculer de 10 ans" data-testid="calendrier-moins-10" onClick={() => setVue({ ...vue, annee: borner(vue.annee - 10) })}>
              -10a
            </button>
            <select aria-label="Mois" data-testid="calendrier-mois" value={String(vue.mois)} onChange={(e) => setVue({ ...vue, mois: Number(e.currentTarget.value) })}>
              {NOMS_MOIS.map((nom, i) => (
                <option key={nom} value={String(i + 1)}>
                  {nom}
                </option>
              ))}
            </select>
            <select aria-label="Année" data-testid="calendrier-annee" value={String(vue.annee)} onChange={(e) => setVue({ ...vue, annee: Number(e.currentTarget.value) })}>
              {ANNEES.map((a) => (
                <option key={a} value={String(a)}>
                  {a}
                </option>
              ))}
            </select>
            <button type="button" title="Avancer de 10 ans" data-testid="calendrier-plus-10" onClick={() => setVue({ ...vue, annee: borner(vue.annee + 10) })}>
              +10a
            </button>
          </div>
          <div class="tavrin-calendrier-grille" role="grid">
            {JOURS_SEMAINE.map((j) => (
              <span key={j} class="tavrin-calendrier-jour-semaine" role="columnheader">
                {j}
              </span>
            ))}
            {Array.from({ length: decalageLundi(vue.annee, vue.mois) }, (_, i) => (
              <span key={`vide-${i}`} class="tavrin-calendrier-vide" />
            ))}
            {Array.from({ length: joursDansMois(vue.annee, vue.mois) }, (_, i) => {
              const jour = i + 1;
              const estChoisi = choisie !== null && choisie.annee === vue.annee && choisie.mois === vue.mois && choisie.jour === jour;
              const estAujourdhui = aujourdhui.getFullYear() === vue.annee && aujourdhui.getMonth() + 1 === vue.mois && aujourdhui.getDate() === jour;
              const classes = ['tavrin-calendrier-jour', estChoisi ? 'tavrin-choisi' : '', estAujourdhui ? 'tavrin-aujourdhui' : ''].filter(Boolean).join(' ');
              return (
                <button
                  key={jour}
                  type="button"
                  class={classes}
                  aria-pressed={estChoisi ? 'true' : 'false'}
                  data-testid={`calendrier-jour-${jour}`}
                  onClick={() => ecrireVerifiee(dateAffichee(vue.annee, vue.mois, jour))}
                >
                  {jour}
                </button>
              );
            })}
          </div>
          <div class="tavrin-calendrier-pied">
            <button
              type="button"
              data-testid="calendrier-aujourdhui"
              onClick={() => {
                ecrire(dateDuJour(maintenant()), null);
                fermer();
              }}
            >
              Aujourd'hui
            </button>
            <button type="button" title="Sélecteur système" data-testid="calendrier-systeme" onClick={ouvrirSysteme}>
              Système
            </button>
            <button type="button" data-testid="calendrier-fermer" onClick={fermer}>
              Fermer
            </button>
          </div>
        </div>
      )}
      {messageAffiche && (
        <div class="tavrin-message-champ" role="alert" data-testid={`${idEntree}-message`}>
          {messageAffiche}
        </div>
      )}
    </div>
  );
}
