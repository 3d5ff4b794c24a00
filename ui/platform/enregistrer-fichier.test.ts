import { describe, expect, it } from 'vitest';
import { base64EnOctets, texteEnBase64 } from './enregistrer-fichier';

describe('enregistrement de fichiers', () => {
  it('encode le texte en UTF-8 puis en Base64 standard', () => {
    expect(texteEnBase64('Étages ; "ok"')).toBe(Buffer.from('Étages ; "ok"', 'utf8').toString('base64'));
    const long = 'é'.repeat(70000);
    expect(new TextDecoder().decode(base64EnOctets(texteEnBase64(long)))).toBe(long);
  });
});
