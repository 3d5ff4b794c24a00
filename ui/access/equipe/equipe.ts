// Team members and invitations: creation checks, invitation codes, links and messages, the
// verification of a code, revocation. Pure over the store contract; the screen calls these.

import { ACTIONS_JOURNAL } from '../../records/journal';
import { ErreurDepot, type DepotEnregistrements } from '../../records/depot';
import { IDENTITE_APPLICATION } from '../../records/catalogue';
import { lienWhatsApp, numeroInternational } from '../../documents/partage';
import type { StatutWifi } from '../../platform/commandes-natives';
import { TABLE_COMPTES, type Compte } from '../comptes';
import { hacherSecret, nouveauSel, nouvelUuid } from '../secret';

/** Where the main device keeps its invitation list (`meta`). */
export const META_INVITATIONS = 'invitations_equipe';

/** The main device's LAN sharing as the team screen drives it. */
export interface Partage {
  statut: StatutWifi;
  /** Toggle sharing; resolves with the message to show and the status after it. */
  basculer(): Promise<{ message: string; statut: StatutWifi }>;
  /** Pushes a fresh snapshot when sharing runs. */
  pousser(): Promise<void>;
  /** One Pull and apply run (ignored while one runs). */
  tirer(): Promise<void>;
  revoquerAppareil(session: Record<string, unknown>): Promise<string>;
}


export const DUREE_INVITATION_MS = 900_000;
export const INVITATIONS_MAX = 30;
export const CHEMIN_REJOINDRE = '/rejoindre-equipe';
export const NOM_WIFI_INITIAL = 'Wi-Fi Équipe';

export const MESSAGES_EQUIPE = Object.freeze({
  saisieIncomplete:
    "Saisissez le nom complet, l'identifiant, un mot de passe initial (6 caractères min.) et un PIN initial à 6 chiffres.",
  identifiantExistant: 'Cet identifiant existe déjà sur cet appareil.',
  annulee: 'Cette invitation a été annulée.',
  utilisee: 'Cette invitation a déjà été utilisée.',
  expiree: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
  codeIncorrect: "Code d'invitation incorrect.",
  codeASaisir: "Saisissez le code d'invitation à 6 chiffres.",
  codeIntrouvable: "Aucun code d'invitation correspondant trouvé sur cet appareil maître.",
  lienCopie: "Lien d'invitation exact copié dans le presse-papiers.",
  messageCopie: "Message d'invitation copié dans le presse-papiers.",
  cree: (code: string) => `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`,
  reinvite: (nom: string, code: string) => `Nouvelle invitation 15 minutes générée pour ${nom} : code ${code}.`,
  revoque: (identifiant: string) => `Accès de ${identifiant} révoqué immédiatement.`,
  reactive: (identifiant: string) => `Compte ${identifiant} réactivé.`,
  validee: (code: string, nom: string, identifiant: string) =>
    `Invitation ${code} vérifiée et validée pour ${nom} (${identifiant}). Ce collaborateur peut se connecter.`,
} as const);

export type StatutInvitation = 'active' | 'reservee' | 'consommee' | 'expiree' | 'annulee';

export interface Invitation {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  statut: StatutInvitation | string;
}

type Depot = Pick<DepotEnregistrements, 'ecrireLigne' | 'modifierLigne' | 'ecrireMeta' | 'ajouterJournal'>;

/** 6 digits from one unsigned 32-bit draw of the cryptographic source, modulo 1 000 000. */
export function nouveauCodeInvitation(tirer: () => number = tirage32): string {
  return String(tirer() % 1_000_000).padStart(6, '0');
}

function tirage32(): number {
  const t = new Uint32Array(1);
  globalThis.crypto.getRandomValues(t);
  return t[0]!;
}

export function lienRejoindre(base: string, code: string): string {
  return `${base.replace(/\/+$/, '')}${CHEMIN_REJOINDRE}?invite=${code}`;
}

/**
 * The WhatsApp link of an invitation: to the member's number in the international form of the
 * organisation's country, as record summaries are sent; with no usable number (the field left at
 * its calling code), a link without a number, and WhatsApp asks for the contact.
 */
export function lienWhatsAppInvitation(texte: string, invitation: Pick<Invitation, 'telephone_whatsapp'>, paysCode: string): string {
  return lienWhatsApp(texte, numeroInternational(invitation.telephone_whatsapp, paysCode));
}

export function nouvelleInvitation(
  compte: Pick<Compte, 'id' | 'identifiant' | 'nom_complet'>,
  numero: string,
  base: string,
  maintenant: Date,
  code: string = nouveauCodeInvitation(),
): Invitation {
  const expire = maintenant.getTime() + DUREE_INVITATION_MS;
  return {
    code,
    collaborateur_id: compte.id,
    identifiant: compte.identifiant,
    nom_complet: compte.nom_complet ?? '',
    telephone_whatsapp: numero,
    lien_local: lienRejoindre(base, code),
    cree_le: maintenant.toISOString(),
    expire_le: new Date(expire).toISOString(),
    expire_le_ms: expire,
    statut: 'active',
  };
}

/** Newest first, at most 30. */
export function ajouterInvitation(liste: readonly unknown[], invitation: Invitation): unknown[] {
  return [invitation, ...liste].slice(0, INVITATIONS_MAX);
}

/** Undefined when valid, else the reason. */
export function verifierInvitation(invitation: Invitation, tape: string, maintenant: Date): string | undefined {
  if (invitation.statut === 'annulee') return MESSAGES_EQUIPE.annulee;
  if (invitation.statut === 'consommee') return MESSAGES_EQUIPE.utilisee;
  const expire = Date.parse(invitation.expire_le);
  if (Number.isFinite(expire) && maintenant.getTime() > expire) return MESSAGES_EQUIPE.expiree;
  if (invitation.code !== tape.trim()) return MESSAGES_EQUIPE.codeIncorrect;
  return undefined;
}

const deuxChiffres = (n: number) => String(n).padStart(2, '0');

export function messageInvitation(invitation: Invitation, nomWifi: string, nomProprietaire: string): string {
  const expire = new Date(invitation.expire_le);
  const heure = `${deuxChiffres(expire.getHours())}:${deuxChiffres(expire.getMinutes())}`;
  return [
    "*TAVRIN | Invitation à rejoindre l'équipe*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${IDENTITE_APPLICATION.nom}* est prêt.`,
    '',
    "*1. Rejoignez le Wi-Fi de l'équipe*",
    `Connectez votre appareil à ${nomWifi.trim() || "le réseau Wi-Fi de l'équipe"}. L'appareil maître doit être allumé et le partage local actif.`,
    '',
    '*2. Ouvrez votre invitation*',
    invitation.lien_local,
    `Code d'invitation : *${invitation.code}*`,
    `Valable jusqu'à *${heure}*, soit 15 minutes après sa génération.`,
    '',
    '*3. Connectez-vous à votre compte*',
    `Sur « Rejoindre l'équipe », saisissez le code d'invitation. Sur « Connexion collaborateur », utilisez votre identifiant *${invitation.identifiant}*, votre mot de passe et votre PIN personnel à six chiffres.`,
    '',
    `Si votre invitation a expiré, demandez-en une nouvelle à ${nomProprietaire}.`,
  ].join('\n');
}

export interface SaisieCollaborateur {
  nomComplet: string;
  identifiant: string;
  motDePasse: string;
  pin: string;
  role: string;
  telephone: string;
}

/** The refusal of a creation form, or undefined. */
export function verifierSaisieCollaborateur(saisie: SaisieCollaborateur, comptes: readonly Compte[]): string | undefined {
  if (!saisie.nomComplet.trim() || !saisie.identifiant.trim() || saisie.motDePasse.length < 6 || !/^[0-9]{6}$/.test(saisie.pin)) {
    return MESSAGES_EQUIPE.saisieIncomplete;
  }
  const identifiant = saisie.identifiant.trim().toLowerCase();
  if (comptes.some((c) => c.identifiant.toLowerCase() === identifiant)) return MESSAGES_EQUIPE.identifiantExistant;
  return undefined;
}

const ROLES_EQUIPE = ['gestionnaire', 'operateur', 'lecteur'];

/**
 * Create member: the account (first access pending), a new invitation first in the list, the
 * journal entry. Refusals reject with an ErreurDepot carrying the message.
 */
export async function creerCollaborateur(
  depot: Depot,
  p: { saisie: SaisieCollaborateur; comptes: readonly Compte[]; invitations: readonly unknown[]; base: string; maintenant: Date; utilisateur: string },
): Promise<{ compte: Compte; invitation: Invitation; invitations: unknown[] }> {
  const refus = verifierSaisieCollaborateur(p.saisie, p.comptes);
  if (refus) throw new ErreurDepot(refus);
  const identifiant = p.saisie.identifiant.trim().toLowerCase();
  const sel = nouveauSel();
  const compte: Compte = {
    id: nouvelUuid(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: p.saisie.nomComplet.trim(),
    role: ROLES_EQUIPE.includes(p.saisie.role) ? p.saisie.role : 'operateur',
    sel_hex: sel,
    pin_hash_hex: await hacherSecret(p.saisie.pin, sel),
    mot_de_passe_hash_hex: await hacherSecret(p.saisie.motDePasse, sel),
    actif: true,
    premier_acces: true,
    telephone_whatsapp: p.saisie.telephone.trim(),
    cree_le: p.maintenant.toISOString(),
  };
  await depot.ecrireLigne(TABLE_COMPTES, { ...compte });
  const invitation = nouvelleInvitation(compte, compte.telephone_whatsapp ?? '', p.base, p.maintenant);
  const invitations = ajouterInvitation(p.invitations, invitation);
  await depot.ecrireMeta(META_INVITATIONS, invitations);
  await depot.ajouterJournal(ACTIONS_JOURNAL.AJOUT_COLLABORATEUR, identifiant, compte.role, p.utilisateur);
  return { compte, invitation, invitations };
}

/** Invite again: a new invitation with the member's stored number; no journal entry. */
export async function reinviter(
  depot: Depot,
  p: { compte: Compte; invitations: readonly unknown[]; base: string; maintenant: Date },
): Promise<{ invitation: Invitation; invitations: unknown[] }> {
  const invitation = nouvelleInvitation(p.compte, p.compte.telephone_whatsapp ?? '', p.base, p.maintenant);
  const invitations = ajouterInvitation(p.invitations, invitation);
  await depot.ecrireMeta(META_INVITATIONS, invitations);
  return { invitation, invitations };
}

/** Revoke or reactivate a member (never the owner); returns the message. */
export async function basculerAcces(depot: Depot, compte: Compte, utilisateur: string): Promise<string> {
  if (compte.role === 'proprietaire') throw new ErreurDepot('Le compte Propriétaire ne peut pas être révoqué.');
  const actif = !compte.actif;
  // Only the flag: credentials a member set at first access meanwhile stay as stored.
  const ecrite = await depot.modifierLigne(TABLE_COMPTES, compte.id, { actif });
  if (!ecrite) throw new ErreurDepot(`Compte introuvable dans la base locale : ${compte.identifiant}`);
  await depot.ajouterJournal(actif ? ACTIONS_JOURNAL.REACTIVATION_COLLAB : ACTIONS_JOURNAL.REVOCATION_COLLAB, compte.identifiant, compte.role, utilisateur);
  return actif ? MESSAGES_EQUIPE.reactive(compte.identifiant) : MESSAGES_EQUIPE.revoque(compte.identifiant);
}

function estInvitation(v: unknown): v is Invitation {
  return typeof v === 'object' && v !== null && typeof (v as Record<string, unknown>)['code'] === 'string';
}

/** Verify code: the message and, when valid, the list with that invitation consumed (stored). */
export async function validerCode(
  depot: Depot,
  p: { invitations: readonly unknown[]; tape: string; maintenant: Date },
): Promise<{ ok: boolean; message: string; invitations: readonly unknown[] }> {
  const code = p.tape.trim();
  if (!/^[0-9]{6}$/.test(code)) return { ok: false, message: MESSAGES_EQUIPE.codeASaisir, invitations: p.invitations };
  const invitation = p.invitations.find((i): i is Invitation => estInvitation(i) && i.code === code);
  if (!invitation) return { ok: false, message: MESSAGES_EQUIPE.codeIntrouvable, invitations: p.invitations };
  const raison = verifierInvitation(invitation, code, p.maintenant);
  if (raison) return { ok: false, message: raison, invitations: p.invitations };
  const invitations = p.invitations.map((i) => (i === invitation ? { ...invitation, statut: 'consommee' } : i));
  await depot.ecrireMeta(META_INVITATIONS, invitations);
  await depot.ajouterJournal(ACTIONS_JOURNAL.INVITATION_VALIDEE, code, '15min_ok', invitation.identifiant);
  return { ok: true, message: MESSAGES_EQUIPE.validee(code, invitation.nom_complet, invitation.identifiant), invitations };
}
