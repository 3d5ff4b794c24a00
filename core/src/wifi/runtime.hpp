#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace movara::wifi {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Everything the LAN server knows. Guarded by WifiRuntime::verrou as a whole.
struct EtatServeur {
  std::string app_nom = "TAVRIN";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.tavrin.app";
  json structure = json::object();
  json comptes = json::array();
  json invitations = json::array();
  std::map<std::string, json> tables;  // ordered by name
  json tombstones = json::array();
  json sessions = json::array();
  json mutations = json::array();  // queue not yet pulled by the main device
  std::deque<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  std::uint16_t port = 47820;
  std::uint64_t revision = 1;
  bool comptes_modifies = false;
  bool invitations_modifiees = false;
};

// The one object shared by the commands and the LAN server threads for the life of the process.
struct WifiRuntime {
  std::shared_ptr<std::atomic<bool>> en_marche = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> verrou = std::make_shared<std::mutex>();
  std::shared_ptr<EtatServeur> etat = std::make_shared<EtatServeur>();
};

// Status object reported to the interface; the caller holds the lock.
ordered_json objet_etat(const EtatServeur& etat, bool actif);

}  // namespace movara::wifi
