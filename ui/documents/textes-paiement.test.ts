import { describe, expect, it } from 'vitest';

import { structureParDefaut, type Structure } from '../organisation/structure';
import { calculerChamps, trouverModuleParId, type Enregistrement } from '../records/catalogue';
import { lienRecuWhatsApp, lienRelance, numerosMobileMoney, texteRecuWhatsApp, texteRelance } from './textes-paiement';

const nbsp = '\u00A0';
const profil: Structure = { ...structureParDefaut(), nomOrganisme: 'Déménageurs du Pool' };

const paiement = (autres: Record<string, unknown> = {}): Enregistrement => ({
  id: 'c-1',
  numero_piece: 'REC-2026-0001',
  date_operation: '13/12/2026',
  mode_paiement: 'Espèces',
  montant_entree: 30000,
  montant_sortie: 0,
  facture_id: 'f-1',
  numero_facture: 'FAC-2026-0007',
  nom_client: 'Famille Ndalavo',
  telephone: '+242 06 000 00 01',
  total_facture: 155000,
  encaisse_apres: 85000,
  reste_apres: 70000,
  ...autres,
});

const facture = (autres: Record<string, unknown> = {}): Enregistrement => ({
  ...calculerChamps(trouverModuleParId('module3'), {
    numero_facture: 'FAC-2026-0007',
    date_facture: '29/11/2026',
    nom_client: 'Famille Ndalavo',
    telephone: '06 000 00 01',
    quantite: 2,
    prix_unitaire: 77500,
    montant_verse: 85000,
    statut: 'Acompte versé',
    ...autres,
  }),
  id: 'f-1',
});

/** The number and the message a link carries. */
function lire(lien: string): { numero: string; message: string } {
  const url = new URL(lien);
  return { numero: url.pathname.slice(1), message: url.searchParams.get('text') ?? '' };
}

describe('reçu par WhatsApp', () => {
  it('every fact of the receipt, one per line, the code last when there is one', () => {
    expect(texteRecuWhatsApp(paiement(), profil, '13122026-30000-ABCDE-FGHJK')).toBe(
      [
        '*Déménageurs du Pool*',
        'Reçu de paiement REC-2026-0001',
        'Client : Famille Ndalavo',
        'Facture : FAC-2026-0007',
        `Montant reçu : 30${nbsp}000 FCFA`,
        'Mode de paiement : Espèces',
        'Date : 13/12/2026',
        `Reste à payer : 70${nbsp}000 FCFA`,
        'Code de vérification : 13122026-30000-ABCDE-FGHJK',
        '',
        'Merci de votre confiance.',
      ].join('\n'),
    );
    const solde = texteRecuWhatsApp(paiement({ reste_apres: 0 }), profil).split('\n');
    expect(solde).toContain('Facture soldée');
    expect(solde.some((l) => l.startsWith('Reste à payer') || l.startsWith('Code'))).toBe(false);
  });

  it.each([
    // telephone on the line, number the link names
    ['+242 06 000 00 01', '242060000001'],
    ['06 000 00 01', '242060000001'],
    ['', ''], // no number: WhatsApp asks whom to send it to
    ['n/a', ''],
  ])('telephone %j → wa.me/%s, the text percent-encoded (é, &, line feeds)', (telephone, numero) => {
    const lien = lienRecuWhatsApp(paiement({ telephone, nom_client: 'Ets Bwala & Fils' }), { ...profil, nomOrganisme: 'Transports Élégance & Cie' });
    expect(lien.startsWith(`https://wa.me/${numero}?text=`)).toBe(true);
    const brut = lien.slice(lien.indexOf('?text=') + 6);
    expect(brut).toContain('Transports%20%C3%89l%C3%A9gance%20%26%20Cie');
    expect(brut).toContain('%0AClient%20%3A%20Ets%20Bwala%20%26%20Fils%0A');
    expect(brut).not.toMatch(/[ &\n é]/);
    expect(lire(lien)).toEqual({ numero, message: texteRecuWhatsApp(paiement({ telephone, nom_client: 'Ets Bwala & Fils' }), { ...profil, nomOrganisme: 'Transports Élégance & Cie' }) });
  });
});

describe('relance de facture', () => {
  it('number, date, total, paid, left to pay and the Mobile Money numbers, to the invoice’s own telephone', () => {
    const avecMomo = { ...profil, mobileMoneyMtn: '06 555 12 34', mobileMoneyAirtel: '05 444 56 78' };
    const { numero, message } = lire(lienRelance(facture(), avecMomo));
    expect(numero).toBe('242060000001');
    expect(message).toBe(
      [
        '*Déménageurs du Pool*',
        'Bonjour Famille Ndalavo,',
        "Sauf erreur de notre part, la facture FAC-2026-0007 du 29/11/2026 n'est pas encore entièrement réglée.",
        `- Total : 155${nbsp}000 FCFA`,
        `- Déjà payé : 85${nbsp}000 FCFA`,
        `- Reste à payer : 70${nbsp}000 FCFA`,
        'Paiement par MTN Mobile Money : 06 555 12 34 · Airtel Money : 05 444 56 78',
        '',
        'Merci de votre règlement.',
      ].join('\n'),
    );
  });

  it.each([
    [{}, ''],
    [{ mobileMoneyMtn: '06 555 12 34' }, 'MTN Mobile Money : 06 555 12 34'],
    [{ mobileMoneyAirtel: ' 05 444 56 78 ', mobileMoneyMtn: '  ' }, 'Airtel Money : 05 444 56 78'],
  ])('Mobile Money of the profile %j', (momo, attendu) => {
    expect(numerosMobileMoney(momo)).toBe(attendu);
    const lignes = texteRelance(facture(), { ...profil, ...momo }).split('\n');
    expect(lignes.some((l) => l.startsWith('Paiement par'))).toBe(attendu !== '');
  });

  it('a customer without a name or a telephone: a plain greeting, a link that names nobody', () => {
    const { numero, message } = lire(lienRelance(facture({ nom_client: '', telephone: '' }), profil));
    expect(numero).toBe('');
    expect(message.split('\n')[1]).toBe('Bonjour,');
  });
});
