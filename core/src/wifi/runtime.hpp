#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "commun/identite.hpp"

namespace movara::wifi {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Everything the LAN server knows. Guarded by WifiRuntime::verrou as a whole.
struct EtatServeur {
  std::string app_nom = identite::nom;
  std::string app_version = identite::version;
  std::string identifiant_paquet = identite::identifiant_paquet;
  json structure = json::object();
  json comptes = json::array();
  json invitations = json::array();
  std::map<std::string, json> tables;  // ordered by name
  json tombstones = json::array();
  // Session records; the `token` member of a kept record is the SHA-256 fingerprint of the
  // token handed to the device, never the token itself.
  json sessions = json::array();
  json mutations = json::array();  // queue not yet pulled by the main device
  std::deque<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  std::uint16_t port = identite::port_wifi_defaut;
  std::uint64_t revision = 1;
  bool comptes_modifies = false;
  bool invitations_modifiees = false;
  // The queue kept in the state file is taken back once per process, at the first start.
  bool file_restauree = false;
  // The tables as compact JSON, kept between changes: phones fetch them every few seconds.
  // Whoever changes `tables` clears it.
  std::string tables_serialisees;
};

// Milliseconds since 1970 (0 when the clock reads earlier).
using Horloge = std::function<std::uint64_t()>;
// Fills the buffer with unpredictable bytes.
using SourceAleatoire = std::function<void(unsigned char* octets, std::size_t taille)>;

Horloge horloge_systeme();
SourceAleatoire aleatoire_systeme();

// What the server takes from outside; replaced by tests before the server starts.
struct ServicesServeur {
  Horloge maintenant = horloge_systeme();
  SourceAleatoire aleatoire = aleatoire_systeme();
  // Per-user data folder under which the state file lives; none: no state file. Under the lock.
  std::optional<std::filesystem::path> dossier_donnees;
  // A development copy of the interface read when a file is not embedded; none in the program.
  std::optional<std::filesystem::path> dossier_developpement;
};

// The one object shared by the commands and the LAN server threads for the life of the process.
// Server threads hold only the shared members, never the runtime itself.
struct WifiRuntime {
  std::shared_ptr<std::atomic<bool>> en_marche = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> verrou = std::make_shared<std::mutex>();
  std::shared_ptr<EtatServeur> etat = std::make_shared<EtatServeur>();
  std::shared_ptr<ServicesServeur> services = std::make_shared<ServicesServeur>();
  std::shared_ptr<std::atomic<int>> connexions_ouvertes = std::make_shared<std::atomic<int>>(0);

  // Start and the final stop one at a time; the accept thread of the last start.
  std::mutex verrou_demarrage;
  std::thread accepteur;

  WifiRuntime() = default;
  WifiRuntime(const WifiRuntime&) = delete;
  WifiRuntime& operator=(const WifiRuntime&) = delete;
  // Stops the server and waits for its threads (bounded for connections).
  ~WifiRuntime();
};

// Active session records as shown to the main device; the caller holds the lock.
json sessions_actives(const EtatServeur& etat, std::uint64_t maintenant);

// Status object reported to the interface; the caller holds the lock.
ordered_json objet_etat(const EtatServeur& etat, bool actif, std::uint64_t maintenant);

}  // namespace movara::wifi
