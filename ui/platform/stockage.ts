// The window's key-value storages, reached safely. A browser that blocks storage (a phone in a
// strict privacy mode, a page in a sandboxed frame) throws on the mere read of
// `window.localStorage`; the interface must still start. Then a storage in memory stands in:
// preferences, drafts and the session marker last as long as the page.

export type StockageCles = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

function stockageEnMemoire(): StockageCles {
  const valeurs = new Map<string, string>();
  return {
    getItem: (cle) => valeurs.get(cle) ?? null,
    setItem: (cle, valeur) => void valeurs.set(cle, String(valeur)),
    removeItem: (cle) => void valeurs.delete(cle),
  };
}

/** The named storage of the window, or a storage in memory when the browser refuses it. */
export function stockageDeLaFenetre(fenetre: object, nom: 'localStorage' | 'sessionStorage'): StockageCles {
  let stockage: Storage | undefined;
  try {
    stockage = (fenetre as Partial<Record<typeof nom, Storage>>)[nom];
  } catch {
    stockage = undefined;
  }
  return stockage ?? stockageEnMemoire();
}
