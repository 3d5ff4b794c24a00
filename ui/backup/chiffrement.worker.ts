// Backup encryption worker: the pass phrase's key (PBKDF2, 600,000 iterations) and AES-256-GCM
// of the whole plaintext run here. The browser's WebCrypto does both on the calling thread for
// hundreds of milliseconds on a well-filled store; here the page keeps drawing meanwhile. The
// bytes come in and go out handed over, not copied.

import type { DemandeChiffrement, ReponseChiffrement } from './travailleur-chiffrement';

// The page's type library is loaded, not the worker's: only what this file uses of its scope.
interface PorteeTravailleur {
  onmessage: ((evenement: MessageEvent<DemandeChiffrement>) => void) | null;
  postMessage(message: ReponseChiffrement, transfert?: Transferable[]): void;
}
const portee = self as unknown as PorteeTravailleur;

async function traiter(d: DemandeChiffrement): Promise<ArrayBuffer> {
  const subtle = globalThis.crypto?.subtle;
  if (!subtle) throw new Error('WebCrypto indisponible dans le travailleur.');
  const motDePasse = new TextEncoder().encode(d.phrase);
  let brute: ArrayBuffer;
  try {
    const base = await subtle.importKey('raw', motDePasse, 'PBKDF2', false, ['deriveBits']);
    brute = await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: d.sel, iterations: d.iterations }, base, 256);
  } finally {
    motDePasse.fill(0);
  }
  const cle = await subtle.importKey('raw', brute, { name: 'AES-GCM' }, false, [d.operation === 'chiffrer' ? 'encrypt' : 'decrypt']);
  new Uint8Array(brute).fill(0);
  const donnees = new Uint8Array(d.donnees, 0, d.longueur);
  const algorithme = { name: 'AES-GCM', iv: d.iv, tagLength: 128 };
  return d.operation === 'chiffrer' ? subtle.encrypt(algorithme, cle, donnees) : subtle.decrypt(algorithme, cle, donnees);
}

portee.onmessage = async (evenement) => {
  try {
    const resultat = await traiter(evenement.data);
    portee.postMessage({ ok: true, donnees: resultat }, [resultat]);
  } catch (e) {
    // A wrong pass phrase or altered bytes: the tag check fails, with nothing to tell apart.
    portee.postMessage({ ok: false, erreur: e instanceof Error ? e.message : String(e) });
  }
};

// Ready only where this scope has WebCrypto: elsewhere the page encrypts itself.
portee.postMessage(globalThis.crypto?.subtle ? { ok: true, pret: true } : { ok: false, erreur: 'WebCrypto indisponible dans le travailleur.' });
