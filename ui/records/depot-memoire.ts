// In-memory record store: the same contract as the IndexedDB store, for tests and for screens
// built before a browser is at hand. Values are copied in and out as IndexedDB does, and a
// write that fails changes nothing.

import { CATALOGUE, calculerChamps, type Enregistrement } from './catalogue';
import { ConflitEcriture, ErreurDepot, type DepotEnregistrements, type EntreeJournal, type OptionsEcriture, type Tombstone, type VerificationJournal } from './depot';
import { nouvelUuid } from './identifiants';
import { ACTIONS_JOURNAL, comparerOrdreChaine, entreeChainee, hacherSync, horodatageSuivant, verifierChaineSync } from './journal';
import {
  baseTenue,
  CLE_CONFLITS,
  CLE_OPS_APPLIQUEES,
  CLE_TOMBSTONES,
  MESSAGE_TABLE_INCONNUE,
  SCHEMA,
  causeDe,
  contenuSauvegarde,
  detailsRestauration,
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
import { creerSuiviChangements } from './suivi-changements';
import {
  autreQue,
  CLE_COMPTEURS,
  CLE_PARAMETRE_STRUCTURE,
  demandeNumerotation,
  FactureNonSupprimable,
  numerotationContinueDe,
  numeroterEcriture,
  suppressionInterdite,
  suppressionSurveillee,
} from './numerotation';

type Ligne = Record<string, unknown>;
/** The rows a batch set, each with the value it replaced (undefined: none), in order. */
type Annulation = [Map<string, Ligne>, string, Ligne | undefined][];

const copier = <T>(v: T): T => structuredClone(v);

export function creerDepotMemoire(options: OptionsDepot = {}): DepotEnregistrements {
  const maintenant = options.maintenant ?? (() => new Date());
  const nouvelId = options.nouvelId ?? (() => nouvelUuid());
  const tables = new Map<string, Map<string, Ligne>>(SCHEMA.map((t) => [t.nom, new Map()]));
  const clePrimaire = new Map(SCHEMA.map((t) => [t.nom, t.clePrimaire]));
  let ferme = false;
  let generation = 0;
  const suivi = creerSuiviChangements();
  /** Records a write of a module table's records (undefined: not named); the count moves. */
  function noter(nom: string, ids: readonly string[] | undefined): void {
    if (!estTableModule(nom)) return;
    generation++;
    suivi.noter(nom, generation, ids);
  }

  function table(nom: string): Map<string, Ligne> {
    if (ferme) throw new ErreurDepot('La base locale est fermée.', 'ouverture');
    const t = tables.get(nom);
    if (!t) throw new ErreurDepot(MESSAGE_TABLE_INCONNUE(nom), 'refus');
    return t;
  }

  function tableModule(nom: string): Map<string, Ligne> {
    if (!estTableModule(nom)) throw new ErreurDepot(MESSAGE_TABLE_INCONNUE(nom), 'refus');
    return table(nom);
  }

  function tombstonesStockes(): Tombstone[] {
    return lireListeTombstones(table('meta').get(CLE_TOMBSTONES)?.['valeur']);
  }

  function dernierJournal(): EntreeJournal | undefined {
    let dernier: EntreeJournal | undefined;
    for (const e of table('journal').values()) {
      const entree = e as unknown as EntreeJournal;
      if (!dernier || comparerOrdreChaine(entree, dernier) > 0) dernier = entree;
    }
    return dernier;
  }

  /** Builds the next entry; the caller stores it with the rest of its change. */
  function preparerJournal(utilisateur: string, action: string, cible: string, details: string): EntreeJournal {
    const precedente = dernierJournal();
    const entree = entreeChainee(
      { id: nouvelId(), horodatage: horodatageSuivant(maintenant(), precedente?.horodatage), utilisateur, action, cible, details },
      precedente,
      hacherSync,
    );
    if (table('journal').has(entree.id)) throw new ErreurDepot(`Échec de l'écriture dans la base locale : clé de journal déjà présente (${entree.id})`, 'ecriture');
    return entree;
  }

  /** Runs a change as IndexedDB would run a transaction: all of it or, on failure, nothing. */
  function transaction<T>(corps: () => T): T {
    try {
      return corps();
    } catch (e) {
      if (e instanceof ErreurDepot) throw e;
      throw new ErreurDepot(`Échec de l'écriture dans la base locale : ${causeDe(e)}`, 'ecriture');
    } finally {
      generation++;
    }
  }

  /** Sets one row, remembering what it replaced so that a failed batch can put it back. */
  function poser(annulation: Annulation, t: Map<string, Ligne>, cle: string, valeur: Ligne): void {
    annulation.push([t, cle, t.get(cle)]);
    t.set(cle, valeur);
  }

  /**
   * Writes one record: stamped, numbered, its tombstone dropped and its journal entry appended.
   * Everything is checked before the first row is set, so a record that fails sets nothing.
   */
  function ecrireUne(nomTable: string, enregistrement: Enregistrement, utilisateur: string, options: OptionsEcriture, annulation: Annulation): Enregistrement {
    const t = tableModule(nomTable);
    const { id, op } = identifiantsEcriture(enregistrement, nouvelId);
    const stocke = t.get(id);
    const quand = maintenant();
    const plan = planifierEcriture(stocke, enregistrement, { id, op }, options, enIso(quand));
    if (plan.genre === 'rejeu') return copier(plan.stocke);
    if (plan.genre === 'conflit') throw new ConflitEcriture(nomTable, id, stocke ? copier(stocke) : undefined);
    let nouveau = copier(plan.nouveau);
    let compteurs: Record<string, number> | undefined;
    const demande = demandeNumerotation(nomTable, nouveau, stocke, quand);
    if (demande) {
      const champ = demande.numerotation.champ;
      const autres = [...t.values()].filter(autreQue(id, nouveau['est_formation'] === true));
      const lus = {
        compteurs: table('meta').get(CLE_COMPTEURS)?.['valeur'],
        numerosSerie: autres.map((e) => e[champ]).filter((v) => typeof v === 'string' && v.startsWith(demande.debutSerie)),
        numeroPris: demande.aVerifier !== undefined && autres.some((e) => e[champ] === demande.aVerifier),
      };
      const numerote = numeroterEcriture(demande, nouveau, stocke, lus, options.recu ? { op: nouvelId(), maintenant: enIso(quand) } : undefined);
      nouveau = numerote.enregistrement;
      compteurs = numerote.compteurs;
    }
    let tombstones: Tombstone[] | undefined;
    let entree: EntreeJournal | undefined;
    let conflits: unknown[] | undefined;
    if (!options.formation) {
      tombstones = retirerTombstone(tombstonesStockes(), nomTable, id);
      entree = preparerJournal(utilisateur, plan.action, `${nomTable}:${id}`, `version=${String(nouveau['version_enregistrement'])}`);
    }
    if (options.conflitResolu) conflits = retirerConflitsDe(table('meta').get(CLE_CONFLITS)?.['valeur'], nomTable, id);
    const ops = options.noterOp ? noterOpAppliquee(table('meta').get(CLE_OPS_APPLIQUEES)?.['valeur'], options.noterOp) : undefined;
    // Everything is checked and copied: now commit.
    const meta = table('meta');
    if (ops) poser(annulation, meta, CLE_OPS_APPLIQUEES, { cle: CLE_OPS_APPLIQUEES, valeur: ops });
    if (compteurs) poser(annulation, meta, CLE_COMPTEURS, { cle: CLE_COMPTEURS, valeur: compteurs });
    poser(annulation, t, id, nouveau);
    noter(nomTable, [id]);
    if (tombstones) poser(annulation, meta, CLE_TOMBSTONES, { cle: CLE_TOMBSTONES, valeur: tombstones });
    if (conflits) poser(annulation, meta, CLE_CONFLITS, { cle: CLE_CONFLITS, valeur: copier(conflits) });
    if (entree) poser(annulation, table('journal'), entree.id, entree as unknown as Ligne);
    return copier(nouveau);
  }

  const depot: DepotEnregistrements = {
    async ecrireEnregistrement(nomTable, enregistrement, utilisateur, choix) {
      const [ecrit] = await depot.ecrireLot([{ table: nomTable, enregistrement, options: optionsEcriture(choix) }], utilisateur);
      return ecrit!;
    },

    async ecrireLot(ecritures, utilisateur) {
      const annulation: Annulation = [];
      try {
        return transaction(() => ecritures.map((e) => ecrireUne(e.table, e.enregistrement, utilisateur, e.options ?? {}, annulation)));
      } catch (e) {
        // A later record failed: the earlier ones of the batch are put back as they were.
        for (const [t, cle, avant] of annulation.reverse()) {
          if (avant === undefined) t.delete(cle);
          else t.set(cle, avant);
        }
        throw e;
      }
    },

    async supprimerEnregistrements(nomTable, ids, utilisateur, options = {}) {
      if (ids.length === 0) return 0;
      return transaction(() => {
        const t = tableModule(nomTable);
        for (const id of ids) {
          const attendu = options.opPrecedents?.[id];
          const stocke = t.get(id);
          if (attendu !== undefined && !baseTenue(stocke, { opPrecedent: attendu })) throw new ConflitEcriture(nomTable, id, stocke ? copier(stocke) : undefined);
        }
        if (suppressionSurveillee(nomTable) && numerotationContinueDe(table('parametres').get(CLE_PARAMETRE_STRUCTURE)?.['valeur'])) {
          const gardees = ids.filter((id) => suppressionInterdite(nomTable, t.get(id)));
          if (gardees.length > 0) throw new FactureNonSupprimable(gardees);
        }
        const quand = enIso(maintenant());
        const tombstones = fusionnerListeTombstones(
          tombstonesStockes(),
          ids.map((id) => ({ table: nomTable, id, deleted_at: quand, deleted_by: utilisateur })),
        );
        const entree = preparerJournal(utilisateur, ACTIONS_JOURNAL.SUPPRESSION_GROUPEE, nomTable, `nb=${ids.length}`);
        if (options.noterOp) table('meta').set(CLE_OPS_APPLIQUEES, { cle: CLE_OPS_APPLIQUEES, valeur: noterOpAppliquee(table('meta').get(CLE_OPS_APPLIQUEES)?.['valeur'], options.noterOp) });
        for (const id of ids) t.delete(id);
        noter(nomTable, ids);
        table('meta').set(CLE_TOMBSTONES, { cle: CLE_TOMBSTONES, valeur: tombstones });
        table('journal').set(entree.id, entree as unknown as Ligne);
        return ids.length;
      });
    },

    async chargerExemples(utilisateur) {
      const quand = enIso(maintenant());
      let nombre = 0;
      for (const module of CATALOGUE) {
        const t = tableModule(module.table);
        module.exemples.forEach((exemple, i) => {
          const id = idExemple(module.id, i + 1);
          if (t.has(id)) return;
          t.set(id, copier(exempleCharge(exemple, (e) => calculerChamps(module, e), id, quand)));
          nombre++;
        });
        noter(module.table, undefined);
      }
      await depot.ajouterJournal(ACTIONS_JOURNAL.GENERATION_EXEMPLES, 'tous_modules', `nb=${nombre}`, utilisateur);
      return nombre;
    },

    async effacerExemples(utilisateur) {
      let nombre = 0;
      for (const module of CATALOGUE) {
        const t = tableModule(module.table);
        for (const [id, e] of [...t]) {
          if (e['est_exemple'] === true) {
            t.delete(id);
            nombre++;
          }
        }
        noter(module.table, undefined);
      }
      await depot.ajouterJournal(ACTIONS_JOURNAL.EFFACEMENT_EXEMPLES, 'tous_modules', `nb=${nombre}`, utilisateur);
      return nombre;
    },

    async remplacerTablesSauvegarde(texteClair, utilisateur, avancer) {
      return transaction(() => {
        const { tables: aRemplacer, structure } = contenuSauvegarde(texteClair);
        // Everything is built and copied first; the store changes only once nothing can fail.
        const nouvelles = aRemplacer.map(({ table: nom, enregistrements }) => {
          tableModule(nom);
          const t = new Map<string, Ligne>();
          for (const e of enregistrements) {
            const id = typeof e === 'object' && e !== null ? (e as Ligne)['id'] : undefined;
            if (typeof id !== 'string') throw new ErreurDepot(`Échec de l'écriture dans la base locale : fiche sans identifiant dans ${nom}`);
            t.set(id, copier(e as Ligne));
          }
          return [nom, t] as const;
        });
        const lignes = aRemplacer.reduce((n, t) => n + t.enregistrements.length, 0);
        const profil = structure === undefined ? undefined : copier(structure);
        const entree = preparerJournal(utilisateur, ACTIONS_JOURNAL.RESTAURATION_SAUVEGARDE, 'base_locale', detailsRestauration(nouvelles.length, lignes));
        for (const [nom, t] of nouvelles) {
          tables.set(nom, t);
          noter(nom, undefined);
        }
        if (profil) table('parametres').set('structure', { cle: 'structure', valeur: profil });
        table('journal').set(entree.id, entree as unknown as Ligne);
        avancer?.(1);
        return { tablesRestaurees: nouvelles.length, lignesRestaurees: lignes, ...(profil ? { structure: copier(profil) } : {}) };
      });
    },

    async lireTombstones() {
      return copier(tombstonesStockes());
    },

    async fusionnerTombstones(liste) {
      return transaction(() => {
        const fusion = fusionnerListeTombstones(tombstonesStockes(), lireListeTombstones(liste));
        table('meta').set(CLE_TOMBSTONES, { cle: CLE_TOMBSTONES, valeur: copier(fusion) });
        return copier(fusion);
      });
    },

    async appliquerTombstones(liste, utilisateur) {
      const valides = lireListeTombstones(liste);
      if (valides.length === 0) return 0;
      let nombre = 0;
      for (const t of valides) {
        if (!estTableModule(t.table) || t.id === '') continue;
        if (table(t.table).delete(t.id)) nombre++;
        noter(t.table, [t.id]);
      }
      await depot.fusionnerTombstones(valides);
      if (nombre > 0) await depot.ajouterJournal(ACTIONS_JOURNAL.SYNC_TOMBSTONES, 'sync_locale', `nb=${nombre}`, utilisateur);
      return nombre;
    },

    async ajouterJournal(action, cible, details, utilisateur) {
      return transaction(() => {
        const entree = preparerJournal(utilisateur, action, cible, details);
        table('journal').set(entree.id, copier(entree) as unknown as Ligne);
        return entree;
      });
    },

    async verifierJournal(): Promise<VerificationJournal> {
      const entrees = [...table('journal').values()] as unknown as EntreeJournal[];
      return verifierChaineSync(entrees.sort(comparerOrdreChaine));
    },

    async dernieresEntreesJournal(nombre) {
      const entrees = [...table('journal').values()] as unknown as EntreeJournal[];
      return copier(entrees.sort((a, b) => comparerOrdreChaine(b, a)).slice(0, Math.max(0, nombre)));
    },

    async lireTable<T = Enregistrement>(nomTable: string) {
      return copier([...table(nomTable).values()]) as T[];
    },

    async lireEnregistrement<T = Enregistrement>(nomTable: string, cle: string) {
      const v = table(nomTable).get(cle);
      return v === undefined ? undefined : (copier(v) as T);
    },

    async ecrireLigne(nomTable, valeur) {
      transaction(() => {
        const t = table(nomTable);
        const cle = valeur[clePrimaire.get(nomTable) ?? 'id'];
        if (typeof cle !== 'string' || cle === '') throw new ErreurDepot(`Échec de l'écriture dans la base locale : clé absente pour ${nomTable}`, 'ecriture');
        t.set(cle, copier(valeur));
        noter(nomTable, undefined);
      });
    },

    async supprimerLigne(nomTable, cle) {
      transaction(() => {
        table(nomTable).delete(cle);
        noter(nomTable, undefined);
      });
    },

    async modifierLigne(nomTable, cle, membres) {
      return transaction(() => {
        const t = table(nomTable);
        const stockee = t.get(cle);
        if (!stockee) return undefined;
        const nouvelle = copier({ ...stockee, ...membres });
        t.set(cle, nouvelle);
        noter(nomTable, undefined);
        return copier(nouvelle);
      });
    },

    async ajouterLigneSiTableVide(nomTable, valeur) {
      return transaction(() => {
        const t = table(nomTable);
        if (t.size > 0) return false;
        const cle = valeur[clePrimaire.get(nomTable) ?? 'id'];
        if (typeof cle !== 'string' || cle === '') throw new ErreurDepot(`Échec de l'écriture dans la base locale : clé absente pour ${nomTable}`, 'ecriture');
        t.set(cle, copier(valeur));
        noter(nomTable, undefined);
        return true;
      });
    },

    async lireParametre<T = unknown>(cle: string) {
      const v = table('parametres').get(cle);
      return v === undefined ? undefined : (copier(v['valeur']) as T);
    },

    async ecrireParametre(cle, valeur) {
      transaction(() => table('parametres').set(cle, { cle, valeur: copier(valeur) }));
    },

    async ecrireParametreJournalise(cle, valeur, { action, cible, details }, utilisateur) {
      return transaction(() => {
        const ligne = { cle, valeur: copier(valeur) };
        const entree = preparerJournal(utilisateur, action, cible, details);
        table('parametres').set(cle, ligne);
        table('journal').set(entree.id, copier(entree) as unknown as Ligne);
        return copier(entree);
      });
    },

    async lireMeta<T = unknown>(cle: string) {
      const v = table('meta').get(cle);
      return v === undefined ? undefined : (copier(v['valeur']) as T);
    },

    async ecrireMeta(cle, valeur) {
      transaction(() => table('meta').set(cle, { cle, valeur: copier(valeur) }));
    },

    generationEcritures() {
      return generation;
    },

    changementsDepuis(nomTable, depuis) {
      return suivi.depuis(nomTable, depuis);
    },

    fermer() {
      ferme = true;
    },
  };
  return depot;
}
