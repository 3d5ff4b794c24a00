#include "wifi/etat_fichier.hpp"

#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "commandes/fichiers.hpp"
#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "plateforme/fichiers.hpp"
#include "plateforme/texte_systeme.hpp"
#include "wifi/donnees.hpp"
#include "wifi/http.hpp"
#include "wifi/sessions.hpp"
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

namespace {

// The queue as a JSON array, each change's text made once and kept by its delivery position.
// Positions rise along the queue and are never given twice in a run; a queue that breaks that
// rule (an edited file) is written without the kept texts.
void ecrire_file(EtatServeur& etat, std::string& texte) {
  static const json::array_t vide;
  const auto& file = etat.mutations.is_array() ? etat.mutations.get_ref<const json::array_t&>() : vide;
  std::vector<std::uint64_t> positions;
  positions.reserve(file.size());
  for (const auto& mutation : file) {
    const auto position = mutation.is_object() ? entier_membre(mutation, "position") : std::nullopt;
    if (!position || (!positions.empty() && *position <= positions.back())) {
      positions.clear();
      break;
    }
    positions.push_back(*position);
  }
  const bool croissantes = positions.size() == file.size();
  texte += '[';
  if (!croissantes) {
    etat.textes_file.clear();
    for (std::size_t i = 0; i < file.size(); ++i) texte += (i == 0 ? "" : ",") + json_compact(file[i]);
    texte += ']';
    return;
  }
  // Both lists rise by position: one walk pairs each queued change with its kept text.
  auto& gardes = etat.textes_file;
  std::deque<std::pair<std::uint64_t, std::string>> nouveaux;
  try {
    std::size_t j = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
      while (j < gardes.size() && gardes[j].first < positions[i]) ++j;
      if (j < gardes.size() && gardes[j].first == positions[i]) {
        nouveaux.emplace_back(positions[i], std::move(gardes[j].second));
        ++j;
      } else {
        nouveaux.emplace_back(positions[i], json_compact(file[i]));
      }
      if (i > 0) texte += ',';
      texte += nouveaux.back().second;
    }
  } catch (...) {
    // Texts already taken would be left empty: none is kept.
    gardes.clear();
    throw;
  }
  texte += ']';
  // Texts of changes no longer queued are dropped.
  gardes = std::move(nouveaux);
}

}  // namespace

std::string contenu_etat(EtatServeur& etat) {
  // Members in name order, as a JSON object of the same members would write them.
  const auto liste = [](const std::map<std::string, json>& attente) {
    json valeurs = json::array();
    for (const auto& [cle, valeur] : attente) valeurs.push_back(valeur);
    return valeurs;
  };
  std::string texte = "{\"applied_op_uuids\":" + json_compact(json(etat.applied_op_uuids));
  // Account and invitation changes made here (first-access credentials, claimed invitations)
  // until the main device acknowledges them.
  if (!etat.comptes_en_attente.empty()) texte += ",\"comptes_maj\":" + json_compact(liste(etat.comptes_en_attente));
  if (!etat.invitations_en_attente.empty()) {
    texte += ",\"invitations_maj\":" + json_compact(liste(etat.invitations_en_attente));
  }
  texte += ",\"mutations\":";
  ecrire_file(etat, texte);
  if (etat.port_retenu != 0) texte += ",\"port\":" + std::to_string(etat.port_retenu);
  texte += ",\"position\":" + std::to_string(etat.position);
  if (!etat.comptes_en_attente.empty()) texte += ",\"position_comptes\":" + std::to_string(etat.position_comptes);
  if (!etat.invitations_en_attente.empty()) {
    texte += ",\"position_invitations\":" + std::to_string(etat.position_invitations);
  }
  texte += ",\"revision\":" + std::to_string(etat.revision);
  texte += ",\"sessions\":" + json_compact(etat.sessions) + "}";
  return texte;
}

namespace {

using Monotone = std::chrono::steady_clock;

Resultat<void> ecrire_fichier_etat(const fs::path& chemin, const std::string& contenu) {
  // Sessions and sign-in digests: readable by the user alone.
  creer_dossier_prive(chemin.parent_path());
  // Written beside and renamed over: a crash never leaves a cut file, which would drop every
  // session and the applied identifiers (a resent change would then be applied twice).
  return ecrire_fichier_atomique(chemin, contenu, Acces::prive);
}

Resultat<void> ecrire(const ServicesServeur& services, const fs::path& chemin, const std::string& contenu) {
  if (services.ecrire_fichier) return services.ecrire_fichier(chemin, contenu);
  return ecrire_fichier_etat(chemin, contenu);
}

std::uint64_t position_mutation_lue(const json& mutation) { return entier_membre(mutation, "position").value_or(0); }

bool echouee(const ValidationEtat& validation, std::uint64_t generation) {
  for (const auto& echec : validation.echecs) {
    if (generation >= echec.premiere && generation <= echec.derniere) return true;
  }
  return false;
}

// Failed generations are remembered as long as a waiter could still ask (twice its wait).
void noter_echec(ValidationEtat& validation, const ServicesServeur& services, std::uint64_t premiere,
                 std::uint64_t derniere) {
  const auto maintenant = Monotone::now();
  const auto memoire = 2 * std::chrono::milliseconds(std::max(services.attente_disque_ms, 1));
  while (!validation.echecs.empty() && validation.echecs.front().quand + memoire < maintenant) {
    validation.echecs.pop_front();
  }
  validation.echecs.push_back({premiere, derniere, maintenant});
}

// Every change not on disk is undone, newest first, so that nothing is kept in memory that a
// restart would lose; their requests are answered with the error. Under both locks.
void regler_echec(EtatServeur& etat, ValidationEtat& validation, const ServicesServeur& services, std::string cause) {
  const std::uint64_t premiere = validation.durable + 1;
  const std::uint64_t derniere = etat.generation;
  while (!etat.annulations.empty() && etat.annulations.back().generation > validation.durable) {
    auto annulation = std::move(etat.annulations.back());
    etat.annulations.pop_back();
    annulation.annuler(etat);
  }
  noter_echec(validation, services, premiere, derniere);
  validation.cause_echec = std::move(cause);
  // Settled: the content proposed for these generations holds undone changes; it is never
  // written, and the next change proposes a new one.
  validation.durable = derniere;
  validation.generation_proposee = derniere;
}

// A waiter that gave up on the disk undoes its own change and answers; the file may still
// receive it from the write under way, until the next write. Under both locks.
void abandonner(EtatServeur& etat, ValidationEtat& validation, const ServicesServeur& services,
                std::uint64_t generation) {
  for (auto it = etat.annulations.begin(); it != etat.annulations.end(); ++it) {
    if (it->generation == generation) {
      auto annulation = std::move(*it);
      etat.annulations.erase(it);
      annulation.annuler(etat);
      break;
    }
  }
  noter_echec(validation, services, generation, generation);
}

// However the write ends (a result or an exception): the flag is cleared and every waiter woken.
class GardeEcriture {
 public:
  GardeEcriture(ValidationEtat& validation, std::unique_lock<std::mutex>& attente)
      : m_validation(validation), m_attente(attente) {}
  ~GardeEcriture() {
    if (!m_attente.owns_lock()) m_attente.lock();
    m_validation.ecriture_en_cours = false;
    m_validation.condition.notify_all();
  }
  GardeEcriture(const GardeEcriture&) = delete;
  GardeEcriture& operator=(const GardeEcriture&) = delete;

 private:
  ValidationEtat& m_validation;
  std::unique_lock<std::mutex>& m_attente;
};

// The leader's turn: the content made under the state lock, written without it, the outcome
// recorded. Any exception on the way counts as a failed write.
void ecrire_pour_tous(std::mutex& verrou_etat, EtatServeur& etat, const ServicesServeur& services,
                      ValidationEtat& validation, std::unique_lock<std::mutex>& attente) {
  GardeEcriture garde(validation, attente);
  std::string cause;
  try {
    std::uint64_t ecrite = 0;
    std::optional<fs::path> chemin;
    std::string contenu;
    {
      std::lock_guard etat_garde(verrou_etat);
      ecrite = etat.generation;
      chemin = chemin_fichier_etat(etat, services);
      if (chemin) contenu = contenu_etat(etat);
    }
    const Resultat<void> resultat = chemin ? ecrire(services, *chemin, contenu) : Resultat<void>();
    if (resultat) {
      attente.lock();
      validation.durable = std::max(validation.durable, ecrite);
      return;
    }
    cause = resultat.erreur();
  } catch (const std::exception& erreur) {
    cause = erreur.what();
  } catch (...) {
    cause = "erreur inattendue";
  }
  std::lock_guard etat_garde(verrou_etat);
  attente.lock();
  regler_echec(etat, validation, services, std::move(cause));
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

void interrompre_attentes(ValidationEtat& validation) {
  std::lock_guard garde(validation.verrou);
  validation.fin = true;
  validation.condition.notify_all();
}

Resultat<void> attendre_ecriture(std::mutex& verrou_etat, EtatServeur& etat, const ServicesServeur& services,
                                 ValidationEtat& validation, std::uint64_t generation, AttenteDisque* issue) {
  const auto echeance = Monotone::now() + std::chrono::milliseconds(services.attente_disque_ms);
  const auto issue_ = [&](AttenteDisque valeur) {
    if (issue) *issue = valeur;
  };
  std::unique_lock attente(validation.verrou);
  while (true) {
    if (echouee(validation, generation)) {
      issue_(AttenteDisque::echouee);
      return Erreur{validation.cause_echec};
    }
    if (generation <= validation.durable) {
      issue_(AttenteDisque::ecrite);
      return {};
    }
    const bool attendre = validation.ecriture_en_cours || validation.generation_proposee <= validation.durable;
    if (attendre && !validation.fin && Monotone::now() < echeance) {
      validation.condition.wait_until(attente, echeance);
      continue;
    }
    if (attendre) {
      // The disk is too slow, or the program ends: this change is undone rather than left
      // waiting (the state lock first, as everywhere).
      attente.unlock();
      std::lock_guard etat_garde(verrou_etat);
      attente.lock();
      if (echouee(validation, generation) || generation <= validation.durable) continue;
      abandonner(etat, validation, services, generation);
      issue_(AttenteDisque::delai_depasse);
      return Erreur{validation.fin ? "arrêt du programme" : "le disque ne répond pas"};
    }
    // Nobody is writing: this thread writes the state as it is now, once for every change
    // made so far (the content is made here, not at each change).
    validation.ecriture_en_cours = true;
    attente.unlock();
    ecrire_pour_tous(verrou_etat, etat, services, validation, attente);
  }
}

void fusionner_etat(EtatServeur& etat, std::string_view texte, std::uint64_t maintenant) {
  auto lu = lire_json_borne(texte);
  if (!lu || !lu->is_object()) return;
  const json& contenu = *lu;

  if (const auto sessions = contenu.find("sessions"); sessions != contenu.end() && sessions->is_array()) {
    json gardees = json::array();
    for (const auto& session : *sessions) {
      // A member revoked or removed on the main device since is not signed in again.
      if (!session.is_object() || vrai_membre(session, "revoquee") || !compte_de_session_actif(etat, session)) continue;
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
    // Only the credentials of the accounts named there: never `actif` or `role`, which the
    // snapshot just loaded holds as the main device has them now.
    if (const auto comptes = contenu.find("comptes_maj"); comptes != contenu.end() && comptes->is_array()) {
      for (const auto& compte : *comptes) {
        if (compte.is_object() && compte.contains("id") && compte["id"].is_string()) {
          etat.comptes_en_attente[compte["id"].get<std::string>()] = identifiants_du_compte(compte);
        }
      }
      recouvrir_comptes(etat);
      etat.position_comptes = position_lue("position_comptes");
      etat.position_comptes_remise = etat.position_comptes;  // perhaps handed by the earlier run
    }
    if (const auto invitations = contenu.find("invitations_maj");
        invitations != contenu.end() && invitations->is_array()) {
      for (const auto& invitation : *invitations) {
        if (invitation.is_object() && invitation.contains("code") && invitation["code"].is_string()) {
          etat.invitations_en_attente[invitation["code"].get<std::string>()] = invitation;
        }
      }
      recouvrir_invitations(etat);
      etat.position_invitations = position_lue("position_invitations");
      etat.position_invitations_remise = etat.position_invitations;
    }
    const auto file = contenu.find("mutations");
    if (file != contenu.end() && file->is_array() && etat.mutations.is_array() && etat.mutations.empty()) {
      etat.textes_file.clear();
      for (const auto& lue : *file) {
        if (!lue.is_object()) continue;
        json mutation = lue;
        const auto position = entier_membre(mutation, "position");
        if (position && *position > 0) {
          etat.position = std::max(etat.position, *position);
        } else {
          mutation["position"] = ++etat.position;
        }
        etat.position_remise = std::max(etat.position_remise, position_mutation_lue(mutation));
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
