// The team screen and LAN sharing as the workspace mounts them: sharing and its pull cycle run
// for the whole window, the team screen keeps its form and invitation while the window lives.

import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import type { Compte } from '../access/comptes';
import { EcranEquipe, etatEquipeInitial, type EtatEquipe } from '../access/equipe/ecran-equipe';
import { usePartage } from '../partage/use-partage';
import { lireConflitsStockes } from '../partage/conflits';
import { CarteSynchronisation } from '../backup/cartes';
import type { ControleDonnees } from '../backup/use-donnees-sauvegarde';
import type { DepotEnregistrements } from '../records/depot';
import type { CommandesNatives } from '../platform/commandes-natives';

export interface OptionsEquipe {
  depot: DepotEnregistrements | null;
  commandes: CommandesNatives;
  noyauPresent: boolean;
  secondaire: boolean;
  compte: Compte | null;
  comptes: readonly Compte[];
  setComptes(comptes: Compte[]): void;
  invitations: unknown[];
  setInvitations(invitations: unknown[]): void;
  prefixeWhatsapp: string;
  /** Country of the organisation's profile, for the invitation's WhatsApp number. */
  paysCode: string;
  donnees: ControleDonnees;
  maintenant(): Date;
  fenetre: Window;
  onDonneesModifiees(): void;
}

export function useEquipe(o: OptionsEquipe) {
  const [etat, setEtat] = useState<EtatEquipe | null>(null);
  const partage = usePartage({
    depot: o.secondaire ? null : o.depot,
    commandes: o.commandes,
    noyauPresent: o.noyauPresent && !o.secondaire,
    utilisateur: o.compte?.identifiant,
    invitations: o.invitations,
    onComptes: o.setComptes,
    onInvitations: o.setInvitations,
    onDonnees: o.onDonneesModifiees,
    onConflits: o.donnees.ajouterConflits,
  });
  // The conflicts left unsettled (Reporter, Back, a restart) come back from the store.
  const { depot, secondaire } = o;
  const ajouterConflits = o.donnees.ajouterConflits;
  useEffect(() => {
    if (!depot || secondaire) return;
    let annule = false;
    lireConflitsStockes(depot).then((c) => !annule && ajouterConflits(c), () => undefined);
    return () => {
      annule = true;
    };
  }, [depot, secondaire, ajouterConflits]);
  const courant = etat ?? etatEquipeInitial(o.prefixeWhatsapp);
  const prefixeRef = useRef(o.prefixeWhatsapp);
  prefixeRef.current = o.prefixeWhatsapp;
  const onEtat = useCallback(
    (modifier: (e: EtatEquipe) => EtatEquipe) => setEtat((e) => modifier(e ?? etatEquipeInitial(prefixeRef.current))),
    [],
  );

  const ecran = () => {
    const { depot, compte } = o;
    if (!depot || !compte) return null;
    return (
      <EcranEquipe
        depot={depot}
        compte={compte}
        comptes={o.comptes}
        onComptes={o.setComptes}
        invitations={o.invitations}
        onInvitations={o.setInvitations}
        etat={courant}
        onEtat={onEtat}
        partage={partage}
        commandes={o.commandes}
        noyauPresent={o.noyauPresent}
        paysCode={o.paysCode}
        maintenant={o.maintenant}
        origine={o.fenetre.location.origin}
        synchronisation={(afficher) => (
          <CarteSynchronisation controle={o.donnees} depot={depot} utilisateur={compte.identifiant} afficher={afficher} onDonneesModifiees={o.onDonneesModifiees} />
        )}
      />
    );
  };

  /** After a change of data or of the profile on this device: Pull and apply, which ends with a push. */
  return { ecran, partage, apresChangement: partage.tirer };
}

export type Equipe = ReturnType<typeof useEquipe>;
