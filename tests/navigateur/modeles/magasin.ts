import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';

/** An account as the team screen would store it, with its PIN hashed as the interface does. */
export function compteEquipe(identifiant: string, role: string, pin: string, nomComplet: string) {
  const sel = randomBytes(16).toString('hex');
  return {
    id: randomUUID(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nomComplet,
    role,
    sel_hex: sel,
    pin_hash_hex: pbkdf2Sync(Buffer.from(pin, 'utf8'), Buffer.from(sel, 'hex'), 600_000, 32, 'sha256').toString('hex'),
    actif: true,
    premier_acces: false,
    cree_le: new Date().toISOString(),
  };
}

/**
 * Writes a row straight into a table of the page's record store (the store must already exist),
 * then says so on the program's write channel, as another window of the program would: the
 * page's store reads the table again instead of serving the copy it keeps.
 */
export async function ecrireDansLaBase(page: Page, table: string, ligne: Record<string, unknown>): Promise<void> {
  await page.evaluate(
    ({ table, ligne }) =>
      new Promise<void>((resoudre, rejeter) => {
        const ouverture = indexedDB.open('tavrin_com_tavrin_movara');
        ouverture.onerror = () => rejeter(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const transaction = base.transaction(table, 'readwrite');
          transaction.objectStore(table).put(ligne);
          transaction.oncomplete = () => {
            base.close();
            const canal = new BroadcastChannel('tavrin_com_tavrin_movara:ecritures');
            canal.postMessage({ tables: [table] });
            canal.close();
            resoudre();
          };
          transaction.onerror = () => rejeter(transaction.error);
        };
      }),
    { table, ligne },
  );
}
