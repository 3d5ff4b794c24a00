// Join page of a secondary device: claim an invitation code, then sign in (first access sets the
// member's own password and PIN). Only hashes leave the phone.

import { useEffect, useState } from 'preact/hooks';

import { hacherSecret, nouveauSel, prechaufferDerivation } from '../access/secret';
import { IDENTITE_APPLICATION } from '../records/catalogue';
import { chercherSel, estObjet, reclamerCode, seConnecter, texte, type Objet, type Transport } from '../partage/client-lan';

export const MESSAGES_REJOINDRE = Object.freeze({
  codeInvalide: "Saisissez le code d'invitation à 6 chiffres fourni par le Propriétaire.",
  codeRefuse: "Code d'invitation refusé par l'appareil maître.",
  reseauCode: "Impossible de joindre l'appareil maître sur le réseau Wi-Fi local.",
  identifiantVide: 'Saisissez votre identifiant collaborateur.',
  pinInvalide: 'Saisissez votre code PIN à 6 chiffres.',
  compteIntrouvable: "Compte collaborateur introuvable sur l'appareil maître.",
  premierAccesDetecte: 'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.',
  motDePasseVide: 'Saisissez votre mot de passe.',
  nouveauMdpCourt: 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.',
  confirmationMdp: 'La confirmation du nouveau mot de passe ne correspond pas.',
  mdpIdentique: 'Choisissez un mot de passe différent du mot de passe initial.',
  nouveauPinInvalide: 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.',
  confirmationPin: 'La confirmation du nouveau PIN ne correspond pas.',
  pinIdentique: 'Choisissez un PIN personnel différent du PIN initial.',
  connexionRefusee: "Connexion refusée par l'appareil maître.",
  reseauConnexion: "Erreur de communication avec l'appareil maître sur le Wi-Fi local.",
});

const chiffres = (v: string) => v.replace(/\D/g, '').slice(0, 6);

export interface ProprietesPageRejoindre {
  transport: Transport;
  nomOrganisme: string;
  invite: string;
  message: string;
  appareil: string;
  onConnecte(reponse: Objet): void;
}

export function PageRejoindreEquipe(props: ProprietesPageRejoindre) {
  const [onglet, setOnglet] = useState<'invitation' | 'connexion'>('invitation');
  const [code, setCode] = useState(chiffres(props.invite));
  const [info, setInfo] = useState('');
  const [erreur, setErreur] = useState(props.message);
  const [occupe, setOccupe] = useState(false);
  const [nom, setNom] = useState('');
  const [identifiant, setIdentifiant] = useState('');
  const [identifiantFige, setIdentifiantFige] = useState(false);
  const [sel, setSel] = useState('');
  const [codeReclame, setCodeReclame] = useState('');
  const [aMotDePasse, setAMotDePasse] = useState(true);
  const [premierAcces, setPremierAcces] = useState(false);
  const [motDePasse, setMotDePasse] = useState('');
  const [pin, setPin] = useState('');
  const [nouveauMdp, setNouveauMdp] = useState('');
  const [confirmationMdp, setConfirmationMdp] = useState('');
  const [nouveauPin, setNouveauPin] = useState('');
  const [confirmationPin, setConfirmationPin] = useState('');
  // Signing in derives the password and PIN hashes; a phone on the office Wi-Fi has no WebCrypto,
  // so the derivation worker is started now and is loaded and warm by the time they are typed.
  useEffect(() => prechaufferDerivation(), []);

  async function validerCode(e: Event) {
    e.preventDefault();
    setInfo('');
    setErreur('');
    if (!/^\d{6}$/.test(code)) return setErreur(MESSAGES_REJOINDRE.codeInvalide);
    setOccupe(true);
    const reponse = await reclamerCode(props.transport, code, props.appareil);
    setOccupe(false);
    if (reponse === null) return setErreur(MESSAGES_REJOINDRE.reseauCode);
    const r = reponse.corps;
    if (r['ok'] !== true || !texte(r['identifiant']) || !texte(r['sel_hex'])) return setErreur(texte(r['erreur']) || MESSAGES_REJOINDRE.codeRefuse);
    const n = texte(r['nom_complet']) || texte(r['identifiant']);
    setIdentifiant(texte(r['identifiant']));
    setIdentifiantFige(true);
    setNom(n);
    setSel(texte(r['sel_hex']));
    setAMotDePasse(r['a_mot_de_passe'] === true);
    setPremierAcces(r['premier_acces'] === true);
    setCodeReclame(code);
    setInfo(
      r['premier_acces'] === true
        ? `Invitation validée pour ${n}. Connectez-vous et personnalisez immédiatement votre mot de passe et votre PIN.`
        : `Invitation validée pour ${n}. Saisissez vos identifiants.`,
    );
    setOnglet('connexion');
  }

  function connexionDirecte() {
    setOnglet('connexion');
    setSel('');
    setCodeReclame('');
    setPremierAcces(false);
    setAMotDePasse(true);
    setIdentifiantFige(false);
    setErreur('');
  }

  async function connecter(e: Event) {
    e.preventDefault();
    setInfo('');
    setErreur('');
    const id = identifiant.trim().toLowerCase();
    if (!id) return setErreur(MESSAGES_REJOINDRE.identifiantVide);
    if (!/^\d{6}$/.test(pin)) return setErreur(MESSAGES_REJOINDRE.pinInvalide);
    setOccupe(true);
    try {
      let selConnu = sel;
      let attendMdp = aMotDePasse;
      let premier = premierAcces;
      if (!selConnu) {
        const reponse = await chercherSel(props.transport, id);
        if (reponse === null) return setErreur(MESSAGES_REJOINDRE.reseauConnexion);
        const r = reponse.corps;
        if (r['ok'] !== true || !texte(r['sel_hex'])) return setErreur(texte(r['erreur']) || MESSAGES_REJOINDRE.compteIntrouvable);
        selConnu = texte(r['sel_hex']);
        attendMdp = r['a_mot_de_passe'] === true;
        premier = r['premier_acces'] === true;
        setSel(selConnu);
        setAMotDePasse(attendMdp);
        setPremierAcces(premier);
        if (premier && (nouveauMdp === '' || nouveauPin === '')) return setErreur(MESSAGES_REJOINDRE.premierAccesDetecte);
      }
      if (attendMdp && motDePasse === '') return setErreur(MESSAGES_REJOINDRE.motDePasseVide);
      if (premier) {
        if (nouveauMdp.length < 6) return setErreur(MESSAGES_REJOINDRE.nouveauMdpCourt);
        if (confirmationMdp !== nouveauMdp) return setErreur(MESSAGES_REJOINDRE.confirmationMdp);
        if (attendMdp && nouveauMdp === motDePasse) return setErreur(MESSAGES_REJOINDRE.mdpIdentique);
        if (!/^\d{6}$/.test(nouveauPin)) return setErreur(MESSAGES_REJOINDRE.nouveauPinInvalide);
        if (confirmationPin !== nouveauPin) return setErreur(MESSAGES_REJOINDRE.confirmationPin);
        if (nouveauPin === pin) return setErreur(MESSAGES_REJOINDRE.pinIdentique);
      }
      const reponse = await seConnecter(
        props.transport,
        {
          identifiant: id,
          sel: selConnu,
          pin,
          motDePasse: attendMdp ? motDePasse : '',
          codeInvite: codeReclame,
          nouveauPin: premier ? nouveauPin : '',
          nouveauMotDePasse: premier ? nouveauMdp : '',
          appareil: props.appareil,
        },
        { hacher: hacherSecret, nouveauSel },
      ).catch(() => null);
      if (reponse === null) return setErreur(MESSAGES_REJOINDRE.reseauConnexion);
      const r = reponse.corps;
      if (r['ok'] !== true || !texte(r['token']) || !estObjet(r['compte'])) return setErreur(texte(r['erreur']) || MESSAGES_REJOINDRE.connexionRefusee);
      props.onConnecte(r);
    } finally {
      setOccupe(false);
    }
  }

  const champ = (libelle: string, testid: string, valeur: string, changer: (v: string) => void, options: { type?: 'text' | 'password'; pin?: boolean; lectureSeule?: boolean; placeholder?: string } = {}) => (
    <label class="tavrin-champ" key={testid}>
      <span>{libelle}</span>
      <input
        data-testid={testid}
        {...(options.type === 'password' ? { type: 'password' as const } : { type: 'text' as const })}
        value={valeur}
        readOnly={options.lectureSeule}
        placeholder={options.placeholder}
        {...(options.pin ? { inputMode: 'numeric' as const, maxLength: 6 } : {})}
        autoComplete="off"
        onInput={(e) => changer(options.pin ? chiffres(e.currentTarget.value) : e.currentTarget.value)}
      />
    </label>
  );

  return (
    <section class="tavrin-carte tavrin-carte-rejoindre" data-testid="page-rejoindre">
      <img class="tavrin-rejoindre-logo" src="medias/logos/logo-application.svg" alt="" />
      <h1>{onglet === 'invitation' ? "Rejoindre l'équipe" : 'Connexion collaborateur'}</h1>
      <p class="tavrin-rejoindre-serveur">
        {IDENTITE_APPLICATION.nom} · {props.nomOrganisme || 'Réseau Wi-Fi local de l\'équipe'}
      </p>
      <div class="tavrin-onglets" role="tablist">
        <button type="button" role="tab" aria-selected={onglet === 'invitation'} class={`tavrin-bouton${onglet === 'invitation' ? ' tavrin-principal' : ''}`} data-testid="onglet-invitation" onClick={() => { setOnglet('invitation'); setErreur(''); }}>
          Code d'invitation (15 min)
        </button>
        <button type="button" role="tab" aria-selected={onglet === 'connexion'} class={`tavrin-bouton${onglet === 'connexion' ? ' tavrin-principal' : ''}`} data-testid="onglet-connexion" onClick={connexionDirecte}>
          Connexion directe
        </button>
      </div>
      {info && <p class="tavrin-message-info" data-testid="rejoindre-info">{info}</p>}
      {erreur && <p class="tavrin-message-erreur" role="alert" data-testid="rejoindre-erreur">{erreur}</p>}
      {onglet === 'invitation' ? (
        <form key="invitation" onSubmit={validerCode} noValidate>
          <p>Saisissez le code d'invitation à 6 chiffres (valable 15 minutes) communiqué par le Propriétaire de l'appareil maître.</p>
          {champ("Code d'invitation à 6 chiffres *", 'input-rejoindre-code', code, setCode, { pin: true, placeholder: '000000' })}
          <button type="submit" class="tavrin-bouton tavrin-principal" data-testid="btn-valider-invitation" disabled={occupe}>
            {occupe ? 'Vérification en cours...' : "Valider le code d'invitation"}
          </button>
        </form>
      ) : (
        <form key="connexion" onSubmit={connecter} noValidate>
          {nom && <p data-testid="rejoindre-collaborateur">Collaborateur : {nom}</p>}
          {champ('Identifiant collaborateur *', 'input-rejoindre-identifiant', identifiant, setIdentifiant, { lectureSeule: identifiantFige })}
          {aMotDePasse &&
            champ(premierAcces ? 'Mot de passe initial (remis par le Propriétaire) *' : 'Mot de passe personnel *', 'input-rejoindre-mdp', motDePasse, setMotDePasse, { type: 'password' })}
          {champ(premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *', 'input-rejoindre-pin', pin, setPin, { type: 'password', pin: true })}
          {premierAcces && (
            <fieldset class="tavrin-premier-acces" data-testid="bloc-premier-acces">
              <legend>Premier accès — Personnalisation obligatoire</legend>
              {champ('Nouveau mot de passe personnel (6+ car.) *', 'input-nouveau-mdp', nouveauMdp, setNouveauMdp, { type: 'password' })}
              {champ('Confirmer le nouveau mot de passe *', 'input-confirmer-mdp', confirmationMdp, setConfirmationMdp, { type: 'password' })}
              {champ('Nouveau PIN (6 chiffres) *', 'input-nouveau-pin', nouveauPin, setNouveauPin, { type: 'password', pin: true })}
              {champ('Confirmer le nouveau PIN *', 'input-confirmer-pin', confirmationPin, setConfirmationPin, { type: 'password', pin: true })}
            </fieldset>
          )}
          <button type="submit" class="tavrin-bouton tavrin-principal" data-testid="btn-connexion-equipe" disabled={occupe}>
            {occupe ? 'Authentification sécurisée...' : premierAcces ? "Enregistrer mes accès et ouvrir l'application" : "Se connecter à l'équipe"}
          </button>
        </form>
      )}
    </section>
  );
}
