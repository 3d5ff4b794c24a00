// The module catalogue: the five business modules of the application described as data,
// with the application identity and the pure rules that read it (computed fields,
// indicators, initial values, code generator, reference price). No DOM, no store:
// the current time is always passed in.

import { IDENTITE } from '../../identite';
import { dateDuJour } from './formats';

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

export type TypeChamp =
  | 'texte'
  | 'textarea'
  | 'select'
  | 'statut'
  | 'entier'
  | 'montant'
  | 'decimal'
  | 'date'
  | 'calcule'
  | 'reference'
  | 'booleen';

/** A flat record: field key to value. The store adds its metadata members. */
export type Enregistrement = Record<string, unknown>;

/**
 * Generator of a field's initial value. Kept as data (not a function) so that the
 * record form, the CSV import and the training quiz can all read it.
 */
export type Generateur =
  | { readonly genre: 'code'; readonly prefixe: string }
  | { readonly genre: 'numero'; readonly prefixe: string; readonly devis?: SerieDevis; readonly recu?: SerieRecu }
  | { readonly genre: 'date_du_jour' };

/**
 * A numbered field (invoices, cash pieces): the store gives the definitive number,
 * "<PREFIX>-<year>-<0001…>", sequential per series and year, at the record's write. A record
 * whose status is one of `statuts` is a quote and takes its number in the `prefixe` series.
 */
export interface SerieDevis {
  readonly prefixe: string;
  readonly statuts: readonly string[];
}

/**
 * A second series of a numbered field: a record carrying a non-empty `membre` (a cash line that
 * pays an invoice carries the invoice's id) takes its number in the `prefixe` series.
 */
export interface SerieRecu {
  readonly prefixe: string;
  readonly membre: string;
}

/** Formula of a computed field, evaluated on the record as it stands. */
export type FormuleChamp = (enregistrement: Readonly<Enregistrement>) => number;

export interface DefinitionChamp {
  readonly cle: string;
  readonly libelle: string;
  readonly type: TypeChamp;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  readonly options?: readonly string[];
  readonly auto?: Generateur;
  readonly calcule?: FormuleChamp;
  /** `table` of the referenced module, for `reference` fields. */
  readonly reference?: string;
  readonly afficheSi?: (valeurs: Readonly<Enregistrement>) => boolean;
}

export interface Indicateur {
  readonly libelle: string;
  readonly formule: (enregistrements: readonly Readonly<Enregistrement>[]) => number;
  readonly estMontant?: boolean;
  readonly unite?: string;
}

export interface TypeDocument {
  readonly id: string;
  readonly nom: string;
  readonly format: 'A4';
  readonly signable: true;
}

export type SensTri = 'asc' | 'desc';

export interface DefinitionModule {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt?: string;
  readonly icone: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly DefinitionChamp[];
  readonly colonnes: readonly string[];
  readonly triDefaut: { readonly colonne: string; readonly sens: SensTri };
  readonly indicateurs: readonly Indicateur[];
  readonly documents: readonly TypeDocument[];
  readonly exemples: readonly Readonly<Enregistrement>[];
}

// ---------------------------------------------------------------------------
// Application identity
// ---------------------------------------------------------------------------

export const IDENTITE_APPLICATION = Object.freeze({
  nom: IDENTITE.nom,
  finalite: IDENTITE.finalite,
  identifiantPaquet: IDENTITE.identifiantPaquet,
  version: IDENTITE.version,
  codeProduit: IDENTITE.codeProduit,
});

const LIGATURES: Readonly<Record<string, string>> = { œ: 'oe', Œ: 'OE', æ: 'ae', Æ: 'AE' };

/**
 * Folder name under which files are saved: the application name without accents,
 * keeping only letters, digits, blanks, "_" and "-", trimmed; "TAVRIN" if nothing is left.
 */
export function nomDossierApplication(nom: string = IDENTITE_APPLICATION.nom): string {
  const sansAccents = nom
    .replace(/[œŒæÆ]/g, (c) => LIGATURES[c] ?? '')
    .normalize('NFD')
    .replace(/\p{M}/gu, '');
  const garde = sansAccents.replace(/[^A-Za-z0-9 _-]/g, '').trim();
  return garde === '' ? 'TAVRIN' : garde;
}

// ---------------------------------------------------------------------------
// Numbers, generators, display key
// ---------------------------------------------------------------------------

const FORME_NOMBRE = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** Number denoted by a value, or undefined: blanks ignored, decimal comma accepted. */
function lireNombre(valeur: unknown): number | undefined {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : undefined;
  if (typeof valeur !== 'string') return undefined;
  const texte = valeur.replace(/[\s\u00A0\u202F]/g, '').replace(',', '.');
  if (!FORME_NOMBRE.test(texte)) return undefined;
  const n = Number(texte);
  return Number.isFinite(n) ? n : undefined;
}

/**
 * Reads an operand of a formula or an indicator sum: a number as is, text as a
 * decimal number; anything missing, empty or unreadable counts as 0.
 */
export function lireNombreFormule(valeur: unknown): number {
  return lireNombre(valeur) ?? 0;
}

/**
 * Code "<PREFIX>-<local year>-<last four digits of the epoch milliseconds>".
 * The four digits repeat every 10 seconds; codes are not meant to be unique.
 */
export function genererCode(prefixe: string, maintenant: Date): string {
  const annee = String(maintenant.getFullYear()).padStart(4, '0');
  const ms = String(Math.trunc(Math.abs(maintenant.getTime())));
  return `${prefixe}-${annee}-${ms.slice(-4).padStart(4, '0')}`;
}

/** Marker of a number that the store has not given yet (a new form, a phone, an imported row). */
export const MOT_PROVISOIRE = 'provisoire';

/**
 * Provisional number "<PREFIX>-<year>-provisoire-<four digits of the clock>": shown until the
 * main device's store gives the definitive one at the write.
 */
export function numeroProvisoire(prefixe: string, maintenant: Date): string {
  const [, annee, chiffres] = genererCode(prefixe, maintenant).split('-');
  return `${prefixe}-${annee}-${MOT_PROVISOIRE}-${chiffres}`;
}

/** Value produced by a generator: used for new records and for empty cells of an imported row. */
export function produireValeurAuto(generateur: Generateur, maintenant: Date): string {
  switch (generateur.genre) {
    case 'code':
      return genererCode(generateur.prefixe, maintenant);
    case 'numero':
      return numeroProvisoire(generateur.prefixe, maintenant);
    case 'date_du_jour':
      return dateDuJour(maintenant);
  }
}

const MEMBRES_CLE_AFFICHAGE = [
  'numero_evenement',
  'numero_contrat',
  'immatriculation',
  'nom_complet',
  'designation',
  'libelle',
  'numero_dossier',
  'code_client',
  'code_produit',
  'reference_article',
  'numero',
  'id',
] as const;

function texteNonVide(valeur: unknown): string {
  if (typeof valeur === 'string') return valeur.trim();
  if (typeof valeur === 'number' && Number.isFinite(valeur)) return String(valeur);
  return '';
}

/**
 * Display key of a record (the text that names it in suggestions, dialogs and
 * reference fields). For a tariff formula (`tarifs_demenagement`) it is its `designation`.
 */
export function cleAffichage(enregistrement: Readonly<Enregistrement>): string {
  for (const membre of MEMBRES_CLE_AFFICHAGE) {
    const texte = texteNonVide(enregistrement[membre]);
    if (texte !== '') return texte;
  }
  for (const [membre, valeur] of Object.entries(enregistrement)) {
    if (!/^(numero|reference|code)/.test(membre)) continue;
    const texte = texteNonVide(valeur);
    if (texte !== '') return texte;
  }
  return texteNonVide(enregistrement['id']);
}

// ---------------------------------------------------------------------------
// Indicator builders
// ---------------------------------------------------------------------------

const STATUT_EXCLU_DES_SOMMES = 'Annulée';

function sommeMontant(libelle: string, cle: string): Indicateur {
  return {
    libelle,
    estMontant: true,
    formule: (enregistrements) =>
      enregistrements.reduce(
        (total, e) => (e['statut'] === STATUT_EXCLU_DES_SOMMES ? total : total + lireNombreFormule(e[cle])),
        0,
      ),
  };
}

function compteStatut(libelle: string, statut: string): Indicateur {
  return { libelle, formule: (enregistrements) => enregistrements.filter((e) => e['statut'] === statut).length };
}

function compteTotal(libelle: string): Indicateur {
  return { libelle, formule: (enregistrements) => enregistrements.length };
}

// ---------------------------------------------------------------------------
// Shared option lists and formulas
// ---------------------------------------------------------------------------

const MODES_PAIEMENT = ['Espèces', 'MTN Mobile Money', 'Airtel Money', 'Orange Money', 'Wave'] as const;

const n = lireNombreFormule;

function totalFacture(e: Readonly<Enregistrement>): number {
  return Math.max(0, n(e['quantite']) * n(e['prix_unitaire']));
}

function typeDocument(id: string, nom: string): TypeDocument {
  return { id, nom, format: 'A4', signable: true };
}

// ---------------------------------------------------------------------------
// The five modules
// ---------------------------------------------------------------------------

const module1: DefinitionModule = {
  id: 'module1',
  nom: 'Grille tarifs, formules déménagement et manutention',
  nomCourt: 'Tarifs & Formules',
  icone: 'inventaire',
  table: 'tarifs_demenagement',
  objetCentral: 'Formule / Prestation',
  champs: [
    { cle: 'code_formule', libelle: 'Code formule', type: 'texte', obligatoire: true, court: true, auto: { genre: 'code', prefixe: 'TAR' } },
    { cle: 'designation', libelle: 'Prestation / Formule', type: 'texte', obligatoire: true },
    {
      cle: 'type_service',
      libelle: 'Catégorie service',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Déménagement complet logement',
        'Transport de meubles & frigo',
        'Manutention marché / Grossiste',
        'Déménagement bureau / Boutique',
        'Location camion plateau + équipe',
      ],
    },
    {
      cle: 'zone_trajet',
      libelle: 'Zone / Distance',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Même quartier (< 5 km)', 'Intra-ville (5–20 km)', 'Périphérie / Banlieue', 'Interurbain / Route nationale'],
    },
    { cle: 'nb_manoeuvres', libelle: 'Déménageurs inclus', type: 'entier', obligatoire: true, court: true },
    { cle: 'cout_revient', libelle: 'Coût gasoil & équipe', type: 'montant', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Tarif client', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'marge_unitaire',
      libelle: 'Marge nette / course',
      type: 'calcule',
      court: true,
      // Client tariff minus the run's cost; a loss stays negative so it shows.
      calcule: (e) => n(e['prix_unitaire']) - n(e['cout_revient']),
    },
    {
      cle: 'statut',
      libelle: 'Disponibilité',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Tarif actif', 'Tarif week-end', 'Sur devis', 'Archivé'],
    },
    { cle: 'observations', libelle: 'Conditions & étages', type: 'textarea' },
  ],
  colonnes: ['code_formule', 'designation', 'type_service', 'cout_revient', 'prix_unitaire', 'marge_unitaire'],
  triDefaut: { colonne: 'code_formule', sens: 'asc' },
  indicateurs: [
    sommeMontant('Total coût gasoil & équipe', 'cout_revient'),
    compteStatut('Tarifs & Formules (Tarif actif)', 'Tarif actif'),
    compteTotal('Total tarifs & formules'),
  ],
  documents: [typeDocument('grille-tarifs-demenagement-a4', 'Grille officielle des tarifs déménagement, camion plateau et manutention A4')],
  exemples: [
    {
      code_formule: 'FRM-KVL-001',
      designation: 'Déménagement Complet Appartement 3 Pièces (Camion Plateau + 4 Agents)',
      type_service: 'Déménagement complet logement',
      zone_trajet: 'Intra-ville (5–20 km)',
      nb_manoeuvres: 4,
      cout_revient: 42000,
      prix_unitaire: 95000,
      statut: 'Tarif actif',
      observations: 'Inclut démontage lits/armoires, couvertures anti-chocs, sanglage et déchargement.',
    },
    {
      code_formule: 'FRM-KVL-002',
      designation: 'Transport Meubles, Salon & Congélateur (1 Rotation Camion)',
      type_service: 'Transport de meubles & frigo',
      zone_trajet: 'Même quartier (< 5 km)',
      nb_manoeuvres: 2,
      cout_revient: 15000,
      prix_unitaire: 35000,
      statut: 'Tarif actif',
      observations: 'Chargement soigné avec diable renforcé et bâche anti-pluie.',
    },
    {
      code_formule: 'FRM-KVL-003',
      designation: 'Manutention & Transport Marchandises Marché Central -> Dépôt',
      type_service: 'Manutention marché / Grossiste',
      zone_trajet: 'Intra-ville (5–20 km)',
      nb_manoeuvres: 3,
      cout_revient: 18000,
      prix_unitaire: 45000,
      statut: 'Tarif actif',
      observations: 'Chargement sacs, cartons et palettes commerçants dès 06h00 au marché.',
    },
  ],
};

const module2: DefinitionModule = {
  id: 'module2',
  nom: 'Planning tournées camion plateau et missions équipe',
  nomCourt: 'Planning Camion',
  icone: 'document',
  table: 'missions_demenagement',
  objetCentral: 'Mission / Tournée',
  champs: [
    { cle: 'numero_mission', libelle: 'N° feuille route', type: 'texte', obligatoire: true, court: true, auto: { genre: 'code', prefixe: 'MIS' } },
    { cle: 'date_mission', libelle: 'Date mission', type: 'date', obligatoire: true, court: true, auto: { genre: 'date_du_jour' } },
    {
      cle: 'creneau',
      libelle: 'Créneau départ',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Matin tôt (06h–12h)', 'Après-midi (13h–18h)', 'Journée complète', 'Course urgente marché'],
    },
    { cle: 'nom_client', libelle: 'Client / Commerçant', type: 'texte', obligatoire: true },
    { cle: 'trajet_resume', libelle: 'Départ -> Arrivée', type: 'texte', obligatoire: true },
    { cle: 'code_formule', libelle: 'Formule prévue', type: 'reference', obligatoire: true, court: true, reference: 'tarifs_demenagement' },
    { cle: 'nb_manoeuvres', libelle: 'Équipe mobilisée', type: 'entier', obligatoire: true, court: true },
    { cle: 'km_estimes', libelle: 'Distance (km)', type: 'entier', obligatoire: true, court: true },
    {
      cle: 'statut',
      libelle: 'État mission',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Terminée & Livrée', 'Planifiée', 'En chargement', 'Reportée'],
    },
    { cle: 'observations', libelle: 'Étages, accès & fragiles', type: 'textarea' },
  ],
  colonnes: ['numero_mission', 'date_mission', 'nom_client', 'trajet_resume', 'code_formule', 'nb_manoeuvres'],
  triDefaut: { colonne: 'date_mission', sens: 'desc' },
  indicateurs: [compteStatut('Planning Camion (Terminée & Livrée)', 'Terminée & Livrée'), compteTotal('Total planning camion')],
  documents: [typeDocument('feuille-route-demenagement-a4', 'Feuille de route camion plateau et bon de livraison mobilier A4')],
  exemples: [
    {
      numero_mission: 'MSN-KVL-101',
      date_mission: '29/11/2026',
      creneau: 'Matin tôt (06h–12h)',
      nom_client: 'Famille Ndalavo (Appartement 3 pièces)',
      trajet_resume: 'Poto-Poto (2e étage) -> Kintélé Villa',
      code_formule: 'FRM-KVL-001',
      nb_manoeuvres: 4,
      km_estimes: 18,
      statut: 'Terminée & Livrée',
      observations: 'Téléviseur 65 pouces et réfrigérateur protégés sous couvertures ; 0 casse constatée.',
    },
    {
      numero_mission: 'MSN-KVL-102',
      date_mission: '29/11/2026',
      creneau: 'Après-midi (13h–18h)',
      nom_client: 'Éts Maman Ridelle (Grossiste Vivres)',
      trajet_resume: 'Marché Total -> Dépôt Bacongo',
      code_formule: 'FRM-KVL-003',
      nb_manoeuvres: 3,
      km_estimes: 7,
      statut: 'Terminée & Livrée',
      observations: '45 sacs riz + 20 cartons huile chargés et rangés dans le magasin.',
    },
    {
      numero_mission: 'MSN-KVL-103',
      date_mission: '30/11/2026',
      creneau: 'Matin tôt (06h–12h)',
      nom_client: 'M. Firmin Ossapo (Salon neuf)',
      trajet_resume: 'Atelier Menuiserie Ouenzé -> Moungali',
      code_formule: 'FRM-KVL-002',
      nb_manoeuvres: 2,
      km_estimes: 5,
      statut: 'Planifiée',
      observations: 'Prévoir 4 couvertures propres et sangles douces pour canapé cuir neuf.',
    },
  ],
};

const module3: DefinitionModule = {
  id: 'module3',
  nom: 'Devis clients, factures courses et encaissements',
  nomCourt: 'Devis & Factures',
  icone: 'paiement',
  table: 'factures_demenagement',
  objetCentral: 'Devis / Facture',
  champs: [
    { cle: 'numero_facture', libelle: 'N° devis / facture', type: 'texte', obligatoire: true, court: true, auto: { genre: 'numero', prefixe: 'FAC', devis: { prefixe: 'DEV', statuts: ['Devis envoyé'] } } },
    { cle: 'date_facture', libelle: 'Date émission', type: 'date', obligatoire: true, court: true, auto: { genre: 'date_du_jour' } },
    { cle: 'nom_client', libelle: 'Client / Entreprise', type: 'texte', obligatoire: true },
    { cle: 'telephone', libelle: 'Téléphone', type: 'texte', court: true },
    { cle: 'code_formule', libelle: 'Prestation facturée', type: 'reference', obligatoire: true, court: true, reference: 'tarifs_demenagement' },
    { cle: 'quantite', libelle: 'Voyages / Rotations', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Tarif / voyage', type: 'montant', obligatoire: true, court: true },
    { cle: 'montant_total', libelle: 'Total TTC', type: 'calcule', court: true, calcule: totalFacture },
    { cle: 'montant_verse', libelle: 'Encaissé', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'reste_a_payer',
      libelle: 'Reste à payer',
      type: 'calcule',
      court: true,
      calcule: (e) => Math.max(0, totalFacture(e) - n(e['montant_verse'])),
    },
    { cle: 'mode_paiement', libelle: 'Paiement', type: 'select', obligatoire: true, court: true, options: MODES_PAIEMENT },
    {
      cle: 'statut',
      libelle: 'État règlement',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Payée & Soldée', 'Acompte versé', 'Devis envoyé', 'Solde livraison'],
    },
    { cle: 'observations', libelle: 'Détails accord client', type: 'textarea' },
  ],
  colonnes: ['numero_facture', 'date_facture', 'nom_client', 'code_formule', 'quantite', 'montant_total'],
  triDefaut: { colonne: 'date_facture', sens: 'desc' },
  indicateurs: [
    sommeMontant('Total total ttc', 'montant_total'),
    sommeMontant('Reste à recouvrer', 'reste_a_payer'),
    compteStatut('Devis & Factures (Payée & Soldée)', 'Payée & Soldée'),
    compteTotal('Total devis & factures'),
  ],
  documents: [typeDocument('devis-facture-demenagement-a4', 'Devis / Facture officielle de déménagement et transport A4')],
  exemples: [
    {
      numero_facture: 'FAC-KVL-201',
      date_facture: '29/11/2026',
      nom_client: 'Famille Ndalavo',
      telephone: '+242 06 000 00 01',
      code_formule: 'FRM-KVL-001',
      quantite: 1,
      prix_unitaire: 95000,
      montant_verse: 95000,
      mode_paiement: 'MTN Mobile Money',
      statut: 'Payée & Soldée',
      observations: "Acompte 50 % au départ + solde réglé à l'installation complète.",
    },
    {
      numero_facture: 'FAC-KVL-202',
      date_facture: '29/11/2026',
      nom_client: 'Éts Maman Ridelle (Marché Total)',
      telephone: '+242 05 000 00 02',
      code_formule: 'FRM-KVL-003',
      quantite: 2,
      prix_unitaire: 45000,
      montant_verse: 60000,
      mode_paiement: 'Espèces',
      statut: 'Acompte versé',
      observations: '2 rotations camion effectuées ; solde de 30 000 FCFA promis demain matin.',
    },
    {
      numero_facture: 'FAC-KVL-203',
      date_facture: '29/11/2026',
      nom_client: 'M. Firmin Ossapo',
      telephone: '+242 06 000 00 03',
      code_formule: 'FRM-KVL-002',
      quantite: 1,
      prix_unitaire: 35000,
      montant_verse: 15000,
      mode_paiement: 'Airtel Money',
      statut: 'Solde livraison',
      observations: 'Réservation confirmée pour demain 07h30 ; solde de 20 000 FCFA à la livraison.',
    },
  ],
};

const module4: DefinitionModule = {
  id: 'module4',
  nom: 'Stocks cartons, sangles, matériel et entretien camion',
  nomCourt: 'Matériel & Camion',
  icone: 'document',
  table: 'materiel_demenagement',
  objetCentral: 'Matériel / Équipement',
  champs: [
    { cle: 'code_stock', libelle: 'Code matériel', type: 'texte', obligatoire: true, court: true, auto: { genre: 'code', prefixe: 'MAT' } },
    { cle: 'designation', libelle: 'Matériel / Fourniture / Pièce camion', type: 'texte', obligatoire: true },
    {
      cle: 'famille',
      libelle: 'Catégorie',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Cartons, Film & Adhésifs',
        'Sangles, Cordes & Bâches',
        'Couvertures & Protections meubles',
        'Diables, Chariots & Outillage',
        'Entretien & Pièces Camion Plateau',
      ],
    },
    {
      cle: 'unite',
      libelle: 'Unité',
      type: 'select',
      obligatoire: true,
      court: true,
      options: ['Pièces', 'Lots / Rouleaux', 'Paquets', 'Bidons / Pneus'],
    },
    { cle: 'quantite_stock', libelle: 'Stock actuel', type: 'entier', obligatoire: true, court: true },
    { cle: 'seuil_alerte', libelle: 'Seuil mini', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Coût unitaire', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'valeur_stock',
      libelle: 'Valeur stock',
      type: 'calcule',
      court: true,
      calcule: (e) => Math.max(0, n(e['quantite_stock']) * n(e['prix_unitaire'])),
    },
    { cle: 'date_maj', libelle: 'Date contrôle', type: 'date', obligatoire: true, court: true, auto: { genre: 'date_du_jour' } },
    {
      cle: 'statut',
      libelle: 'État matériel',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Disponible', 'Stock bas', 'À remplacer', 'En réparation'],
    },
    { cle: 'observations', libelle: 'Rangement coffre camion', type: 'textarea' },
  ],
  colonnes: ['code_stock', 'designation', 'famille', 'quantite_stock', 'seuil_alerte', 'prix_unitaire'],
  triDefaut: { colonne: 'quantite_stock', sens: 'asc' },
  indicateurs: [
    sommeMontant('Valeur totale du stock', 'valeur_stock'),
    {
      libelle: 'Articles en alerte stock',
      formule: (enregistrements) =>
        enregistrements.filter(
          (e) => e['statut'] === 'Stock bas' || n(e['quantite_stock']) <= n(e['seuil_alerte']),
        ).length,
    },
    compteStatut('Matériel & Camion (Disponible)', 'Disponible'),
    compteTotal('Total matériel & camion'),
  ],
  documents: [typeDocument('inventaire-materiel-camion-a4', 'Inventaire matériel de manutention, emballages et dotation camion A4')],
  exemples: [
    {
      code_stock: 'MAT-KVL-001',
      designation: 'Cartons Déménagement Renforcés Double Cannelure (60×40×40)',
      famille: 'Cartons, Film & Adhésifs',
      unite: 'Pièces',
      quantite_stock: 45,
      seuil_alerte: 25,
      prix_unitaire: 1200,
      date_maj: '29/11/2026',
      statut: 'Disponible',
      observations: 'Stockés à plat au sec ; fournis aux clients pour déménagements complets.',
    },
    {
      code_stock: 'MAT-KVL-002',
      designation: 'Sangles à Cliquet Haute Résistance 5 Tonnes (8 m)',
      famille: 'Sangles, Cordes & Bâches',
      unite: 'Pièces',
      quantite_stock: 6,
      seuil_alerte: 8,
      prix_unitaire: 9500,
      date_maj: '29/11/2026',
      statut: 'Stock bas',
      observations: '2 sangles usées retirées ; racheter 4 sangles neuves pour le camion plateau.',
    },
    {
      code_stock: 'MAT-KVL-003',
      designation: 'Diables Manutention Acier Roues Pleines 250 kg',
      famille: 'Diables, Chariots & Outillage',
      unite: 'Pièces',
      quantite_stock: 3,
      seuil_alerte: 2,
      prix_unitaire: 42000,
      date_maj: '29/11/2026',
      statut: 'Disponible',
      observations: 'Fixés en permanence sur le plateau du camion pour frigos et sacs lourds.',
    },
  ],
};

const module5: DefinitionModule = {
  id: 'module5',
  nom: 'Caisse journalière, carburant, manœuvres et bénéfice',
  nomCourt: 'Caisse & Bénéfice',
  icone: 'banque',
  table: 'caisse_demenagement',
  objetCentral: 'Opération caisse',
  champs: [
    { cle: 'numero_piece', libelle: 'N° pièce', type: 'texte', obligatoire: true, court: true, auto: { genre: 'numero', prefixe: 'CAI', recu: { prefixe: 'REC', membre: 'facture_id' } } },
    { cle: 'date_operation', libelle: 'Date opération', type: 'date', obligatoire: true, court: true, auto: { genre: 'date_du_jour' } },
    {
      cle: 'type_operation',
      libelle: 'Type opération',
      type: 'select',
      obligatoire: true,
      court: true,
      options: [
        'Recette déménagement / transport',
        'Recette manutention marché',
        'Carburant gasoil camion',
        'Paie journalière déménageurs',
        'Mécanique, Pneus & Péage',
        'Épargne / Réserve camion',
      ],
    },
    { cle: 'libelle_operation', libelle: 'Motif opération', type: 'texte', obligatoire: true },
    { cle: 'mode_paiement', libelle: 'Mode paiement', type: 'select', obligatoire: true, court: true, options: MODES_PAIEMENT },
    { cle: 'montant_entree', libelle: 'Entrée caisse', type: 'montant', obligatoire: true, court: true },
    { cle: 'montant_sortie', libelle: 'Sortie caisse', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'statut',
      libelle: 'Validation',
      type: 'statut',
      obligatoire: true,
      court: true,
      options: ['Validé', 'En attente', 'Justificatif manquant'],
    },
    { cle: 'observations', libelle: 'Notes de clôture', type: 'textarea' },
  ],
  // Both amounts side by side. The first four columns are the table's store indexes and stay;
  // the payment mode leaves the list (it stays in the sheet, in landscape lists and in the
  // daily close, which totals by mode).
  colonnes: ['numero_piece', 'date_operation', 'type_operation', 'libelle_operation', 'montant_entree', 'montant_sortie'],
  triDefaut: { colonne: 'date_operation', sens: 'desc' },
  indicateurs: [
    sommeMontant('Total entrée caisse', 'montant_entree'),
    sommeMontant('Total sorties', 'montant_sortie'),
    {
      libelle: 'Solde de la période',
      estMontant: true,
      formule: (enregistrements) =>
        enregistrements.reduce(
          (solde, e) => (e['statut'] === STATUT_EXCLU_DES_SOMMES ? solde : solde + n(e['montant_entree']) - n(e['montant_sortie'])),
          0,
        ),
    },
    compteStatut('Caisse & Bénéfice (Validé)', 'Validé'),
    compteTotal('Total caisse & bénéfice'),
  ],
  documents: [typeDocument('cloture-caisse-demenagement-a4', 'Journal de caisse, carburant camion et paie équipe A4')],
  exemples: [
    {
      numero_piece: 'CAI-KVL-301',
      date_operation: '29/11/2026',
      type_operation: 'Recette déménagement / transport',
      libelle_operation: 'Encaissement déménagement Famille Ndalavo + acompte Marché Total',
      mode_paiement: 'MTN Mobile Money',
      montant_entree: 155000,
      montant_sortie: 0,
      statut: 'Validé',
      observations: 'Recettes journalières conformes aux factures FAC-KVL-201 et 202.',
    },
    {
      numero_piece: 'CAI-KVL-302',
      date_operation: '29/11/2026',
      type_operation: 'Carburant gasoil camion',
      libelle_operation: 'Plein gasoil camion plateau (station Total Rond-Point)',
      mode_paiement: 'Espèces',
      montant_entree: 0,
      montant_sortie: 25000,
      statut: 'Validé',
      observations: 'Reçu pompe agrafé ; kilométrage compteur relevé à 148 620 km.',
    },
    {
      numero_piece: 'CAI-KVL-303',
      date_operation: '29/11/2026',
      type_operation: 'Paie journalière déménageurs',
      libelle_operation: 'Journées & primes 4 déménageurs + repas midi chantier',
      mode_paiement: 'Espèces',
      montant_entree: 0,
      montant_sortie: 36000,
      statut: 'Validé',
      observations: 'Émargé par les 4 agents à la fin de la tournée du soir.',
    },
  ],
};

/** Freezes the catalogue so that no screen can change the shared definitions or examples. */
function figer<T>(valeur: T): T {
  if (valeur !== null && typeof valeur === 'object' && !Object.isFrozen(valeur)) {
    Object.freeze(valeur);
    for (const membre of Object.values(valeur)) figer(membre);
  }
  return valeur;
}

/** The five modules, in their fixed order (tables of backups and packets, navigation, dashboard). */
export const CATALOGUE: readonly DefinitionModule[] = figer([module1, module2, module3, module4, module5]);

// ---------------------------------------------------------------------------
// Operations on the catalogue
// ---------------------------------------------------------------------------

const PREMIER_MODULE: DefinitionModule = module1;

/** Module by id; an unknown id (stale preference, damaged route) gives the first module. */
export function trouverModuleParId(id: string | null | undefined): DefinitionModule {
  return CATALOGUE.find((m) => m.id === id) ?? PREMIER_MODULE;
}

/** Module by table name; undefined when the table is not a module table. */
export function trouverModuleParTable(table: string | null | undefined): DefinitionModule | undefined {
  return CATALOGUE.find((m) => m.table === table);
}

/**
 * Returns a copy of the record with every computed field set, in field order:
 * a later formula sees the values set by earlier ones.
 */
export function calculerChamps(module: DefinitionModule, enregistrement: Readonly<Enregistrement>): Enregistrement {
  const resultat: Enregistrement = { ...enregistrement };
  for (const champ of module.champs) {
    if (champ.type === 'calcule' && champ.calcule) resultat[champ.cle] = champ.calcule(resultat);
  }
  return resultat;
}

export function evaluerIndicateur(indicateur: Indicateur, enregistrements: readonly Readonly<Enregistrement>[]): number {
  return indicateur.formule(enregistrements);
}

/** Values of a new record, computed fields included. */
export function valeursInitiales(module: DefinitionModule, maintenant: Date): Enregistrement {
  const valeurs: Enregistrement = {};
  for (const champ of module.champs) {
    if (champ.auto) valeurs[champ.cle] = produireValeurAuto(champ.auto, maintenant);
    else if (champ.type === 'date') valeurs[champ.cle] = dateDuJour(maintenant);
    else if ((champ.type === 'select' || champ.type === 'statut') && champ.options && champ.options.length > 0)
      valeurs[champ.cle] = champ.options[0];
    else if (champ.type === 'booleen') valeurs[champ.cle] = true;
    else valeurs[champ.cle] = '';
  }
  return calculerChamps(module, valeurs);
}

function memeFormation(enregistrement: Readonly<Enregistrement>, estFormation: boolean): boolean {
  return (enregistrement['est_formation'] === true) === estFormation;
}

/**
 * Code of a record: its first filled member named code…, numero… or reference… ("FRM-KVL-001"
 * for a tariff formula), when it differs from the display key; else empty text.
 */
export function codeEnregistrement(enregistrement: Readonly<Enregistrement>): string {
  const cle = cleAffichage(enregistrement);
  for (const [membre, valeur] of Object.entries(enregistrement)) {
    if (!/^(code|numero|reference)/.test(membre)) continue;
    const texte = texteNonVide(valeur);
    if (texte !== '') return texte === cle ? '' : texte;
  }
  return '';
}

/** Separator of a suggestion "code — display key". */
export const SEPARATEUR_SUGGESTION = ' — ';

/** What a reference field offers for a record: "code — display key", or the display key alone. */
export function suggestionDe(enregistrement: Readonly<Enregistrement>): string {
  const cle = cleAffichage(enregistrement);
  const code = codeEnregistrement(enregistrement);
  return code === '' ? cle : `${code}${SEPARATEUR_SUGGESTION}${cle}`;
}

/** Suggestions of a reference field: records with the same training flag, without repeats. */
export function suggestionsReference(
  enregistrementsReferences: readonly Readonly<Enregistrement>[],
  estFormation: boolean,
): string[] {
  const cles = new Set<string>();
  for (const e of enregistrementsReferences) {
    if (!memeFormation(e, estFormation)) continue;
    const cle = suggestionDe(e);
    if (cle !== '') cles.add(cle);
  }
  return [...cles];
}

/**
 * The referenced record a reference text names: by its display key (a formula's designation), by
 * its code (the formula's code, as invoices hold it), or by a chosen suggestion "code — display key".
 */
export function trouverReference(
  enregistrementsReferences: readonly Readonly<Enregistrement>[],
  texteSaisi: string,
  estFormation: boolean,
): Readonly<Enregistrement> | undefined {
  const texte = texteSaisi.trim();
  if (texte === '') return undefined;
  const candidats = enregistrementsReferences.filter((e) => memeFormation(e, estFormation));
  return (
    candidats.find((e) => cleAffichage(e) === texte) ??
    candidats.find((e) => codeEnregistrement(e) === texte) ??
    candidats.find((e) => suggestionDe(e) === texte)
  );
}

/**
 * Value kept for a reference text: a chosen suggestion "code — display key" keeps the code alone
 * (records name their formula by its code); any other text stays as typed.
 */
export function valeurReference(
  enregistrementsReferences: readonly Readonly<Enregistrement>[],
  texteSaisi: string,
  estFormation: boolean,
): string {
  const trouve = trouverReference(enregistrementsReferences, texteSaisi, estFormation);
  if (!trouve || !texteSaisi.includes(SEPARATEUR_SUGGESTION)) return texteSaisi;
  const code = codeEnregistrement(trouve);
  return code !== '' && suggestionDe(trouve) === texteSaisi.trim() ? code : texteSaisi;
}

/**
 * Price copied into the current module's `prix_unitaire` when a reference field's text
 * names a referenced record (by its display key or its code, same training flag) that has a
 * price. Undefined when nothing is to be copied.
 */
export function prixDeReference(
  moduleCourant: DefinitionModule,
  champReference: DefinitionChamp,
  texteSaisi: string,
  enregistrementsReferences: readonly Readonly<Enregistrement>[],
  estFormation: boolean,
): number | undefined {
  if (champReference.type !== 'reference') return undefined;
  if (!moduleCourant.champs.some((c) => c.cle === 'prix_unitaire')) return undefined;
  const trouve = trouverReference(enregistrementsReferences, texteSaisi, estFormation);
  if (!trouve) return undefined;
  return lireNombre(trouve['prix_unitaire']);
}
