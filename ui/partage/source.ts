// Where the module screen reads and writes records: the local record store (Write record and
// Delete records), or, on a secondary device outside training mode, the LAN snapshot's tables
// with changes sent as mutations to the main device. Every failure comes back as a French
// message; nothing is thrown to the screen.

import type { Enregistrement } from '../records/catalogue';
import { ConflitEcriture, type DepotEnregistrements } from '../records/depot';
import { nouvelUuid } from '../records/identifiants';
import { changementNumero, estProvisoire, MESSAGE_NUMERO_PROVISOIRE, messageNumero, numerotationDe } from '../records/numerotation';
import { tamponnerEnregistrement } from '../records/regles-depot';
import { garderConflits } from './conflits';
import type { Conflit } from './fusion';
import type { Mutation, MutationSimple } from './mutation';

/** Loaded order: newest change first (text comparison of `modifie_le`). */
export function ordreChargement(enregistrements: readonly Readonly<Enregistrement>[]): Readonly<Enregistrement>[] {
  const cles = enregistrements.map((e) => (typeof e['modifie_le'] === 'string' ? e['modifie_le'] : ''));
  return enregistrements
    .map((_, i) => i)
    .sort((a, b) => (cles[a]! < cles[b]! ? 1 : cles[a]! > cles[b]! ? -1 : a - b))
    .map((i) => enregistrements[i]!);
}

/** A change as the module screen of a phone sends it. */
export type MutationExterne = Mutation;

/** Outcome of a mutation as the secondary-device client reports it. */
export interface IssueMutation {
  ok?: boolean;
  conflit?: boolean;
  horsLigne?: boolean;
  record?: Enregistrement;
  /** A batch's records, in the order of its parts (null for a deletion). */
  records?: (Enregistrement | null)[];
  /** A batch of which only the first parts were taken (a LAN server without batches). */
  partiel?: boolean;
  message?: string;
}

export interface OptionsEnvoi {
  /**
   * A conflict is only reported to the caller: no conflict to settle is kept for it (a payment
   * made over a stale copy is not taken, and must not be pushed over the other one later).
   */
  sansConflit?: boolean;
}

export type EnvoiMutation = (mutation: MutationExterne, options?: OptionsEnvoi) => Promise<IssueMutation>;

export type TablesExternes = Readonly<Record<string, readonly unknown[] | undefined>>;

/** A failure's message may be empty: the caller then shows its own default text. */
/** A number the store gave or changed at the save, with the sentence that says so. */
export type NumeroDonne = NonNullable<ReturnType<typeof changementNumero>> & { message: string };

export type IssueEcriture =
  | { ok: true; enregistrement: Enregistrement; message?: string; numero?: NumeroDonne }
  | { ok: false; conflit: boolean; message: string };

export type IssueSuppression = { ok: true; nombre: number } | { ok: false; message: string };

export interface SourceEnregistrements {
  /** Records of a table for this screen (training flag applied), newest change first. */
  lire(table: string): Promise<Enregistrement[]>;
  /** Saves one record; `versionBase` is the edited record's stored version (none for a new one). */
  enregistrer(table: string, enregistrement: Enregistrement, versionBase: number | null): Promise<IssueEcriture>;
  supprimer(table: string, ids: readonly string[]): Promise<IssueSuppression>;
}

export const MESSAGES_SOURCE = Object.freeze({
  conflit: 'Conflit détecté : choisissez la version dans la fenêtre de résolution.',
  horsLigne: 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.',
  refuse: "Enregistrement refusé par l'appareil maître.",
  suppressionRefusee: "Suppression refusée par l'appareil maître.",
  baseAbsente: 'La base locale est indisponible sur cet appareil.',
});

function messageErreur(erreur: unknown, defaut: string): string {
  const texte = erreur instanceof Error ? erreur.message : typeof erreur === 'string' ? erreur : '';
  return texte.trim() !== '' ? texte : defaut;
}

const estObjet = (v: unknown): v is Enregistrement => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * The local record store, with the acting user and the training flag. An edit is written only
 * over the version it started from: when the stored record moved on meanwhile (a change pulled
 * from a phone, another window), nothing is written: the conflict (this computer's version
 * against the stored one) is kept in the store's pending list, then given to `surConflit`.
 */
export function sourceLocale(
  depot: DepotEnregistrements,
  utilisateur: string,
  formation: boolean,
  surConflit?: (conflit: Conflit) => void | Promise<void>,
): SourceEnregistrements {
  return {
    async lire(table) {
      const lignes = await depot.lireTable(table);
      return ordreChargement(lignes.filter((e) => estObjet(e) && (e['est_formation'] === true) === formation)) as Enregistrement[];
    },
    async enregistrer(table, enregistrement, versionBase) {
      try {
        const ecrit = await depot.ecrireEnregistrement(table, enregistrement, utilisateur, { formation, versionBase });
        const changement = changementNumero(table, enregistrement, ecrit);
        const message = messageNumero(table, enregistrement, ecrit);
        return { ok: true, enregistrement: ecrit, ...(changement && message ? { numero: { ...changement, message } } : {}) };
      } catch (erreur) {
        if (erreur instanceof ConflitEcriture) {
          const local: Enregistrement = { ...(erreur.stocke ?? {}), ...enregistrement, id: erreur.id };
          const conflit: Conflit = { table, id: erreur.id, local, distant: erreur.stocke ?? { id: erreur.id }, source: 'local', ...(erreur.stocke ? {} : { supprimeDistant: true }) };
          try {
            await garderConflits(depot, [conflit]);
            await surConflit?.(conflit);
          } catch (e) {
            return { ok: false, conflit: false, message: messageErreur(e, '') };
          }
          return { ok: false, conflit: true, message: MESSAGES_SOURCE.conflit };
        }
        return { ok: false, conflit: false, message: messageErreur(erreur, '') };
      }
    },
    async supprimer(table, ids) {
      try {
        return { ok: true, nombre: await depot.supprimerEnregistrements(table, ids, utilisateur) };
      } catch (erreur) {
        return { ok: false, message: messageErreur(erreur, '') };
      }
    },
  };
}

export interface OptionsSourceExterne {
  maintenant?: () => Date;
  nouvelId?: () => string;
}

const texteNonVide = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);

/**
 * A phone's save of a record as an upsert: stamped over the copy the phone shows (version above
 * the base, new `op_uuid`), with the `op_uuid` of that copy as what it replaces. `affiche`: that
 * copy, when there is one.
 */
export function preparerUpsert(
  tables: TablesExternes,
  table: string,
  enregistrement: Enregistrement,
  versionBase: number | null,
  options: Required<OptionsSourceExterne>,
): { mutation: MutationSimple & { type: 'upsert' }; affiche: Enregistrement | undefined } {
  const base = versionBase ?? 0;
  const id = texteNonVide(enregistrement['id']) ?? options.nouvelId();
  const op = texteNonVide(enregistrement['op_uuid']) ?? options.nouvelId();
  const affiche = (tables[table] ?? []).find((e): e is Enregistrement => estObjet(e) && e['id'] === id);
  const record = tamponnerEnregistrement(affiche, { ...enregistrement, id }, { id, op, maintenant: options.maintenant().toISOString(), formation: false, versionAuDessusDe: base });
  const precedent = texteNonVide(affiche?.['op_uuid']);
  return { mutation: { op_uuid: op, type: 'upsert', table, record, base_version: base, ...(precedent ? { op_precedent: precedent } : {}) }, affiche };
}

/** Secondary device: the snapshot's tables, and mutations sent to the main device. */
export function sourceExterne(tables: TablesExternes, envoyer: EnvoiMutation, options: OptionsSourceExterne = {}): SourceEnregistrements {
  const maintenant = options.maintenant ?? (() => new Date());
  const nouvelId = options.nouvelId ?? (() => nouvelUuid());
  const texte = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);

  async function envoyerSansRejet(mutation: MutationExterne): Promise<IssueMutation> {
    try {
      const issue = await envoyer(mutation);
      return estObjet(issue) ? issue : {};
    } catch (erreur) {
      return { ok: false, message: messageErreur(erreur, '') };
    }
  }

  return {
    async lire(table) {
      const lignes = tables[table];
      if (!Array.isArray(lignes)) return [];
      return ordreChargement(lignes.filter((e): e is Enregistrement => estObjet(e) && e['est_formation'] !== true)) as Enregistrement[];
    },
    async enregistrer(table, enregistrement, versionBase) {
      const { mutation } = preparerUpsert(tables, table, enregistrement, versionBase, { maintenant, nouvelId });
      const record = mutation.record;
      const issue = await envoyerSansRejet(mutation);
      const message = texte(issue.message);
      if (issue.conflit) return { ok: false, conflit: true, message: message ?? MESSAGES_SOURCE.conflit };
      if (issue.horsLigne) return { ok: true, enregistrement: record, message: message ?? MESSAGES_SOURCE.horsLigne };
      if (issue.ok) {
        const provisoire = numerotationDe(table) !== undefined && estProvisoire(record[numerotationDe(table)!.champ]);
        const texteFinal = message ?? (provisoire ? MESSAGE_NUMERO_PROVISOIRE : undefined);
        return { ok: true, enregistrement: estObjet(issue.record) ? issue.record : record, ...(texteFinal ? { message: texteFinal } : {}) };
      }
      return { ok: false, conflit: false, message: message ?? MESSAGES_SOURCE.refuse };
    },
    async supprimer(table, ids) {
      for (const id of ids) {
        const issue = await envoyerSansRejet({ op_uuid: nouvelId(), type: 'delete', table, id });
        if (!issue.ok && !issue.horsLigne) return { ok: false, message: texte(issue.message) ?? MESSAGES_SOURCE.suppressionRefusee };
      }
      return { ok: true, nombre: ids.length };
    },
  };
}
