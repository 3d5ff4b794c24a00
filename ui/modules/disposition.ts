// Layout of the record form, computed from the field definitions alone: the width profile of
// each field, the packing of fields into rows on wide windows, the percentage each field takes
// of its row, and the pairing of fields two by two on phones. Pure: no DOM, no Preact.
//
// Every pattern here is written without the `u` flag on purpose: `\b` then counts only ASCII
// letters, digits and underscore as word characters, so "Âge" has no word start before "Â".

import type { DefinitionChamp } from '../records/catalogue';
import { libelleCourt } from './libelles';

export type ProfilLargeur = 'pleine_largeur' | 'etendu' | 'genereux' | 'modere' | 'compact';

export const POIDS_PROFIL: Readonly<Record<ProfilLargeur, number>> = Object.freeze({
  pleine_largeur: 100,
  etendu: 40,
  genereux: 30,
  modere: 20,
  compact: 10,
});

/** Narrowest window on which fields share rows. */
export const LARGEUR_MIN_RANGEES = 768;
/** Most fields in one row of the wide form. */
const MAX_CHAMPS_RANGEE = 4;
/** Weight a row may reach when an orphan joins the row before it. */
const POIDS_MAX_FUSION = 115;
/** Smallest percentage a field of a shared row takes. */
const POURCENT_MIN = 10;

const CLE_PLEINE_LARGEUR =
  /observations?|commentaires?|remarques?|notes?_?long|description_?long|protocole|programme_?detail|consignes|bibliographie/i;
const CLE_COMPACTE =
  /^(age|coefficient|coef|credits?(_ects|_valides)?|seuil(_alerte|_mini)?|nb_[a-z0-9_]+|nombre_[a-z0-9_]+|quantite(_stock)?|qte|effectif(_presents)?|nouveaux_visiteurs|taille_foyer|duree(_jours|_minutes)?|heures(_prevues)?|temps_compose|note(_obtenue|_visee)?|taux|pourcent(age)?|rang|etage|places|chambres|pax|score|code_postal|cp)$/i;
const LIBELLE_AGE = /\b[âa]ge\b/i;
const CLE_GRANDE_VALEUR =
  /kilometr|compteur|annee|surface|superficie|montant|prix|cout|valeur|budget|solde|reste|verse|attendu|salaire|loyer|taxe/i;
const CLE_CODE = /^(code|ref|reference|numero|num|matricule)(_|$)/i;
const CLE_NOM_ETENDU =
  /nom_complet|nom_prenom|client_nom|patient_nom|conducteur_nom|nom_patient|nom_client|nom_fidele|nom_organisme|nom_structure|signataire_nom|chauffeur|beneficiaire|employe|salarie|fidele|responsable|prescripteur|enseignant|designation|intitule|libelle|motif|sujet|theme|objet|formation|matiere|medicament|article|prestation|evenement|email|courriel/i;
const LIBELLE_NOM_COMPLET = /\bnom\s+complet\b/i;
const CLE_LIEU =
  /adresse|rue|avenue|boulevard|voie|lieu|emplacement|etablissement|universite|centre|organisme|prestataire|fournisseur|grossiste|bailleur|compagnie|hotel|destination|consulat|departement|ministere|classe_therapeutique|categorie|rubrique|poste|volet|bloc|service|guichet|chapitre|procedure|itineraire|trajet|bien|logement|immeuble|fonction|signataire_fonction|mutuelle|entite/i;
const LIBELLE_ADRESSE = /\badresse\b/i;
const CLE_MODEREE =
  /ville|commune|localite|quartier|cellule|pays|zone|telephone|tel|whatsapp|date|statut|etat|mode_|sens|type_|session|serie|niveau|salle|amphi|rayon|creneau|plaque|immatriculation|lot|code|ref|reference|numero|num|matricule|civilite|sexe|genre|pin|identifiant|kilometr|surface|superficie/i;
const LIBELLE_MODERE = /\b(ville|commune|localit[ée]|t[ée]l[ée]phone)\b/i;

function profil(p: ProfilLargeur): { profil: ProfilLargeur; poids: number } {
  return { profil: p, poids: POIDS_PROFIL[p] };
}

/** Width profile of a field on wide windows: the first rule that applies. */
export function profilLargeur(champ: DefinitionChamp): { profil: ProfilLargeur; poids: number } {
  const cle = champ.cle;
  const libelle = champ.libelle;
  const type = champ.type;
  if (type === 'textarea' || CLE_PLEINE_LARGEUR.test(cle)) return profil('pleine_largeur');
  if (CLE_COMPACTE.test(cle) || LIBELLE_AGE.test(libelle)) return profil('compact');
  if ((type === 'entier' || type === 'decimal') && !CLE_GRANDE_VALEUR.test(cle)) return profil('compact');
  if (type === 'date' || type === 'montant' || type === 'calcule' || type === 'statut' || type === 'booleen')
    return profil('modere');
  if (CLE_CODE.test(cle) || type === 'reference') return profil('modere');
  if (type === 'select') {
    const plusLongue = (champ.options ?? []).reduce((max, o) => Math.max(max, o.length), 0);
    return profil(plusLongue > 24 || CLE_LIEU.test(cle) ? 'genereux' : 'modere');
  }
  if (CLE_NOM_ETENDU.test(cle) || LIBELLE_NOM_COMPLET.test(libelle)) return profil('etendu');
  if (CLE_LIEU.test(cle) || LIBELLE_ADRESSE.test(libelle)) return profil('genereux');
  if (CLE_MODEREE.test(cle) || LIBELLE_MODERE.test(libelle)) return profil('modere');
  if (champ.court) return profil('modere');
  return profil('genereux');
}

export interface DispositionChamp {
  cle: string;
  profil: ProfilLargeur;
  poids: number;
  /** Share of its row, in percent. */
  ratioPct: number;
  /** Row number, from 1. */
  ligne: number;
}

interface Place {
  cle: string;
  profil: ProfilLargeur;
  poids: number;
}

const poidsRangee = (rangee: readonly Place[]): number => rangee.reduce((s, p) => s + p.poids, 0);

/** Packing: in order, a full-width field stands alone; others start a new row when the row is full. */
function emballer(places: readonly Place[]): Place[][] {
  const rangees: Place[][] = [];
  let courante: Place[] = [];
  const fermer = () => {
    if (courante.length > 0) rangees.push(courante);
    courante = [];
  };
  for (const place of places) {
    if (place.poids >= 100) {
      fermer();
      rangees.push([place]);
      continue;
    }
    if (poidsRangee(courante) + place.poids > 100 || courante.length >= MAX_CHAMPS_RANGEE) fermer();
    courante.push(place);
  }
  fermer();
  return rangees;
}

/**
 * Orphan pass: a light field left alone on its row joins the row before it when that row
 * has room, or else takes the last field of that row as a companion.
 */
function traiterOrphelins(rangees: Place[][]): Place[][] {
  const resultat = rangees.map((r) => [...r]);
  let i = 1;
  while (i < resultat.length) {
    const rangee = resultat[i] ?? [];
    const avant = resultat[i - 1] ?? [];
    const orphelin = rangee[0];
    const estOrphelin = rangee.length === 1 && orphelin !== undefined && orphelin.poids <= 30;
    if (estOrphelin && avant.length >= 1 && (avant[0]?.poids ?? 0) < 100) {
      if (avant.length < MAX_CHAMPS_RANGEE && poidsRangee(avant) + orphelin.poids <= POIDS_MAX_FUSION) {
        avant.push(orphelin);
        resultat.splice(i, 1);
        continue; // the rows closed up: the row now at i has not been looked at yet
      }
      if (avant.length >= 2) {
        const dernier = avant.pop();
        if (dernier) rangee.unshift(dernier);
      }
    }
    i += 1;
  }
  return resultat;
}

/** Percentages of one row from its weights; they add up to 100 whenever that is reachable. */
export function pourcentagesRangee(poids: readonly number[]): number[] {
  if (poids.length === 0) return [];
  if (poids.length === 1) return [100];
  const somme = poids.reduce((s, p) => s + p, 0);
  if (somme === 100) return [...poids];
  const parts = poids.map((p) => (somme > 0 ? (p * 100) / somme : 100 / poids.length));
  const pct = parts.map((part) => Math.max(POURCENT_MIN, Math.floor(part)));
  let total = pct.reduce((s, p) => s + p, 0);
  if (total < 100) {
    const ordre = parts
      .map((part, index) => ({ index, fraction: part - Math.floor(part), poids: poids[index] ?? 0 }))
      .sort((a, b) => b.fraction - a.fraction || b.poids - a.poids || a.index - b.index);
    for (let k = 0; total < 100; k = (k + 1) % ordre.length) {
      const index = ordre[k]?.index ?? 0;
      pct[index] = (pct[index] ?? 0) + 1;
      total += 1;
    }
  } else if (total > 100) {
    for (let tour = 0; tour < 4 && total > 100; tour += 1) {
      const ordre = pct.map((p, index) => ({ p, index })).sort((a, b) => b.p - a.p || a.index - b.index);
      for (const { index } of ordre) {
        if (total <= 100) break;
        const valeur = pct[index] ?? 0;
        if (valeur > POURCENT_MIN) {
          pct[index] = valeur - 1;
          total -= 1;
        }
      }
    }
  }
  return pct;
}

/**
 * Layout of the form's fields. From 768 px: packed rows with percentages. Narrower windows
 * give every field the full width on its own row (the phone layout pairs fields with
 * `placementsMobiles` instead).
 */
export function disposerChamps(champs: readonly DefinitionChamp[], largeurFenetre: number): DispositionChamp[] {
  const places: Place[] = champs.map((c) => ({ cle: c.cle, ...profilLargeur(c) }));
  if (!(largeurFenetre >= LARGEUR_MIN_RANGEES)) {
    return places.map((p, i) => ({ ...p, ratioPct: 100, ligne: i + 1 }));
  }
  const rangees = traiterOrphelins(emballer(places));
  const resultat: DispositionChamp[] = [];
  rangees.forEach((rangee, i) => {
    const pct = pourcentagesRangee(rangee.map((p) => p.poids));
    rangee.forEach((p, j) => resultat.push({ ...p, ratioPct: pct[j] ?? 100, ligne: i + 1 }));
  });
  return resultat;
}

/** Data attributes that show a field's wide layout on its element. */
export function attributsDisposition(d: DispositionChamp): Record<'data-profil-largeur' | 'data-ratio-pct' | 'data-ligne-form', string> {
  return { 'data-profil-largeur': d.profil, 'data-ratio-pct': String(d.ratioPct), 'data-ligne-form': String(d.ligne) };
}

/** A compact field (counts, rates, ages) centres its typed text. */
export function saisieCentree(profil: ProfilLargeur): boolean {
  return profil === 'compact';
}

// ---------------------------------------------------------------------------
// Phone layout
// ---------------------------------------------------------------------------

export type PlacementMobile = 'half' | 'full';

/** Widest label (in em) that still fits half a phone row. */
export const LARGEUR_MAX_LIBELLE_DEMI_EM = 8.6;

const LARGES = new Set(['M', 'W', '@', '#', '%']);
const CAPITALES_ACCENTUEES = new Set([...'ÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ']);
const MOYENNES = new Set(['m', 'w']);
const ETROITES = new Set([...'il1!.,;:\'’|()[]{} ']);
const FINES = new Set([...'frtj-/']);

/** Estimated width of a text in em, from coarse per-character widths; two decimals. */
export function largeurTexteEm(texte: string): number {
  let somme = 0;
  for (const c of texte) {
    if (LARGES.has(c)) somme += 0.92;
    else if ((c >= 'A' && c <= 'Z') || CAPITALES_ACCENTUEES.has(c)) somme += 0.68;
    else if (MOYENNES.has(c)) somme += 0.78;
    else if (ETROITES.has(c)) somme += 0.32;
    else if (FINES.has(c)) somme += 0.42;
    else somme += 0.56;
  }
  return Math.round(somme * 100) / 100;
}

/** The label shown above a field: short label with its currency suffix, and " *" when required. */
export function libelleAffiche(champ: DefinitionChamp, devise: string): string {
  return libelleCourt(champ, devise) + (champ.obligatoire ? ' *' : '');
}

/** Whether a field may take half a phone row. */
export function peutEtreDemi(champ: DefinitionChamp, devise: string): boolean {
  if (champ.type === 'reference' || champ.type === 'textarea') return false;
  const typeCourt =
    champ.type === 'date' ||
    champ.type === 'montant' ||
    champ.type === 'entier' ||
    champ.type === 'decimal' ||
    champ.type === 'calcule' ||
    champ.type === 'statut' ||
    (champ.type === 'select' && (champ.options ?? []).every((o) => o.length <= 20)) ||
    (champ.type === 'texte' && champ.court === true);
  return typeCourt && largeurTexteEm(libelleAffiche(champ, devise)) <= LARGEUR_MAX_LIBELLE_DEMI_EM;
}

/** Phone placement of each field, in the order of the fields: pairs of half fields, the rest full. */
export function placementsMobiles(champs: readonly DefinitionChamp[], devise: string): PlacementMobile[] {
  const placements: PlacementMobile[] = champs.map(() => 'full');
  let enAttente: number | undefined;
  champs.forEach((champ, i) => {
    if (peutEtreDemi(champ, devise)) {
      if (enAttente === undefined) {
        enAttente = i;
      } else {
        placements[enAttente] = 'half';
        placements[i] = 'half';
        enAttente = undefined;
      }
    } else {
      enAttente = undefined; // the waiting field stays full, and so does this one
    }
  });
  return placements;
}
