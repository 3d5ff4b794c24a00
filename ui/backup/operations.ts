// Backup, restore, packet export and import, and conflict resolution on the main device: the
// steps between the dialogs and the record store. No DOM: files leave through the save-file
// operation handed in, and the store is reached through its contract.

import { CATALOGUE, type Enregistrement } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { causeDe } from '../records/regles-depot';
import { octetsVersHex } from '../access/secret';
import type { Structure } from '../organisation/structure';
import { texteEnBase64, type DemandeEnregistrement, type ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { echec, succes, type Resultat } from '../platform/resultat';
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
  type TexteClair,
} from './format-sauvegarde';
import { actionResolution, enregistrementResolu, fusionnerTable, messageResolution, versionResolue, type ChoixConflit, type Conflit } from './fusion';
import { construirePaquet, lirePaquet, MESSAGE_PAQUET_INVALIDE, nomFichierPaquet, texteMessageExport, texteMessageImport, TYPE_PAQUET } from './paquet';
import { analyserJson, Base64Ascii, cederAuNavigateur, creerTranche, type Ceder } from './progressif';
import { messageEcartes, verifierEnregistrements, verifierStructure } from './validation';

export type Enregistreur = (demande: DemandeEnregistrement) => Promise<ResultatEnregistrement>;

/** What the backup dialog does next: close with a message for the screen, or stay open with its error line. */
export type IssueDialogue = { fermer: true; message: string; structure?: Structure } | { fermer: false; erreur: string };

async function lireTablesModules(depot: DepotEnregistrements): Promise<Map<string, Enregistrement[]>> {
  const tables = new Map<string, Enregistrement[]>();
  for (const m of CATALOGUE) tables.set(m.table, await depot.lireTable(m.table));
  return tables;
}

export async function exporterSauvegarde(p: {
  depot: DepotEnregistrements;
  structure: Structure;
  phrase: string;
  maintenant: () => Date;
  enregistrer: Enregistreur;
  env?: EnvironnementCrypto | undefined;
  ceder?: Ceder;
}): Promise<IssueDialogue> {
  if (!phraseAssezLongue(p.phrase)) return { fermer: false, erreur: MESSAGE_PHRASE_COURTE_DIALOGUE };
  const quand = p.maintenant();
  const ceder = p.ceder ?? cederAuNavigateur;
  let contenuBase64: string;
  try {
    const texteClair = construireTexteClair(p.structure, await lireTablesModules(p.depot), quand.toISOString());
    const fichier = await chiffrerSauvegarde(texteClair, p.phrase, 'env' in p ? p.env : environnementCrypto(), ceder);
    // The text is ASCII: its Base64 is made piece by piece, without the whole text in one string.
    const base64 = new Base64Ascii();
    const tranche = creerTranche(ceder);
    await ecrireFichierSauvegarde(fichier, async (piece) => {
      base64.ajouter(piece);
      await tranche();
    });
    contenuBase64 = base64.terminer();
  } catch (erreur) {
    return { fermer: false, erreur: (erreur instanceof Error && erreur.message) || MESSAGE_ECHEC_SAUVEGARDE };
  }
  const r = await p.enregistrer({ nomFichier: nomFichierSauvegarde(quand.getTime()), typeMime: 'application/json', contenuBase64, ouvrirApres: false });
  return { fermer: true, message: r.ok ? PREFIXE_SAUVEGARDE_CREEE + r.message : r.message };
}

/** The plaintext with its tables and profile checked; what was left out is counted. */
async function verifierTexteClair(valeur: unknown, ceder: Ceder): Promise<{ texteClair: TexteClair; fiches: number; profil: string[]; structure?: Structure }> {
  if (typeof valeur !== 'object' || valeur === null || Array.isArray(valeur)) throw new Error('contenu illisible');
  const source = valeur as Record<string, unknown>;
  const texteClair: TexteClair = {};
  let fiches = 0;
  for (const m of CATALOGUE) {
    const verifies = Object.hasOwn(source, m.table) ? verifierEnregistrements(source[m.table]) : undefined;
    if (!verifies) continue;
    texteClair[m.table] = verifies.valides;
    fiches += verifies.ecartes;
    await ceder();
  }
  const s = source['structure'];
  if (typeof s !== 'object' || s === null || Array.isArray(s)) return { texteClair, fiches, profil: [] };
  const { structure, ecartes } = await verifierStructure(s as Record<string, unknown>);
  texteClair['structure'] = structure;
  return { texteClair, fiches, profil: ecartes, structure };
}

/**
 * Restore: parse, decrypt, check, then replace the tables in one store transaction. Any failure
 * gives the one restore message and leaves the store as it was.
 */
export async function restaurerSauvegarde(p: {
  depot: DepotEnregistrements;
  texte: string;
  phrase: string;
  utilisateur: string;
  env?: EnvironnementCrypto | undefined;
  ceder?: Ceder;
}): Promise<IssueDialogue> {
  if (!phraseAssezLongue(p.phrase)) return { fermer: false, erreur: MESSAGE_PHRASE_COURTE_DIALOGUE };
  const ceder = p.ceder ?? cederAuNavigateur;
  try {
    const fichier = lireFichierSauvegarde(await analyserJson(p.texte, ceder, { octets: true }));
    if (!fichier) throw new Error('pas un fichier de sauvegarde');
    const clair = await dechiffrerSauvegarde(fichier, p.phrase, 'env' in p ? p.env : environnementCrypto(), ceder);
    const verifie = await verifierTexteClair(clair, ceder);
    const r = await p.depot.remplacerTablesSauvegarde(verifie.texteClair, p.utilisateur);
    const message = messageRestauration(r.tablesRestaurees, r.lignesRestaurees) + messageEcartes(verifie.fiches, verifie.profil);
    return { fermer: true, message, ...(verifie.structure ? { structure: verifie.structure } : {}) };
  } catch {
    return { fermer: false, erreur: MESSAGE_RESTAURATION_INVALIDE };
  }
}

const CLE_APPAREIL = 'appareil_emetteur';

/** A short identifier of this installation, drawn once and kept in the store's `meta`. */
export async function identifiantAppareil(depot: Pick<DepotEnregistrements, 'lireMeta' | 'ecrireMeta'>, aleatoire: (o: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer> = (o) => globalThis.crypto.getRandomValues(o)): Promise<string> {
  const stocke = await depot.lireMeta(CLE_APPAREIL);
  if (typeof stocke === 'string' && stocke !== '') return stocke;
  const nouveau = `kvl-${octetsVersHex(aleatoire(new Uint8Array(6)))}`;
  await depot.ecrireMeta(CLE_APPAREIL, nouveau);
  return nouveau;
}

export async function exporterPaquet(p: { depot: DepotEnregistrements; maintenant: () => Date; enregistrer: Enregistreur }): Promise<string> {
  const quand = p.maintenant();
  let texte: string;
  let suppressions: number;
  try {
    const tables = await lireTablesModules(p.depot);
    const paquet = construirePaquet(await identifiantAppareil(p.depot), quand.toISOString(), tables, await p.depot.lireTombstones());
    suppressions = paquet.tombstones.length;
    texte = JSON.stringify(paquet, null, 2);
  } catch (erreur) {
    return `Le paquet de synchronisation n'a pas pu être préparé (${causeDe(erreur)}).`;
  }
  const r = await p.enregistrer({ nomFichier: nomFichierPaquet(quand.getTime()), typeMime: TYPE_PAQUET, contenuBase64: texteEnBase64(texte), ouvrirApres: false });
  return r.ok ? texteMessageExport(suppressions, r.message) : r.message;
}

/**
 * Import packet: the sender's deletions first, then each table merged; records to add or replace
 * are written whole as they came. Conflicts found are returned for the pending list.
 */
export async function importerPaquet(p: { depot: DepotEnregistrements; texte: string; utilisateur: string }): Promise<{ message: string; conflits: Conflit[] }> {
  const lu = lirePaquet(p.texte);
  if (!lu) return { message: MESSAGE_PAQUET_INVALIDE, conflits: [] };
  const conflits: Conflit[] = [];
  try {
    const supprimes = lu.tombstones.length > 0 ? await p.depot.appliquerTombstones(lu.tombstones, p.utilisateur) : 0;
    let ajoutes = 0;
    let remplaces = 0;
    for (const { table, enregistrements } of lu.tables) {
      const fusion = fusionnerTable(await p.depot.lireTable(table), enregistrements, table);
      for (const e of fusion.ajoutes) await p.depot.ecrireLigne(table, e);
      for (const e of fusion.remplaces) await p.depot.ecrireLigne(table, e);
      ajoutes += fusion.ajoutes.length;
      remplaces += fusion.remplaces.length;
      conflits.push(...fusion.conflits);
    }
    return { message: texteMessageImport({ ajoutes, remplaces, supprimes, conflits: conflits.length }) + messageEcartes(lu.ecartes), conflits };
  } catch {
    return { message: MESSAGE_PAQUET_INVALIDE, conflits };
  }
}

/** Resolve conflict on the main device: the chosen side written whole above both versions, then journaled. */
export async function resoudreConflit(p: {
  depot: DepotEnregistrements;
  conflit: Conflit;
  choix: ChoixConflit;
  utilisateur: string;
  maintenant: () => Date;
  nouvelId: () => string;
}): Promise<Resultat<string>> {
  const { conflit, choix } = p;
  const enregistrement = enregistrementResolu(conflit, choix, p.maintenant().toISOString(), p.nouvelId());
  try {
    await p.depot.ecrireLigne(conflit.table, enregistrement);
    await p.depot.ajouterJournal(actionResolution(choix), `${conflit.table}:${conflit.id}`, `version=${versionResolue(conflit)}`, p.utilisateur);
    return succes(messageResolution(conflit, choix));
  } catch (erreur) {
    return echec(`Le conflit n'a pas pu être résolu (${causeDe(erreur)}) : réessayez.`);
  }
}
