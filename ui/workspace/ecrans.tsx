// The one place where the workspace mounts each screen by its name. A new screen is added here
// and in the screens' table (navigation.ts); what a screen needs comes in `ContexteEcrans`.

import type { Compte } from '../access/comptes';
import type { Droits } from '../access/droits';
import type { ControleDonnees } from '../backup/use-donnees-sauvegarde';
import { EcranModule } from '../modules/ecrans/ecran-module';
import { EcranVerification } from '../documents/ecrans/ecran-verification';
import type { ServicesDocuments } from '../modules/ecrans/documents-pdf';
import { operationsEchanges } from '../modules/ecrans/operations-echanges';
import { EcranAide } from '../training/ecran-aide';
import { EcranAPropos } from '../training/ecran-apropos';
import { EcranFormation } from '../training/ecran-formation';
import { apprenantDuCompte } from '../training/progression';
import type { Equipe } from './use-equipe';
import type { EspaceLan } from './use-espace-lan';
import { trouverModuleParId } from '../records/catalogue';
import type { DepotEnregistrements } from '../records/depot';
import type { CommandesNatives } from '../platform/commandes-natives';
import { EcranJournal } from '../records/ecrans/journal';
import { paysParCode } from '../records/formats';
import type { Structure } from '../organisation/structure';
import { Accueil } from './accueil/accueil';
import { aEncaisserTables, compterTables, totalEnregistrements, type AEncaisser, type Compteurs } from './demarrage';
import { EcranProvisoire, type RapportsModule } from './ecrans-simples';
import type { EtatNavigation } from './etat-navigation';
import { TABLE_ECRANS, type NomEcran } from './navigation';
import { EcranParametres } from './parametres/ecran-parametres';
import type { Affichage } from './use-affichage';

export interface ContexteEcrans {
  nav: EtatNavigation;
  compte: Compte;
  droits: Droits;
  secondaire: boolean;
  /** Absent on a secondary device (its data comes from the LAN server). */
  depot: DepotEnregistrements | null;
  structure: Structure;
  onStructure(s: Structure): void;
  etroit: boolean;
  telephone: boolean;
  affichage: Affichage;
  compteurs: Compteurs | null;
  aEncaisser: AEncaisser | null;
  chargementExemples: boolean;
  erreurExemples: string;
  onChargerExemples(): void;
  /** After examples were generated or erased elsewhere than on the dashboard. */
  onDonneesModifiees(): void;
  /** What the module screen reports to the workspace. */
  rapportsModule: RapportsModule;
  allerA(ecran: Exclude<NomEcran, 'module'>, reinitialiser?: boolean): void;
  ouvrirModule(moduleId: string): void;
  /** The desktop program's commands (save a file, the LAN server); `noyauPresent` false in a browser. */
  commandes: CommandesNatives;
  noyauPresent: boolean;
  fenetre: Window;
  maintenant(): Date;
  modeFormation: boolean;
  /** Training mode on a module; `ouvrir` opens it (from the training screen). */
  entrerFormation(moduleId: string, ouvrir: boolean): void;
  /** The store of the device in use (a secondary device's own one for training). */
  depotDeLAppareil(): Promise<DepotEnregistrements>;
  servicesDocuments: ServicesDocuments;
  /** The backup dialog and the pending conflicts. */
  donnees: ControleDonnees;
  /** The team screen and LAN sharing. */
  equipe: Equipe;
  lan: EspaceLan;
  /** Raised when changes pulled from the LAN reached the store. */
  versionDonnees: number;
}

export function EcranCourant(c: ContexteEcrans) {
  const ligne = TABLE_ECRANS[c.nav.ecran];
  switch (c.nav.ecran) {
    case 'accueil':
      return (
        <Accueil
          nomOrganisme={c.structure.nomOrganisme}
          nomPays={paysParCode(c.structure.paysCode).nom}
          devise={c.structure.devise}
          compte={c.compte}
          etroit={c.etroit}
          compteurs={c.secondaire ? compterTables((t) => c.lan.client.tables?.[t]) : c.compteurs}
          aEncaisser={c.secondaire ? aEncaisserTables((t) => c.lan.client.tables?.[t]) : c.aEncaisser}
          {...(c.secondaire ? { modeCollaborateur: c.lan.client.enLigne ? 'Wi-Fi synchronisé' : 'Hors ligne' } : {})}
          proposerExemples={!c.secondaire && c.droits.peutEcrire && c.compteurs !== null && totalEnregistrements(c.compteurs) === 0}
          chargementExemples={c.chargementExemples}
          erreurExemples={c.erreurExemples}
          onChargerExemples={c.onChargerExemples}
          onGuide={() => c.allerA('aide')}
          onModule={c.ouvrirModule}
        />
      );
    case 'module':
      return (
        <EcranModule
          config={trouverModuleParId(c.nav.moduleId)}
          utilisateur={c.compte.identifiant}
          role={c.compte.role}
          devise={c.structure.devise}
          structure={c.structure}
          modeFormation={c.modeFormation}
          versionDonnees={c.versionDonnees}
          depot={c.depot}
          onConflit={(conflit) => c.donnees.ajouterConflits([conflit])}
          {...c.lan.propsModule}
          telephone={c.telephone}
          fenetre={c.fenetre}
          maintenant={c.maintenant}
          servicesDocuments={c.servicesDocuments}
          ouvreurLiens={{ commandes: c.commandes, noyauPresent: c.noyauPresent, ouvrirFenetre: (url) => void c.fenetre.open(url, '_blank', 'noopener,noreferrer') }}
          actionsDocuments={(ctx) => operationsEchanges(ctx, { commandes: c.commandes, noyauPresent: c.noyauPresent, maintenant: c.maintenant, fenetre: c.fenetre })}
          {...c.rapportsModule}
        />
      );
    case 'parametres':
      if (!c.depot) return <EcranProvisoire titre={ligne.titreDefaut} ecran="parametres" />;
      return (
        <EcranParametres
          depot={c.depot}
          compte={c.compte}
          donnees={c.donnees}
          structure={c.structure}
          onStructureEnregistree={() => void c.equipe.apresChangement()}
          onStructure={c.onStructure}
          preferences={c.affichage.preferences}
          onPreferences={(p) => c.affichage.changerPreferences(p, true)}
          onReinitialiserPreferences={c.affichage.reinitialiserPreferences}
          onExemplesModifies={c.onDonneesModifiees}
          telephone={c.telephone}
        />
      );
    case 'equipe':
      return c.equipe.ecran() ?? <EcranProvisoire titre={ligne.titreDefaut} ecran="equipe" />;
    case 'journal':
      return c.depot ? <EcranJournal depot={c.depot} /> : <EcranProvisoire titre={ligne.titreDefaut} ecran="journal" />;
    case 'verification':
      return c.depot && !c.secondaire ? <EcranVerification depot={c.depot} /> : <EcranProvisoire titre={ligne.titreDefaut} ecran="verification" />;
    case 'formation':
      return (
        <EcranFormation
          ouvrirDepot={c.depotDeLAppareil}
          apprenant={apprenantDuCompte(c.compte)}
          onEntrainer={(id) => c.entrerFormation(id, true)}
          enregistrerFichier={c.servicesDocuments.enregistrer}
          maintenant={c.maintenant}
        />
      );
    case 'aide':
      return <EcranAide onFormation={() => c.allerA('formation')} onModule={c.ouvrirModule} />;
    case 'apropos':
      return <EcranAPropos />;
    default:
      return <EcranProvisoire titre={ligne.titreDefaut} ecran={c.nav.ecran} />;
  }
}
