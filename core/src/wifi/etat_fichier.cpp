#include "wifi/etat_fichier.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "commandes/fichiers.hpp"
#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/texte_systeme.hpp"
#include "wifi/donnees.hpp"
#include "wifi/http.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view nom_fichier_etat = "wifi_state.json";
}  // namespace

std::optional<fs::path> chemin_fichier_etat(const EtatServeur& etat, const ServicesServeur& services) {
  if (!services.dossier_donnees) return std::nullopt;
  return *services.dossier_donnees / identite::dossier_editeur /
         nom_sur(etat.identifiant_paquet, identite::identifiant_paquet) / std::string(nom_fichier_etat);
}

std::string contenu_etat(const EtatServeur& etat) {
  json contenu = json::object();
  contenu["applied_op_uuids"] = json(etat.applied_op_uuids);
  contenu["mutations"] = etat.mutations;
  contenu["revision"] = etat.revision;
  contenu["position"] = etat.position;
  if (etat.port_retenu != 0) contenu["port"] = etat.port_retenu;
  // Account and invitation changes made here (first-access credentials, claimed invitations)
  // until the main device acknowledges them.
  if (etat.comptes_modifies) {
    contenu["comptes_maj"] = etat.comptes;
    contenu["position_comptes"] = etat.position_comptes;
  }
  if (etat.invitations_modifiees) {
    contenu["invitations_maj"] = etat.invitations;
    contenu["position_invitations"] = etat.position_invitations;
  }
  contenu["sessions"] = etat.sessions;
  return json_compact(contenu);
}

namespace {

constexpr std::size_t echecs_retenus = 64;

Resultat<void> ecrire_fichier_etat(const fs::path& chemin, const std::string& contenu) {
  std::error_code ignore;
  fs::create_directories(chemin.parent_path(), ignore);
  // Written beside and renamed over: a crash never leaves a cut file, which would drop every
  // session and the applied identifiers (a resent change would then be applied twice).
  return ecrire_fichier_atomique(chemin, contenu);
}

bool echouee(const ValidationEtat& validation, std::uint64_t generation) {
  for (const auto& [premiere, derniere] : validation.echecs) {
    if (generation >= premiere && generation <= derniere) return true;
  }
  return false;
}

}  // namespace

std::uint64_t demander_ecriture(EtatServeur& etat, const ServicesServeur&, ValidationEtat& validation,
                                std::function<void(EtatServeur&)> annuler) {
  const std::uint64_t generation = ++etat.generation;
  std::lock_guard garde(validation.verrou);
  while (!etat.annulations.empty() && etat.annulations.front().generation <= validation.durable) {
    etat.annulations.pop_front();
  }
  if (annuler) etat.annulations.push_back({generation, std::move(annuler)});
  validation.generation_proposee = generation;
  return generation;
}

std::uint64_t generation_reglee(ValidationEtat& validation) {
  std::lock_guard garde(validation.verrou);
  return validation.durable;
}

Resultat<void> attendre_ecriture(std::mutex& verrou_etat, EtatServeur& etat, const ServicesServeur& services,
                                 ValidationEtat& validation, std::uint64_t generation) {
  std::unique_lock attente(validation.verrou);
  while (true) {
    if (echouee(validation, generation)) return Erreur{validation.cause_echec};
    if (generation <= validation.durable) return {};
    if (validation.ecriture_en_cours || validation.generation_proposee <= validation.durable) {
      validation.condition.wait(attente);
      continue;
    }
    // Nobody is writing: this thread writes the state as it is now, once for every change
    // made so far (the content is made here, not at each change).
    validation.ecriture_en_cours = true;
    attente.unlock();
    std::uint64_t ecrite = 0;
    std::optional<fs::path> chemin;
    std::string contenu;
    {
      std::lock_guard garde(verrou_etat);
      ecrite = etat.generation;
      chemin = chemin_fichier_etat(etat, services);
      if (chemin) contenu = contenu_etat(etat);
    }
    const Resultat<void> resultat = chemin ? ecrire_fichier_etat(*chemin, contenu) : Resultat<void>();
    if (resultat) {
      attente.lock();
      validation.durable = std::max(validation.durable, ecrite);
    } else {
      // Every change not on disk is undone, newest first, so that nothing is kept in memory
      // that a restart would lose; their requests are answered with the error.
      std::lock_guard garde(verrou_etat);
      attente.lock();
      const std::uint64_t premiere = validation.durable + 1;
      const std::uint64_t derniere = etat.generation;
      while (!etat.annulations.empty() && etat.annulations.back().generation > validation.durable) {
        auto annulation = std::move(etat.annulations.back());
        etat.annulations.pop_back();
        annulation.annuler(etat);
      }
      validation.echecs.emplace_back(premiere, derniere);
      while (validation.echecs.size() > echecs_retenus) validation.echecs.pop_front();
      validation.cause_echec = resultat.erreur();
      // Settled: the content proposed for these generations holds undone changes; it is
      // never written, and the next change proposes a new one.
      validation.durable = derniere;
      validation.generation_proposee = derniere;
    }
    validation.ecriture_en_cours = false;
    validation.condition.notify_all();
  }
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
    while (etat.applied_op_uuids.size() > limites::operations_appliquees_max) etat.applied_op_uuids.pop_front();
  }
  if (const auto revision = contenu.find("revision"); revision != contenu.end()) {
    if (const auto valeur = entier_non_negatif(*revision)) etat.revision = std::max(etat.revision, *valeur);
  }
  // The port listened on last, tried first at the next start; in one process the memory holds it.
  if (const auto port = contenu.find("port"); port != contenu.end() && etat.port_retenu == 0) {
    if (const auto valeur = entier_non_negatif(*port); valeur && *valeur > 0 && *valeur <= 65535) {
      etat.port_retenu = static_cast<std::uint16_t>(*valeur);
    }
  }
  if (const auto position = contenu.find("position"); position != contenu.end()) {
    if (const auto valeur = entier_non_negatif(*position)) etat.position = std::max(etat.position, *valeur);
  }
  // Within one process the memory is the truth; the file's queue and unacknowledged account
  // and invitation changes only come back at the first start, when the program ended before
  // the main device stored them.
  if (!etat.file_restauree) {
    etat.file_restauree = true;
    const auto position_lue = [&](const char* nom) {
      const auto trouve = contenu.find(nom);
      const auto valeur = trouve != contenu.end() ? entier_non_negatif(*trouve) : std::nullopt;
      if (valeur && *valeur > 0) {
        etat.position = std::max(etat.position, *valeur);
        return *valeur;
      }
      return ++etat.position;
    };
    if (const auto comptes = contenu.find("comptes_maj"); comptes != contenu.end() && comptes->is_array()) {
      etat.comptes = *comptes;
      etat.comptes_modifies = true;
      etat.position_comptes = position_lue("position_comptes");
    }
    if (const auto invitations = contenu.find("invitations_maj");
        invitations != contenu.end() && invitations->is_array()) {
      etat.invitations = *invitations;
      etat.invitations_modifiees = true;
      etat.position_invitations = position_lue("position_invitations");
    }
    const auto file = contenu.find("mutations");
    if (file != contenu.end() && file->is_array() && etat.mutations.is_array() && etat.mutations.empty()) {
      for (const auto& lue : *file) {
        if (!lue.is_object()) continue;
        json mutation = lue;
        const auto position = entier_membre(mutation, "position");
        if (position && *position > 0) {
          etat.position = std::max(etat.position, *position);
        } else {
          mutation["position"] = ++etat.position;
        }
        etat.mutations.push_back(mutation);
        etat.generations_file.push_back(0);  // read from the disk: already durable
        rejouer_mutation(etat.tables, mutation);
        etat.tables_serialisees.reset();
      }
    }
  }
}

void lire_etat(EtatServeur& etat, const ServicesServeur& services) {
  const auto chemin = chemin_fichier_etat(etat, services);
  if (!chemin) return;
  // Temporary files of a write cut short by a power cut: at the first start of the process,
  // when no write of this process can be under way.
  if (!etat.file_restauree) {
    std::error_code erreur;
    const std::string prefixe = std::string(nom_fichier_etat) + ".tmp-";
    for (fs::directory_iterator entree(chemin->parent_path(), erreur), fin; !erreur && entree != fin;
         entree.increment(erreur)) {
      // Compared as UTF-8: any other file a user put there has a name of any script.
      if (texte_chemin(entree->path().filename()).starts_with(prefixe)) {
        std::error_code ignore;
        fs::remove(entree->path(), ignore);
      }
    }
  }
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
