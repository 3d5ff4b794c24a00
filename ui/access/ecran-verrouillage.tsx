import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { stockageDeLaFenetre } from '../platform/stockage';
import { IDENTITE_APPLICATION } from '../records/catalogue';
import { ajusterTitre, titreDuDom } from '../vue/titre';
import { comptesActifs, deverrouillerAvecPin, ecrireMarqueurSession, filtrerPin, LONGUEUR_PIN, libelleCompte, messageComptesEcartes, type Compte } from './comptes';
import { prechaufferDerivation } from './secret';

export interface ProprietesEcranVerrouillage {
  comptes: readonly Compte[];
  raison: string;
  /** Stored account rows that could not be used; the card says so. */
  comptesEcartes?: number;
  onDeverrouille: (compte: Compte) => void;
  /** Where the session marker goes; the window's session storage by default. */
  stockageSession?: Pick<Storage, 'setItem'>;
}

function etatPin(nombre: number, verification: boolean): string {
  if (verification) return 'Vérification sécurisée…';
  if (nombre === 0) return 'Saisissez vos 6 chiffres';
  if (nombre < LONGUEUR_PIN) return `${nombre} / 6 chiffres saisis`;
  return 'PIN complet — prêt à déverrouiller';
}

/** The application name on one line, fitted between `min` and `max` px on every resize. */
export function TitreAjuste({ min, max, classe }: { min: number; max: number; classe: string }) {
  const ref = useRef<HTMLHeadingElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return undefined;
    const ajuster = () => ajusterTitre(titreDuDom(el), min, max);
    ajuster();
    window.addEventListener('resize', ajuster);
    window.addEventListener('orientationchange', ajuster);
    return () => {
      window.removeEventListener('resize', ajuster);
      window.removeEventListener('orientationchange', ajuster);
    };
  }, [min, max]);
  return (
    <h1 ref={ref} class={classe}>
      {IDENTITE_APPLICATION.nom}
    </h1>
  );
}

/** Lock screen card: account, PIN, dots and status, unlock button. The plain header is the frame's. */
export function EcranVerrouillage({ comptes, raison, comptesEcartes = 0, onDeverrouille, stockageSession }: ProprietesEcranVerrouillage) {
  const actifs = useMemo(() => comptesActifs(comptes).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0)), [comptes]);
  const liste = actifs.length > 1;
  const identifiantInitial = (actifs[0] ?? comptes[0])?.identifiant ?? '';
  const [identifiant, setIdentifiant] = useState(identifiantInitial);
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [verification, setVerification] = useState(false);
  const monte = useRef(true);
  useEffect(() => {
    // Without WebCrypto the PIN check runs in the derivation worker: loaded while the PIN is typed.
    prechaufferDerivation();
    return () => {
      monte.current = false;
    };
  }, []);

  async function deverrouiller(evenement: Event) {
    evenement.preventDefault();
    if (verification) return;
    setVerification(true);
    const resultat = await deverrouillerAvecPin(comptes, identifiant, pin);
    if (!monte.current) return;
    setVerification(false);
    if (resultat.ok) {
      setErreur('');
      setPin('');
      ecrireMarqueurSession(stockageSession ?? stockageDeLaFenetre(globalThis, 'sessionStorage'), resultat.compte.id);
      onDeverrouille(resultat.compte);
      return;
    }
    setErreur(resultat.message);
    if (resultat.viderPin) setPin('');
  }

  function saisirPin(evenement: Event) {
    const champ = evenement.currentTarget as HTMLInputElement;
    const garde = filtrerPin(champ.value);
    if (garde !== champ.value) champ.value = garde;
    setPin(garde);
    setErreur('');
  }

  return (
    <main class="tavrin-acces-page">
      <section class="tavrin-acces-carte tavrin-verrou" data-testid="ecran-connexion" aria-labelledby="titre-verrou">
        <div class="tavrin-acces-logos">
          <img class="tavrin-acces-logo" src="medias/logos/logo-application.svg" alt={`Logo ${IDENTITE_APPLICATION.nom}`} width={50} height={50} />
          <img class="tavrin-acces-marque" src="medias/logos/logo-marque.svg" alt="Logo officiel TAVRIN" height={34} />
        </div>
        <div id="titre-verrou">
          <TitreAjuste min={14} max={20} classe="tavrin-acces-titre" />
        </div>
        <p class="tavrin-acces-raison" data-testid="raison-verrouillage">
          {raison}
        </p>
        {comptesEcartes > 0 && (
          <p class="tavrin-acces-erreur" role="status" data-testid="comptes-ecartes">
            {messageComptesEcartes(comptesEcartes)}
          </p>
        )}
        <form class="tavrin-acces-formulaire" onSubmit={deverrouiller} noValidate>
          <label class="tavrin-acces-champ">
            <span>Compte *</span>
            {liste ? (
              <select
                data-testid="login-identifiant"
                value={identifiant}
                onChange={(e) => {
                  setIdentifiant((e.currentTarget as HTMLSelectElement).value);
                  setErreur('');
                }}
              >
                {actifs.map((c) => (
                  <option key={c.id} value={c.identifiant}>
                    {libelleCompte(c)}
                  </option>
                ))}
              </select>
            ) : (
              <input
                data-testid="login-identifiant"
                type="text"
                value={identifiant}
                autoComplete="username"
                autoCapitalize="none"
                spellcheck={false}
                onInput={(e) => {
                  setIdentifiant((e.currentTarget as HTMLInputElement).value);
                  setErreur('');
                }}
              />
            )}
          </label>
          <label class="tavrin-acces-champ">
            <span>Code PIN (6 chiffres) *</span>
            <input
              data-testid="login-pin"
              type="password"
              inputMode="numeric"
              pattern="[0-9]*"
              maxLength={LONGUEUR_PIN}
              placeholder="••••••"
              autoComplete="off"
              value={pin}
              onInput={saisirPin}
            />
          </label>
          <div class="tavrin-pin-points" aria-hidden="true">
            {Array.from({ length: LONGUEUR_PIN }, (_, i) => (
              <span key={i} class={i < pin.length ? 'tavrin-pin-point tavrin-pin-point-plein' : 'tavrin-pin-point'} />
            ))}
          </div>
          <p class="tavrin-pin-etat" data-testid="etat-pin" aria-live="polite">
            {etatPin(pin.length, verification)}
          </p>
          {erreur && (
            <p class="tavrin-acces-erreur" role="alert" data-testid="erreur-connexion">
              {erreur}
            </p>
          )}
          <button type="submit" class="tavrin-bouton tavrin-principal tavrin-acces-bouton" data-testid="bouton-deverrouiller" disabled={verification}>
            <img class="tavrin-icone" src="icones/cadenas.svg" alt="" width={18} height={18} />
            {verification ? 'Vérification...' : "Déverrouiller l'application"}
          </button>
        </form>
      </section>
    </main>
  );
}
