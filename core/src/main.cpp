/*
 * Program entry. It checks the display component, then builds the window description through
 * executer_avec_pile, then builds the command table on a shared WifiRuntime, and finally opens the
 * shell and runs its loop. Each startup failure is shown through signaler_erreur_demarrage and
 * returns a code from limites, or 1 when opening the window fails.
 */
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "commandes/table.hpp"
#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "plateforme/chemins.hpp"
#include "plateforme/thread_pile.hpp"
#include "ressources/ressources.hpp"
#include "shell/shell.hpp"
#include "wifi/runtime.hpp"

using namespace movara;

namespace {

// Configuration of the window and of the webview's storage; fails when the program lacks
// its interface or has nowhere to keep the user's data.
Resultat<DescriptionFenetre> construire_description(bool automatisation) {
  // The interface is checked first, so a program without it reports that before any data-folder
  // lookup.
  if (!ressources::trouver_fichier("index.html")) return Erreur{"interface absente du programme"};
  auto donnees = dossier_donnees_webview(lire_variable_systeme, dossiers_connus_systeme());
  if (!donnees) return Erreur{"dossier de données utilisateur introuvable (HOME, XDG_DATA_HOME ou LOCALAPPDATA)"};
  DescriptionFenetre description;
  description.titre = identite::titre_fenetre;
  description.largeur = limites::largeur_fenetre;
  description.hauteur = limites::hauteur_fenetre;
  description.largeur_min = limites::largeur_min_fenetre;
  description.hauteur_min = limites::hauteur_min_fenetre;
  description.page = identite::page_accueil;
  description.dossier_donnees = *donnees;
  // The cache sits inside the webview data folder, so both live under the same per-user root.
  description.dossier_cache = *donnees / "cache";
  description.automatisation = automatisation;
  return description;
}

}  // namespace

int main(int argc, char** argv) {
  bool automatisation = false;
  for (int i = 1; i < argc; ++i) {
    // Any other argument is ignored, and the flag counts wherever it appears.
    if (std::strcmp(argv[i], "--automatisation") == 0) automatisation = true;
  }

  if (auto composant = verifier_composant_affichage(); !composant) {
    signaler_erreur_demarrage(composant.erreur());
    return limites::code_sortie_composant_affichage_absent;
  }

  auto wifi = std::make_shared<wifi::WifiRuntime>();

  // This stays empty if the lambda never ran, which is how an interrupted preparation is told
  // apart from one that returned an error.
  std::optional<Resultat<DescriptionFenetre>> description;
  const bool thread_termine = executer_avec_pile(limites::pile_thread_demarrage,
                                                 [&] { description.emplace(construire_description(automatisation)); });
  // When the run did not finish, or no value was produced, the message ends with "préparation
  // interrompue". Otherwise it carries the Resultat's own error text.
  if (!thread_termine || !description || !description->ok()) {
    signaler_erreur_demarrage(std::string("Erreur au démarrage de l'application TAVRIN : ") +
                              (description && !description->ok() ? description->erreur() : "préparation interrompue"));
    return limites::code_sortie_echec_demarrage;
  }

  // The command context gets the same runtime whose en_marche flag the exit callback below clears.
  auto commandes = table_complete(contexte_systeme(wifi));
  auto shell = creer_shell(*commandes);
  if (auto ouvert = shell->ouvrir(description->valeur()); !ouvert) {
    signaler_erreur_demarrage("Erreur au démarrage de l'application TAVRIN : " + ouvert.erreur());
    return 1;
  }
  // Closing the window ends the LAN server with the program.
  return shell->executer([wifi] { wifi->en_marche->store(false); });
}
