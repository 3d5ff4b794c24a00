import { describe, expect, it, vi } from 'vitest';
import { calculerChamps, CATALOGUE } from '../records/catalogue';
import { echec, succes } from '../platform/resultat';
import { ouvrirWhatsApp, partagerFiche, type OuvreurLiens } from './ouvrir-whatsapp';
import { lienWhatsApp, MESSAGE_RECAPITULATIF_OUVERT, MESSAGE_WHATSAPP_OUVERT, numeroInternational, recapitulatifFiche } from './partage';

const [module1, , module3] = [CATALOGUE[0]!, CATALOGUE[1]!, CATALOGUE[2]!];
const congo = { nomOrganisme: 'Mon Entreprise', paysCode: 'CG' };
const facture = calculerChamps(module3, module3.exemples[0]!);
const nbsp = '\u00A0';

describe('récapitulatif de fiche', () => {
  it('facture d’exemple : en-tête en gras, un champ rempli par ligne, montants au format monétaire', () => {
    expect(recapitulatifFiche(facture, module3, congo, 'FCFA')).toBe(
      [
        '*Mon Entreprise — Devis / Facture*',
        '- N° devis / facture : FAC-KVL-201',
        '- Date émission : 29/11/2026',
        '- Client / Entreprise : Famille Ndalavo',
        '- Téléphone : +242 06 000 00 01',
        '- Prestation facturée : FRM-KVL-001',
        '- Voyages / Rotations : 1',
        `- Tarif / voyage : 95${nbsp}000 FCFA`,
        `- Total TTC : 95${nbsp}000 FCFA`,
        `- Encaissé : 95${nbsp}000 FCFA`,
        '- Reste à payer : 0 FCFA',
        '- Paiement : MTN Mobile Money',
        '- État règlement : Payée & Soldée',
        "- Détails accord client : Acompte 50 % au départ + solde réglé à l'installation complète.",
      ].join('\n'),
    );
  });

  it('omet les champs absents, vides ou blancs, garde un zéro et la devise de l’organisation', () => {
    const texte = recapitulatifFiche(
      { numero_facture: 'FAC-1', nom_client: '   ', telephone: null, quantite: 0, montant_verse: '', observations: '' },
      module3,
      { nomOrganisme: 'Éts Mavoungou', paysCode: 'CD' },
      'CDF',
    );
    expect(texte).toBe('*Éts Mavoungou — Devis / Facture*\n- N° devis / facture : FAC-1\n- Voyages / Rotations : 0');
  });

  it('la marge d’une formule se lit comme un montant ; le numéro de l’entreprise ferme le message par un lien', () => {
    const formule = calculerChamps(module1, module1.exemples[0]!);
    const texte = recapitulatifFiche(formule, module1, { ...congo, telephoneEntreprise: '06 444 55 66' }, 'FCFA').split('\n');
    expect(texte).toContain(`- Marge nette / course : 53${nbsp}000 FCFA`);
    expect(texte.slice(-2)).toEqual(['', 'Contactez-nous sur WhatsApp : https://wa.me/242064445566']);
  });
});

describe('numéro international', () => {
  it.each([
    ['+242 06 000 00 01', 'CG', '242060000001'],
    ['06 000 00 01', 'CG', '242060000001'], // the Congo's national numbers keep their 0
    ['242 06 000 00 01', 'CG', '242060000001'],
    ['00 237 6 99 00 11 22', 'CG', '237699001122'],
    ['6 99 00 11 22', 'CM', '237699001122'],
    ['081 234 5678', 'CD', '243812345678'], // trunk 0 dropped
    ['+243 81 234 5678', 'CD', '243812345678'],
    ['07 01 02 03 04', 'XX', '2420701020304'], // unknown country: the Congo
    ['123', 'CG', ''],
    ['néant', 'CG', ''],
    ['', 'CG', ''],
  ])('%s (%s) → %s', (numero, pays, attendu) => {
    expect(numeroInternational(numero, pays)).toBe(attendu);
  });
});

describe('lien WhatsApp', () => {
  it.each([
    ['numéro avec plus et espaces', '+242 06 000 00 01', 'https://wa.me/242060000001?text=Bonjour'],
    ['sans numéro : WhatsApp demande le contact', undefined, 'https://wa.me/?text=Bonjour'],
    ['numéro sans chiffre', '+ ', 'https://wa.me/?text=Bonjour'],
  ])('%s', (_cas, numero, lien) => {
    expect(lienWhatsApp('Bonjour', numero)).toBe(lien);
  });

  it('encode le texte comme composant d’URI : &, é, saut de ligne ; les astérisques restent', () => {
    expect(lienWhatsApp('*Gras* & été\nfin ?=#', '242')).toBe('https://wa.me/242?text=*Gras*%20%26%20%C3%A9t%C3%A9%0Afin%20%3F%3D%23');
    expect(lienWhatsApp('\uD800 seul, 🙂 gardé', '242')).toBe('https://wa.me/242?text=%EF%BF%BD%20seul%2C%20%F0%9F%99%82%20gard%C3%A9');
  });
});

describe('ouverture de WhatsApp', () => {
  function ouvreur(reponse: 'ok' | 'refus' | 'exception', noyauPresent = true) {
    const ouvrirUrlExterne = vi.fn(async (_url: string) => {
      if (reponse === 'exception') throw new Error('pont rompu');
      return reponse === 'ok' ? succes(null) : echec('Seule l’ouverture volontaire de WhatsApp est autorisée.');
    });
    const ouvrirFenetre = vi.fn((_url: string) => undefined);
    const o: OuvreurLiens = { commandes: { ouvrirUrlExterne }, noyauPresent, ouvrirFenetre };
    return { o, ouvrirUrlExterne, ouvrirFenetre };
  }

  it('appareil maître : le programme ouvre le lien, pas de fenêtre du navigateur', async () => {
    const { o, ouvrirUrlExterne, ouvrirFenetre } = ouvreur('ok');
    const r = await ouvrirWhatsApp('Salut', '+242 05', o);
    expect(r).toEqual({ ok: true, lien: 'https://wa.me/24205?text=Salut', message: MESSAGE_WHATSAPP_OUVERT });
    expect(ouvrirUrlExterne).toHaveBeenCalledWith('https://wa.me/24205?text=Salut');
    expect(ouvrirFenetre).not.toHaveBeenCalled();
  });

  it.each([
    ['le programme refuse', 'refus' as const, true, 1],
    ['le pont échoue', 'exception' as const, true, 1],
    ['pas de programme (téléphone)', 'ok' as const, false, 0],
  ])('%s : repli sur une fenêtre du navigateur, toujours réussi', async (_cas, reponse, present, appels) => {
    const { o, ouvrirUrlExterne, ouvrirFenetre } = ouvreur(reponse, present);
    const r = await ouvrirWhatsApp('Salut', null, o);
    expect(r.ok).toBe(true);
    expect(ouvrirUrlExterne).toHaveBeenCalledTimes(appels);
    expect(ouvrirFenetre).toHaveBeenCalledWith(r.lien);
  });

  it('partage de fiche : au téléphone de la fiche, au format international du pays ; sans téléphone, au contact choisi', async () => {
    const { o, ouvrirUrlExterne } = ouvreur('ok');
    const r = await partagerFiche(facture, module3, congo, 'FCFA', o);
    expect(r.message).toBe(MESSAGE_RECAPITULATIF_OUVERT);
    expect(r.lien.startsWith('https://wa.me/242060000001?text=*Mon%20Entreprise%20%E2%80%94%20Devis%20%2F%20Facture*%0A-%20N%C2%B0')).toBe(true);
    expect(ouvrirUrlExterne).toHaveBeenCalledWith(r.lien);
    const locale = await partagerFiche({ ...facture, telephone: '05 000 00 02' }, module3, congo, 'FCFA', o);
    expect(locale.lien.startsWith('https://wa.me/242050000002?text=')).toBe(true);
    const sans = await partagerFiche({ ...facture, telephone: ' ' }, module3, congo, 'FCFA', o);
    expect(sans.lien.startsWith('https://wa.me/?text=*Mon%20Entreprise')).toBe(true);
    const formule = await partagerFiche(calculerChamps(module1, module1.exemples[0]!), module1, congo, 'FCFA', o);
    expect(formule.lien.startsWith('https://wa.me/?text=')).toBe(true);
  });
});
