// Short labels, hints and placeholders of a field, from its definition and the organisation's
// currency label. Used by the form, the quick-create dialog, the date field and the sheet.
// Pure: no DOM, no Preact.
//
// The patterns are written without the `u` flag on purpose: `\b` then counts only ASCII
// letters, digits and underscore as word characters (an accented letter is not one).

import type { DefinitionChamp } from '../records/catalogue';

/** Currency written in brackets right after a label: "Prix (FCFA)". */
const DEVISE_ENTRE_PARENTHESES = /\s*\(\s*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)\s*\)/gi;
/** Any bracketed text that mentions a CFA or Congolese franc code. */
const PARENTHESES_AVEC_DEVISE = /\s*\([^)]*(?:FCFA|XAF|XOF|CDF)[^)]*\)/gi;
const PREMIERE_PARENTHESE = /\(([^)]*)\)/;
const CONTENUS_SANS_INDICATION = new Set(['fcfa', 'xaf', 'xof', 'cdf', 'auto']);

/** Sample number shown in telephone fields (Congo-Brazzaville, international form). */
export const EXEMPLE_TELEPHONE = '+242 06 123 45 67';

/** Longest short label kept whole; longer ones lose what follows their first punctuation. */
const LONGUEUR_AVANT_COUPE = 24;
/** Longest short label kept as it is; longer ones are cut between words. */
const LONGUEUR_MAX = 22;

/**
 * Short labels of long administrative labels, first match wins. Each pattern matches a whole
 * label, case-insensitively. None matches a label of the current catalogue: they serve labels
 * that modules may carry later.
 */
export const TABLE_ABREVIATIONS: readonly (readonly [RegExp, string])[] = Object.freeze([
  [/^num[ée]ro\s+(?:d['’]ordre\s+)?interne(?:\s+du\s+v[ée]hicule)?$/i, 'N° interne'],
  [/^cat[ée]gorie\s+(?:du\s+v[ée]hicule|de\s+v[ée]hicule|du\s+permis)$/i, 'Catégorie'],
  [/^cat[ée]gorie\s+de\s+(?:la\s+)?d[ée]pense$/i, 'Catégorie'],
  [/^(?:num[ée]ro\s+d['’])?immatriculation\s+(?:du\s+v[ée]hicule|de\s+l['’]engin)$/i, 'Immatriculation'],
  [/^plaque\s+d['’]immatriculation(?:\s+du\s+v[ée]hicule)?$/i, 'Immatriculation'],
  [/^marque\s+(?:et|\/)\s+mod[èe]le\s+du\s+v[ée]hicule$/i, 'Marque / Modèle'],
  [/^num[ée]ro\s+(?:de\s+|du\s+)?ch[âa]ssis(?:\s+\(vin\))?$/i, 'N° châssis'],
  [/^date\s+d['’]achat\s+(?:du\s+v[ée]hicule|de\s+l['’][ée]quipement)$/i, 'Date achat'],
  [/^date\s+d['’]acquisition(?:\s+du\s+v[ée]hicule)?$/i, 'Date achat'],
  [/^valeur\s+d['’]achat(?:\s+du\s+v[ée]hicule)?$/i, 'Valeur achat'],
  [/^nom\s+(?:complet\s+)?du\s+conducteur(?:\s+titulaire)?$/i, 'Conducteur'],
  [/^nom\s+(?:complet\s+)?du\s+contr[ôo]leur$/i, 'Contrôleur'],
  [/^v[ée]hicule\s+(?:concern[ée]|affect[ée]|utilis[ée])$/i, 'Véhicule'],
  [/^whatsapp\s+(?:du\s+client|de\s+contact)$/i, 'WhatsApp'],
  [/^num[ée]ro\s+(?:de\s+)?whatsapp(?:\s+du\s+(?:client|contact|membre))?$/i, 'N° WhatsApp'],
  [/^num[ée]ro\s+de\s+t[ée]l[ée]phone$/i, 'Téléphone'],
  [/^t[ée]l[ée]phone\s+(?:du\s+client|de\s+contact|portable)$/i, 'Téléphone'],
  [/^num[ée]ro\s+(?:du\s+)?permis\s+de\s+conduire$/i, 'N° permis'],
  [/^date\s+(?:de\s+fin|d['’]expiration)\s+(?:de\s+l['’])?assurance$/i, 'Fin assurance'],
  [/^date\s+(?:de\s+fin|d['’]expiration)\s+(?:de\s+la\s+)?visite\s+technique$/i, 'Fin visite'],
  [/^kilom[ée]trage\s+(?:actuel|au\s+compteur)(?:\s+du\s+v[ée]hicule)?$/i, 'Kilométrage (km)'],
  [/^affectations?\s+(?:du\s+v[ée]hicule|des\s+conducteurs)$/i, 'Affectations'],
  [/^statut\s+(?:actuel\s+)?du\s+(?:v[ée]hicule|contrat|dossier)$/i, 'Statut'],
  [/^[ée]tat\s+actuel\s+du\s+dossier$/i, 'Statut'],
  [/^num[ée]ro\s+du\s+contrat(?:\s+de\s+location)?$/i, 'N° contrat'],
  [/^date\s+de\s+prise\s+d['’]effet(?:\s+du\s+contrat)?$/i, "Prise d'effet"],
  [/^date\s+de\s+fin\s+pr[ée]vue(?:\s+du\s+contrat)?$/i, 'Fin prévue'],
  [/^modalit[ée]s?\s+de\s+(?:paiement|versement|remboursement)$/i, 'Modalité'],
  [/^r[ée]f[ée]rence\s+(?:du\s+dossier|interne|de\s+l['’]op[ée]ration)$/i, 'Référence'],
  [/^r[ée]f[ée]rence\s+de\s+la\s+transaction(?:\s+mobile\s+money)?$/i, 'Référence'],
  [/^moyenne\s+(?:de\s+recette\s+)?par\s+jour\s+ouvr[ée]$/i, 'Moy./jour ouvré'],
  [/^nombre\s+de\s+jours\s+r[ée]serv[ée]s(?:\s+par\s+mois)?$/i, 'Jours réservés'],
  [/^dur[ée]e\s+de\s+pr[ée]\s*-?\s*acquisition(?:\s+en\s+mois)?$/i, 'Préacquisition (mois)'],
  [/^part\s+(?:du\s+)?propri[ée]taire\s+en\s+pourcentage$/i, 'Propriétaire (%)'],
  [/^pourcentage\s+(?:revenant\s+au|du)\s+propri[ée]taire$/i, 'Propriétaire (%)'],
  [/^part\s+(?:du\s+)?chauffeur\s+en\s+pourcentage$/i, 'Chauffeur (%)'],
  [/^part\s+(?:du\s+)?contr[ôo]leur\s+en\s+pourcentage$/i, 'Contrôleur (%)'],
  [/^prix\s+d['’]acquisition(?:\s+du\s+v[ée]hicule)?$/i, 'Prix acquis.'],
  [/^apport\s+initial(?:\s+du\s+(?:chauffeur|b[ée]n[ée]ficiaire))?$/i, 'Apport'],
  [/^dur[ée]e\s+du\s+contrat\s+en\s+mois$/i, 'Durée (mois)'],
  [/^dur[ée]e\s+totale\s+en\s+mois$/i, 'Durée (mois)'],
  [/^nombre\s+d['’][ée]ch[ée]ances\s+pr[ée]vues$/i, 'Échéances'],
  [/^[ée]ch[ée]ancier\s+des\s+versements$/i, 'Échéances'],
  [/^montant\s+total\s+planifi[ée]$/i, 'Total planifié'],
  [/^(?:nombre\s+de\s+)?jours\s+(?:de\s+)?cat[ée]gorie\s+c$/i, 'Cat. C'],
  [/^(?:nombre\s+de\s+)?jours\s+(?:de\s+)?cat[ée]gorie\s+b$/i, 'Cat. B'],
  [/^(?:nombre\s+de\s+)?jours\s+(?:de\s+)?cat[ée]gorie\s+a$/i, 'Cat. A'],
  [/^(?:frais|co[ûu]t)\s+des\s+r[ée]parations(?:\s+effectu[ée]es)?$/i, 'Réparations'],
  [/^conditions\s+particuli[èe]res(?:\s+du\s+contrat)?$/i, 'Conditions'],
  [/^avenants\s+(?:au|du)\s+contrat$/i, 'Avenants'],
  [/^compte\s+(?:de\s+rattachement|bancaire\s+associ[ée]|mobile\s+money\s+associ[ée])$/i, 'Compte'],
  [/^contrat\s+(?:de\s+rattachement|concern[ée]|associ[ée])$/i, 'Contrat'],
  [/^p[ée]riode\s+(?:concern[ée]e|de\s+r[ée]f[ée]rence|couverte)$/i, 'Période'],
  [/^date\s+(?:du|de)\s+versement$/i, 'Date versement'],
  [/^date\s+effective\s+du\s+paiement$/i, 'Date versement'],
  [/^date\s+d['’]enregistrement(?:\s+de\s+l['’]op[ée]ration)?$/i, 'Enregistré le'],
  [/^recette\s+(?:brute\s+)?(?:de\s+la\s+journ[ée]e|journali[èe]re)$/i, 'Recette'],
  [/^charges\s+(?:d[ée]ductibles\s+admises|de\s+la\s+journ[ée]e)$/i, 'Charges'],
  [/^montant\s+attendu(?:\s+pour\s+la\s+p[ée]riode)?$/i, 'Attendu'],
  [/^montant\s+r[ée]ellement\s+vers[ée]$/i, 'Versé'],
  [/^nom\s+(?:complet\s+)?du\s+propri[ée]taire(?:\s+du\s+v[ée]hicule)?$/i, 'Propriétaire'],
  [/^part\s+revenant\s+au\s+propri[ée]taire$/i, 'Propriétaire'],
  [/^nom\s+(?:complet\s+)?du\s+chauffeur(?:\s+titulaire)?$/i, 'Chauffeur'],
  [/^part\s+revenant\s+au\s+chauffeur$/i, 'Chauffeur'],
  [/^arri[ée]r[ée]s\s+(?:cumul[ée]s|[àa]\s+r[ée]gulariser)$/i, 'Arriérés'],
  [/^reste\s+[àa]\s+verser\s+sur\s+la\s+p[ée]riode$/i, 'Arriérés'],
  [/^avances\s+(?:per[çc]ues|consenties)(?:\s+sur\s+la\s+p[ée]riode)?$/i, 'Avances'],
  [/^montant\s+(?:du\s+)?trop\s*-?\s*per[çc]u$/i, 'Trop-perçu'],
  [/^type\s+de\s+mouvement(?:\s+de\s+caisse)?$/i, 'Mouvement'],
  [/^(?:mode|moyen)\s+de\s+r[èe]glement(?:\s+utilis[ée])?$/i, 'Règlement'],
  [/^justification\s+de\s+l['’](?:[ée]cart|op[ée]ration)$/i, 'Justification'],
  [/^num[ée]ro\s+de\s+(?:la\s+)?facture(?:\s+fournisseur)?$/i, 'N° facture'],
  [/^r[ée]f[ée]rence\s+de\s+la\s+facture(?:\s+fournisseur)?$/i, 'N° facture'],
  [/^(?:type|nature)\s+d['’]intervention(?:\s+m[ée]canique)?$/i, 'Intervention'],
  [/^date\s+de\s+l['’](?:intervention|op[ée]ration)$/i, 'Date'],
  [/^niveau\s+d['’]urgence$/i, 'Urgence'],
  [/^(?:garage|prestataire)\s+(?:ou\s+prestataire|intervenant|retenu)$/i, 'Prestataire'],
  [/^nom\s+du\s+(?:garage|prestataire)(?:\s+intervenant)?$/i, 'Prestataire'],
  [/^(?:co[ûu]t|montant)\s+des\s+pi[èe]ces(?:\s+d[ée]tach[ée]es)?$/i, 'Pièces'],
  [/^(?:co[ûu]t|montant)\s+de\s+la\s+main\s*-?\s*d['’]\s*(?:œ|oe)uvre$/i, "Main-d'œuvre"],
  [/^co[ûu]t\s+total\s+de\s+l['’]intervention$/i, 'Total'],
  [/^montant\s+total\s+g[ée]n[ée]ral$/i, 'Total'],
  [/^date\s+de\s+prise\s+en\s+charge(?:\s+du\s+v[ée]hicule)?$/i, 'Prise en charge'],
  [/^date\s+de\s+d[ée]but\s+d['’](?:arr[êe]t|immobilisation)$/i, 'Début arrêt'],
  [/^date\s+de\s+remise\s+en\s+service$/i, 'Remise service'],
  [/^date\s+du\s+prochain\s+entretien(?:\s+pr[ée]vu)?$/i, 'Prochain entretien'],
  [/^(?:d[ée]tail\s+des\s+)?op[ée]rations\s+(?:effectu[ée]es|r[ée]alis[ée]es)$/i, 'Opérations'],
  [/^r[ée]f[ée]rence\s+du\s+dossier\s+(?:de\s+sinistre|d['’]assurance)$/i, 'Réf. dossier'],
  [/^(?:pi[èe]ce\s+)?justificative?\s+(?:fournie?|joint|associ[ée]e?)$/i, 'Justificatif'],
  [/^nom\s+(?:complet\s+)?du\s+b[ée]n[ée]ficiaire(?:\s+du\s+paiement)?$/i, 'Bénéficiaire'],
  [/^montant\s+(?:initialement\s+)?convenu$/i, 'Convenu'],
  [/^solde\s+restant\s+d[ûu]$/i, 'Solde dû'],
  [/^montant\s+du\s+solde\s+restant$/i, 'Solde dû'],
  [/^circonstances\s+(?:de\s+l['’](?:accident|incident)|du\s+sinistre)$/i, 'Circonstances'],
  [/^montant\s+restant\s+[àa]\s+payer$/i, 'Reste dû'],
  [/^(?:total\s+des\s+)?d[ée]penses\s+(?:engag[ée]es|de\s+la\s+journ[ée]e)$/i, 'Dépenses'],
  [/^montant\s+total\s+des\s+d[ée]penses$/i, 'Dépenses'],
  [/^quantit[ée]\s+command[ée]e(?:\s+au\s+fournisseur)?$/i, 'Qté commandée'],
  [/^quantit[ée]\s+(?:effectivement\s+)?livr[ée]e$/i, 'Qté livrée'],
  [/^date\s+pr[ée]vue\s+pour\s+la\s+livraison$/i, 'Livraison'],
  [/^date\s+(?:de|du)\s+retrait(?:\s+des\s+marchandises)?$/i, 'Date retrait'],
  [/^date\s+(?:de\s+(?:la\s+)?|effective\s+de\s+)livraison$/i, 'Date livraison'],
  [/^date\s+de\s+(?:la\s+)?r[ée]ception(?:\s+des\s+marchandises)?$/i, 'Date réception'],
  [/^date\s+d['’]expiration\s+(?:du\s+document|de\s+la\s+pi[èe]ce)$/i, 'Expiration'],
  [/^nom\s+complet\s+(?:de\s+la\s+personne\s+|du\s+)?signataire$/i, 'Signataire'],
  [/^fonction\s+(?:du|de\s+la\s+personne)\s+signataire$/i, 'Fonction'],
  [/^qualit[ée]\s+(?:du\s+)?signataire$/i, 'Fonction'],
  [/^(?:nom|raison\s+sociale)\s+de\s+l['’](?:entreprise|organisme)$/i, 'Entreprise'],
  [/^ville\s+de\s+signature(?:\s+des\s+documents)?$/i, 'Ville'],
  [/^ville\s+de\s+r[ée]sidence(?:\s+du\s+client)?$/i, 'Ville'],
  [/^mentions\s+(?:l[ée]gales\s+)?de\s+l['’]en\s*-\s*t[êe]te$/i, 'Mentions en-tête'],
  [/^texte\s+d['’]en\s*-\s*t[êe]te\s+des\s+documents$/i, 'Mentions en-tête'],
  [/^dur[ée]e\s+de\s+validit[ée]\s+(?:du\s+devis|de\s+l['’]offre)(?:\s+en\s+jours)?$/i, 'Validité (jours)'],
  [/^r[ée]f[ée]rence\s+du\s+document(?:\s+officiel)?$/i, 'Réf. document'],
  [/^nombre\s+total\s+de\s+clients(?:\s+servis)?$/i, 'Total clients'],
  [/^observations?\s+(?:et|ou)\s+remarques?(?:\s+compl[ée]mentaires)?$/i, 'Observations'],
  [/^observations?\s+g[ée]n[ée]rales$/i, 'Observations'],
  [/^mot\s+de\s+passe\s+(?:du\s+compte|de\s+connexion|provisoire)$/i, 'Mot de passe'],
  [/^code\s+pin\s+(?:initial|provisoire)\s+(?:du\s+membre|de\s+connexion)$/i, 'PIN initial'],
  [/^code\s+pin\s+(?:personnel|de\s+d[ée]verrouillage)$/i, 'Code PIN'],
  [/^nom\s+du\s+r[ée]seau\s+wi\s*-?\s*fi(?:\s+\(ssid\))?$/i, 'Nom Wi-Fi'],
  [/^(?:phrase|mot)\s+secr[èe]te?\s+(?:de\s+chiffrement|de\s+la\s+sauvegarde)$/i, 'Phrase secrète'],
] as const);

/**
 * Replacements applied in order when no row of the table matches; each replaces every
 * occurrence, case-insensitively (the bracket removal needs no case).
 */
const REMPLACEMENTS: readonly (readonly [RegExp, string])[] = [
  [/\s*\([^)]*(?:FCFA|XAF|XOF|CDF|USD|EUR|F\s*CFA)[^)]*\)/gi, ''],
  [/\s*\([^)]*\)/g, ''],
  [/\bNum[ée]ro\s+d['’]/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+la\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+du\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+de\s+/gi, 'N° '],
  [/\bNum[ée]ro\s+/gi, 'N° '],
  [/\bDate\s+d['’]expiration\s+(?:de\s+l['’]|de\s+la\s+|du\s+)?/gi, 'Fin '],
  [/\bDate\s+de\s+mise\s+en\s+/gi, 'Date '],
  [/\bDate\s+pr[ée]vue\s+de\s+/gi, 'Date '],
  [/\bMontant\s+total\s+/gi, 'Total '],
  [/\bMontant\s+restant\s+[àa]\s+/gi, 'Reste à '],
  [/\bMontant\s+du\s+/gi, ''],
  [/\bMontant\s+de\s+la\s+/gi, ''],
  [/\bMontant\s+des\s+/gi, ''],
  [/\bQuantit[ée]\s+totale\s+/gi, 'Qté '],
  [/\bNombre\s+total\s+de\s+/gi, 'Nb '],
  [/\bNombre\s+de\s+/gi, 'Nb '],
  [/\bR[ée]f[ée]rence\s+(?:du\s+|de\s+la\s+|d['’])?/gi, 'Réf. '],
  [/\br[ée]capitulative\s+/gi, ''],
  [/\bd[ée]ductibles\s+admises\b/gi, 'déductibles'],
  [/\br[ée]elle\s+du\s+/gi, ''],
  [/\bcalcul[ée]e?\b/gi, ''],
  [/\bactuellement\s+/gi, ''],
  [/\bconcern[ée]e?s?\b/gi, ''],
  [/\bofficielle?\b/gi, ''],
  [/\bconstat[ée]e?s?\b/gi, ''],
  [/\benregistr[ée]e?s?\b/gi, ''],
  [/\s{2,}/g, ' '],
];

/** Small words dropped from the end of a label cut between words. */
const MOTS_DE_LIAISON = new Set(['de', 'du', 'des', 'la', 'le', 'les', "d'", 'd’', "l'", 'l’', 'et', 'ou', 'en', 'à', 'pour']);

function majusculeInitiale(texte: string): string {
  return texte.length === 0 ? texte : texte.charAt(0).toUpperCase() + texte.slice(1);
}

function echapperRegex(texte: string): string {
  return texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** The label (or the key when the label is empty), trimmed, without a bracketed currency. */
export function libelleSansDevise(champ: DefinitionChamp): string {
  return baseLibelle(champ).replace(DEVISE_ENTRE_PARENTHESES, '').trim();
}

function baseLibelle(champ: DefinitionChamp): string {
  const libelle = (champ.libelle ?? '').trim();
  return libelle !== '' ? libelle : (champ.cle ?? '').trim();
}

/** Short label from the table, looked up with and without the currency part. */
function chercherDansTable(libelle: string, sansDevise: string): string | undefined {
  for (const [motif, court] of TABLE_ABREVIATIONS) {
    if (motif.test(libelle) || motif.test(sansDevise)) return court;
  }
  return undefined;
}

/** Generic shortening of a label the table does not know. */
export function abregerLibelle(sansDevise: string): string {
  let texte = sansDevise;
  for (const [motif, remplacement] of REMPLACEMENTS) texte = texte.replace(motif, remplacement);
  texte = texte.trim();
  if (texte.length > LONGUEUR_AVANT_COUPE) texte = texte.replace(/\s*[,;:].*$/s, '').trim();
  texte = majusculeInitiale(texte);
  if (texte.length > LONGUEUR_MAX) {
    let pris = '';
    for (const mot of texte.split(/\s+/)) {
      if (mot === '') continue;
      const candidat = pris === '' ? mot : `${pris} ${mot}`;
      if (candidat.length <= LONGUEUR_MAX || pris.length < 6) pris = candidat;
      else break;
    }
    if (pris.length >= 5) {
      const mots = pris.split(' ');
      const dernier = mots[mots.length - 1] ?? '';
      if (mots.length > 1 && MOTS_DE_LIAISON.has(dernier.toLowerCase())) mots.pop();
      texte = mots.join(' ');
    }
  }
  return texte === '' ? sansDevise : texte;
}

/** Removes every bracketed currency from a short label and closes up the spaces. */
function retirerDevises(texte: string, devise: string): string {
  let resultat = texte.replace(DEVISE_ENTRE_PARENTHESES, '').replace(PARENTHESES_AVEC_DEVISE, '');
  const d = devise.trim();
  if (d !== '') resultat = resultat.replace(new RegExp(`\\s*\\(\\s*${echapperRegex(d)}\\s*\\)`, 'gi'), '');
  return resultat.replace(/\s{2,}/g, ' ').trim();
}

const LIBELLE_NOMME_DEVISE = /\b(?:FCFA|XAF|XOF|CDF|USD|EUR)\b|\bF\s*CFA\b/i;
const CLE_CALCUL_MONETAIRE = /montant|solde|total|part_|reste|arriere|avance|cout|prix/i;
const CLE_CALCUL_NON_MONETAIRE = /moyenne|pct|pourcent/i;

/** Whether the field's short label carries the currency after it. */
export function porteDevise(champ: DefinitionChamp, devise: string): boolean {
  if (champ.type === 'montant') return true;
  if (champ.type !== 'calcule') return false;
  const libelle = champ.libelle ?? '';
  const d = devise.trim();
  const nommeDevise =
    LIBELLE_NOMME_DEVISE.test(libelle) || (d !== '' && libelle.toLowerCase().includes(d.toLowerCase()));
  return nommeDevise || (CLE_CALCUL_MONETAIRE.test(champ.cle) && !CLE_CALCUL_NON_MONETAIRE.test(champ.cle));
}

function libelleCourtBrut(champ: DefinitionChamp): string {
  const libelle = baseLibelle(champ);
  const sansDevise = libelleSansDevise(champ);
  return chercherDansTable(libelle, sansDevise) ?? abregerLibelle(sansDevise);
}

/** Short label without any currency (used inside placeholders and hints). */
export function libelleCourtSansDevise(champ: DefinitionChamp, devise = ''): string {
  return retirerDevises(libelleCourtBrut(champ), devise);
}

/** Short label shown with the field: money fields end with the currency label in brackets. */
export function libelleCourt(champ: DefinitionChamp, devise: string): string {
  const court = libelleCourtSansDevise(champ, devise);
  if (!porteDevise(champ, devise)) return court;
  const d = devise.trim() === '' ? 'FCFA' : devise.trim();
  return `${court} (${d})`;
}

/** Content of the label's first bracketed part, trimmed; undefined when there is none. */
function premiereParenthese(champ: DefinitionChamp): string | undefined {
  const trouve = PREMIERE_PARENTHESE.exec(baseLibelle(champ));
  return trouve ? (trouve[1] ?? '').trim() : undefined;
}

/** Text shown under the field and in its "?" mark. */
export function indicationChamp(champ: DefinitionChamp): string {
  const contenu = premiereParenthese(champ);
  if (contenu !== undefined && contenu !== '' && !CONTENUS_SANS_INDICATION.has(contenu.toLowerCase()))
    return majusculeInitiale(contenu);
  switch (champ.type) {
    case 'montant':
      return 'Chiffres uniquement (espaces auto)';
    case 'calcule':
      return 'Calcul automatique en temps réel';
    case 'select':
    case 'statut':
      return 'Choisir une option';
    case 'textarea':
      return 'Notes facultatives';
    default:
      return `Renseigner : ${libelleCourtSansDevise(champ).toLowerCase()}`;
  }
}

const CLE_TELEPHONE = /telephone|tel|whatsapp/i;

/** Placeholder of the field's entry box. */
export function exempleSaisie(champ: DefinitionChamp): string {
  if (champ.type === 'montant') return 'Ex. 25 000';
  if (champ.type === 'entier') return 'Ex. 1';
  if (champ.type === 'decimal') return 'Ex. 10,5';
  if (CLE_TELEPHONE.test(champ.cle)) return `Ex. ${EXEMPLE_TELEPHONE}`;
  if (champ.type === 'textarea') return 'Précisions ou notes (facultatif)';
  return `Saisir ${libelleCourtSansDevise(champ).toLowerCase()}`;
}
