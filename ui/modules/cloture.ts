// The daily cash close: what a day's close holds (opening, entries and outgoings by mode of
// payment and by type of operation, closing), whether a stored close still matches the lines,
// and its A4 document. Pure: the lines, the stored closes and the time are handed in.

import { trouverModuleParTable, lireNombreFormule, type Enregistrement } from '../records/catalogue';
import { cleJour, TABLE_CAISSE, type ClotureCaisse, type TotalCloture } from '../records/clotures';
import { formaterMonnaie } from '../records/formats';
import { STATUT_ANNULEE } from '../records/numerotation';
import type { DescriptionDocument } from '../documents/description';
import type { Structure } from '../organisation/structure';
import { jourDe } from './periodes';

export const MESSAGES_CLOTURE = Object.freeze({
  confirmerRemplacement: (jour: string, quand: string, par: string) =>
    `La journée du ${jour} a déjà été clôturée le ${quand} par ${par}. Clôturer à nouveau remplace cette clôture (l'opération est inscrite au journal d'audit).`,
  cloturee: (jour: string, solde: string) => `Journée du ${jour} clôturée : solde de clôture ${solde}.`,
  remplacee: (jour: string, solde: string) => `Clôture du ${jour} remplacée : solde de clôture ${solde}.`,
  jourClos: (jour: string, quand: string, par: string) => `Cette journée est clôturée (${jour}, le ${quand} par ${par}). Modifier quand même ?`,
  refusee: 'Rôle Lecteur : la clôture de caisse est refusée (lecture seule).',
  jourClosSuppression: (jours: string) => `Ces opérations touchent une journée clôturée (${jours}). Supprimer quand même ?`,
});

const NON_PRECISE = 'Non précisé';

/** What a close counts: the module's real lines, outside training, not cancelled, with a readable date. */
function compte(e: Readonly<Enregistrement>): boolean {
  return e['est_formation'] !== true && e['est_exemple'] !== true && e['statut'] !== STATUT_ANNULEE;
}

const entree = (e: Readonly<Enregistrement>) => Math.round(lireNombreFormule(e['montant_entree']));
const sortie = (e: Readonly<Enregistrement>) => Math.round(lireNombreFormule(e['montant_sortie']));
const net = (lignes: readonly Readonly<Enregistrement>[]) => lignes.reduce((s, e) => s + entree(e) - sortie(e), 0);

/** Totals per value of a member, in the order of the field's options, then others, then the empty one. */
function totauxPar(lignes: readonly Readonly<Enregistrement>[], cle: string): TotalCloture[] {
  const options = trouverModuleParTable(TABLE_CAISSE)?.champs.find((c) => c.cle === cle)?.options ?? [];
  const parLibelle = new Map<string, TotalCloture>();
  for (const e of lignes) {
    const brut = e[cle];
    const libelle = typeof brut === 'string' && brut.trim() !== '' ? brut.trim() : NON_PRECISE;
    const t = parLibelle.get(libelle) ?? { libelle, entrees: 0, sorties: 0 };
    t.entrees += entree(e);
    t.sorties += sortie(e);
    parLibelle.set(libelle, t);
  }
  const rang = (l: string) => (l === NON_PRECISE ? options.length + 1 : options.includes(l) ? options.indexOf(l) : options.length);
  return [...parLibelle.values()].sort((a, b) => rang(a.libelle) - rang(b.libelle) || a.libelle.localeCompare(b.libelle, 'fr'));
}

/** The lines a close of `jour` counts, and the ones of the days in (after, before). */
function lignesEntre(lignes: readonly Readonly<Enregistrement>[], apres: string | undefined, avant: string): Readonly<Enregistrement>[] {
  return lignes.filter((e) => {
    if (!compte(e)) return false;
    const j = jourDe(e['date_operation']);
    return j !== undefined && j < avant && (apres === undefined || j > apres);
  });
}

export function lignesDuJour(lignes: readonly Readonly<Enregistrement>[], jour: string): Readonly<Enregistrement>[] {
  const cle = cleJour(jour);
  return lignes.filter((e) => compte(e) && jourDe(e['date_operation']) === cle);
}

/** The stored close just before `jour`, if any. */
export function cloturePrecedente(clotures: readonly ClotureCaisse[], jour: string): ClotureCaisse | undefined {
  const cle = cleJour(jour);
  return clotures.filter((c) => cleJour(c.jour) < cle).at(-1);
}

export function clotureDu(clotures: readonly ClotureCaisse[], jour: string): ClotureCaisse | undefined {
  return clotures.find((c) => c.jour === jour);
}

/**
 * The close of `jour` as the lines stand now. The opening is the closing balance of the previous
 * stored close, plus the net of any lines dated between that close and this day (days nobody
 * closed); with no earlier close, the net of every line before this day.
 */
export function calculerCloture(p: {
  lignes: readonly Readonly<Enregistrement>[];
  clotures: readonly ClotureCaisse[];
  jour: string;
  utilisateur: string;
  maintenant: Date;
}): ClotureCaisse {
  const cle = cleJour(p.jour);
  const precedente = cloturePrecedente(p.clotures, p.jour);
  const entre = lignesEntre(p.lignes, precedente ? cleJour(precedente.jour) : undefined, cle);
  const report = net(entre);
  const ouverture = (precedente?.solde_cloture ?? 0) + report;
  const jour = lignesDuJour(p.lignes, p.jour);
  const entrees = jour.reduce((s, e) => s + entree(e), 0);
  const sorties = jour.reduce((s, e) => s + sortie(e), 0);
  return {
    jour: p.jour,
    solde_ouverture: ouverture,
    ouverture_depuis: precedente?.jour ?? '',
    report_non_clotures: precedente ? report : 0,
    total_entrees: entrees,
    total_sorties: sorties,
    solde_cloture: ouverture + entrees - sorties,
    nombre_lignes: jour.length,
    par_mode: totauxPar(jour, 'mode_paiement'),
    par_type: totauxPar(jour, 'type_operation'),
    cloture_par: p.utilisateur,
    cloture_le: p.maintenant.toISOString(),
  };
}

const memeTotaux = (a: readonly TotalCloture[], b: readonly TotalCloture[]) =>
  a.length === b.length && a.every((t, i) => t.libelle === b[i]?.libelle && t.entrees === b[i]?.entrees && t.sorties === b[i]?.sorties);

/**
 * What no longer matches between a stored close and the lines as they stand (lines changed,
 * added or deleted after the close, or an earlier close replaced); empty when all matches.
 */
export function ecartsCloture(stockee: ClotureCaisse, actuelle: ClotureCaisse, devise: string): string[] {
  const m = (v: number) => formaterMonnaie(v, devise);
  const ecarts: string[] = [];
  if (
    stockee.total_entrees !== actuelle.total_entrees ||
    stockee.total_sorties !== actuelle.total_sorties ||
    stockee.nombre_lignes !== actuelle.nombre_lignes ||
    !memeTotaux(stockee.par_mode, actuelle.par_mode) ||
    !memeTotaux(stockee.par_type, actuelle.par_type)
  ) {
    ecarts.push(
      `Les opérations de cette journée ont changé depuis la clôture : aujourd'hui ${actuelle.nombre_lignes} opération(s), entrées ${m(actuelle.total_entrees)}, sorties ${m(actuelle.total_sorties)}.`,
    );
  }
  if (stockee.solde_ouverture !== actuelle.solde_ouverture) {
    ecarts.push(`Le solde d'ouverture recalculé est maintenant de ${m(actuelle.solde_ouverture)}.`);
  }
  return ecarts;
}

/** "14/12/2026 à 18:05" in local time, from an ISO time. */
export function dateHeure(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  const deux = (n: number) => String(n).padStart(2, '0');
  return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()} à ${deux(d.getHours())}:${deux(d.getMinutes())}`;
}

export const titreCloture = (jour: string) => `Clôture de caisse — Journée du ${jour}`;
export const nomFichierCloture = (jour: string, maintenant: Date) => `cloture-caisse-${jour.split('/').reverse().join('-')}-${maintenant.getTime()}.pdf`;

/**
 * The A4 document of a close: opening, entries and outgoings by mode and by type, the day's
 * totals and the closing balance, who closed and when (or that the day is not closed yet), what
 * no longer matches, and the signature block.
 */
export function descriptionCloture(
  c: ClotureCaisse,
  p: { structure: Structure; enregistree: boolean; ecarts: readonly string[] },
): DescriptionDocument {
  const m = (v: number) => formaterMonnaie(v, p.structure.devise);
  const lignes: string[][] = [];
  const note = (texte: string) => lignes.push([texte, '', '', '']);
  const ligne = (libelle: string, e: number, s: number) => lignes.push([libelle, m(e), m(s), m(e - s)]);

  lignes.push(["Solde d'ouverture", '', '', m(c.solde_ouverture)]);
  if (c.ouverture_depuis !== '') {
    note(`Repris du solde de clôture du ${c.ouverture_depuis}.`);
    if (c.report_non_clotures !== 0) note(`Dont ${m(c.report_non_clotures)} des opérations des jours non clôturés depuis le ${c.ouverture_depuis}.`);
  } else {
    note(`Aucune clôture précédente : solde calculé sur toutes les opérations antérieures au ${c.jour}.`);
  }
  note('PAR MODE DE PAIEMENT');
  if (c.par_mode.length === 0) note('Aucune opération ce jour.');
  for (const t of c.par_mode) ligne(t.libelle, t.entrees, t.sorties);
  note("PAR TYPE D'OPÉRATION");
  if (c.par_type.length === 0) note('Aucune opération ce jour.');
  for (const t of c.par_type) ligne(t.libelle, t.entrees, t.sorties);
  ligne(`Total de la journée (${c.nombre_lignes} opération(s))`, c.total_entrees, c.total_sorties);
  note(
    p.enregistree
      ? `Clôturée par ${c.cloture_par} le ${dateHeure(c.cloture_le)}.`
      : 'Journée non clôturée : aperçu des montants à cette heure.',
  );
  for (const e of p.ecarts) note(`ATTENTION : ${e}`);

  return {
    titre: titreCloture(c.jour),
    reference: `CLO-${c.jour.split('/').reverse().join('')}`,
    dateDocument: c.jour,
    structure: p.structure,
    entetes: ['Rubrique', 'Entrées', 'Sorties', 'Net'],
    lignes,
    ligneTotaux: ['Solde de clôture', '', '', m(c.solde_cloture)],
    alignements: ['left', 'right', 'right', 'right'],
    largeursColonnes: ['46%', '18%', '18%', '18%'],
    densiteTableau: 'normal',
    signable: true,
    orientation: 'portrait',
    genre: 'liste',
  };
}

/** The close of the day a cash line is dated on, if that day is closed. */
export function clotureDeLigne(clotures: readonly ClotureCaisse[], ligne: Readonly<Enregistrement> | undefined): ClotureCaisse | undefined {
  if (!ligne) return undefined;
  const j = jourDe(ligne['date_operation']);
  return j === undefined ? undefined : clotures.find((c) => jourDe(c.jour) === j);
}

/** "Cette journée est clôturée (…). Modifier quand même ?" for a write touching a closed day; undefined otherwise. */
export function messageJourClos(clotures: readonly ClotureCaisse[], lignes: readonly (Readonly<Enregistrement> | undefined)[], suppression = false): string | undefined {
  const closes = [...new Set(lignes.map((l) => clotureDeLigne(clotures, l)).filter((c): c is ClotureCaisse => c !== undefined))];
  const [premiere] = closes;
  if (!premiere) return undefined;
  if (suppression) return MESSAGES_CLOTURE.jourClosSuppression(closes.map((c) => c.jour).join(', '));
  return MESSAGES_CLOTURE.jourClos(premiere.jour, dateHeure(premiere.cloture_le), premiere.cloture_par);
}
