// Team screen: LAN sharing and connected devices, member creation and invitations, the
// verification of a code, the accounts table, and the sync-packet buttons given by the workspace.

import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';

import type { DepotEnregistrements } from '../../records/depot';
import type { CommandesNatives } from '../../platform/commandes-natives';
import { qrCodeDataUrl } from '../../documents/qr';
import { ouvrirLienWhatsApp } from '../../documents/ouvrir-whatsapp';
import { filtrerPin, lireComptes, type Compte } from '../comptes';
import { libelleRole } from '../droits';
import type { Partage } from './equipe';
import {
  basculerAcces,
  creerCollaborateur,
  lienRejoindre,
  lienWhatsAppInvitation,
  MESSAGES_EQUIPE,
  messageInvitation,
  NOM_WIFI_INITIAL,
  reinviter,
  validerCode,
  type Invitation,
  type SaisieCollaborateur,
} from './equipe';

/** What the team screen keeps for the life of the window. */
export interface EtatEquipe {
  saisie: SaisieCollaborateur;
  nomWifi: string;
  invitation: Invitation | null;
  code: string;
}

export function etatEquipeInitial(prefixeWhatsapp: string): EtatEquipe {
  return {
    saisie: { nomComplet: '', identifiant: '', motDePasse: '', pin: '', role: 'operateur', telephone: prefixeWhatsapp },
    nomWifi: NOM_WIFI_INITIAL,
    invitation: null,
    code: '',
  };
}

export interface ProprietesEcranEquipe {
  depot: DepotEnregistrements;
  compte: Compte;
  comptes: readonly Compte[];
  onComptes(comptes: Compte[]): void;
  invitations: readonly unknown[];
  onInvitations(invitations: unknown[]): void;
  etat: EtatEquipe;
  onEtat(modifier: (e: EtatEquipe) => EtatEquipe): void;
  partage: Partage;
  commandes: Pick<CommandesNatives, 'ouvrirUrlExterne'>;
  noyauPresent: boolean;
  /** Country of the organisation's profile: national numbers get its calling code. */
  paysCode: string;
  maintenant(): Date;
  /** Origin of the page, the base of links while sharing is off. */
  origine: string;
  presse?: Pick<Clipboard, 'writeText'> | undefined;
  /** The sync-packet buttons, which report on this screen's message line. */
  synchronisation?(afficher: (texte: string) => void): ComponentChildren;
}

const heure = (ms: unknown) => {
  if (typeof ms !== 'number') return '';
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
};

export function EcranEquipe(props: ProprietesEcranEquipe) {
  const { etat, onEtat, partage, depot } = props;
  const [message, setMessage] = useState('');
  const [occupe, setOccupe] = useState(false);
  const statut = partage.statut;
  const base = statut.actif && statut.url_base ? statut.url_base : props.origine;
  const utilisateur = props.compte.identifiant;

  async function action(travail: () => Promise<string | undefined>) {
    if (occupe) return;
    setOccupe(true);
    try {
      const texte = await travail();
      if (texte !== undefined) setMessage(texte);
    } catch (erreur) {
      setMessage(erreur instanceof Error ? erreur.message : String(erreur));
    } finally {
      setOccupe(false);
    }
  }

  const relire = async () => props.onComptes(await lireComptes(depot));

  const creer = () =>
    action(async () => {
      const r = await creerCollaborateur(depot, {
        saisie: etat.saisie,
        comptes: props.comptes,
        invitations: props.invitations,
        base,
        maintenant: props.maintenant(),
        utilisateur,
      });
      props.onInvitations(r.invitations);
      onEtat((e) => ({ ...e, invitation: r.invitation, saisie: { ...e.saisie, nomComplet: '', identifiant: '', motDePasse: '', pin: '' } }));
      await relire();
      await partage.pousser();
      return MESSAGES_EQUIPE.cree(r.invitation.code);
    });

  const inviter = (c: Compte) =>
    action(async () => {
      const r = await reinviter(depot, { compte: c, invitations: props.invitations, base, maintenant: props.maintenant() });
      props.onInvitations(r.invitations);
      onEtat((e) => ({ ...e, invitation: r.invitation }));
      await partage.pousser();
      return MESSAGES_EQUIPE.reinvite(c.nom_complet ?? c.identifiant, r.invitation.code);
    });

  const basculerCompte = (c: Compte) =>
    action(async () => {
      const texte = await basculerAcces(depot, c, utilisateur);
      await relire();
      await partage.pousser();
      await partage.tirer();
      return texte;
    });

  const verifier = () =>
    action(async () => {
      const r = await validerCode(depot, { invitations: props.invitations, tape: etat.code, maintenant: props.maintenant() });
      if (r.ok) {
        props.onInvitations([...r.invitations]);
        onEtat((e) => ({ ...e, code: '' }));
      }
      return r.message;
    });

  const basculerPartage = () =>
    action(async () => {
      const r = await partage.basculer();
      if (r.statut.actif && r.statut.url_base) {
        onEtat((e) => (e.invitation ? { ...e, invitation: { ...e.invitation, lien_local: lienRejoindre(r.statut.url_base, e.invitation.code) } } : e));
      }
      return r.message;
    });

  const copier = (texte: string, succes: string) =>
    action(async () => {
      try {
        await (props.presse ?? globalThis.navigator?.clipboard)?.writeText(texte);
      } catch {
        // reported as copied all the same: some windows offer no clipboard
      }
      return succes;
    });

  const invitation = etat.invitation;
  const texteInvitation = invitation ? messageInvitation(invitation, etat.nomWifi, props.compte.nom_complet ?? props.compte.identifiant) : '';
  const saisie = etat.saisie;
  const modifierSaisie = (partiel: Partial<SaisieCollaborateur>) => onEtat((e) => ({ ...e, saisie: { ...e.saisie, ...partiel } }));
  const champ = (cle: keyof SaisieCollaborateur) => ({
    value: saisie[cle],
    onInput: (ev: Event) => modifierSaisie({ [cle]: (ev.currentTarget as HTMLInputElement).value }),
  });

  return (
    <section class="tavrin-param tavrin-equipe" data-testid="ecran-equipe">
      {message && (
        <div class="tavrin-param-message" data-testid="message-equipe" role="status">
          <span>{message}</span>
          <button type="button" class="tavrin-bouton" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}

      <section class="tavrin-param-section" data-testid="carte-wifi">
        <h2>Partage Wi-Fi local multi-appareils</h2>
        <p>
          Transformez cet appareil maître en serveur Wi-Fi local (zéro cloud). Vos collaborateurs se connectent via leur navigateur ou QR Code sur le
          même réseau Wi-Fi.
        </p>
        <p>
          <span class={`tavrin-badge ${statut.actif ? 'tavrin-badge-vert' : 'tavrin-badge-gris'}`} data-testid="badge-wifi">
            {statut.actif ? `Actif · ${statut.url_base}` : 'Serveur Wi-Fi arrêté'}
          </span>
        </p>
        <div class="tavrin-acces-actions">
          <button
            type="button"
            class={`tavrin-bouton ${statut.actif ? 'tavrin-danger' : 'tavrin-principal'}`}
            data-testid="btn-toggle-wifi"
            onClick={() => void basculerPartage()}
          >
            {statut.actif ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
          </button>
        </div>
        {statut.actif && (
          <div data-testid="appareils-connectes">
            <h3>Appareils secondaires connectés ({statut.sessions.length})</h3>
            {statut.sessions.length === 0 ? (
              <p>
                Aucun collaborateur connecté pour le moment. Créez un collaborateur ci-dessous et partagez-lui son QR Code ou son lien d'invitation (15
                min).
              </p>
            ) : (
              <table class="tavrin-table-equipe">
                <thead>
                  <tr>
                    <th>Collaborateur</th>
                    <th>Rôle</th>
                    <th>Appareil</th>
                    <th>Dernière activité</th>
                    <th>Action</th>
                  </tr>
                </thead>
                <tbody>
                  {statut.sessions.map((s) => (
                    <tr key={String(s['token'])}>
                      <td data-libelle="Collaborateur">
                        {String(s['nom_complet'] ?? '')} ({String(s['identifiant'] ?? '')})
                      </td>
                      <td data-libelle="Rôle">{libelleRole(s['role'])}</td>
                      <td data-libelle="Appareil">{String(s['device_label'] ?? '')}</td>
                      <td data-libelle="Dernière activité">{heure(s['derniere_activite_ms'])}</td>
                      <td>
                        <button type="button" class="tavrin-bouton tavrin-danger" onClick={() => void action(() => partage.revoquerAppareil(s))}>
                          Révoquer cet appareil
                        </button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </div>
        )}
      </section>

      <section class="tavrin-param-section" data-testid="carte-collaborateur">
        <h2>Créer un collaborateur &amp; générer son invitation (15 min)</h2>
        <div class="tavrin-param-grille">
          <label class="tavrin-acces-champ">
            <span>Nom complet *</span>
            <input type="text" data-testid="collab-nom" {...champ('nomComplet')} />
          </label>
          <label class="tavrin-acces-champ">
            <span>Identifiant *</span>
            <input type="text" data-testid="collab-id" autoCapitalize="none" {...champ('identifiant')} />
          </label>
          <label class="tavrin-acces-champ">
            <span>Mot de passe *</span>
            <input type="password" data-testid="collab-mdp" placeholder="6 caractères min." {...champ('motDePasse')} />
          </label>
          <label class="tavrin-acces-champ">
            <span>PIN (6 chiffres) *</span>
            <input
              type="password"
              inputMode="numeric"
              data-testid="collab-pin"
              value={saisie.pin}
              onInput={(ev) => {
                const el = ev.currentTarget as HTMLInputElement;
                el.value = filtrerPin(el.value);
                modifierSaisie({ pin: el.value });
              }}
            />
          </label>
          <label class="tavrin-acces-champ">
            <span>Rôle</span>
            <select data-testid="collab-role" value={saisie.role} onChange={(ev) => modifierSaisie({ role: (ev.currentTarget as HTMLSelectElement).value })}>
              <option value="gestionnaire">Gestionnaire (écriture + suppression + audit)</option>
              <option value="operateur">Opérateur (saisie, sans suppression)</option>
              <option value="lecteur">Lecteur (consultation seule)</option>
            </select>
          </label>
          <label class="tavrin-acces-champ">
            <span>N° WhatsApp</span>
            <input type="tel" data-testid="collab-whatsapp" {...champ('telephone')} />
          </label>
          <label class="tavrin-acces-champ">
            <span>Nom Wi-Fi</span>
            <input type="text" data-testid="collab-wifi" value={etat.nomWifi} onInput={(ev) => onEtat((e) => ({ ...e, nomWifi: (ev.currentTarget as HTMLInputElement).value }))} />
          </label>
        </div>
        <div class="tavrin-acces-actions">
          <button type="button" class="tavrin-bouton tavrin-principal" data-testid="btn-creer-collab" disabled={occupe} onClick={() => void creer()}>
            Créer collaborateur &amp; invitation 15 min
          </button>
        </div>

        {invitation && (
          <div class="tavrin-bloc-invitation" data-testid="bloc-invitation">
            <div class="tavrin-invitation-texte">
              <p data-testid="code-invitation-genere">
                Code d'invitation 15 minutes : <strong>{invitation.code}</strong>
              </p>
              <p data-testid="lien-invitation-genere">Lien exact : {invitation.lien_local}</p>
              <pre class="tavrin-message-invitation">{texteInvitation}</pre>
              <div class="tavrin-acces-actions">
                <button type="button" class="tavrin-bouton" onClick={() => void copier(invitation.lien_local, MESSAGES_EQUIPE.lienCopie)}>
                  Copier le lien
                </button>
                <button type="button" class="tavrin-bouton" onClick={() => void copier(texteInvitation, MESSAGES_EQUIPE.messageCopie)}>
                  Copier l'invitation
                </button>
                <button
                  type="button"
                  class="tavrin-bouton"
                  onClick={() =>
                    void ouvrirLienWhatsApp(lienWhatsAppInvitation(texteInvitation, invitation, props.paysCode), {
                      commandes: props.commandes,
                      noyauPresent: props.noyauPresent,
                    })
                  }
                >
                  Envoyer sur WhatsApp
                </button>
              </div>
            </div>
            <figure class="tavrin-qr-invitation">
              <img
                src={qrCodeDataUrl(invitation.lien_local, 200)}
                width={176}
                height={176}
                alt={`QR Code invitation ${invitation.code}`}
                data-testid="qr-invitation-wifi"
              />
              <figcaption>Scanner pour rejoindre</figcaption>
            </figure>
          </div>
        )}
      </section>

      <section class="tavrin-param-section" data-testid="carte-verification">
        <h2>Vérifier un code d'invitation (15 minutes)</h2>
        <div class="tavrin-acces-actions">
          <input
            type="text"
            inputMode="numeric"
            placeholder="Code à 6 chiffres"
            data-testid="input-rejoindre-code"
            value={etat.code}
            onInput={(ev) => {
              const el = ev.currentTarget as HTMLInputElement;
              el.value = filtrerPin(el.value);
              onEtat((e) => ({ ...e, code: el.value }));
            }}
          />
          <button type="button" class="tavrin-bouton" onClick={() => void verifier()}>
            Valider l'invitation
          </button>
        </div>
      </section>

      <section class="tavrin-param-section" data-testid="carte-comptes">
        <h2>Comptes</h2>
        <table class="tavrin-table-equipe" data-testid="table-comptes">
          <thead>
            <tr>
              <th>Identifiant</th>
              <th>Nom</th>
              <th>Rôle</th>
              <th>Premier accès</th>
              <th>Statut</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {props.comptes.map((c) => {
              const proprietaire = c.role === 'proprietaire';
              return (
                <tr key={c.id} data-testid={`compte-${c.identifiant}`}>
                  <td data-libelle="Identifiant">{c.identifiant}</td>
                  <td data-libelle="Nom">{c.nom_complet ?? ''}</td>
                  <td data-libelle="Rôle">{libelleRole(c.role)}</td>
                  <td data-libelle="Premier accès">
                    {proprietaire ? '—' : c.premier_acces === true ? <span class="tavrin-texte-orange">À personnaliser</span> : <span class="tavrin-texte-vert">Personnalisé</span>}
                  </td>
                  <td data-libelle="Statut">{c.actif ? <span class="tavrin-texte-vert">Actif</span> : <span class="tavrin-texte-rouge">Révoqué</span>}</td>
                  <td>
                    {proprietaire ? (
                      'Maître'
                    ) : (
                      <div class="tavrin-acces-actions">
                        {c.actif && (
                          <button type="button" class="tavrin-bouton" onClick={() => void inviter(c)}>
                            Inviter (15 min)
                          </button>
                        )}
                        <button type="button" class={`tavrin-bouton${c.actif ? ' tavrin-danger' : ''}`} onClick={() => void basculerCompte(c)}>
                          {c.actif ? 'Révoquer' : 'Réactiver'}
                        </button>
                      </div>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>

      {props.synchronisation?.(setMessage)}
    </section>
  );
}
