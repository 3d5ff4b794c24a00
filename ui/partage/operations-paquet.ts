// Packet export and import and conflict resolution on the main device: the steps between the
// dialogs and the record store. No DOM: files leave through the save-file operation handed in.

import { CATALOGUE, type Enregistrement } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import { causeDe } from '../records/regles-depot';
import { octetsVersHex } from '../access/secret';
import { texteEnBase64, type DemandeEnregistrement, type ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { echec, succes, type Resultat } from '../platform/resultat';
import { actionResolution, enregistrementResolu, fusionnerTable, messageResolution, versionResolue, type ChoixConflit, type Conflit } from './fusion';
import { construirePaquet, lirePaquet, MESSAGE_PAQUET_INVALIDE, nomFichierPaquet, texteMessageExport, texteMessageImport, TYPE_PAQUET } from './paquet';
import { messageEcartes } from './validation';

export type Enregistreur = (demande: DemandeEnregistrement) => Promise<ResultatEnregistrement>;

export async function lireTablesModules(depot: DepotEnregistrements): Promise<Map<string, Enregistrement[]>> {
  const tables = new Map<string, Enregistrement[]>();
  for (const m of CATALOGUE) tables.set(m.table, await depot.lireTable(m.table));
  return tables;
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
