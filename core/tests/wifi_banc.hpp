#pragma once
// Test bench of the LAN server: a runtime with a hand-driven clock, the real command table,
// a temporary per-user data folder, and raw HTTP over real TCP on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "commandes/table.hpp"
#include "dossier_temporaire.hpp"
#include "reseau/socket.hpp"
#include "wifi/empreinte.hpp"
#include "wifi/runtime.hpp"

namespace banc {

using json = nlohmann::json;
namespace fs = std::filesystem;

inline constexpr std::uint64_t debut_ms = 1'700'000'000'000;

using ::DossierTemporaire;

struct ReponseHttp {
  int code = 0;  // 0: closed without a reply
  std::string entete;
  std::string corps;
  json objet() const { return json::parse(corps, nullptr, false); }
};

// The status line, header and body of what a server sent before closing; code 0 when it is not
// an HTTP reply.
inline ReponseHttp lire_reponse(const std::string& recu) {
  ReponseHttp reponse;
  const auto fin = recu.find("\r\n\r\n");
  if (recu.rfind("HTTP/1.1 ", 0) != 0 || fin == std::string::npos) return reponse;
  reponse.code = std::stoi(recu.substr(9, 3));
  reponse.entete = recu.substr(0, fin);
  reponse.corps = recu.substr(fin + 4);
  return reponse;
}

// Sends the bytes as they are and reads until the server closes.
inline ReponseHttp echanger(std::uint16_t port, const std::string& brut) {
  auto connexion = movara::reseau::connecter_tcp("127.0.0.1", port);
  EXPECT_TRUE(connexion.ok()) << (connexion.ok() ? "" : connexion.erreur());
  if (!connexion) return {};
  auto socket = std::move(connexion).valeur();
  movara::reseau::definir_delais(socket, 10'000);
  movara::reseau::envoyer_tout(socket, brut);
  std::string recu;
  char tampon[65536];
  for (long lus; (lus = movara::reseau::recevoir(socket, tampon, sizeof tampon)) > 0;) recu.append(tampon, lus);
  return lire_reponse(recu);
}

inline std::string requete(const std::string& methode, const std::string& chemin, const std::string& corps = "",
                           const std::string& jeton = "") {
  std::string brut = methode + " " + chemin + " HTTP/1.1\r\nHost: test\r\n";
  if (!jeton.empty()) brut += "Authorization: Bearer " + jeton + "\r\n";
  if (!corps.empty()) brut += "Content-Length: " + std::to_string(corps.size()) + "\r\n";
  return brut + "\r\n" + corps;
}

inline json compte(const std::string& id, const std::string& identifiant, const std::string& role,
                   const std::string& pin, const std::string& mdp = "", bool actif = true, bool premier = false) {
  return json{{"id", id},
              {"identifiant", identifiant},
              {"nom_complet", "Nom " + identifiant},
              {"role", role},
              {"sel_hex", "sel-" + id},
              {"pin_hash_hex", pin},
              {"mot_de_passe_hash_hex", mdp},
              {"actif", actif},
              {"premier_acces", premier}};
}

// The team of the tests: a manager with a password, an operator and a reader with PINs only,
// a member at first access, a revoked member.
inline json snapshot_equipe() {
  return json{{"app_nom", "TAVRIN Movara"},
              {"app_version", "1.0.1"},
              {"identifiant_paquet", "com.tavrin.movara"},
              {"structure", {{"nomOrganisme", "Transports Kivu"}}},
              {"comptes",
               {compte("c-gest", "gest", "gestionnaire", "pin-gest", "mdp-gest"),
                compte("c-awa", "Awa", "operateur", "pin-awa"), compte("c-lea", "lea", "lecteur", "pin-lea"),
                compte("c-neuf", "neuf", "operateur", "pin-neuf", "mdp-neuf", true, true),
                compte("c-old", "old", "operateur", "pin-old", "", false)}},
              {"invitations",
               {{{"code", "123456"},
                 {"collaborateur_id", "c-neuf"},
                 {"identifiant", "neuf"},
                 {"statut", "active"},
                 {"expire_le_ms", debut_ms + 900'000}},
                {{"code", "123456"},
                 {"collaborateur_id", "c-awa"},
                 {"identifiant", "awa"},
                 {"statut", "active"},
                 {"expire_le_ms", debut_ms + 900'000}}}},
              {"tables",
               {{"tarifs_demenagement", json::array({{{"id", "r1"},
                                                      {"libelle", "Studio"},
                                                      {"version_enregistrement", 3},
                                                      {"cree_le", "2024-01-01T00:00:00.000Z"}}})},
                {"caisse", json::array()}}},
              {"tombstones", json::array()}};
}

class Banc {
 public:
  // `valeurs`: further environment values the commands read.
  explicit Banc(bool avec_dossier = true, std::shared_ptr<DossierTemporaire> dossier = nullptr,
                std::map<std::string, std::string> valeurs = {})
      : m_dossier(dossier ? std::move(dossier) : std::make_shared<DossierTemporaire>()) {
    wifi = std::make_shared<movara::wifi::WifiRuntime>();
    wifi->services->maintenant = [h = heure] { return h->load(); };
    if (avec_dossier) valeurs["LOCALAPPDATA"] = m_dossier->texte();
    movara::LectureEnvironnement env = [valeurs](const char* nom) -> std::optional<std::string> {
      auto trouve = valeurs.find(nom);
      if (trouve == valeurs.end()) return std::nullopt;
      return trouve->second;
    };
    table = movara::table_complete(
        movara::ContexteCommandes{wifi, env, m_dossier->chemin(), movara::lanceur_systeme(), {}});
  }

  // The command's result: JSON text parsed, null stays null; a failing command fails the test.
  json commande(const std::string& nom, const json& arguments = json::object()) {
    auto resultat = table->executer(nom, arguments);
    EXPECT_TRUE(resultat.ok()) << nom << " : " << (resultat.ok() ? "" : resultat.erreur());
    if (!resultat) return json(nullptr);
    const json valeur = resultat.valeur();
    return valeur.is_string() ? json::parse(valeur.get<std::string>()) : valeur;
  }

  // Starts on a port the system says is free; returns the status object.
  json demarrer(const json& snapshot = snapshot_equipe()) {
    std::uint16_t libre = 0;
    {
      auto ecoute = movara::reseau::ecouter_tcp(0);
      libre = movara::reseau::port_local(ecoute.valeur()).valeur();
    }
    auto statut = commande("demarrer_serveur_wifi", {{"port", libre}, {"snapshotJson", snapshot.dump()}});
    port = static_cast<std::uint16_t>(statut.value("port", 0));
    return statut;
  }

  ReponseHttp http(const std::string& methode, const std::string& chemin, const json& corps = nullptr,
                   const std::string& jeton = "") {
    return echanger(port, requete(methode, chemin, corps.is_null() ? "" : corps.dump(), jeton));
  }

  // Signs in and returns the token handed to the device.
  std::string connecter(const std::string& identifiant, const std::string& pin, const std::string& mdp = "",
                        json extra = json::object()) {
    extra["identifiant"] = identifiant;
    extra["pin_hash_hex"] = pin;
    extra["mot_de_passe_hash_hex"] = mdp;
    const auto reponse = http("POST", "/api/wifi/login", extra);
    EXPECT_EQ(reponse.code, 200) << reponse.corps;
    return reponse.objet().value("token", "");
  }

  fs::path fichier_etat() const { return m_dossier->chemin() / "TAVRIN" / "com.tavrin.movara" / "wifi_state.json"; }
  std::shared_ptr<DossierTemporaire> dossier() const { return m_dossier; }

  std::shared_ptr<std::atomic<std::uint64_t>> heure = std::make_shared<std::atomic<std::uint64_t>>(debut_ms);
  std::shared_ptr<movara::wifi::WifiRuntime> wifi;
  std::unique_ptr<movara::TableCommandes> table;
  std::uint16_t port = 0;

 private:
  std::shared_ptr<DossierTemporaire> m_dossier;
};

// Holds every state-file write as if one were under way: the changes made meanwhile are kept
// in memory and their requests wait, until `liberer`.
class EcrituresRetenues {
 public:
  explicit EcrituresRetenues(movara::wifi::ValidationEtat& validation) : m_validation(validation) {
    std::lock_guard garde(m_validation.verrou);
    m_validation.ecriture_en_cours = true;
  }
  EcrituresRetenues(const EcrituresRetenues&) = delete;
  EcrituresRetenues& operator=(const EcrituresRetenues&) = delete;
  ~EcrituresRetenues() { liberer(); }
  void liberer() {
    {
      std::lock_guard garde(m_validation.verrou);
      if (m_libre) return;
      m_libre = true;
      m_validation.ecriture_en_cours = false;
    }
    m_validation.condition.notify_all();
  }

 private:
  movara::wifi::ValidationEtat& m_validation;
  bool m_libre = false;
};

// Waits until the server state, looked at under its lock, meets the condition (false after 20 s).
inline bool attendre_etat(const movara::wifi::WifiRuntime& wifi,
                          const std::function<bool(const movara::wifi::EtatServeur&)>& condition) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < fin) {
    {
      std::lock_guard garde(*wifi.verrou);
      if (condition(*wifi.etat)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace banc
