// Random version-4 UUIDs. Phones load the interface over plain HTTP, which is not a secure
// context: `crypto.randomUUID` is missing there, `crypto.getRandomValues` is not.

type CryptoMinimal = Pick<Crypto, 'getRandomValues'> & { randomUUID?: () => string };

/** Lower-case v4 UUID from 16 random bytes. */
export function uuidDepuisOctets(octets: Uint8Array): string {
  if (octets.length < 16) throw new Error('uuidDepuisOctets : 16 octets attendus');
  const o = octets.slice(0, 16);
  o[6] = (o[6]! & 0x0f) | 0x40;
  o[8] = (o[8]! & 0x3f) | 0x80;
  const hex = Array.from(o, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function nouvelUuid(crypto: CryptoMinimal = globalThis.crypto): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID().toLowerCase();
  return uuidDepuisOctets(crypto.getRandomValues(new Uint8Array(16)));
}

export const FORME_UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
