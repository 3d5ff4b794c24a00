// The record store over the webview's IndexedDB (through `idb`). Write record (one record or a
// batch) and Delete records each run in one read-write transaction over the module tables they
// touch, `journal` and `meta`.
//
// Journal digests: inside a record transaction nothing may be awaited but IndexedDB requests
// (awaiting WebCrypto would let the transaction commit early), so there the digest is computed
// in script with @noble/hashes; it is small and fast. Appends outside a record transaction use
// WebCrypto where present. Every journal writer of this connection goes through one lock, so the
// chain head read by an append cannot move before the append is stored.

import { unwrap, wrap, type IDBPDatabase, type IDBPTransaction } from 'idb';

import { CATALOGUE, calculerChamps, type Enregistrement } from './catalogue';
import { ConflitEcriture, ErreurDepot, type DepotEnregistrements, type EntreeJournal, type OptionsEcriture, type Tombstone, type VerificationJournal } from './depot';
import { nouvelUuid } from './identifiants';
import { ACTIONS_JOURNAL, HASH_INITIAL, comparerOrdreChaine, entreeChainee, hacher, hacherSync, horodatageSuivant, texteChaine, verifierChaineSync } from './journal';
import {
  baseTenue,
  CLE_CONFLITS,
  CLE_OPS_APPLIQUEES,
  CLE_TOMBSTONES,
  MESSAGE_TABLE_INCONNUE,
  NOM_BASE,
  SCHEMA,
  VERSION_SCHEMA,
  causeDe,
  contenuSauvegarde,
  detailsRestauration,
  definitionTable,
  enIso,
  estTableModule,
  exempleCharge,
  fusionnerListeTombstones,
  idExemple,
  identifiantsEcriture,
  lireListeTombstones,
  noterOpAppliquee,
  optionsEcriture,
  planifierEcriture,
  retirerConflitsDe,
  retirerTombstone,
  type OptionsDepot,
} from './regles-depot';
import { creerCacheTables } from './cache-tables';
import { creerSuiviChangements } from './suivi-changements';
import {
  autreQue,
  CLE_COMPTEURS,
  CLE_PARAMETRE_STRUCTURE,
  demandeNumerotation,
  FactureNonSupprimable,
  fenetrePleine,
  plageALire,
  numerotationContinueDe,
  numeroterEcriture,
  suppressionInterdite,
  suppressionSurveillee,
  type DemandeNumerotation,
  type NumerosLus,
} from './numerotation';

export interface OptionsDepotIdb extends OptionsDepot {
  /** The IndexedDB factory (tests pass a fresh fake one); the browser's by default. */
  fabrique?: IDBFactory;
  nomBase?: string;
}

type Base = IDBPDatabase<unknown>;
// Typed as read-write so that one helper serves both modes; read-only bodies only read.
type Tx = IDBPTransaction<unknown, string[], 'readwrite'>;

/** Records written between two awaits of a restore. */
const LOT_RESTAURATION = 250;

const ECHEC_OUVERTURE = "Impossible d'ouvrir la base locale : ";
const ECHEC_ECRITURE = "Échec de l'écriture dans la base locale : ";
const ECHEC_LECTURE = 'Impossible de lire la base locale : ';

function creerSchema(base: IDBDatabase, transaction: IDBTransaction): void {
  for (const t of SCHEMA) {
    const store = base.objectStoreNames.contains(t.nom) ? transaction.objectStore(t.nom) : base.createObjectStore(t.nom, { keyPath: t.clePrimaire });
    for (const index of t.index) if (!store.indexNames.contains(index)) store.createIndex(index, index);
  }
}

function ouvrirBrut(fabrique: IDBFactory, nom: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let requete: IDBOpenDBRequest;
    try {
      requete = fabrique.open(nom, VERSION_SCHEMA);
    } catch (e) {
      reject(e);
      return;
    }
    requete.onupgradeneeded = () => {
      try {
        creerSchema(requete.result, requete.transaction!);
      } catch (e) {
        requete.transaction?.abort();
        reject(e);
      }
    };
    requete.onsuccess = () => resolve(requete.result);
    requete.onerror = () => reject(requete.error ?? new Error('erreur inconnue'));
    requete.onblocked = () => reject(new Error('la base est encore ouverte dans une autre fenêtre de l’application'));
  });
}

/** Opens (creating or upgrading) the store; rejects with an `ErreurDepot` naming the cause. */
export async function ouvrirDepotIdb(options: OptionsDepotIdb = {}): Promise<DepotEnregistrements> {
  const fabrique = options.fabrique ?? (globalThis as { indexedDB?: IDBFactory }).indexedDB;
  if (!fabrique) throw new ErreurDepot(`${ECHEC_OUVERTURE}le stockage IndexedDB n'est pas disponible sur cet appareil`, 'ouverture');
  let brute: IDBDatabase;
  try {
    brute = await ouvrirBrut(fabrique, options.nomBase ?? NOM_BASE);
  } catch (e) {
    throw new ErreurDepot(ECHEC_OUVERTURE + causeDe(e), 'ouverture');
  }
  // Let a newer version of the program upgrade the store instead of waiting on this connection.
  brute.onversionchange = () => brute.close();
  return creerDepotIdb(wrap(brute) as Base, options, options.nomBase ?? NOM_BASE);
}

/** Tells the other windows of the program (same origin) that this database was written. */
function canalEcritures(nomBase: string): BroadcastChannel | null {
  if (typeof BroadcastChannel !== 'function') return null;
  try {
    const canal = new BroadcastChannel(`${nomBase}:ecritures`);
    // Node's channel would keep a test process alive; browsers have no such method.
    (canal as BroadcastChannel & { unref?: () => void }).unref?.();
    return canal;
  } catch {
    return null;
  }
}

/**
 * The records a write names, per module table it touches; `valeurs`, filled in by the write
 * itself, is what it left stored (records written, ids deleted) for the table cache.
 */
type EcritsTable = { table: string; ids: readonly string[]; valeurs?: { ecrits: readonly Enregistrement[]; supprimes: readonly string[] } };
type Ecrits = readonly EcritsTable[];

/**
 * What a window tells the others after a write: the tables, and per module table written the ids
 * it wrote or deleted. The older form (one `table` with its `ids`) and a bare array (the tables
 * alone) are read as well.
 */
type MessageEcriture = { tables: string[]; ecrits?: { table: string; ids: string[] }[]; table?: string; ids?: string[] };

const listeIds = (ids: unknown): string[] | undefined => (Array.isArray(ids) && ids.every((id) => typeof id === 'string') ? ids : undefined);

function lireMessageEcriture(donnees: unknown): { tables: unknown; ecrits?: Ecrits } {
  if (Array.isArray(donnees) || typeof donnees !== 'object' || donnees === null) return { tables: donnees };
  const m = donnees as Partial<MessageEcriture>;
  const ecrits: EcritsTable[] = [];
  if (Array.isArray(m.ecrits))
    for (const e of m.ecrits as unknown[]) {
      if (typeof e !== 'object' || e === null) continue;
      const { table, ids } = e as Record<string, unknown>;
      const lus = listeIds(ids);
      if (typeof table === 'string' && lus) ecrits.push({ table, ids: lus });
    }
  const ids = listeIds(m.ids);
  if (typeof m.table === 'string' && ids) ecrits.push({ table: m.table, ids });
  return { tables: m.tables, ...(ecrits.length > 0 ? { ecrits } : {}) };
}

/** One record of a batch write, checked and given its id before the transaction opens. */
interface EcriturePreparee {
  table: string;
  enregistrement: Enregistrement;
  options: OptionsEcriture;
  id: string;
  op: string;
}

function creerDepotIdb(base: Base, options: OptionsDepot, nomBase: string): DepotEnregistrements {
  const maintenant = options.maintenant ?? (() => new Date());
  const nouvelId = options.nouvelId ?? (() => nouvelUuid());
  let fileJournal: Promise<unknown> = Promise.resolve();
  let generation = 0;
  // Per table; `toutes` counts the writes of another window that did not name their tables.
  const parTable = new Map<string, number>();
  let toutes = 0;
  const generationTable = (table: string) => toutes + (parTable.get(table) ?? 0);
  // The ids each module table's writes touched; another window's writes are not named.
  const suivi = creerSuiviChangements();
  /** The ids a write named for the table, all its entries together; undefined when it named none. */
  const idsDe = (ecrits: Ecrits | undefined, table: string): string[] | undefined => {
    const lus = ecrits?.filter((e) => e.table === table);
    return lus && lus.length > 0 ? lus.flatMap((e) => e.ids) : undefined;
  };
  const compter = (tables: unknown, ecrits?: Ecrits) => {
    generation++;
    if (!Array.isArray(tables)) {
      toutes++;
      for (const module of CATALOGUE) suivi.noter(module.table, generationTable(module.table), undefined);
      return;
    }
    for (const t of tables) {
      if (typeof t !== 'string') continue;
      parTable.set(t, (parTable.get(t) ?? 0) + 1);
      if (estTableModule(t)) suivi.noter(t, generationTable(t), idsDe(ecrits, t));
    }
  };
  const canal = canalEcritures(nomBase);
  if (canal)
    canal.onmessage = (e: MessageEvent) => {
      const { tables, ecrits } = lireMessageEcriture(e.data);
      compter(tables, ecrits);
    };

  const cache = creerCacheTables({
    generation: generationTable,
    changementsDepuis: (table, depuis) => suivi.depuis(table, depuis),
    lireTout: (table) => transaction([table], 'readonly', (tx) => tx.objectStore(table).getAll() as Promise<Enregistrement[]>),
    lireIds: (table, ids) =>
      transaction([table], 'readonly', async (tx) => {
        const store = tx.objectStore(table);
        const [lus, nombre] = await Promise.all([Promise.all(ids.map((id) => store.get(id) as Promise<Enregistrement | undefined>)), store.count()]);
        return { lus, nombre };
      }),
    compter: (table) => transaction([table], 'readonly', (tx) => tx.objectStore(table).count()),
  });

  /** Runs `travail` after every journal writer queued before it. */
  function sousVerrou<T>(travail: () => Promise<T>): Promise<T> {
    const suite = fileJournal.then(travail, travail);
    fileJournal = suite.catch(() => undefined);
    return suite;
  }

  function verifierTable(table: string, module = false): void {
    if (module ? !estTableModule(table) : !definitionTable(table)) throw new ErreurDepot(MESSAGE_TABLE_INCONNUE(table), 'refus');
  }

  /**
   * One transaction; resolves only once it has committed. On any failure it is aborted (nothing
   * of it stays) and the caller gets an `ErreurDepot`.
   */
  async function transaction<T>(tables: string[], mode: 'readonly' | 'readwrite', corps: (tx: Tx) => Promise<T>, ecrits?: Ecrits): Promise<T> {
    const prefixe = mode === 'readwrite' ? ECHEC_ECRITURE : ECHEC_LECTURE;
    const genre = mode === 'readwrite' ? 'ecriture' : 'lecture';
    let tx: Tx;
    try {
      tx = base.transaction(tables, mode) as unknown as Tx;
    } catch (e) {
      throw new ErreurDepot(prefixe + causeDe(e), genre);
    }
    const fin = tx.done;
    fin.catch(() => undefined);
    if (mode === 'readwrite') {
      // Counted once the transaction has ended, whichever way: a reader that saw the old
      // count before it began sees a new one after.
      const ecrit = (reussi: boolean) => {
        const parTableEcrite = [...new Set((ecrits ?? []).map((e) => e.table))];
        const avant = parTableEcrite.map(generationTable);
        compter(tables, ecrits);
        if (reussi)
          parTableEcrite.forEach((table, i) => {
            const lus = (ecrits ?? []).filter((e) => e.table === table);
            // A write whose values are not all known leaves the kept table to its next read.
            if (!lus.every((e) => e.valeurs)) return;
            cache.apresEcriture(table, avant[i]!, generationTable(table), lus.flatMap((e) => e.valeurs!.ecrits), lus.flatMap((e) => e.valeurs!.supprimes));
          });
        try {
          const message: MessageEcriture = { tables: [...tables], ...(ecrits ? { ecrits: ecrits.map((e) => ({ table: e.table, ids: [...e.ids] })) } : {}) };
          canal?.postMessage(message);
        } catch {
          // A closed channel: this window still counts its own writes.
        }
      };
      void fin.then(
        () => ecrit(true),
        () => ecrit(false),
      );
    }
    try {
      const resultat = await corps(tx);
      await fin;
      return resultat;
    } catch (e) {
      try {
        tx.abort();
      } catch {
        // Already aborted by the failed request.
      }
      if (e instanceof ErreurDepot) throw e;
      throw new ErreurDepot(prefixe + causeDe(tx.error ?? e), genre);
    }
  }

  async function teteJournal(tx: Tx): Promise<EntreeJournal | undefined> {
    const curseur = await tx.objectStore('journal').index('horodatage').openCursor(null, 'prev');
    return curseur?.value as EntreeJournal | undefined;
  }

  /** Appends inside a record transaction: digest in script, no await outside IndexedDB. */
  async function ajouterDansTransaction(tx: Tx, utilisateur: string, action: string, cible: string, details: string): Promise<EntreeJournal> {
    const precedente = await teteJournal(tx);
    const entree = entreeChainee(
      { id: nouvelId(), horodatage: horodatageSuivant(maintenant(), precedente?.horodatage), utilisateur, action, cible, details },
      precedente,
      hacherSync,
    );
    await tx.objectStore('journal').add(entree);
    return entree;
  }

  async function tombstonesDe(tx: Tx): Promise<Tombstone[]> {
    const ligne = (await tx.objectStore('meta').get(CLE_TOMBSTONES)) as { valeur?: unknown } | undefined;
    return lireListeTombstones(ligne?.valeur);
  }

  async function noterOpDans(tx: Tx, op: string): Promise<void> {
    const ligne = (await tx.objectStore('meta').get(CLE_OPS_APPLIQUEES)) as { valeur?: unknown } | undefined;
    await tx.objectStore('meta').put({ cle: CLE_OPS_APPLIQUEES, valeur: noterOpAppliquee(ligne?.valeur, op) });
  }

  /**
   * The numbers of the table's other records that the record's numbering must know, read in the
   * write's transaction: the number to check, then the numbers just above the series' counter
   * (the whole series only when this device has no counter for it yet).
   */
  async function numerosDans(tx: Tx, table: string, id: string, nouveau: Enregistrement, demande: DemandeNumerotation): Promise<NumerosLus> {
    const index = tx.objectStore(table).index(demande.numerotation.champ);
    const formation = nouveau['est_formation'] === true;
    const autres = autreQue(id, formation);
    const numerosDe = (lignes: unknown) => (lignes as Enregistrement[]).filter(autres).map((e) => e[demande.numerotation.champ]);
    const compteurs = ((await tx.objectStore('meta').get(CLE_COMPTEURS)) as { valeur?: unknown } | undefined)?.valeur;
    const numeroPris = demande.aVerifier !== undefined && (numerosDe(await index.getAll(demande.aVerifier)).length > 0);
    if (demande.aVerifier !== undefined && !numeroPris) return { compteurs, numerosSerie: [], numeroPris };
    const plage = plageALire(demande, compteurs, formation);
    if (plage) {
      const proches = numerosDe(await index.getAll(IDBKeyRange.bound(plage.debut, plage.fin)));
      if (!fenetrePleine(plage, proches)) return { compteurs, numerosSerie: proches, numeroPris };
    }
    const serie = numerosDe(await index.getAll(IDBKeyRange.bound(demande.debutSerie, `${demande.debutSerie}\uffff`)));
    return { compteurs, numerosSerie: serie, numeroPris };
  }

  /**
   * Writes one record inside a record transaction: stamped, numbered, its tombstone dropped and
   * its journal entry appended. Throws (the caller aborts) on a conflict.
   */
  async function ecrireDans(tx: Tx, { table, enregistrement, options, id, op }: EcriturePreparee, utilisateur: string): Promise<Enregistrement> {
    const store = tx.objectStore(table);
    const stocke = (await store.get(id)) as Enregistrement | undefined;
    const quand = maintenant();
    const plan = planifierEcriture(stocke, enregistrement, { id, op }, options, enIso(quand));
    if (plan.genre === 'rejeu') return plan.stocke;
    if (plan.genre === 'conflit') throw new ConflitEcriture(table, id, stocke);
    let nouveau = plan.nouveau;
    const demande = demandeNumerotation(table, nouveau, stocke, quand);
    if (demande) {
      const lus = await numerosDans(tx, table, id, nouveau, demande);
      const numerote = numeroterEcriture(demande, nouveau, stocke, lus, options.recu ? { op: nouvelId(), maintenant: enIso(quand) } : undefined);
      nouveau = numerote.enregistrement;
      if (numerote.compteurs) await tx.objectStore('meta').put({ cle: CLE_COMPTEURS, valeur: numerote.compteurs });
    }
    await store.put(nouveau);
    if (!options.formation) {
      const reste = retirerTombstone(await tombstonesDe(tx), table, id);
      if (reste) await tx.objectStore('meta').put({ cle: CLE_TOMBSTONES, valeur: reste });
      await ajouterDansTransaction(tx, utilisateur, plan.action, `${table}:${id}`, `version=${String(nouveau['version_enregistrement'])}`);
    }
    if (options.noterOp) await noterOpDans(tx, options.noterOp);
    if (options.conflitResolu) {
      const ligne = (await tx.objectStore('meta').get(CLE_CONFLITS)) as { valeur?: unknown } | undefined;
      const reste = retirerConflitsDe(ligne?.valeur, table, id);
      if (reste) await tx.objectStore('meta').put({ cle: CLE_CONFLITS, valeur: reste });
    }
    return nouveau;
  }

  async function lireValeur<T>(table: 'parametres' | 'meta', cle: string): Promise<T | undefined> {
    const ligne = await transaction([table], 'readonly', (tx) => tx.objectStore(table).get(cle) as Promise<{ valeur?: T } | undefined>);
    return ligne?.valeur;
  }

  async function ecrireValeur(table: 'parametres' | 'meta', cle: string, valeur: unknown): Promise<void> {
    await transaction([table], 'readwrite', async (tx) => {
      await tx.objectStore(table).put({ cle, valeur });
    });
  }

  const depot: DepotEnregistrements = {
    async ecrireEnregistrement(table, enregistrement, utilisateur, choix) {
      const [ecrit] = await depot.ecrireLot([{ table, enregistrement, options: optionsEcriture(choix) }], utilisateur);
      return ecrit!;
    },

    async ecrireLot(ecritures, utilisateur) {
      const preparees: EcriturePreparee[] = ecritures.map(({ table, enregistrement, options }) => {
        verifierTable(table, true);
        return { table, enregistrement, options: optionsEcriture(options), ...identifiantsEcriture(enregistrement, nouvelId) };
      });
      if (preparees.length === 0) return [];
      const tables = [...new Set(preparees.map((p) => p.table))];
      const ecrits: EcritsTable[] = tables.map((table) => ({ table, ids: preparees.filter((p) => p.table === table).map((p) => p.id) }));
      const valeurs = new Map(tables.map((table) => [table, [] as Enregistrement[]]));
      return sousVerrou(() =>
        transaction([...tables, 'journal', 'meta'], 'readwrite', async (tx) => {
          const resultats: Enregistrement[] = [];
          // Each record sees the ones written before it (counters, journal head, tombstones).
          for (const p of preparees) {
            const ecrit = await ecrireDans(tx, p, utilisateur);
            valeurs.get(p.table)!.push(ecrit);
            resultats.push(ecrit);
          }
          for (const e of ecrits) e.valeurs = { ecrits: valeurs.get(e.table)!, supprimes: [] };
          return resultats;
        }, ecrits),
      );
    },

    async supprimerEnregistrements(table, ids, utilisateur, options = {}) {
      verifierTable(table, true);
      if (ids.length === 0) return 0;
      const surveillee = suppressionSurveillee(table);
      const ecrits: Ecrits = [{ table, ids, valeurs: { ecrits: [], supprimes: ids } }];
      return sousVerrou(() =>
        transaction([table, 'journal', 'meta', ...(surveillee ? ['parametres'] : [])], 'readwrite', async (tx) => {
          const quand = enIso(maintenant());
          const store = tx.objectStore(table);
          if (surveillee && numerotationContinueDe(((await tx.objectStore('parametres').get(CLE_PARAMETRE_STRUCTURE)) as { valeur?: unknown } | undefined)?.valeur)) {
            const gardees: string[] = [];
            for (const id of ids) if (suppressionInterdite(table, (await store.get(id)) as Enregistrement | undefined)) gardees.push(id);
            if (gardees.length > 0) throw new FactureNonSupprimable(gardees);
          }
          for (const id of ids) {
            const attendu = options.opPrecedents?.[id];
            if (attendu === undefined) continue;
            const stocke = (await store.get(id)) as Enregistrement | undefined;
            if (!baseTenue(stocke, { opPrecedent: attendu })) throw new ConflitEcriture(table, id, stocke);
          }
          for (const id of ids) await store.delete(id);
          if (options.noterOp) await noterOpDans(tx, options.noterOp);
          const liste = fusionnerListeTombstones(
            await tombstonesDe(tx),
            ids.map((id) => ({ table, id, deleted_at: quand, deleted_by: utilisateur })),
          );
          await tx.objectStore('meta').put({ cle: CLE_TOMBSTONES, valeur: liste });
          await ajouterDansTransaction(tx, utilisateur, ACTIONS_JOURNAL.SUPPRESSION_GROUPEE, table, `nb=${ids.length}`);
          return ids.length;
        }, ecrits),
      );
    },

    async chargerExemples(utilisateur) {
      // Whole tables change: the kept copies go (their counts would make the next read take them anyway).
      cache.oublier();
      const quand = enIso(maintenant());
      let nombre = 0;
      for (const module of CATALOGUE) {
        nombre += await transaction([module.table], 'readwrite', async (tx) => {
          const store = tx.objectStore(module.table);
          let crees = 0;
          for (let i = 0; i < module.exemples.length; i++) {
            const id = idExemple(module.id, i + 1);
            if ((await store.count(id)) > 0) continue;
            await store.put(exempleCharge(module.exemples[i]!, (e) => calculerChamps(module, e), id, quand));
            crees++;
          }
          return crees;
        });
      }
      await depot.ajouterJournal(ACTIONS_JOURNAL.GENERATION_EXEMPLES, 'tous_modules', `nb=${nombre}`, utilisateur);
      return nombre;
    },

    async effacerExemples(utilisateur) {
      cache.oublier();
      let nombre = 0;
      for (const module of CATALOGUE) {
        nombre += await transaction([module.table], 'readwrite', async (tx) => {
          const store = tx.objectStore(module.table);
          let effaces = 0;
          for (const e of (await store.getAll()) as Enregistrement[]) {
            if (e['est_exemple'] !== true) continue;
            await store.delete(e['id'] as string);
            effaces++;
          }
          return effaces;
        });
      }
      await depot.ajouterJournal(ACTIONS_JOURNAL.EFFACEMENT_EXEMPLES, 'tous_modules', `nb=${nombre}`, utilisateur);
      return nombre;
    },

    async remplacerTablesSauvegarde(texteClair, utilisateur, avancer) {
      const { tables, structure } = contenuSauvegarde(texteClair);
      const total = tables.reduce((n, t) => n + t.enregistrements.length, 0);
      const portee = [...tables.map((t) => t.table), 'parametres', 'journal'];
      cache.oublier();
      return sousVerrou(() =>
        transaction(portee, 'readwrite', async (tx) => {
          let lignes = 0;
          for (const { table, enregistrements } of tables) {
            const store = tx.objectStore(table);
            await store.clear();
            // Requests go out in batches on the bare store (no promise per record): the page
            // keeps drawing between batches, and a request that fails aborts the whole transaction.
            const brut = unwrap(store) as IDBObjectStore;
            for (let debut = 0; debut < enregistrements.length; debut += LOT_RESTAURATION) {
              let dernier: IDBRequest | undefined;
              const fin = Math.min(enregistrements.length, debut + LOT_RESTAURATION);
              for (let i = debut; i < fin; i++) dernier = brut.put(enregistrements[i]);
              const requete = dernier;
              if (!requete) continue;
              await new Promise<void>((ok, ko) => {
                requete.onsuccess = () => ok();
                requete.onerror = () => ko(requete.error ?? new Error('écriture refusée'));
              });
              avancer?.((lignes + fin) / total);
            }
            lignes += enregistrements.length;
          }
          if (structure) await tx.objectStore('parametres').put({ cle: 'structure', valeur: structure });
          await ajouterDansTransaction(tx, utilisateur, ACTIONS_JOURNAL.RESTAURATION_SAUVEGARDE, 'base_locale', detailsRestauration(tables.length, lignes));
          return { tablesRestaurees: tables.length, lignesRestaurees: lignes, ...(structure ? { structure } : {}) };
        }),
      );
    },

    lireTombstones() {
      return transaction(['meta'], 'readonly', tombstonesDe);
    },

    fusionnerTombstones(liste) {
      const ajouts = lireListeTombstones(liste);
      return transaction(['meta'], 'readwrite', async (tx) => {
        const fusion = fusionnerListeTombstones(await tombstonesDe(tx), ajouts);
        await tx.objectStore('meta').put({ cle: CLE_TOMBSTONES, valeur: fusion });
        return fusion;
      });
    },

    async appliquerTombstones(liste, utilisateur) {
      const recues = lireListeTombstones(liste);
      if (recues.length === 0) return 0;
      let nombre = 0;
      for (const t of recues) {
        if (!estTableModule(t.table) || t.id === '') continue;
        nombre += await transaction([t.table], 'readwrite', async (tx) => {
          const store = tx.objectStore(t.table);
          if ((await store.count(t.id)) === 0) return 0;
          await store.delete(t.id);
          return 1;
        }, [{ table: t.table, ids: [t.id], valeurs: { ecrits: [], supprimes: [t.id] } }]);
      }
      await depot.fusionnerTombstones(recues);
      if (nombre > 0) await depot.ajouterJournal(ACTIONS_JOURNAL.SYNC_TOMBSTONES, 'sync_locale', `nb=${nombre}`, utilisateur);
      return nombre;
    },

    ajouterJournal(action, cible, details, utilisateur) {
      return sousVerrou(async () => {
        // Another connection (a second window) may append between the read and the write:
        // the write re-reads the head and starts over when it has moved.
        for (let essai = 0; ; essai++) {
          const precedente = await transaction(['journal'], 'readonly', teteJournal);
          const nouvelle = { id: nouvelId(), horodatage: horodatageSuivant(maintenant(), precedente?.horodatage), utilisateur, action, cible, details };
          const hash = await hacher(texteChaine({ ...nouvelle, hash_precedent: precedente?.hash_courant ?? HASH_INITIAL }));
          const entree = entreeChainee(nouvelle, precedente, () => hash);
          const ecrite = await transaction(['journal'], 'readwrite', async (tx) => {
            const tete = await teteJournal(tx);
            if (tete?.id !== precedente?.id || tete?.hash_courant !== precedente?.hash_courant) return false;
            await tx.objectStore('journal').add(entree);
            return true;
          });
          if (ecrite) return entree;
          if (essai >= 20) throw new ErreurDepot(`${ECHEC_ECRITURE}le journal change sans cesse`, 'ecriture');
        }
      });
    },

    async verifierJournal(): Promise<VerificationJournal> {
      // The store read in key order and sorted here is faster than a read through the index.
      const entrees = await transaction(['journal'], 'readonly', (tx) => tx.objectStore('journal').getAll() as Promise<EntreeJournal[]>);
      entrees.sort(comparerOrdreChaine);
      // Digests in script: measured on Chromium, 10,000 WebCrypto digests awaited together take
      // about six times longer than hashing them in script, and phones have no WebCrypto anyway.
      return verifierChaineSync(entrees);
    },

    dernieresEntreesJournal(nombre) {
      return transaction(['journal'], 'readonly', async (tx) => {
        const entrees: EntreeJournal[] = [];
        if (nombre <= 0) return entrees;
        let curseur = await tx.objectStore('journal').index('horodatage').openCursor(null, 'prev');
        while (curseur && entrees.length < nombre) {
          entrees.push(curseur.value as EntreeJournal);
          curseur = await curseur.continue();
        }
        return entrees;
      });
    },

    async lireTable<T = Enregistrement>(table: string) {
      verifierTable(table);
      if (estTableModule(table)) return cache.lire(table) as Promise<T[]>;
      return transaction([table], 'readonly', (tx) => tx.objectStore(table).getAll() as Promise<T[]>);
    },

    async lireEnregistrement<T = Enregistrement>(table: string, cle: string) {
      verifierTable(table);
      return transaction([table], 'readonly', (tx) => tx.objectStore(table).get(cle) as Promise<T | undefined>);
    },

    async ecrireLigne(table, valeur) {
      verifierTable(table);
      await transaction([table], 'readwrite', async (tx) => {
        await tx.objectStore(table).put(valeur);
      });
    },

    async supprimerLigne(table, cle) {
      verifierTable(table);
      await transaction([table], 'readwrite', async (tx) => {
        await tx.objectStore(table).delete(cle);
      });
    },

    async modifierLigne(table, cle, membres) {
      verifierTable(table);
      return transaction([table], 'readwrite', async (tx) => {
        const magasin = tx.objectStore(table);
        const stockee = (await magasin.get(cle)) as Record<string, unknown> | undefined;
        if (!stockee) return undefined;
        const nouvelle = { ...stockee, ...membres };
        await magasin.put(nouvelle);
        return nouvelle;
      });
    },

    async ajouterLigneSiTableVide(table, valeur) {
      verifierTable(table);
      return transaction([table], 'readwrite', async (tx) => {
        const magasin = tx.objectStore(table);
        if ((await magasin.count()) > 0) return false;
        await magasin.add(valeur);
        return true;
      });
    },

    lireParametre: <T = unknown>(cle: string) => lireValeur<T>('parametres', cle),
    ecrireParametre: (cle, valeur) => ecrireValeur('parametres', cle, valeur),
    ecrireParametreJournalise(cle, valeur, { action, cible, details }, utilisateur) {
      return sousVerrou(() =>
        transaction(['parametres', 'journal'], 'readwrite', async (tx) => {
          await tx.objectStore('parametres').put({ cle, valeur });
          return ajouterDansTransaction(tx, utilisateur, action, cible, details);
        }),
      );
    },
    lireMeta: <T = unknown>(cle: string) => lireValeur<T>('meta', cle),
    ecrireMeta: (cle, valeur) => ecrireValeur('meta', cle, valeur),

    generationEcritures(table?: string) {
      return table === undefined ? generation : generationTable(table);
    },

    changementsDepuis(table, depuis) {
      return suivi.depuis(table, depuis);
    },

    tableGardee(table) {
      return estTableModule(table) ? cache.gardee(table) : undefined;
    },

    fermer() {
      cache.oublier();
      canal?.close();
      base.close();
    },
  };
  return depot;
}
