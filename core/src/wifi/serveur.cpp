#include "wifi/serveur.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>
#include <variant>

#include "commun/limites.hpp"
#include "reseau/socket.hpp"
#include "wifi/donnees.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/reserve_threads.hpp"
#include "wifi/routeur.hpp"
#include "wifi/sessions.hpp"
#include "wifi/texte.hpp"

namespace movara::wifi {

namespace {

using Horloge = std::chrono::steady_clock;

// Bytes already read, given from the front of `deja`; how many.
std::size_t prendre(std::string_view& deja, char* tampon, std::size_t taille) {
  const std::size_t pris = std::min(taille, deja.size());
  std::copy_n(deja.data(), pris, tampon);
  deja.remove_prefix(pris);
  return pris;
}

// A connection with whole-request deadlines: one for receiving the request (header section and
// body), one for sending the reply, started at the first byte sent. A trickle of bytes does not
// push them back.
// The bytes the accept thread already read from it come first.
class FluxSocket final : public Flux {
 public:
  FluxSocket(reseau::Socket& socket, std::string deja)
      : m_socket(socket),
        m_fin_reception(Horloge::now() + std::chrono::milliseconds(limites::delai_reception_requete_ms)),
        m_deja(std::move(deja)),
        m_a_lire(m_deja) {}
  long recevoir(char* tampon, std::size_t taille) override {
    if (!m_a_lire.empty()) return static_cast<long>(prendre(m_a_lire, tampon, taille));
    return reseau::recevoir_avant(m_socket, tampon, taille, m_fin_reception);
  }
  void envoyer(std::string_view octets) override {
    if (m_echec) return;
    if (!m_fin_envoi) m_fin_envoi = Horloge::now() + std::chrono::milliseconds(limites::delai_envoi_reponse_ms);
    m_echec = !reseau::envoyer_tout_avant(m_socket, octets, *m_fin_envoi);
  }
  void envoyer_parties(const std::vector<std::string_view>& parties) override {
    if (m_echec) return;
    if (!m_fin_envoi) m_fin_envoi = Horloge::now() + std::chrono::milliseconds(limites::delai_envoi_reponse_ms);
    m_echec = !reseau::envoyer_parties_avant(m_socket, parties, *m_fin_envoi);
  }

 private:
  reseau::Socket& m_socket;
  Horloge::time_point m_fin_reception;
  std::optional<Horloge::time_point> m_fin_envoi;
  bool m_echec = false;
  std::string m_deja;
  std::string_view m_a_lire;
};

// The accept thread's own try at a request whose bytes are all there already: it never waits.
// Reading stops at the bytes given; what the system does not take of the reply at once is
// kept, for a thread to send.
class FluxSurPlace final : public Flux {
 public:
  FluxSurPlace(reseau::Socket& socket, std::string_view deja) : m_socket(socket), m_deja(deja) {}
  long recevoir(char* tampon, std::size_t taille) override {
    if (m_deja.empty()) return -1;
    return static_cast<long>(prendre(m_deja, tampon, taille));
  }
  void envoyer(std::string_view octets) override { envoyer_parties({octets}); }
  void envoyer_parties(const std::vector<std::string_view>& parties) override {
    std::size_t envoyes = m_reste.empty() ? reseau::essayer_envoyer_parties(m_socket, parties) : 0;
    m_entame = m_entame || envoyes > 0;
    for (auto partie : parties) {
      const std::size_t pris = std::min(envoyes, partie.size());
      partie.remove_prefix(pris);
      envoyes -= pris;
      m_reste.append(partie);
    }
  }
  // Whether the peer may have received part of the reply: then it is finished, never redone.
  bool entame() const { return m_entame || !m_reste.empty(); }
  std::string& reste() { return m_reste; }

 private:
  reseau::Socket& m_socket;
  std::string_view m_deja;
  std::string m_reste;
  bool m_entame = false;
};

// What the server threads share; never the runtime itself, whose end stops them.
struct Partage {
  std::shared_ptr<std::atomic<bool>> en_marche;
  std::shared_ptr<std::mutex> verrou;
  std::shared_ptr<EtatServeur> etat;
  std::shared_ptr<ServicesServeur> services;
  std::shared_ptr<ValidationEtat> validation;
  std::shared_ptr<RegistreConnexions> connexions;
  std::shared_ptr<ReserveThreads> reserve;
};

// Takes a place among the connections served at once; false when the cap is reached, when the
// source address holds its whole share already, or when the program is ending.
bool inscrire(RegistreConnexions& registre, reseau::Descripteur descripteur, const std::string& adresse) {
  std::lock_guard garde(registre.verrou);
  if (registre.fin || registre.ouvertes.size() >= static_cast<std::size_t>(limites::connexions_simultanees_max)) {
    return false;
  }
  auto& nombre = registre.par_adresse[adresse];
  if (nombre >= limites::connexions_par_adresse_max) return false;
  registre.ouvertes.insert(static_cast<std::uintptr_t>(descripteur));
  ++nombre;
  return true;
}

// Before the socket closes: the end of the program interrupts only registered descriptors,
// under the same lock, so it never touches a number the system has given to another file.
void desinscrire(RegistreConnexions& registre, reseau::Descripteur descripteur, const std::string& adresse) noexcept {
  std::lock_guard garde(registre.verrou);
  registre.ouvertes.erase(static_cast<std::uintptr_t>(descripteur));
  if (const auto trouve = registre.par_adresse.find(adresse); trouve != registre.par_adresse.end()) {
    if (--trouve->second <= 0) registre.par_adresse.erase(trouve);
  }
  registre.condition.notify_all();
}

// What the accept thread leaves to a thread: the request's first bytes, or the end of a reply
// it began.
struct Suite {
  std::string deja;
  std::string reste;
};

void servir(const Partage& partage, reseau::Socket connexion, const std::string& source, Suite suite) noexcept {
  // Nothing escapes a connection thread: a failure ends this connection alone.
  try {
    FluxSocket flux(connexion, std::move(suite.deja));
    if (!suite.reste.empty()) {
      flux.envoyer(suite.reste);
    } else {
      servir_connexion(flux, *partage.verrou, *partage.etat, *partage.services, *partage.validation,
                       *partage.connexions, source);
    }
  } catch (...) {
  }
  desinscrire(*partage.connexions, connexion.descripteur(), source);
  try {
    reseau::terminer(connexion, limites::vidange_apres_reponse_max);
  } catch (...) {
  }
}

enum class SurPlace { servie, rien_encore, a_confier };

// A request already whole when the accept thread looks, asking for a reply that needs neither
// the disk nor a wait for the server-state lock (the information route, the interface's
// files), is answered on the accept thread: no hand-over to a thread. Nothing is ever waited
// for: when no byte came yet, when the request is not whole, when the lock is taken, or for any
// other route, the connection goes to a thread with the bytes read so far in `suite.deja`; when
// the system does not take the whole reply at once, its end goes to a thread in `suite.reste`.
SurPlace servir_sur_place(const Partage& partage, reseau::Acceptation& acceptation, Suite& suite) {
  char tampon[limites::bloc_lecture_http];
  const std::size_t lus = reseau::essayer_recevoir(acceptation.connexion, tampon, sizeof tampon);
  if (lus == 0) return SurPlace::rien_encore;
  suite.deja.assign(tampon, lus);
  if (suite.deja.find("\r\n\r\n") == std::string::npos) return SurPlace::a_confier;
  FluxSurPlace flux(acceptation.connexion, suite.deja);
  try {
    auto requete = lire_entete_requete(flux);
    if (!requete || requete->methode != "GET" || requete->longueur_declaree != 0) return SurPlace::a_confier;
    requete->source = acceptation.adresse;
    const auto& services = *partage.services;
    Reponse reponse;
    if (!demande_etat(*requete)) {
      // A development copy is read from the disk: left to a thread.
      if (services.dossier_developpement) return SurPlace::a_confier;
      reponse = aiguiller_sans_etat(services, *requete);
    } else if (requete->chemin == "/api/wifi/info") {
      std::unique_lock garde(*partage.verrou, std::try_to_lock);
      if (!garde.owns_lock()) return SurPlace::a_confier;
      Contexte contexte{*partage.etat, services, services.maintenant(), *partage.validation};
      reponse = aiguiller(contexte, *requete);
    } else {
      return SurPlace::a_confier;
    }
    envoyer_reponse(flux, reponse);
  } catch (...) {
    // Memory ran out: before the reply began, a thread starts the request again; after, the
    // connection closes.
    if (!flux.entame()) return SurPlace::a_confier;
    return SurPlace::servie;
  }
  if (!flux.reste().empty()) {
    suite.deja.clear();
    suite.reste = std::move(flux.reste());
    return SurPlace::a_confier;
  }
  reseau::terminer(acceptation.connexion, limites::vidange_apres_reponse_max);
  return SurPlace::servie;
}

// Hands one connection to a thread of the reserve; beyond the caps it closes at once, so the
// thread count stays bounded and one host cannot take every place.
void confier_connexion(const Partage& partage, reseau::Acceptation& acceptation, Suite suite) {
  const auto descripteur = acceptation.connexion.descripteur();
  if (!inscrire(*partage.connexions, descripteur, acceptation.adresse)) return;
  bool confiee = false;
  try {
    auto connexion = std::make_shared<reseau::Socket>(std::move(acceptation.connexion));
    auto source = std::make_shared<std::string>(acceptation.adresse);
    auto donnee = std::make_shared<Suite>(std::move(suite));
    confiee = partage.reserve->confier(
        [partage, connexion, source, donnee] { servir(partage, std::move(*connexion), *source, std::move(*donnee)); });
  } catch (...) {
  }
  if (!confiee) desinscrire(*partage.connexions, descripteur, acceptation.adresse);  // closed unanswered
}

// A connection accepted before its first bytes came, watched by the accept loop until its limit.
struct Arrivante {
  reseau::Acceptation acceptation;
  Horloge::time_point limite;
};

// Answers the connection on the accept thread when it can, else hands it to a thread; true
// when it is to be watched a little longer (nothing came yet, and `peut_attendre`).
bool servir_ou_confier(const Partage& partage, reseau::Acceptation& acceptation, bool peut_attendre) {
  Suite suite;
  const auto issue = servir_sur_place(partage, acceptation, suite);
  if (issue == SurPlace::servie) return false;
  if (issue == SurPlace::rien_encore && peut_attendre) return true;
  confier_connexion(partage, acceptation, std::move(suite));
  return false;
}

// One turn of the accept loop: the connections watched whose first bytes came, or whose limit
// passed, are served or handed over; then every connection waiting is taken. Whatever it cannot
// allocate, the connection closes unanswered and the loop goes on.
void tourner(const Partage& partage, reseau::Socket& ecoute, std::vector<Arrivante>& arrivantes) {
  // Waiting in poll rather than sleeping: a connection or a request is taken at once, and the
  // flag is still looked at every 30 ms.
  // A turn cut short by a failure may have left some handed over already.
  std::erase_if(arrivantes, [](const Arrivante& a) { return !a.acceptation.connexion.valide(); });
  std::vector<reseau::Descripteur> descripteurs{ecoute.descripteur()};
  auto delai = std::chrono::milliseconds(limites::attente_accept_ms);
  const auto avant = Horloge::now();
  for (const auto& arrivante : arrivantes) {
    descripteurs.push_back(arrivante.acceptation.connexion.descripteur());
    delai = std::min(delai, std::chrono::ceil<std::chrono::milliseconds>(
                                std::max(arrivante.limite - avant, Horloge::duration::zero())));
  }
  const auto pretes = reseau::attendre_lisibles(descripteurs, static_cast<int>(delai.count()));
  const auto maintenant = Horloge::now();
  std::vector<Arrivante> encore;
  for (std::size_t i = 0; i < arrivantes.size(); ++i) {
    auto& arrivante = arrivantes[i];
    if (pretes[i + 1]) {
      servir_ou_confier(partage, arrivante.acceptation, false);
    } else if (maintenant >= arrivante.limite) {
      confier_connexion(partage, arrivante.acceptation, {});
    } else {
      encore.push_back(std::move(arrivante));
    }
  }
  arrivantes = std::move(encore);
  if (!pretes[0]) return;
  for (int n = 0; n < limites::connexions_simultanees_max && partage.en_marche->load(); ++n) {
    auto acceptation = reseau::accepter(ecoute);
    if (acceptation.etat == reseau::Accepte::aucune) return;
    if (acceptation.etat == reseau::Accepte::erreur) {
      std::this_thread::sleep_for(std::chrono::milliseconds(limites::attente_erreur_accept_ms));
      return;
    }
    if (servir_ou_confier(partage, acceptation, arrivantes.size() < limites::connexions_arrivantes_max)) {
      arrivantes.push_back(Arrivante{std::move(acceptation),
                                     Horloge::now() + std::chrono::milliseconds(limites::attente_premiers_octets_ms)});
    }
  }
}

void boucle_accept(Partage partage, reseau::Socket ecoute) noexcept {
  std::vector<Arrivante> arrivantes;
  while (partage.en_marche->load()) {
    try {
      tourner(partage, ecoute, arrivantes);
    } catch (...) {
      std::this_thread::sleep_for(std::chrono::milliseconds(limites::attente_erreur_accept_ms));
    }
  }
  arrivantes.clear();
  ecoute.fermer();
  // Threads left idle end; those serving a connection end with it.
  partage.reserve->terminer();
}

// The reply when memory runs out: made without allocating anything.
constexpr std::string_view reponse_surcharge =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 84\r\n"
    "Cache-Control: no-store\r\nConnection: close\r\n\r\n"
    "{\"erreur\":\"Serveur Wi-Fi local surchargé : réessayez dans un instant.\",\"ok\":false}";

constexpr std::string_view message_occupe = "Serveur Wi-Fi local occupé : réessayez dans un instant.";

// A share of the bytes that bodies being read and parsed may take at once, held until the
// reply is sent (the parsed body lives until then).
class ReservationAnalyse {
 public:
  ReservationAnalyse(std::atomic<std::uint64_t>& compteur, std::uint64_t octets, std::uint64_t budget)
      : m_compteur(compteur), m_octets(octets) {
    std::uint64_t avant = m_compteur.load();
    do {
      if (avant + m_octets > budget) return;
    } while (!m_compteur.compare_exchange_weak(avant, avant + m_octets));
    m_tenue = true;
  }
  ~ReservationAnalyse() {
    if (m_tenue) m_compteur.fetch_sub(m_octets);
  }
  ReservationAnalyse(const ReservationAnalyse&) = delete;
  ReservationAnalyse& operator=(const ReservationAnalyse&) = delete;
  explicit operator bool() const { return m_tenue; }

 private:
  std::atomic<std::uint64_t>& m_compteur;
  std::uint64_t m_octets;
  bool m_tenue = false;
};

void servir_requete(Flux& flux, std::mutex& verrou, EtatServeur& etat, const ServicesServeur& services,
                    ValidationEtat& validation, RegistreConnexions& connexions, std::string_view source) {
  auto requete = lire_entete_requete(flux);
  if (!requete) return;
  requete->source = source;
  const bool avec_etat = demande_etat(*requete);
  // Only a change may carry a large body, and only from a signed-in device: before sign-in a
  // body is a few KiB at most.
  const bool mutation = demande_mutation(*requete);
  const std::uint64_t admis = mutation ? limites::corps_http_max : limites::corps_sans_session_max;
  if (requete->longueur_declaree > admis) {
    envoyer_reponse(flux, avec_etat ? reponse_erreur(413, "Requête trop volumineuse pour l'appareil maître.")
                                    : reponse_texte(413, "Payload Too Large"));
    return;
  }
  if (mutation) {
    // The bearer is checked before a byte of the body is read.
    std::optional<Reponse> refus;
    {
      std::lock_guard garde(verrou);
      Contexte contexte{etat, services, services.maintenant(), validation};
      auto verifiee = verifier_session(contexte, requete->jeton);
      if (auto* reponse = std::get_if<Reponse>(&verifiee)) refus = std::move(*reponse);
    }
    if (refus) {
      envoyer_reponse(flux, *refus);
      return;
    }
  }
  const ReservationAnalyse reservation(connexions.octets_en_analyse, requete->longueur_declaree,
                                       services.budget_analyse);
  if (!reservation) {
    envoyer_reponse(flux, avec_etat ? reponse_erreur(503, message_occupe) : reponse_texte(503, message_occupe));
    return;
  }
  lire_corps(flux, *requete);
  if (!avec_etat) {
    envoyer_reponse(flux, aiguiller_sans_etat(services, *requete));
    return;
  }
  // The body is read as JSON before the lock; the lock covers the state work only, and the
  // reply is sent after it is released.
  if (requete->methode == "POST") requete->objet = corps_objet(requete->corps);
  Reponse reponse;
  std::uint64_t ecriture = 0;
  bool exigee = false;
  {
    std::lock_guard garde(verrou);
    Contexte contexte{etat, services, services.maintenant(), validation};
    reponse = aiguiller(contexte, *requete);
    ecriture = contexte.ecriture;
    exigee = contexte.ecriture_exigee;
  }
  if (ecriture != 0) {
    AttenteDisque issue = AttenteDisque::ecrite;
    const auto ecrite = attendre_ecriture(verrou, etat, services, validation, ecriture, &issue);
    if (!ecrite && exigee) {
      reponse = issue == AttenteDisque::delai_depasse
                    ? reponse_erreur(503,
                                     "Disque de l'appareil maître trop lent : modification annulée. Elle reste "
                                     "sur cet appareil : réessayez.")
                    : reponse_erreur(500, "Modification non enregistrée sur l'appareil maître (" + ecrite.erreur() +
                                              "). Elle reste sur cet appareil : réessayez.");
    }
  }
  envoyer_reponse(flux, reponse);
}

}  // namespace

void servir_connexion(Flux& flux, std::mutex& verrou, EtatServeur& etat, const ServicesServeur& services,
                      ValidationEtat& validation, RegistreConnexions& connexions, std::string_view source) {
  try {
    servir_requete(flux, verrou, etat, services, validation, connexions, source);
  } catch (const std::bad_alloc&) {
    // Memory ran out somewhere between the request and its reply: the phone is told to retry,
    // and the connection closes; the server goes on.
    flux.envoyer(reponse_surcharge);
  }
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

std::vector<std::uint16_t> ports_a_essayer(std::uint16_t impose, std::uint16_t retenu, std::uint16_t demande) {
  std::vector<std::uint16_t> ports;
  const auto ajouter = [&](unsigned p) {
    if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(static_cast<std::uint16_t>(p));
  };
  if (impose != 0) ajouter(impose);
  if (retenu != 0) ajouter(retenu);
  const unsigned premier = demande == 0 ? limites::port_wifi_defaut : demande;
  const unsigned dernier = std::min(premier + limites::ports_wifi_essayes, 65535u);
  for (unsigned p = premier; p < dernier; ++p) ajouter(p);
  ajouter(0);
  return ports;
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
  std::vector<std::uint16_t> ports;
  {
    std::lock_guard garde(*wifi.verrou);
    ports = ports_a_essayer(wifi.services->port_impose, wifi.etat->port_retenu, port);
  }
  std::optional<reseau::Socket> ecoute;
  std::string cause;
  for (const auto essai : ports) {
    auto ouvert = reseau::ecouter_tcp(essai);
    if (ouvert) {
      ecoute.emplace(std::move(ouvert).valeur());
      break;
    }
    cause = ouvert.erreur();
  }
  if (!ecoute) return Erreur{"Impossible d'ouvrir le port Wi-Fi local : " + cause};
  const auto port_reel = reseau::port_local(*ecoute);
  if (!port_reel) return Erreur{"Adresse locale indisponible : " + port_reel.erreur()};
  if (auto non_bloquant = reseau::rendre_non_bloquant(*ecoute); !non_bloquant) {
    return Erreur{"Configuration socket impossible : " + non_bloquant.erreur()};
  }
  const std::string ip = adresse_a_afficher();
  std::uint64_t ecriture = 0;
  {
    std::lock_guard garde(*wifi.verrou);
    wifi.etat->ip = ip;
    wifi.etat->port = port_reel.valeur();
    if (wifi.etat->port_retenu != port_reel.valeur()) {
      wifi.etat->port_retenu = port_reel.valeur();
      ecriture = demander_ecriture(*wifi.etat, *wifi.services, *wifi.validation);
    }
  }
  // Kept for the next start; a failed write only loses that wish.
  if (ecriture != 0) (void)attendre_ecriture(*wifi.verrou, *wifi.etat, *wifi.services, *wifi.validation, ecriture);
  {
    std::lock_guard garde(wifi.connexions->verrou);
    wifi.connexions->fin = false;
  }
  {
    std::lock_guard garde(wifi.validation->verrou);
    wifi.validation->fin = false;
  }
  wifi.en_marche->store(true);
  try {
    Partage partage{
        wifi.en_marche,
        wifi.verrou,
        wifi.etat,
        wifi.services,
        wifi.validation,
        wifi.connexions,
        std::make_shared<ReserveThreads>(limites::pile_thread_connexion, limites::connexions_simultanees_max,
                                         limites::inactivite_thread_connexion_ms)};
    wifi.accepteur = std::thread(boucle_accept, std::move(partage), std::move(*ecoute));
  } catch (const std::exception& erreur) {
    // No accept loop: the status must not say the server runs.
    wifi.en_marche->store(false);
    return Erreur{std::string("Impossible de démarrer le serveur Wi-Fi local : ") + erreur.what()};
  }
  std::lock_guard garde(*wifi.verrou);
  return objet_etat(*wifi.etat, true, wifi.services->maintenant());
}

void arreter_serveur(WifiRuntime& wifi) { wifi.en_marche->store(false); }

void arreter_et_attendre(WifiRuntime& wifi) {
  std::lock_guard demarrage(wifi.verrou_demarrage);
  wifi.en_marche->store(false);
  if (wifi.accepteur.joinable()) wifi.accepteur.join();
  // Slow or stalled clients are cut: their threads' waits return at once; so do the waits for
  // the disk (a change still waiting is undone and answered 503). Only a write already in the
  // system's hands finishes first.
  interrompre_attentes(*wifi.validation);
  auto& registre = *wifi.connexions;
  std::unique_lock garde(registre.verrou);
  registre.fin = true;
  for (const auto descripteur : registre.ouvertes) reseau::interrompre(static_cast<reseau::Descripteur>(descripteur));
  registre.condition.wait_for(garde, std::chrono::milliseconds(limites::attente_fin_connexions_ms),
                              [&] { return registre.ouvertes.empty(); });
}

}  // namespace movara::wifi
