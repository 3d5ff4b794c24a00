// Periods of a module list: which records a period choice keeps (by the module's first date
// field), how a choice is named in titles, and how it is kept on the device per module. Pure: the
// current time is passed in and the storage is handed in.

import type { DefinitionChamp, DefinitionModule, Enregistrement } from '../records/catalogue';
import { dateAffichee, joursDansMois, verifierDate } from '../records/formats';
import { echec, succes, type Resultat } from '../platform/resultat';
import type { StockageCles } from '../platform/stockage';

export type GenrePeriode = 'toutes' | 'aujourdhui' | 'hier' | 'semaine' | 'mois' | 'mois_dernier' | 'annee' | 'plage';

/** A period choice; `du` and `au` ("JJ/MM/AAAA") only for a range. */
export type Periode = { genre: Exclude<GenrePeriode, 'plage'> } | { genre: 'plage'; du: string; au: string };

export const PERIODE_TOUTES: Periode = Object.freeze({ genre: 'toutes' });

/** The choices in the order of the list above the records. */
export const CHOIX_PERIODES: readonly { genre: GenrePeriode; libelle: string }[] = Object.freeze([
  { genre: 'toutes', libelle: 'Toutes les dates' },
  { genre: 'aujourdhui', libelle: "Aujourd'hui" },
  { genre: 'hier', libelle: 'Hier' },
  { genre: 'semaine', libelle: 'Cette semaine' },
  { genre: 'mois', libelle: 'Ce mois' },
  { genre: 'mois_dernier', libelle: 'Mois dernier' },
  { genre: 'annee', libelle: 'Cette année' },
  { genre: 'plage', libelle: 'Du … au …' },
]);

const GENRES = new Set<string>(CHOIX_PERIODES.map((c) => c.genre));

/** Storage key of the choices: module id → period. */
export const CLE_PERIODES = 'tavrin-periode-v1';

/** The field a period reads: the module's first date field (none: the module has no period choice). */
export function champDatePeriode(module: DefinitionModule): DefinitionChamp | undefined {
  return module.champs.find((c) => c.type === 'date');
}

/** A calendar day as a sortable key "AAAA-MM-JJ". */
type Jour = string;

interface Bornes {
  debut: Jour;
  fin: Jour;
}

const cle = (annee: number, mois: number, jour: number): Jour =>
  `${String(annee).padStart(4, '0')}-${String(mois).padStart(2, '0')}-${String(jour).padStart(2, '0')}`;

/** The local calendar day `decalage` days away from `maintenant`. */
function jourDecale(maintenant: Date, decalage: number): Date {
  return new Date(maintenant.getFullYear(), maintenant.getMonth(), maintenant.getDate() + decalage, 12);
}

const cleDe = (d: Date): Jour => cle(d.getFullYear(), d.getMonth() + 1, d.getDate());

/** Key of a stored "JJ/MM/AAAA" date; undefined for an empty or unreadable date. */
export function jourDe(valeur: unknown): Jour | undefined {
  if (typeof valeur !== 'string') return undefined;
  const c = verifierDate(valeur);
  return c.valide ? c.iso : undefined;
}

/** First and last day (inclusive) of a period on the day `maintenant`; undefined for "all dates". */
export function bornesPeriode(periode: Periode, maintenant: Date): Bornes | undefined {
  const a = maintenant.getFullYear();
  const m = maintenant.getMonth() + 1;
  switch (periode.genre) {
    case 'toutes':
      return undefined;
    case 'aujourdhui': {
      const j = cleDe(maintenant);
      return { debut: j, fin: j };
    }
    case 'hier': {
      const j = cleDe(jourDecale(maintenant, -1));
      return { debut: j, fin: j };
    }
    case 'semaine': {
      // Monday to Sunday.
      const depuisLundi = (maintenant.getDay() + 6) % 7;
      return { debut: cleDe(jourDecale(maintenant, -depuisLundi)), fin: cleDe(jourDecale(maintenant, 6 - depuisLundi)) };
    }
    case 'mois':
      return { debut: cle(a, m, 1), fin: cle(a, m, joursDansMois(a, m)) };
    case 'mois_dernier': {
      const [ap, mp] = m === 1 ? [a - 1, 12] : [a, m - 1];
      return { debut: cle(ap, mp, 1), fin: cle(ap, mp, joursDansMois(ap, mp)) };
    }
    case 'annee':
      return { debut: cle(a, 1, 1), fin: cle(a, 12, 31) };
    case 'plage': {
      const du = jourDe(periode.du);
      const au = jourDe(periode.au);
      if (!du || !au) return undefined;
      // A range typed the wrong way round is read the right way round.
      return du <= au ? { debut: du, fin: au } : { debut: au, fin: du };
    }
  }
}

/**
 * The records of the period, by the module's first date field. Under "all dates" (or in a module
 * without a date field) every record stays; under any other period a record whose date is empty
 * or unreadable is left out.
 */
export function filtrerParPeriode(
  enregistrements: readonly Readonly<Enregistrement>[],
  module: DefinitionModule,
  periode: Periode,
  maintenant: Date,
): Readonly<Enregistrement>[] {
  const champ = champDatePeriode(module);
  const bornes = champ ? bornesPeriode(periode, maintenant) : undefined;
  if (!champ || !bornes) return [...enregistrements];
  return enregistrements.filter((e) => {
    const j = jourDe(e[champ.cle]);
    return j !== undefined && j >= bornes.debut && j <= bornes.fin;
  });
}

const affiche = (j: Jour) => dateAffichee(Number(j.slice(0, 4)), Number(j.slice(5, 7)), Number(j.slice(8, 10)));

/**
 * The period in words for a document title: "Journée du 14/12/2026", "Du 01/12/2026 au
 * 31/12/2026"; undefined for "all dates".
 */
export function libellePeriode(periode: Periode, maintenant: Date): string | undefined {
  const b = bornesPeriode(periode, maintenant);
  if (!b) return undefined;
  return b.debut === b.fin ? `Journée du ${affiche(b.debut)}` : `Du ${affiche(b.debut)} au ${affiche(b.fin)}`;
}

/** A document title followed by its period: "État — … — Du 01/12/2026 au 31/12/2026". */
export function titreAvecPeriode(titre: string, periode: Periode, maintenant: Date): string {
  const libelle = libellePeriode(periode, maintenant);
  return libelle ? `${titre} — ${libelle}` : titre;
}

export const MESSAGES_PERIODE = Object.freeze({
  bornes: 'Indiquez les deux dates de la période (format JJ/MM/AAAA).',
  date: (quelle: 'début' | 'fin', message: string) => `Date de ${quelle} : ${message}`,
});

/** Checks the two dates of a range; the dates are kept as typed, in either order. */
export function verifierPlage(du: string, au: string): Resultat<Periode> {
  if (du.trim() === '' || au.trim() === '') return echec(MESSAGES_PERIODE.bornes);
  const d = verifierDate(du);
  if (!d.valide) return echec(MESSAGES_PERIODE.date('début', d.message));
  const a = verifierDate(au);
  if (!a.valide) return echec(MESSAGES_PERIODE.date('fin', a.message));
  return succes({ genre: 'plage', du: du.trim(), au: au.trim() });
}

/** A stored value as a period; anything unusable is "all dates". */
export function lirePeriode(valeur: unknown): Periode {
  if (typeof valeur !== 'object' || valeur === null) return PERIODE_TOUTES;
  const v = valeur as Record<string, unknown>;
  if (typeof v['genre'] !== 'string' || !GENRES.has(v['genre'])) return PERIODE_TOUTES;
  if (v['genre'] !== 'plage') return { genre: v['genre'] as Exclude<GenrePeriode, 'plage'> };
  const r = verifierPlage(typeof v['du'] === 'string' ? v['du'] : '', typeof v['au'] === 'string' ? v['au'] : '');
  return r.ok ? r.valeur : PERIODE_TOUTES;
}

function lireTout(stockage: StockageCles): Record<string, unknown> {
  try {
    const brut = stockage.getItem(CLE_PERIODES);
    const v: unknown = brut === null ? null : JSON.parse(brut);
    return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** The period kept for a module on this device ("all dates" when none, or when unreadable). */
export function periodeMemorisee(stockage: StockageCles, moduleId: string): Periode {
  return lirePeriode(lireTout(stockage)[moduleId]);
}

/** Keeps the module's period on the device; a storage that refuses is ignored. */
export function memoriserPeriode(stockage: StockageCles, moduleId: string, periode: Periode): void {
  try {
    stockage.setItem(CLE_PERIODES, JSON.stringify({ ...lireTout(stockage), [moduleId]: periode }));
  } catch {
    // The choice then lasts as long as the screen.
  }
}
