// Packet export and import and conflict resolution on the main device: the steps between the
// dialogs and the record store. No DOM: files leave through the save-file operation handed in.

import { CATALOGUE, trouverModuleParTable, type Enregistrement } from '../records/catalogue';
import type { DepotEnregistrements, Tombstone } from '../records/depot';
import { changementNumero, CLE_PARAMETRE_STRUCTURE, messageRenumerotes, numerotationContinueDe, STATUT_ANNULEE, suppressionInterdite } from '../records/numerotation';
import { causeDe } from '../records/regles-depot';
import { octetsVersHex } from '../access/secret';
import { texteEnBase64, type DemandeEnregistrement, type ResultatEnregistrement } from '../platform/enregistrer-fichier';
import { echec, succes, type Resultat } from '../platform/resultat';
import { actionResolution, conflitSuppressionPaquet, enregistrementResolu, fusionnerTable, messageResolution, versionResolue, type ChoixConflit, type Conflit } from './fusion';
import { construirePaquet, lirePaquet, MESSAGE_PAQUET_INVALIDE, nomFichierPaquet, texteMessageExport, texteMessageImport, TYPE_PAQUET } from './paquet';
import { messageEcartes } from './validation';
import { garderConflits, oublierConflitStocke } from './conflits';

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
 * Import packet: the sender's deletions first — except over a local edit made after the
 * deletion, which becomes a conflict — then each table merged: a record this device deleted
 * after the sender's last edit stays deleted. Records to add or replace go through the store's
 * record write as they came (their version, dates and `op_uuid` kept), each with its journal
 * entry. Conflicts found are kept in the store's pending list and returned.
 */
export async function importerPaquet(p: { depot: DepotEnregistrements; texte: string; utilisateur: string }): Promise<{ message: string; conflits: Conflit[] }> {
  const lu = lirePaquet(p.texte);
  if (!lu) return { message: MESSAGE_PAQUET_INVALIDE, conflits: [] };
  const conflits: Conflit[] = [];
  try {
    const locaux = new Map<string, Enregistrement[]>();
    const lireLocaux = async (table: string) => {
      let l = locaux.get(table);
      if (!l) locaux.set(table, (l = await p.depot.lireTable(table)));
      return l;
    };
    const aAppliquer: Tombstone[] = [];
    const aAnnuler: { table: string; local: Enregistrement }[] = [];
    const numerotationContinue = numerotationContinueDe(await p.depot.lireParametre(CLE_PARAMETRE_STRUCTURE));
    for (const t of lu.tombstones) {
      const local = trouverModuleParTable(t.table) ? (await lireLocaux(t.table)).find((e) => e['id'] === t.id) : undefined;
      const conflit = local ? conflitSuppressionPaquet(local, t) : undefined;
      if (conflit) conflits.push(conflit);
      // Continuous numbering: an invoice deleted on another device is cancelled here, never deleted.
      else if (numerotationContinue && local && suppressionInterdite(t.table, local)) aAnnuler.push({ table: t.table, local });
      else aAppliquer.push(t);
    }
    const supprimes = aAppliquer.length > 0 ? await p.depot.appliquerTombstones(aAppliquer, p.utilisateur) : 0;
    for (const { table, local } of aAnnuler) {
      if (local['statut'] !== STATUT_ANNULEE) await p.depot.ecrireEnregistrement(table, { id: local['id'], statut: STATUT_ANNULEE }, p.utilisateur);
    }
    locaux.clear();
    const tombstonesLocales = await p.depot.lireTombstones();
    let ajoutes = 0;
    let remplaces = 0;
    const renumerotes: { avant: string; apres: string }[] = [];
    for (const { table, enregistrements } of lu.tables) {
      const fusion = fusionnerTable(await p.depot.lireTable(table), enregistrements, table, tombstonesLocales);
      for (const e of [...fusion.ajoutes, ...fusion.remplaces]) {
        const ecrit = await p.depot.ecrireEnregistrement(table, e, p.utilisateur, { recu: true });
        const changement = changementNumero(table, e, ecrit);
        if (changement?.raison === 'doublon') renumerotes.push(changement);
      }
      ajoutes += fusion.ajoutes.length;
      remplaces += fusion.remplaces.length;
      conflits.push(...fusion.conflits);
    }
    await garderConflits(p.depot, conflits);
    const numeros = renumerotes.length > 0 ? ` ${messageRenumerotes(renumerotes)}` : '';
    return { message: texteMessageImport({ ajoutes, remplaces, supprimes, conflits: conflits.length }) + messageEcartes(lu.ecartes) + numeros, conflits };
  } catch {
    return { message: MESSAGE_PAQUET_INVALIDE, conflits };
  }
}

/**
 * Resolve conflict on the main device, through the store's record write: the chosen side written
 * whole above both versions with its journal entry, the pending conflict dropped, all in one
 * transaction. A chosen deletion deletes the record (its tombstone goes to the phones and
 * packets too).
 */
export async function resoudreConflit(p: {
  depot: DepotEnregistrements;
  conflit: Conflit;
  choix: ChoixConflit;
  utilisateur: string;
  maintenant: () => Date;
  nouvelId: () => string;
}): Promise<Resultat<string>> {
  const { conflit, choix } = p;
  const supprime = choix === 'local' ? conflit.supprimeLocal : conflit.supprimeDistant;
  try {
    if (supprime) {
      await p.depot.supprimerEnregistrements(conflit.table, [conflit.id], p.utilisateur);
      await oublierConflitStocke(p.depot, conflit);
    } else {
      const choisi = enregistrementResolu(conflit, choix, p.maintenant().toISOString(), p.nouvelId());
      await p.depot.ecrireEnregistrement(conflit.table, choisi, p.utilisateur, {
        versionAuDessusDe: versionResolue(conflit) - 1,
        action: actionResolution(choix),
        conflitResolu: true,
      });
    }
    return succes(messageResolution(conflit, choix));
  } catch (erreur) {
    return echec(`Le conflit n'a pas pu être résolu (${causeDe(erreur)}) : réessayez.`);
  }
}
