// "Vérifier un document": someone types the number and the printed code of an invoice, a quote or
// a receipt and learns whether the company issued it unchanged. Main device only: the keys are there.

import { useState } from 'preact/hooks';

import type { DepotEnregistrements } from '../../records/depot';
import { causeDe } from '../../records/regles-depot';
import { verifierDansDepot } from '../cle-verification';
import { MESSAGES_VERIFICATION, type Verdict } from '../verification';

export const MESSAGE_CHAMPS_VIDES = 'Saisissez le numéro et le code imprimés sur le document.';
export const messageEchecVerification = (erreur: unknown) => `La vérification n'a pas pu lire la base locale (${causeDe(erreur)}).`;

type Resultat = { verdict: Verdict } | { erreur: string };

export function EcranVerification({ depot }: { depot: Pick<DepotEnregistrements, 'lireParametre' | 'lireTable'> }) {
  const [numero, setNumero] = useState('');
  const [code, setCode] = useState('');
  const [resultat, setResultat] = useState<Resultat | null>(null);
  const [enCours, setEnCours] = useState(false);

  async function verifier() {
    if (numero.trim() === '' || code.trim() === '') {
      setResultat({ erreur: MESSAGE_CHAMPS_VIDES });
      return;
    }
    setEnCours(true);
    try {
      setResultat({ verdict: await verifierDansDepot(depot, numero, code) });
    } catch (erreur) {
      setResultat({ erreur: messageEchecVerification(erreur) });
    } finally {
      setEnCours(false);
    }
  }

  const changer = (f: (v: string) => void) => (e: Event) => {
    f((e.currentTarget as HTMLInputElement).value);
    setResultat(null);
  };

  return (
    <section class="tavrin-param tavrin-verification" data-testid="ecran-verification">
      <section class="tavrin-param-section">
        <h2>Vérifier un document</h2>
        <p>Saisissez le numéro d'une facture, d'un devis ou d'un reçu et le code de vérification imprimé sous son code QR.</p>
        <form
          class="tavrin-param-grille"
          onSubmit={(e) => {
            e.preventDefault();
            void verifier();
          }}
        >
          <label class="tavrin-acces-champ">
            <span>N° du document</span>
            <input data-testid="verif-numero" type="text" autoComplete="off" placeholder="FAC-2026-0001" value={numero} onInput={changer(setNumero)} />
          </label>
          <label class="tavrin-acces-champ">
            <span>Code de vérification</span>
            <input data-testid="verif-code" type="text" autoComplete="off" autoCapitalize="characters" placeholder="29112026-155000-XXXXX-XXXXX" value={code} onInput={changer(setCode)} />
          </label>
          <div class="tavrin-acces-actions tavrin-param-large">
            <button type="submit" class="tavrin-bouton tavrin-principal tavrin-acces-bouton" data-testid="btn-verifier-document" disabled={enCours}>
              Vérifier
            </button>
          </div>
        </form>
        {resultat && (
          <p
            class={`tavrin-verification-resultat tavrin-verification-${'verdict' in resultat ? resultat.verdict : 'erreur'}`}
            data-testid="resultat-verification"
            data-verdict={'verdict' in resultat ? resultat.verdict : 'erreur'}
            role="status"
          >
            {'verdict' in resultat ? MESSAGES_VERIFICATION[resultat.verdict] : resultat.erreur}
          </p>
        )}
      </section>
    </section>
  );
}
