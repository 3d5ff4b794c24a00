import { describe, expect, it } from 'vitest';

import { creerDepotMemoire } from '../../records/depot-memoire';
import { hacherSecret } from '../secret';
import type { Compte } from '../comptes';
import { META_INVITATIONS } from './equipe';
import {
  ajouterInvitation,
  basculerAcces,
  creerCollaborateur,
  lienWhatsAppInvitation,
  MESSAGES_EQUIPE,
  messageInvitation,
  nouveauCodeInvitation,
  nouvelleInvitation,
  validerCode,
  verifierSaisieCollaborateur,
  type SaisieCollaborateur,
} from './equipe';

const T0 = new Date('2026-03-02T10:00:00.000Z');
const PATRON: Compte = { id: 'a', identifiant: 'Patron', role: 'proprietaire', sel_hex: '', pin_hash_hex: '', actif: true };
const saisie = (s: Partial<SaisieCollaborateur> = {}): SaisieCollaborateur => ({
  nomComplet: ' Awa Mboma ',
  identifiant: ' AWA ',
  motDePasse: '      ',
  pin: '123456',
  role: 'gestionnaire',
  telephone: '+242 06 ',
  ...s,
});

describe('invitations', () => {
  it('codes are six digits with leading zeros, in the record, the link and the message', () => {
    expect(nouveauCodeInvitation(() => 4_294_967_295)).toBe('967295');
    const code = nouveauCodeInvitation(() => 2_000_042);
    expect(code).toBe('000042');
    const inv = nouvelleInvitation({ id: 'c', identifiant: 'awa', nom_complet: 'Awa' }, '', 'http://192.168.1.5:47820//', T0, code);
    expect(inv.lien_local).toBe('http://192.168.1.5:47820/rejoindre-equipe?invite=000042');
    expect(inv.expire_le_ms - T0.getTime()).toBe(900_000);
    const lignes = messageInvitation(inv, '', 'Jean Kala').split('\n');
    expect(lignes).toHaveLength(18);
    expect(lignes[7]).toBe("Connectez votre appareil à le réseau Wi-Fi de l'équipe. L'appareil maître doit être allumé et le partage local actif.");
    expect(lignes[10]).toBe(inv.lien_local);
    expect(lignes[11]).toBe("Code d'invitation : *000042*");
    expect(lignes[12]).toMatch(/^Valable jusqu'à \*\d\d:\d\d\*, soit 15 minutes après sa génération\.$/);
    expect(lignes[17]).toBe('Si votre invitation a expiré, demandez-en une nouvelle à Jean Kala.');
  });

  it('the 31st invitation drops the oldest', () => {
    let liste: unknown[] = [];
    for (let i = 0; i < 31; i++) liste = ajouterInvitation(liste, nouvelleInvitation(PATRON, '', 'x', T0, String(i).padStart(6, '0')));
    expect(liste).toHaveLength(30);
    expect((liste[0] as { code: string }).code).toBe('000030');
    expect((liste[29] as { code: string }).code).toBe('000001');
  });

  it.each([
    ['12345', 0, MESSAGES_EQUIPE.codeASaisir],
    ['999999', 0, MESSAGES_EQUIPE.codeIntrouvable],
    [' 000042 ', 900_001, MESSAGES_EQUIPE.expiree],
    ['000042', 900_000, 'ok'],
  ])('verifying %j %d ms after creation', async (tape, apres, attendu) => {
    const depot = creerDepotMemoire();
    const inv = nouvelleInvitation({ id: 'c', identifiant: 'awa', nom_complet: 'Awa' }, '', 'x', T0, '000042');
    const r = await validerCode(depot, { invitations: [inv], tape, maintenant: new Date(T0.getTime() + apres) });
    expect(r.ok ? 'ok' : r.message).toBe(attendu);
    if (!r.ok) return;
    expect(r.message).toBe('Invitation 000042 vérifiée et validée pour Awa (awa). Ce collaborateur peut se connecter.');
    expect(await depot.lireMeta(META_INVITATIONS)).toEqual([{ ...inv, statut: 'consommee' }]);
    const [entree] = await depot.dernieresEntreesJournal(1);
    expect(entree).toMatchObject({ action: 'INVITATION_VALIDEE', utilisateur: 'awa', cible: '000042', details: '15min_ok' });
    const encore = await validerCode(depot, { invitations: r.invitations, tape, maintenant: T0 });
    expect(encore.message).toBe(MESSAGES_EQUIPE.utilisee);
  });
});

describe('members', () => {
  it.each([
    [{ nomComplet: ' ' }, MESSAGES_EQUIPE.saisieIncomplete],
    [{ motDePasse: '12345' }, MESSAGES_EQUIPE.saisieIncomplete],
    [{ pin: '12345a' }, MESSAGES_EQUIPE.saisieIncomplete],
    [{ identifiant: 'PATRON' }, MESSAGES_EQUIPE.identifiantExistant],
    [{}, undefined],
  ])('creation checks %j', (partiel, attendu) => {
    expect(verifierSaisieCollaborateur(saisie(partiel), [PATRON])).toBe(attendu);
  });

  it('creates the member in lower case with hashed secrets, an invitation and a journal entry', async () => {
    const depot = creerDepotMemoire();
    const { compte, invitation, invitations } = await creerCollaborateur(depot, {
      saisie: saisie(),
      comptes: [PATRON],
      invitations: [],
      base: 'http://localhost:5173',
      maintenant: T0,
      utilisateur: 'patron',
    });
    expect(await depot.lireEnregistrement('comptes', compte.id)).toMatchObject({
      identifiant: 'awa',
      nom_complet: 'Awa Mboma',
      role: 'gestionnaire',
      actif: true,
      premier_acces: true,
      telephone_whatsapp: '+242 06',
      pin_hash_hex: await hacherSecret('123456', compte.sel_hex),
      mot_de_passe_hash_hex: await hacherSecret('      ', compte.sel_hex),
    });
    expect(invitation).toMatchObject({ collaborateur_id: compte.id, identifiant: 'awa', statut: 'active' });
    expect(invitation.lien_local.startsWith('http://localhost:5173/rejoindre-equipe?invite=')).toBe(true);
    expect(await depot.lireMeta(META_INVITATIONS)).toEqual(invitations);
    const [entree] = await depot.dernieresEntreesJournal(1);
    expect(entree).toMatchObject({ action: 'AJOUT_COLLABORATEUR', utilisateur: 'patron', cible: 'awa', details: 'gestionnaire' });
  }, 120_000); // four 600 000-round hashes

  it('revokes and reactivates members, never the owner', async () => {
    const depot = creerDepotMemoire();
    const awa: Compte = { ...PATRON, id: 'b', identifiant: 'awa', role: 'operateur' };
    await depot.ecrireLigne('comptes', { ...awa });
    // Awa set her own PIN at first access after the screen read her account: the revocation keeps it.
    await depot.modifierLigne('comptes', 'b', { pin_hash_hex: 'nouveau', premier_acces: false });
    expect(await basculerAcces(depot, awa, 'patron')).toBe('Accès de awa révoqué immédiatement.');
    expect(await depot.lireEnregistrement('comptes', 'b')).toMatchObject({ actif: false, pin_hash_hex: 'nouveau', premier_acces: false });
    expect(await basculerAcces(depot, { ...awa, actif: false }, 'patron')).toBe('Compte awa réactivé.');
    expect((await depot.dernieresEntreesJournal(2)).map((e) => e.action).sort()).toEqual(['REACTIVATION_COLLAB', 'REVOCATION_COLLAB']);
    await expect(basculerAcces(depot, PATRON, 'patron')).rejects.toThrow();
  });

  it('addresses the WhatsApp invitation as record summaries are: international number, else WhatsApp asks', () => {
    const texte = 'Rejoignez l’équipe : code 123 456 & lien';
    const suite = `?text=${encodeURIComponent(texte)}`;
    const cas: [numero: string, pays: string, destinataire: string][] = [
      ['+242 06 123 45 67', 'CG', '242061234567'],
      ['06 123 45 67', 'CG', '242061234567'],
      ['242 06 123 45 67', 'CG', '242061234567'],
      ['00242 06 123 45 67', 'CG', '242061234567'],
      ['0812 345 678', 'CD', '243812345678'],
      ['+33 6 12 34 56 78', 'CG', '33612345678'],
      // The field left at the calling code the screen puts in it, or emptied: no number.
      ['+242 06 ', 'CG', ''],
      ['+242 ', 'CG', ''],
      ['', 'CG', ''],
      ['  ', 'CD', ''],
    ];
    for (const [numero, pays, destinataire] of cas) {
      expect(lienWhatsAppInvitation(texte, { telephone_whatsapp: numero }, pays), numero).toBe(`https://wa.me/${destinataire}${suite}`);
    }
  });
});
