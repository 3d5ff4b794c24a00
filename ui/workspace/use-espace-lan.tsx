// What the workspace root needs on a secondary device: the LAN client's state, the join page, the
// status banner, the conflict dialog and the module screen's inputs.

import type { Ref } from 'preact';
import { useMemo } from 'preact/hooks';

import type { Compte } from '../access/comptes';
import type { ControleDonnees } from '../backup/use-donnees-sauvegarde';
import { libelleAppareil } from '../partage/client-lan';
import { ConflitsWifi } from '../lan-client/conflits-wifi';
import { BanniereWifi } from '../lan-client/banniere';
import { PageRejoindreEquipe } from '../lan-client/page-rejoindre';
import { raisonDepuisVerrou, useClientLan, type ClientLan } from '../partage/use-client-lan';
import type { Structure } from '../organisation/structure';
import { EnTeteSimple } from './cadre/en-tete-simple';
import type { Presentation } from './cadre/presentation';
import type { InfoSecondaire } from './demarrage';

export interface OptionsEspaceLan {
  secondaire: InfoSecondaire | null;
  fenetre: Window;
  donnees: ControleDonnees;
  setCompte(c: Compte | null): void;
  setStructure(s: Structure): void;
  setMessageRejoindre(m: string): void;
  fermerMenus(): void;
}

export function useEspaceLan(o: OptionsEspaceLan) {
  const client: ClientLan = useClientLan({
    actif: o.secondaire !== null,
    fenetre: o.fenetre,
    ajouterConflits: o.donnees.ajouterConflits,
    surConnexion: (compte, structure) => {
      o.setStructure(structure);
      o.setMessageRejoindre('');
      o.setCompte(compte);
    },
    surDeconnexion: (raison) => {
      o.setCompte(null);
      o.setMessageRejoindre(raison);
      o.fermerMenus();
    },
    surStructure: o.setStructure,
  });
  const tablesVides = useMemo(() => ({}), []);
  const actif = o.secondaire !== null;

  return {
    client,
    /** Sign-out from the workspace lock (button or inactivity), with its own text. */
    deconnecter: (raisonVerrou: string) => client.deconnecter(raisonDepuisVerrou(raisonVerrou)),
    propsModule: actif ? { tablesExternes: client.tables ?? tablesVides, onMutationExterne: client.envoyer } : {},
    pageRejoindre: (presentation: Presentation, titreRef: Ref<HTMLSpanElement>, info: InfoSecondaire, message: string) => (
      <div class="tavrin-porte">
        <EnTeteSimple presentation={presentation} titreRef={titreRef} />
        <main class="tavrin-porte-contenu">
          <PageRejoindreEquipe
            transport={client.transport}
            nomOrganisme={info.structure_nom}
            invite={info.invite}
            message={message}
            appareil={libelleAppareil(o.fenetre.navigator?.userAgent ?? '')}
            onConnecte={client.apresConnexion}
          />
        </main>
      </div>
    ),
    banniere: (compte: Compte) =>
      actif ? (
        <BanniereWifi
          enLigne={client.enLigne}
          nomComplet={compte.nom_complet || compte.identifiant}
          role={compte.role}
          enAttente={client.file.length}
          messageAttente={client.messageAttente}
          messageAbandon={client.messageAbandon}
          autresEnAttente={[...client.attenteAutres.values()].reduce((a, b) => a + b, 0)}
          onSynchroniser={() => void client.synchroniser()}
          onDeconnexion={() => client.deconnecter(raisonDepuisVerrou(''))}
        />
      ) : null,
    conflits: () => (actif ? <ConflitsWifi controle={o.donnees} client={client} /> : null),
  };
}

export type EspaceLan = ReturnType<typeof useEspaceLan>;
