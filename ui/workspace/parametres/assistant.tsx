import { useState } from 'preact/hooks';

import { creerProprietaire, ecrireMarqueurSession, ErreurConfigurationIncomplete, filtrerPin, verifierSaisieProprietaire, type Compte } from '../../access/comptes';
import { stockageDeLaFenetre } from '../../platform/stockage';
import { IDENTITE_APPLICATION } from '../../records/catalogue';
import { ErreurDepot, type DepotEnregistrements } from '../../records/depot';
import { ChoixPays } from './choix-pays';
import { causeDe } from '../../records/regles-depot';
import { ecrireBrouillon, effacerBrouillon, lireBrouillon, structureDuBrouillon, type BrouillonAssistant } from './brouillon';
import type { Structure } from '../../organisation/structure';

export interface ProprietesAssistant {
  depot: DepotEnregistrements;
  maintenant?: () => Date;
  onTermine: (compte: Compte, structure: Structure) => void;
  /** Key-value storage of the draft (localStorage) and session storage of the marker; the window's by default. */
  stockage?: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;
  stockageSession?: Pick<Storage, 'setItem'>;
}

export function messageEchecCreation(erreur: unknown): string {
  // A refusal (an owner already set up) and a half-done set-up say themselves what to do:
  // submitting again would be refused.
  if (erreur instanceof ErreurConfigurationIncomplete || (erreur instanceof ErreurDepot && erreur.genre === 'refus')) return erreur.message;
  return `Le compte Propriétaire n'a pas pu être enregistré sur cet appareil (${causeDe(erreur)}). Vos saisies sont conservées : réessayez.`;
}

type ChampTexte = Exclude<keyof BrouillonAssistant, 'etape'>;

/** First-start set-up: the owner's identifiant and PIN, the country, then the company's identity. */
export function AssistantConfiguration({ depot, maintenant, onTermine, stockage, stockageSession }: ProprietesAssistant) {
  const [cles] = useState(() => stockage ?? stockageDeLaFenetre(globalThis, 'localStorage'));
  const [brouillon, setBrouillon] = useState<BrouillonAssistant>(() => lireBrouillon(cles));
  // The PIN lives in this component's state only: never in the draft, never in the storage.
  const [pin, setPin] = useState('');
  const [message, setMessage] = useState('');
  const [enCours, setEnCours] = useState(false);

  function changer(modif: Partial<BrouillonAssistant>) {
    const suivant = { ...brouillon, ...modif };
    setBrouillon(suivant);
    ecrireBrouillon(cles, suivant);
  }

  const texte = (champ: ChampTexte) => ({
    value: brouillon[champ],
    onInput: (e: Event) => changer({ [champ]: (e.currentTarget as HTMLInputElement).value }),
  });

  async function creer(evenement?: Event) {
    evenement?.preventDefault();
    if (enCours) return;
    const refus = verifierSaisieProprietaire(brouillon.identifiant, pin);
    if (refus) {
      setMessage(refus);
      return;
    }
    setMessage('');
    setEnCours(true);
    const structure = structureDuBrouillon(brouillon);
    try {
      const compte = await creerProprietaire(depot, { identifiant: brouillon.identifiant, pin, structure }, (maintenant ?? (() => new Date()))());
      effacerBrouillon(cles);
      ecrireMarqueurSession(stockageSession ?? stockageDeLaFenetre(globalThis, 'sessionStorage'), compte.id);
      onTermine(compte, structure);
    } catch (erreur) {
      setMessage(messageEchecCreation(erreur));
      setEnCours(false);
    }
  }

  const boutonCreer = (
    <button type="submit" class="tavrin-bouton tavrin-principal tavrin-acces-bouton" data-testid="bouton-creer-proprietaire" disabled={enCours} aria-busy={enCours}>
      Créer le compte et démarrer
    </button>
  );

  return (
    <main class="tavrin-acces-page">
      <section class="tavrin-acces-carte tavrin-assistant" data-testid="assistant-configuration" aria-labelledby="titre-assistant">
        <h1 id="titre-assistant" class="tavrin-assistant-titre">
          {IDENTITE_APPLICATION.nom}
        </h1>
        <p class="tavrin-assistant-sous-titre">Initialisation de l'appareil maître</p>
        <p class="tavrin-assistant-etape" data-testid="assistant-etape">
          Étape {brouillon.etape} / 2
        </p>
        <form class="tavrin-acces-formulaire" onSubmit={creer} noValidate>
          {brouillon.etape === 1 ? (
            <>
              <label class="tavrin-acces-champ">
                <span>Identifiant du Propriétaire *</span>
                <input data-testid="champ-identifiant" type="text" autoComplete="username" autoCapitalize="none" spellcheck={false} {...texte('identifiant')} />
              </label>
              <label class="tavrin-acces-champ">
                <span>Code PIN personnel (6 chiffres) *</span>
                <input
                  data-testid="champ-pin"
                  type="password"
                  inputMode="numeric"
                  pattern="[0-9]*"
                  maxLength={6}
                  autoComplete="new-password"
                  value={pin}
                  onInput={(e) => {
                    const champ = e.currentTarget as HTMLInputElement;
                    const garde = filtrerPin(champ.value);
                    if (garde !== champ.value) champ.value = garde;
                    setPin(garde);
                  }}
                />
              </label>
              <label class="tavrin-acces-champ">
                <span>Pays et devise (CFA / RDC hors ligne) *</span>
                <ChoixPays testId="champ-pays" code={brouillon.paysCode} onChange={(paysCode) => changer({ paysCode })} />
              </label>
              {message && (
                <p class="tavrin-acces-erreur" role="alert" data-testid="message-assistant">
                  {message}
                </p>
              )}
              <div class="tavrin-acces-actions">
                <button type="button" class="tavrin-bouton" data-testid="bouton-configurer-structure" onClick={() => changer({ etape: 2 })}>
                  Configurer ma structure
                </button>
                {boutonCreer}
              </div>
            </>
          ) : (
            <>
              <div class="tavrin-acces-rangee">
                <label class="tavrin-acces-champ" style={{ flexBasis: '65%' }}>
                  <span>Nom de votre structure</span>
                  <input data-testid="champ-nom-structure" type="text" autoComplete="organization" {...texte('nomOrganisme')} />
                </label>
                <label class="tavrin-acces-champ" style={{ flexBasis: '35%' }}>
                  <span>Ville de signature</span>
                  <input data-testid="champ-ville-signature" type="text" {...texte('villeSignature')} />
                </label>
              </div>
              <div class="tavrin-acces-rangee">
                <label class="tavrin-acces-champ" style={{ flexBasis: '60%' }}>
                  <span>Nom complet du signataire</span>
                  <input data-testid="champ-signataire-nom" type="text" autoComplete="name" {...texte('signataireNom')} />
                </label>
                <label class="tavrin-acces-champ" style={{ flexBasis: '40%' }}>
                  <span>Fonction du signataire</span>
                  <input data-testid="champ-signataire-fonction" type="text" {...texte('signataireFonction')} />
                </label>
              </div>
              {message && (
                <p class="tavrin-acces-erreur" role="alert" data-testid="message-assistant">
                  {message}
                </p>
              )}
              <div class="tavrin-acces-actions">
                <button type="button" class="tavrin-bouton" data-testid="bouton-precedent" onClick={() => changer({ etape: 1 })}>
                  Précédent
                </button>
                {boutonCreer}
              </div>
            </>
          )}
        </form>
      </section>
    </main>
  );
}
