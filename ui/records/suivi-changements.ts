// Which records of each module table a store wrote, by write count, kept in memory with a bound:
// a caller that read a table's write count can later ask which ids were written since, or learn
// that the store no longer knows (too many ids, or a write that did not name its records).

/** Ids kept per table; past it the oldest writes are forgotten. */
export const IDS_SUIVIS_MAX = 2000;

interface SuiviTable {
  /** Writes at or below this count are not known record by record. */
  plancher: number;
  /** Writes above the floor, oldest first, with the table's count right after each. */
  ecritures: { generation: number; ids: readonly string[] }[];
  taille: number;
}

export interface SuiviChangements {
  /**
   * A write of `table` that left its count at `generation`: the ids it wrote or deleted, or
   * undefined when it cannot name them (everything up to that count becomes unknown).
   */
  noter(table: string, generation: number, ids: readonly string[] | undefined): void;
  /** The ids written since the table's count was `generation`; undefined when not known. */
  depuis(table: string, generation: number): ReadonlySet<string> | undefined;
}

export function creerSuiviChangements(maximum = IDS_SUIVIS_MAX): SuiviChangements {
  const tables = new Map<string, SuiviTable>();
  const suivi = (table: string) => {
    let t = tables.get(table);
    if (!t) tables.set(table, (t = { plancher: 0, ecritures: [], taille: 0 }));
    return t;
  };
  return {
    noter(table, generation, ids) {
      const t = suivi(table);
      if (ids === undefined || ids.length > maximum) {
        t.plancher = Math.max(t.plancher, generation);
        t.ecritures = [];
        t.taille = 0;
        return;
      }
      if (ids.length === 0) return;
      t.ecritures.push({ generation, ids: [...ids] });
      t.taille += ids.length;
      let oubliees = 0;
      while (t.taille > maximum) {
        const e = t.ecritures[oubliees++]!;
        t.taille -= e.ids.length;
        t.plancher = Math.max(t.plancher, e.generation);
      }
      if (oubliees > 0) t.ecritures = t.ecritures.slice(oubliees);
    },
    depuis(table, generation) {
      const t = tables.get(table);
      if (!t) return new Set();
      if (generation < t.plancher) return undefined;
      const ids = new Set<string>();
      for (const e of t.ecritures) if (e.generation > generation) for (const id of e.ids) ids.add(id);
      return ids;
    },
  };
}
