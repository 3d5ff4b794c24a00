// Component bench for the browser tests: mounts the lock screen, the set-up assistant or the
// settings screen over the real IndexedDB store, with switchable store failures.
import { render } from 'preact';
import { useState } from 'preact/hooks';

import { creerProprietaire, lireComptes, RAISONS_VERROU, type Compte } from '../../../../ui/access/comptes';
import { EcranVerrouillage } from '../../../../ui/access/ecran-verrouillage';
import { hacherSecret, nouveauSel, nouvelUuid } from '../../../../ui/access/secret';
import { ErreurDepot, type DepotEnregistrements } from '../../../../ui/records/depot';
import { ouvrirDepotIdb } from '../../../../ui/records/depot-idb';
import { AssistantConfiguration } from '../../../../ui/workspace/parametres/assistant';
import { EcranParametres } from '../../../../ui/workspace/parametres/ecran-parametres';
import { lireStructure, structureParDefaut, type Structure } from '../../../../ui/organisation/structure';
import { stockageDeLaFenetre } from '../../../../ui/platform/stockage';
import { useAffichage } from '../../../../ui/workspace/use-affichage';

const params = new URLSearchParams(location.search);
if (params.get('theme') === 'sombre') document.documentElement.dataset.theme = 'sombre';
// The frame sets the phone-layout class; this bench stands in for it.
if (window.innerWidth <= 639) document.documentElement.classList.add('tavrin-apk-phone');

const pannes = new Set<string>();
const reel = await ouvrirDepotIdb({ nomBase: params.get('base') ?? 'tavrin-banc-acces' });
const depot = new Proxy(reel, {
  get(cible, nom: string) {
    const valeur = (cible as unknown as Record<string, unknown>)[nom];
    if (typeof valeur !== 'function') return valeur;
    return (...args: unknown[]) =>
      pannes.has(nom)
        ? Promise.reject(new ErreurDepot("Échec de l'écriture dans la base locale : QuotaExceededError", 'ecriture'))
        : (valeur as (...a: unknown[]) => unknown).apply(cible, args);
  },
}) as DepotEnregistrements;

async function compteMembre(identifiant: string, nom: string, role: string, pin: string, actif: boolean): Promise<Compte> {
  const sel = nouveauSel();
  return { id: nouvelUuid(), identifiant, nom_affiche: identifiant, nom_complet: nom, role, sel_hex: sel, pin_hash_hex: await hacherSecret(pin, sel), actif };
}

const banc = {
  depot,
  pannes,
  termine: undefined as undefined | { compte: Compte; structure: Structure },
  deverrouille: [] as string[],
  messages: [] as string[],
  /** Owner "Patron" (PIN 482915) and, with `equipe`, an operator and a revoked reader. */
  async semer(equipe: boolean) {
    if ((await lireComptes(depot)).length === 0) {
      const structure = { ...structureParDefaut(), nomOrganisme: 'Ngoma Déménagements', signataireNom: 'Paul Ngoma' };
      await creerProprietaire(depot, { identifiant: 'Patron', pin: '482915', structure }, new Date());
      if (equipe) {
        await depot.ecrireLigne('comptes', { ...(await compteMembre('mireille', 'Mireille Kanza', 'operateur', '111111', true)) });
        await depot.ecrireLigne('comptes', { ...(await compteMembre('ancien', 'Ancien Employé', 'lecteur', '222222', false)) });
      }
    }
    return lireComptes(depot);
  },
};
(window as unknown as { banc: typeof banc }).banc = banc;

/** The settings screen with the workspace's own display preferences (stored per account, applied to the page). */
function Parametres({ compte, initiale }: { compte: Compte; initiale: Structure }) {
  const [structure, setStructure] = useState(initiale);
  const [stockageLocal] = useState(() => stockageDeLaFenetre(window, 'localStorage'));
  const affichage = useAffichage({ fenetre: window, stockageLocal, compteId: compte.id, telephone: window.innerWidth <= 639, pret: true });
  return (
    <main class="tavrin-banc-ecran">
      <EcranParametres
        depot={depot}
        compte={compte}
        structure={structure}
        onStructure={setStructure}
        preferences={affichage.preferences}
        onPreferences={(p) => affichage.changerPreferences(p, true)}
        onReinitialiserPreferences={affichage.reinitialiserPreferences}
        onMessage={(t) => banc.messages.push(t)}
      />
    </main>
  );
}

const app = document.getElementById('app')!;
const vue = params.get('vue');
if (vue === 'assistant') {
  render(
    <AssistantConfiguration
      depot={depot}
      onTermine={(compte, structure) => {
        banc.termine = { compte, structure };
        render(<p data-testid="espace-ouvert">Espace de travail ouvert</p>, app);
      }}
    />,
    app,
  );
} else if (vue === 'verrou') {
  const comptes = await banc.semer(params.get('equipe') === '1');
  render(
    <EcranVerrouillage
      comptes={comptes}
      raison={RAISONS_VERROU.demarrage}
      onDeverrouille={(c) => {
        banc.deverrouille.push(c.identifiant);
      }}
    />,
    app,
  );
} else if (vue === 'parametres') {
  const [proprietaire] = (await banc.semer(false)).filter((c) => c.role === 'proprietaire');
  render(<Parametres compte={proprietaire!} initiale={await lireStructure(depot)} />, app);
}
document.documentElement.dataset.banc = 'pret';
