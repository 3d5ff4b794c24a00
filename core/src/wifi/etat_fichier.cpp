#include "wifi/etat_fichier.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "commandes/fichiers.hpp"
#include "commun/identite.hpp"
#include "plateforme/fichiers.hpp"
#include "wifi/donnees.hpp"
#include "wifi/http.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

namespace fs = std::filesystem;

std::optional<fs::path> chemin_fichier_etat(const EtatServeur& etat, const ServicesServeur& services) {
  if (!services.dossier_donnees) return std::nullopt;
  return *services.dossier_donnees / identite::dossier_editeur / nom_sur(etat.identifiant_paquet, identite::identifiant_paquet) /
         "wifi_state.json";
}

std::string contenu_etat(const EtatServeur& etat) {
  json contenu = json::object();
  contenu["applied_op_uuids"] = json(etat.applied_op_uuids);
  contenu["mutations"] = etat.mutations;
  contenu["revision"] = etat.revision;
  contenu["sessions"] = etat.sessions;
  return json_compact(contenu);
}

void ecrire_etat(const EtatServeur& etat, const ServicesServeur& services) {
  const auto chemin = chemin_fichier_etat(etat, services);
  if (!chemin) return;
  std::error_code ignore;
  fs::create_directories(chemin->parent_path(), ignore);
  // Written beside and renamed over: a crash never leaves a cut file, which would drop every
  // session and the applied identifiers (a resent change would then be applied twice).
  (void)ecrire_fichier_atomique(*chemin, contenu_etat(etat));
}

void fusionner_etat(EtatServeur& etat, std::string_view texte, std::uint64_t maintenant) {
  auto lu = lire_json_borne(texte);
  if (!lu || !lu->is_object()) return;
  const json& contenu = *lu;

  if (const auto sessions = contenu.find("sessions"); sessions != contenu.end() && sessions->is_array()) {
    json gardees = json::array();
    for (const auto& session : *sessions) {
      if (!session.is_object() || vrai_membre(session, "revoquee")) continue;
      const auto expire = entier_membre(session, "expire_le_ms");
      if (expire && *expire > maintenant) gardees.push_back(session);
    }
    etat.sessions = std::move(gardees);
  }
  if (const auto appliques = contenu.find("applied_op_uuids"); appliques != contenu.end() && appliques->is_array()) {
    etat.applied_op_uuids.clear();
    for (const auto& uuid : *appliques) {
      if (uuid.is_string()) etat.applied_op_uuids.push_back(uuid.get<std::string>());
    }
  }
  if (const auto revision = contenu.find("revision"); revision != contenu.end()) {
    if (const auto valeur = entier_non_negatif(*revision)) etat.revision = std::max(etat.revision, *valeur);
  }
  // Within one process the queue in memory is the truth; the file's queue only comes back
  // at the first start, when the program ended before the main device pulled it.
  if (!etat.file_restauree) {
    etat.file_restauree = true;
    const auto file = contenu.find("mutations");
    if (file != contenu.end() && file->is_array() && etat.mutations.is_array() && etat.mutations.empty()) {
      for (const auto& mutation : *file) {
        if (!mutation.is_object()) continue;
        etat.mutations.push_back(mutation);
        rejouer_mutation(etat.tables, mutation);
        etat.tables_serialisees.clear();
      }
    }
  }
}

void lire_etat(EtatServeur& etat, const ServicesServeur& services) {
  const auto chemin = chemin_fichier_etat(etat, services);
  if (!chemin) return;
  std::ifstream fichier(*chemin, std::ios::binary);
  if (!fichier) {
    etat.file_restauree = true;
    return;
  }
  std::stringstream contenu;
  contenu << fichier.rdbuf();
  if (fichier.bad()) return;
  fusionner_etat(etat, contenu.str(), services.maintenant());
}

}  // namespace movara::wifi
