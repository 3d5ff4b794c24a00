// Backup and restore on the main device: the steps between the dialogs and the record store. No DOM: files leave through the save-file
// operation handed in, and the store is reached through its contract.

import { CATALOGUE } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import type { Structure } from '../organisation/structure';
import { ajouterCles, lireClesHex, lireClesStockees } from '../documents/cle-verification';
import { lireClotures, lireCloturesStockees, remplacerClotures, type ClotureCaisse } from '../records/clotures';
import { chiffrerSauvegarde, dechiffrerSauvegarde, environnementCrypto, type EnvironnementCrypto } from './chiffrement';
import {
  construireTexteClair,
  lireFichierSauvegarde,
  MESSAGE_ECHEC_SAUVEGARDE,
  MESSAGE_PHRASE_COURTE_DIALOGUE,
  MESSAGE_RESTAURATION_INVALIDE,
  messageRestauration,
  nomFichierSauvegarde,
  phraseAssezLongue,
  PREFIXE_SAUVEGARDE_CREEE,
  ecrireFichierSauvegarde,
  MEMBRE_CLES_VERIFICATION,
  MEMBRE_CLOTURES,
  type TexteClair,
} from './format-sauvegarde';
import { analyserJson, Base64Ascii, cederAuNavigateur, creerPourcentage, creerTranche, portion, type Ceder } from './progressif';
import { messageEcartes, verifierEnregistrementsParTranches, verifierStructure } from '../partage/validation';
import { lireTablesModules, type Enregistreur } from '../partage/operations-paquet';

/** What the backup dialog does next: close with a message for the screen, or stay open with its error line. */
export type IssueDialogue = { fermer: true; message: string; structure?: Structure } | { fermer: false; erreur: string };

// Where each step ends, as a share of the whole (taken from bench/sauvegarde with 25,000 records):
// export: reading the tables, encryption; then the file text. Restore: reading the file, decryption
// and the plaintext's JSON, checking; then the store's transaction.
const PARTS_EXPORT = [0.05, 0.6] as const;
const PARTS_RESTAURATION = [0.2, 0.55, 0.6] as const;

export async function exporterSauvegarde(p: {
  depot: DepotEnregistrements;
  structure: Structure;
  phrase: string;
  maintenant: () => Date;
  enregistrer: Enregistreur;
  env?: EnvironnementCrypto | undefined;
  ceder?: Ceder;
  /** The whole percent done, each time it rises. */
  progression?: (pourcent: number) => void;
}): Promise<IssueDialogue> {
  if (!phraseAssezLongue(p.phrase)) return { fermer: false, erreur: MESSAGE_PHRASE_COURTE_DIALOGUE };
  const quand = p.maintenant();
  const ceder = p.ceder ?? cederAuNavigateur;
  const avancer = creerPourcentage(p.progression);
  let contenuBase64: string;
  try {
    avancer(0);
    const texteClair = construireTexteClair(p.structure, await lireTablesModules(p.depot), quand.toISOString(), await lireClesStockees(p.depot), await lireCloturesStockees(p.depot));
    avancer(PARTS_EXPORT[0]);
    const fichier = await chiffrerSauvegarde(texteClair, p.phrase, 'env' in p ? p.env : environnementCrypto(), ceder, portion(avancer, PARTS_EXPORT[0], PARTS_EXPORT[1]));
    // The text is ASCII: its Base64 is made piece by piece, without the whole text in one string.
    const base64 = new Base64Ascii();
    const tranche = creerTranche(ceder);
    await ecrireFichierSauvegarde(
      fichier,
      async (piece) => {
        base64.ajouter(piece);
        await tranche();
      },
      portion(avancer, PARTS_EXPORT[1], 1),
    );
    contenuBase64 = base64.terminer();
  } catch (erreur) {
    return { fermer: false, erreur: (erreur instanceof Error && erreur.message) || MESSAGE_ECHEC_SAUVEGARDE };
  }
  const r = await p.enregistrer({ nomFichier: nomFichierSauvegarde(quand.getTime()), typeMime: 'application/json', contenuBase64, ouvrirApres: false });
  return { fermer: true, message: r.ok ? PREFIXE_SAUVEGARDE_CREEE + r.message : r.message };
}

/** The plaintext with its tables and profile checked; what was left out is counted. */
async function verifierTexteClair(
  valeur: unknown,
  ceder: Ceder,
): Promise<{ texteClair: TexteClair; fiches: number; profil: string[]; structure?: Structure; cles: string[]; clotures?: ClotureCaisse[] }> {
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) throw new Error('contenu illisible');
  const source = valeur as Record<string, unknown>;
  const cles = lireClesHex(source[MEMBRE_CLES_VERIFICATION]);
  // A file that carries closes replaces the device's; an older file without them leaves them.
  const clotures = Object.hasOwn(source, MEMBRE_CLOTURES) ? { clotures: lireClotures(source[MEMBRE_CLOTURES]) } : {};
  const texteClair: TexteClair = {};
  const tranche = creerTranche(ceder);
  let fiches = 0;
  for (const m of CATALOGUE) {
    const verifies = Object.hasOwn(source, m.table) ? await verifierEnregistrementsParTranches(source[m.table], tranche) : undefined;
    if (!verifies) continue;
    texteClair[m.table] = verifies.valides;
    fiches += verifies.ecartes;
  }
  const s = source['structure'];
  if (typeof s !== 'object' || s === null || Array.isArray(s)) return { texteClair, fiches, profil: [], cles, ...clotures };
  const { structure, ecartes } = await verifierStructure(s as Record<string, unknown>);
  texteClair['structure'] = structure;
  return { texteClair, fiches, profil: ecartes, structure, cles, ...clotures };
}

/**
 * Restore: parse, decrypt, check, then replace the tables (all or nothing, Replace tables from a
 * backup). Any failure gives the one restore message and leaves the store as it was.
 */
export async function restaurerSauvegarde(p: {
  depot: DepotEnregistrements;
  texte: string;
  phrase: string;
  utilisateur: string;
  env?: EnvironnementCrypto | undefined;
  ceder?: Ceder;
  /** The whole percent done, each time it rises. */
  progression?: (pourcent: number) => void;
}): Promise<IssueDialogue> {
  if (!phraseAssezLongue(p.phrase)) return { fermer: false, erreur: MESSAGE_PHRASE_COURTE_DIALOGUE };
  const ceder = p.ceder ?? cederAuNavigateur;
  const avancer = creerPourcentage(p.progression);
  try {
    avancer(0);
    const fichier = lireFichierSauvegarde(await analyserJson(p.texte, ceder, { octets: true, avancer: portion(avancer, 0, PARTS_RESTAURATION[0]) }));
    if (!fichier) throw new Error('pas un fichier de sauvegarde');
    const clair = await dechiffrerSauvegarde(fichier, p.phrase, 'env' in p ? p.env : environnementCrypto(), ceder, portion(avancer, PARTS_RESTAURATION[0], PARTS_RESTAURATION[1]));
    const verifie = await verifierTexteClair(clair, ceder);
    avancer(PARTS_RESTAURATION[2]);
    const r = await p.depot.remplacerTablesSauvegarde(verifie.texteClair, p.utilisateur, portion(avancer, PARTS_RESTAURATION[2], 1));
    // Documents issued before the backup keep verifying on this device.
    await ajouterCles(p.depot, verifie.cles);
    if (verifie.clotures) await remplacerClotures(p.depot, verifie.clotures);
    const message = messageRestauration(r.tablesRestaurees, r.lignesRestaurees) + messageEcartes(verifie.fiches, verifie.profil);
    return { fermer: true, message, ...(verifie.structure ? { structure: verifie.structure } : {}) };
  } catch {
    return { fermer: false, erreur: MESSAGE_RESTAURATION_INVALIDE };
  }
}


export type { Enregistreur };
