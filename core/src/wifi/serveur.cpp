#include "wifi/serveur.hpp"

#include <chrono>
#include <thread>

#include "commun/limites.hpp"
#include "reseau/socket.hpp"
#include "wifi/donnees.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/routeur.hpp"

namespace movara::wifi {

namespace {

class FluxSocket final : public Flux {
 public:
  explicit FluxSocket(reseau::Socket& socket) : m_socket(socket) {}
  long recevoir(char* tampon, std::size_t taille) override { return reseau::recevoir(m_socket, tampon, taille); }
  void envoyer(std::string_view octets) override { (void)reseau::envoyer_tout(m_socket, octets); }

 private:
  reseau::Socket& m_socket;
};

// What the server threads share; never the runtime itself, whose end stops them.
struct Partage {
  std::shared_ptr<std::atomic<bool>> en_marche;
  std::shared_ptr<std::mutex> verrou;
  std::shared_ptr<EtatServeur> etat;
  std::shared_ptr<ServicesServeur> services;
  std::shared_ptr<std::atomic<int>> connexions_ouvertes;
};

void servir(const Partage& partage, reseau::Socket connexion) {
  reseau::definir_delais(connexion, limites::delai_socket_ms);
  FluxSocket flux(connexion);
  servir_connexion(flux, *partage.verrou, *partage.etat, *partage.services);
  reseau::terminer(connexion, limites::vidange_apres_reponse_max);
}

void boucle_accept(Partage partage, reseau::Socket ecoute) {
  while (partage.en_marche->load()) {
    // Waiting in poll rather than sleeping: a connection is taken at once, and the flag is
    // still looked at every 30 ms.
    if (!reseau::attendre_connexion(ecoute, limites::attente_accept_ms)) continue;
    auto acceptation = reseau::accepter(ecoute);
    if (acceptation.etat == reseau::Accepte::aucune) continue;
    if (acceptation.etat == reseau::Accepte::erreur) {
      std::this_thread::sleep_for(std::chrono::milliseconds(limites::attente_erreur_accept_ms));
      continue;
    }
    partage.connexions_ouvertes->fetch_add(1);
    auto connexion = std::make_shared<reseau::Socket>(std::move(acceptation.connexion));
    const bool lance = reseau::lancer_thread_detache(limites::pile_thread_connexion, [partage, connexion] {
      servir(partage, std::move(*connexion));
      partage.connexions_ouvertes->fetch_sub(1);
    });
    if (!lance) partage.connexions_ouvertes->fetch_sub(1);  // the connection closes unanswered
  }
  ecoute.fermer();
}

}  // namespace

void servir_connexion(Flux& flux, std::mutex& verrou, EtatServeur& etat, const ServicesServeur& services) {
  const auto requete = lire_requete(flux);
  if (!requete) return;
  std::lock_guard garde(verrou);
  Contexte contexte{etat, services, services.maintenant()};
  flux.envoyer(traiter(contexte, *requete));
}

std::string adresse_a_afficher() {
  static constexpr const char* sondes[] = {"192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1",
                                           "10.0.0.1",    "172.16.0.1",  "8.8.8.8"};
  for (const char* sonde : sondes) {
    const auto adresse = reseau::adresse_locale_vers(sonde, 80);
    if (!adresse || *adresse == "0.0.0.0" || adresse->starts_with("127.") || adresse->starts_with("169.254.")) {
      continue;
    }
    return *adresse;
  }
  return "127.0.0.1";
}

Resultat<ordered_json> demarrer_serveur(WifiRuntime& wifi, std::uint16_t port, std::string_view snapshot_json) {
  std::lock_guard demarrage(wifi.verrou_demarrage);
  if (auto snapshot = lire_json_borne(snapshot_json)) {
    std::lock_guard garde(*wifi.verrou);
    charger_snapshot(*wifi.etat, *snapshot);
    lire_etat(*wifi.etat, *wifi.services);
  }
  if (wifi.en_marche->load()) {
    std::lock_guard garde(*wifi.verrou);
    return objet_etat(*wifi.etat, true, wifi.services->maintenant());
  }
  // A previous accept loop ends within one polling period and frees its port.
  if (wifi.accepteur.joinable()) wifi.accepteur.join();

  reseau::initialiser_reseau();
  const unsigned premier = port == 0 ? limites::port_wifi_defaut : port;
  const unsigned dernier = std::min(premier + limites::ports_wifi_essayes, 65535u);
  std::optional<reseau::Socket> ecoute;
  for (unsigned essai = premier; essai < dernier && !ecoute; ++essai) {
    if (auto ouvert = reseau::ecouter_tcp(static_cast<std::uint16_t>(essai))) ecoute.emplace(std::move(ouvert).valeur());
  }
  if (!ecoute) {
    auto libre = reseau::ecouter_tcp(0);
    if (!libre) return Erreur{"Impossible d'ouvrir le port Wi-Fi local : " + libre.erreur()};
    ecoute.emplace(std::move(libre).valeur());
  }
  const auto port_reel = reseau::port_local(*ecoute);
  if (!port_reel) return Erreur{"Adresse locale indisponible : " + port_reel.erreur()};
  if (auto non_bloquant = reseau::rendre_non_bloquant(*ecoute); !non_bloquant) {
    return Erreur{"Configuration socket impossible : " + non_bloquant.erreur()};
  }
  const std::string ip = adresse_a_afficher();
  {
    std::lock_guard garde(*wifi.verrou);
    wifi.etat->ip = ip;
    wifi.etat->port = port_reel.valeur();
  }
  wifi.en_marche->store(true);
  Partage partage{wifi.en_marche, wifi.verrou, wifi.etat, wifi.services, wifi.connexions_ouvertes};
  wifi.accepteur = std::thread(boucle_accept, std::move(partage), std::move(*ecoute));
  std::lock_guard garde(*wifi.verrou);
  return objet_etat(*wifi.etat, true, wifi.services->maintenant());
}

void arreter_serveur(WifiRuntime& wifi) { wifi.en_marche->store(false); }

void arreter_et_attendre(WifiRuntime& wifi) {
  std::lock_guard demarrage(wifi.verrou_demarrage);
  wifi.en_marche->store(false);
  if (wifi.accepteur.joinable()) wifi.accepteur.join();
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(limites::attente_fin_connexions_ms);
  while (wifi.connexions_ouvertes->load() > 0 && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace movara::wifi
