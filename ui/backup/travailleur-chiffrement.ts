// The page's side of the backup encryption worker (chiffrement.worker.ts): one worker per export or
// restore, ended once it answers. Where module workers are missing, or the worker does not start,
// the caller encrypts on the page as before (same bytes, the page busier meanwhile).

export interface DemandeChiffrement {
  operation: 'chiffrer' | 'dechiffrer';
  phrase: string;
  sel: Uint8Array<ArrayBuffer>;
  iv: Uint8Array<ArrayBuffer>;
  iterations: number;
  /** Handed over: the first `longueur` bytes are the data. */
  donnees: ArrayBuffer;
  longueur: number;
}

export type ReponseChiffrement = { ok: true; pret: true } | { ok: true; donnees: ArrayBuffer } | { ok: false; erreur: string };

/** Longest wait for the worker to start; the work itself is not timed. */
export const DELAI_DEMARRAGE_MS = 15_000;

/** Thrown when the worker could not start: the data was not handed over, the caller may go on without it. */
export class TravailleurIndisponible extends Error {
  override name = 'TravailleurIndisponible';
}

export type ChiffrementHorsPage = (demande: Omit<DemandeChiffrement, 'donnees' | 'longueur'>, donnees: Uint8Array<ArrayBuffer>) => Promise<Uint8Array<ArrayBuffer>>;

function demarrer(): Promise<Worker> {
  return new Promise((resoudre, rejeter) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL('./chiffrement.worker.ts', import.meta.url), { type: 'module', name: 'chiffrement' });
    } catch {
      rejeter(new TravailleurIndisponible('Travailleur de chiffrement indisponible.'));
      return;
    }
    const echouer = () => {
      clearTimeout(delai);
      worker.terminate();
      rejeter(new TravailleurIndisponible('Travailleur de chiffrement indisponible.'));
    };
    const delai = setTimeout(echouer, DELAI_DEMARRAGE_MS);
    worker.onerror = (evenement) => {
      evenement.preventDefault();
      echouer();
    };
    worker.onmessage = (evenement: MessageEvent<ReponseChiffrement>) => {
      if (!(evenement.data.ok && 'pret' in evenement.data)) {
        echouer();
        return;
      }
      clearTimeout(delai);
      resoudre(worker);
    };
  });
}

/**
 * Key derivation and AES-GCM in a worker, or undefined where the page cannot start one. The data's
 * buffer is handed over once the worker is up: the caller must not read `donnees` afterwards.
 */
export function chiffrementHorsPage(): ChiffrementHorsPage | undefined {
  if (typeof Worker !== 'function') return undefined;
  return async (demande, donnees) => {
    const worker = await demarrer();
    try {
      return await new Promise<Uint8Array<ArrayBuffer>>((resoudre, rejeter) => {
        worker.onmessage = (evenement: MessageEvent<ReponseChiffrement>) => {
          const r = evenement.data;
          if (!r.ok) rejeter(new Error(r.erreur));
          else if ('donnees' in r) resoudre(new Uint8Array(r.donnees));
        };
        worker.onerror = (evenement) => {
          evenement.preventDefault();
          rejeter(new Error('Travailleur de chiffrement arrêté.'));
        };
        // A view over part of a larger buffer: the whole buffer goes, with the length that counts.
        const envoi = donnees.byteOffset === 0 ? donnees : donnees.slice();
        const message: DemandeChiffrement = { ...demande, donnees: envoi.buffer, longueur: envoi.length };
        worker.postMessage(message, [envoi.buffer]);
      });
    } finally {
      worker.terminate();
    }
  };
}
