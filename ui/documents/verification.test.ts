import { describe, expect, it } from 'vitest';

import { codeVerification, donneesDe, lireCode, SOURCES_VERIFIABLES, texteQrVerification, verifierCode, type DonneesVerifiees } from './verification';

const cle = new Uint8Array(32).fill(7);
const autreCle = new Uint8Array(32).fill(9);
const emise: DonneesVerifiees = { numero: 'FAC-2026-0001', date: '29/11/2026', total: 155_000 };
const code = codeVerification(emise, cle);

describe('code de vérification', () => {
  it('holds the date digits, the total and a 10-character digest; same data, same code; QR text carries it', () => {
    expect(code).toMatch(/^29112026-155000-[0-9A-HJKMNP-TV-Z]{5}-[0-9A-HJKMNP-TV-Z]{5}$/);
    expect(codeVerification({ ...emise }, cle)).toBe(code);
    expect(codeVerification(emise, autreCle)).not.toBe(code);
    expect(codeVerification({ ...emise, numero: 'FAC-2026-0002' }, cle)).not.toBe(code);
    expect(texteQrVerification(emise, code)).toBe(`TAVRIN|FAC-2026-0001|29/11/2026|155000|${code}`);
  });

  const tape = code.toLowerCase().replace(/-/g, ' ').replace(/0/g, 'o');
  const casFaux = code.slice(0, -1) + (code.endsWith('A') ? 'B' : 'A');
  it.each([
    ['the stored record as issued', 'FAC-2026-0001', code, [emise], 'authentique'],
    ['typed loosely (case, spaces, O for 0, number padded)', ' fac-2026-0001 ', tape, [emise], 'authentique'],
    ['one of two records of that number unchanged', 'FAC-2026-0001', code, [{ ...emise, total: 1 }, emise], 'authentique'],
    ['total edited since', 'FAC-2026-0001', code, [{ ...emise, total: 165_000 }], 'modifie'],
    ['date edited since', 'FAC-2026-0001', code, [{ ...emise, date: '30/11/2026' }], 'modifie'],
    ['number no longer stored', 'FAC-2026-0001', code, [], 'inconnu'],
    ['code of another number', 'FAC-2026-0002', code, [{ ...emise, numero: 'FAC-2026-0002' }], 'inconnu'],
    ['total changed on the paper and in the code', 'FAC-2026-0001', code.replace('155000', '15500'), [emise], 'inconnu'],
    ['one digest character changed', 'FAC-2026-0001', casFaux, [emise], 'inconnu'],
    ['not a code at all', 'FAC-2026-0001', 'n’importe quoi', [emise], 'inconnu'],
    ['empty number', '', code, [emise], 'inconnu'],
  ] as const)('%s', (_, numero, saisie, documents, verdict) => {
    expect(verifierCode(numero, saisie, documents, [autreCle, cle])).toBe(verdict);
  });

  it('no key, no authentic document; a code reads back its parts', () => {
    expect(verifierCode('FAC-2026-0001', code, [emise], [])).toBe('inconnu');
    expect(lireCode(code)).toEqual({ date: '29112026', total: '155000', empreinte: code.slice(16).replace('-', '') });
    expect(lireCode('2911202-155000-AAAAA-AAAAA')).toBeUndefined();
  });

  it('reads invoices and receipts from their records', () => {
    const [factures, caisse] = SOURCES_VERIFIABLES;
    expect(donneesDe(factures!, { id: 'a', numero_facture: 'FAC-1', date_facture: '01/02/2026', montant_total: 90_000 })).toEqual({ numero: 'FAC-1', date: '01/02/2026', total: 90_000 });
    expect(donneesDe(caisse!, { id: 'b', numero_piece: 'CAI-1', date_operation: '01/02/2026', montant_entree: 0, montant_sortie: 12_000 })).toEqual({ numero: 'CAI-1', date: '01/02/2026', total: 12_000 });
  });
});
