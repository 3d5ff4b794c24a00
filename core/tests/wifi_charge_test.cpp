// The LAN server under slow, hostile and failing conditions: slow readers, stalled clients,
// too many connections, guessing, a state file that cannot be written, limits on every path.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After Winsock.
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>
// After windows.h.
#include <psapi.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "commun/limites.hpp"
#include "plateforme/fichiers.hpp"
#include "ressources/ressources.hpp"
#include "wifi/donnees.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/roles.hpp"
#include "wifi/serveur.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;
using Horloge = std::chrono::steady_clock;

namespace {

json lire_donnees(const std::string& nom) {
  std::ifstream fichier(fs::path(MOVARA_DONNEES_TESTS) / nom);
  return json::parse(fichier);
}

// Raw client sockets, POSIX or Winsock.
#ifdef _WIN32
using Brut = SOCKET;
constexpr int sans_signal = 0;
void fermer(Brut s) { ::closesocket(s); }
void delai_reception(Brut s, int ms) {
  const DWORD delai = static_cast<DWORD>(ms);
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&delai), sizeof delai);
}
#else
using Brut = int;
constexpr int sans_signal = MSG_NOSIGNAL;
void fermer(Brut s) { ::close(s); }
void delai_reception(Brut s, int ms) {
  timeval delai{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
}
#endif
void envoyer(Brut s, std::string_view octets) {
  ::send(s, octets.data(), static_cast<int>(octets.size()), sans_signal);
}

// Everything the server sends until it closes (or 30 s without a byte), then closes this side.
ReponseHttp reponse_entiere(Brut s) {
  delai_reception(s, 30'000);
  std::string recu;
  char tampon[8192];
  for (int lus; (lus = static_cast<int>(::recv(s, tampon, sizeof tampon, 0))) > 0;)
    recu.append(tampon, static_cast<std::size_t>(lus));
  fermer(s);
  return lire_reponse(recu);
}

// A raw client socket, optionally from another loopback address, with a phone-like small
// receive window and Wi-Fi-sized segments so that a large reply cannot sit whole in the
// system's buffers.
Brut client(std::uint16_t port, const char* depuis = nullptr, bool lent = false) {
  reseau::initialiser_reseau();
  const Brut s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (lent) {
    const int petit = 4096;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&petit), sizeof petit);
#ifdef TCP_MAXSEG
    const int segment = 1400;
    ::setsockopt(s, IPPROTO_TCP, TCP_MAXSEG, reinterpret_cast<const char*>(&segment), sizeof segment);
#endif
  }
  if (depuis != nullptr) {
    sockaddr_in locale{};
    locale.sin_family = AF_INET;
    ::inet_pton(AF_INET, depuis, &locale.sin_addr);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&locale), sizeof locale), 0);
  }
  sockaddr_in serveur{};
  serveur.sin_family = AF_INET;
  serveur.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &serveur.sin_addr);
  EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&serveur), sizeof serveur), 0);
  return s;
}

// One request from the given address; the reply's status and body.
ReponseHttp depuis(std::uint16_t port, const char* adresse, const std::string& brut) {
  const Brut s = client(port, adresse);
  envoyer(s, brut);
  return reponse_entiere(s);
}

// Resident memory of the process (server and test together), in bytes.
std::uint64_t memoire_residente() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS compteurs{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &compteurs, sizeof compteurs)) return 0;
  return compteurs.WorkingSetSize;
#else
  std::ifstream statm("/proc/self/statm");
  std::uint64_t taille = 0, residente = 0;
  statm >> taille >> residente;
  return residente * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
#endif
}

// Sends the header and as much of the body as the server takes, then reads whatever reply
// came; code 0 when the server cut the connection first.
int envoyer_gros(std::uint16_t port, const char* adresse, const std::string& entete, const std::string& corps) {
  const Brut s = client(port, adresse);
  envoyer(s, entete);
  std::string_view reste = corps;
  while (!reste.empty()) {
    const auto envoyes = ::send(s, reste.data(), static_cast<int>(std::min<std::size_t>(reste.size(), 1 << 20)),
                                sans_signal);
    if (envoyes <= 0) break;
    reste.remove_prefix(static_cast<std::size_t>(envoyes));
  }
  delai_reception(s, 20'000);
  std::string recu;
  char tampon[4096];
  for (int lus; (lus = static_cast<int>(::recv(s, tampon, sizeof tampon, 0))) > 0;)
    recu.append(tampon, static_cast<std::size_t>(lus));
  fermer(s);
  return lire_reponse(recu).code;
}

// Waits (bounded) for a condition the server reaches on another thread.
template <typename F>
bool attendre_que(F&& condition, int delai_ms = 10'000) {
  const auto fin = Horloge::now() + std::chrono::milliseconds(delai_ms);
  while (Horloge::now() < fin) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// A state-file writer the test holds: it waits until released, then writes or throws.
struct DisqueTenu {
  std::mutex verrou;
  std::condition_variable condition;
  bool tenu = false;
  bool lancer = false;
  int en_attente = 0;
  void installer(wifi::ServicesServeur& services) {
    services.ecrire_fichier = [this](const fs::path& chemin, const std::string& contenu) -> Resultat<void> {
      std::unique_lock garde(verrou);
      ++en_attente;
      condition.notify_all();
      condition.wait(garde, [&] { return !tenu; });
      --en_attente;
      if (lancer) throw std::runtime_error("sérialisation impossible");
      creer_dossier_prive(chemin.parent_path());
      return ecrire_fichier_atomique(chemin, contenu, Acces::prive);
    };
  }
  void tenir(bool oui) {
    std::lock_guard garde(verrou);
    tenu = oui;
    condition.notify_all();
  }
  bool ecriture_tenue() {
    std::lock_guard garde(verrou);
    return en_attente > 0;
  }
};

std::uint64_t generation(Banc& b) {
  std::lock_guard garde(*b.wifi->verrou);
  return b.wifi->etat->generation;
}

int threads_du_processus() {
#ifdef _WIN32
  const HANDLE liste = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (liste == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entree{};
  entree.dwSize = sizeof entree;
  int nombre = 0;
  for (BOOL encore = Thread32First(liste, &entree); encore; encore = Thread32Next(liste, &entree)) {
    if (entree.th32OwnerProcessID == GetCurrentProcessId()) ++nombre;
  }
  CloseHandle(liste);
  return nombre;
#endif
  std::ifstream statut("/proc/self/status");
  std::string ligne;
  while (std::getline(statut, ligne)) {
    if (ligne.rfind("Threads:", 0) == 0) return std::stoi(ligne.substr(8));
  }
  return -1;
}

// A snapshot of about 1 MB in one table.
json gros_snapshot() {
  auto snapshot = snapshot_equipe();
  json lignes = json::array();
  for (int i = 0; i < 9000; ++i) {
    lignes.push_back(
        {{"id", "m" + std::to_string(i)}, {"client", "Client " + std::to_string(i)}, {"notes", std::string(80, 'x')}});
  }
  snapshot["tables"]["missions"] = lignes;
  return snapshot;
}

template <typename F>
double secondes(F&& travail) {
  const auto debut = Horloge::now();
  travail();
  return std::chrono::duration<double>(Horloge::now() - debut).count();
}

TEST(Charge, SlowReadersAndStalledClientsHoldNobody) {
  auto b = std::make_unique<Banc>();
  b->demarrer(gros_snapshot());
  const auto jeton = b->connecter("gest", "pin-gest", "mdp-gest");
  // Three phones read the snapshot a few bytes at a time; one client sends half a header.
  std::vector<Brut> lents;
  for (int i = 0; i < 3; ++i) {
    const Brut s = client(b->port, nullptr, true);
    envoyer(s, requete("GET", "/api/wifi/snapshot", "", jeton));
    char octets[16];
    ::recv(s, octets, sizeof octets, 0);
    lents.push_back(s);
  }
  const Brut bloque = client(b->port);
  envoyer(bloque, "GET /api/wifi/info HTTP/1.1\r\nHost: x");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  // Everyone else at normal speed: other phones, a change, the main device's pull and push.
  const double duree = secondes([&] {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b->http("GET", "/api/wifi/info").code, 200);
    EXPECT_EQ(b->http("GET", "/api/wifi/snapshot", nullptr, jeton).corps.size() > 900'000, true);
    const json mutation{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "u-lent"}, {"record", {{"id", "c1"}}}};
    EXPECT_EQ(b->http("POST", "/api/wifi/mutate", mutation, jeton).code, 200);
    EXPECT_EQ(b->commande("tirer_mutations_wifi")["mutations"].size(), 1u);
    EXPECT_EQ(b->commande("maj_snapshot_wifi", {{"snapshotJson", "{}"}})["ok"], true);
  });
  EXPECT_LT(duree, 3.0);

  // Closing the program does not wait for them.
  EXPECT_LT(secondes([&] { b.reset(); }), 1.5);
  for (Brut s : lents) fermer(s);
  fermer(bloque);
}

TEST(Charge, ConnectionsAboveTheCapAreClosedAndThreadsStayBounded) {
  Banc b;
  b.demarrer();
  const int avant = threads_du_processus();
  std::vector<Brut> ouvertes;
  for (int i = 0; i < limites::connexions_simultanees_max + 40; ++i) ouvertes.push_back(client(b.port));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(threads_du_processus(), avant + limites::connexions_simultanees_max + 2);
  // Those beyond the cap were closed at once, unanswered.
  char octet;
  int fermees = 0;
  for (Brut s : ouvertes) {
    envoyer(s, "\r\n\r\n");
    delai_reception(s, 200);
    if (::recv(s, &octet, 1, MSG_PEEK) == 0) ++fermees;
  }
  EXPECT_GE(fermees, 40);
  for (Brut s : ouvertes) fermer(s);
  // Once they are gone, the server answers as before.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
}

TEST(Charge, ShortConnectionsReuseIdleThreadsWhichEndWithTheServer) {
  Banc b;
  const int avant = threads_du_processus();
  b.demarrer();
  // One connection after another, each on a route served by a thread: each finds the thread
  // the previous one left idle.
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  // (A thread is idle again only once it has closed its connection: on a busy machine the next
  // connection may come first and start another, hence a few more than one.)
  for (int i = 0; i < 300; ++i) ASSERT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
  EXPECT_LE(threads_du_processus(), avant + 10);
  // Ten slow readers at once still get a thread each, and the others are served meanwhile.
  std::vector<Brut> lents;
  for (int i = 0; i < 10; ++i) {
    const Brut s = client(b.port, nullptr, true);
    envoyer(s, requete("GET", "/api/wifi/snapshot", "", jeton));
    lents.push_back(s);
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
  for (Brut s : lents) fermer(s);
  // The server's end also ends the threads left idle.
  wifi::arreter_et_attendre(*b.wifi);
  const auto limite = Horloge::now() + std::chrono::seconds(5);
  while (threads_du_processus() > avant && Horloge::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LE(threads_du_processus(), avant);
}

TEST(Charge, AcceptThreadAnswersWholeRequestsAndLeavesTheRestToThreads) {
  Banc b;
  b.demarrer();
  // The largest file of the interface, asked by a phone that does not read yet: the system
  // cannot take the whole reply at once.
  const ressources::FichierEmbarque* plus_gros = nullptr;
  for (const auto& fichier : ressources::fichiers_embarques()) {
    if (plus_gros == nullptr || fichier.contenu.size() > plus_gros->contenu.size()) plus_gros = &fichier;
  }
  ASSERT_NE(plus_gros, nullptr);
  ASSERT_GT(plus_gros->contenu.size(), 256u * 1024u);
  const Brut lent = client(b.port, nullptr, true);
  envoyer(lent, requete("GET", "/" + std::string(plus_gros->chemin)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Meanwhile: information, a page, a request whose header comes in two parts, an interface
  // route and a change, each answered as before.
  EXPECT_EQ(b.http("GET", "/api/wifi/info").objet()["mode_principal"], true);
  const auto page = b.http("GET", "/rejoindre-equipe");
  EXPECT_EQ(page.code, 200);
  EXPECT_NE(page.corps.find("tavrin-wifi-host"), std::string::npos);
  const Brut en_deux = client(b.port);
  envoyer(en_deux, "GET /api/wifi/info HTTP/1.1\r\nHo");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  envoyer(en_deux, "st: x\r\n\r\n");
  EXPECT_EQ(reponse_entiere(en_deux).objet()["mode_principal"], true);
  // Requests that come a moment after their connection, while the accept loop still watches it
  // and once it has handed it to a thread.
  for (const int attente_ms : {5, 60}) {
    const Brut tardif = client(b.port);
    std::this_thread::sleep_for(std::chrono::milliseconds(attente_ms));
    envoyer(tardif, requete("GET", "/api/wifi/info"));
    EXPECT_EQ(reponse_entiere(tardif).objet()["mode_principal"], true) << attente_ms << " ms";
  }
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  const json mutation{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "u-place"}, {"record", {{"id", "c1"}}}};
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", mutation, jeton).code, 200);
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
  // The slow phone then gets the whole file, byte for byte.
  const auto fichier = reponse_entiere(lent);
  EXPECT_EQ(fichier.code, 200);
  EXPECT_TRUE(fichier.corps == plus_gros->contenu)
      << fichier.corps.size() << " octets sur " << plus_gros->contenu.size();
}

TEST(Devinettes, WrongCodesAndPinsFromOneAddressAreThrottled) {
  Banc b;
  b.demarrer();
  const auto corps_code = [](int i) { return json{{"code", std::to_string(900000 + i)}}.dump(); };
  int refusees = 0;
  std::string message;
  for (int i = 0; i < 12; ++i) {
    const auto reponse = depuis(b.port, "127.0.0.3", requete("POST", "/api/wifi/rejoindre", corps_code(i)));
    if (reponse.code == 429) {
      ++refusees;
      message = reponse.objet()["erreur"];
    } else {
      EXPECT_EQ(reponse.code, 404) << i;
    }
  }
  EXPECT_EQ(refusees, 12 - static_cast<int>(limites::echecs_gratuits_adresse));
  EXPECT_EQ(message, "Trop de tentatives incorrectes depuis cet appareil. Réessayez dans 1 seconde.");

  // Wrong PIN hashes for one account from one address: throttled after the free failures,
  // the wait growing with each failure once allowed again.
  const json faux{{"identifiant", "awa"}, {"pin_hash_hex", "faux"}};
  for (unsigned i = 0; i < limites::echecs_gratuits_adresse; ++i) {
    EXPECT_EQ(depuis(b.port, "127.0.0.4", requete("POST", "/api/wifi/login", faux.dump())).code, 401);
  }
  EXPECT_EQ(depuis(b.port, "127.0.0.4", requete("POST", "/api/wifi/login", faux.dump())).code, 429);
  *b.heure += 1000;
  EXPECT_EQ(depuis(b.port, "127.0.0.4", requete("POST", "/api/wifi/login", faux.dump())).code, 401);
  const auto attente = depuis(b.port, "127.0.0.4", requete("POST", "/api/wifi/login", faux.dump()));
  EXPECT_EQ(attente.code, 429);
  EXPECT_EQ(attente.objet()["reessayer_dans_s"], 2);
  // Even the right PIN waits on that address...
  const json juste{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}};
  EXPECT_EQ(depuis(b.port, "127.0.0.4", requete("POST", "/api/wifi/login", juste.dump())).code, 429);
  // ...but the member signing in from another address is not held up.
  EXPECT_EQ(depuis(b.port, "127.0.0.5", requete("POST", "/api/wifi/login", juste.dump())).code, 200);
  EXPECT_EQ(depuis(b.port, "127.0.0.5", requete("GET", "/api/wifi/info")).code, 200);

  // The waits end: after the cap's time the address may try again.
  *b.heure += limites::attente_max_adresse_ms;
  EXPECT_EQ(depuis(b.port, "127.0.0.3", requete("POST", "/api/wifi/rejoindre", corps_code(99))).code, 404);
}

TEST(Devinettes, AccountUnderAttackFromManyAddressesWaitsOnlyBriefly) {
  Banc b;
  b.demarrer();
  const json faux{{"identifiant", "awa"}, {"pin_hash_hex", "faux"}};
  for (unsigned i = 0; i < limites::echecs_gratuits_compte; ++i) {
    const std::string adresse = "127.0.1." + std::to_string(i + 1);
    EXPECT_EQ(depuis(b.port, adresse.c_str(), requete("POST", "/api/wifi/login", faux.dump())).code, 401);
  }
  const json juste{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}};
  EXPECT_EQ(depuis(b.port, "127.0.2.1", requete("POST", "/api/wifi/login", juste.dump())).code, 429);
  *b.heure += limites::attente_max_compte_ms;
  EXPECT_EQ(depuis(b.port, "127.0.2.1", requete("POST", "/api/wifi/login", juste.dump())).code, 200);
}

TEST(Devinettes, OwnSignInsBetweenGuessesClearNothingButTheirOwnAccount) {
  Banc b;
  b.demarrer();
  const std::string juste = requete("POST", "/api/wifi/login",
                                    json{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}}.dump());
  struct Cas {
    const char* nom;
    const char* adresse;
    std::string devinette;
    int code_echec;
  };
  const std::vector<Cas> cas = {
      {"code d'invitation", "127.0.0.6", requete("POST", "/api/wifi/rejoindre", json{{"code", "000000"}}.dump()), 404},
      {"PIN d'un autre compte", "127.0.0.7",
       requete("POST", "/api/wifi/login", json{{"identifiant", "lea"}, {"pin_hash_hex", "faux"}}.dump()), 401},
      {"identifiant", "127.0.0.8", requete("GET", "/api/wifi/salt?identifiant=personne"), 404}};
  for (const auto& c : cas) {
    // Each own sign-in succeeds and clears nothing of the address's guessing...
    for (unsigned i = 0; i < limites::echecs_gratuits_adresse; ++i) {
      EXPECT_EQ(depuis(b.port, c.adresse, juste).code, 200) << c.nom << " " << i;
      EXPECT_EQ(depuis(b.port, c.adresse, c.devinette).code, c.code_echec) << c.nom << " " << i;
    }
    // ...so the address waits all the same.
    EXPECT_EQ(depuis(b.port, c.adresse, c.devinette).code, 429) << c.nom;
    EXPECT_EQ(depuis(b.port, c.adresse, juste).code, 429) << c.nom;
  }
}

TEST(Devinettes, CodesAndIdentifiersHaveOneBudgetForTheWholeNetwork) {
  Banc b;
  b.demarrer();
  // Many addresses, each under its own free failures: the network's budget runs out anyway.
  for (unsigned i = 0; i < limites::echecs_codes_global_max; ++i) {
    const std::string adresse = "127.0.3." + std::to_string(1 + i / 2);
    EXPECT_EQ(depuis(b.port, adresse.c_str(),
                     requete("POST", "/api/wifi/rejoindre", json{{"code", std::to_string(700000 + i)}}.dump()))
                  .code,
              404);
  }
  const auto refus = depuis(b.port, "127.0.3.200",
                            requete("POST", "/api/wifi/rejoindre", json{{"code", "123456"}}.dump()));
  EXPECT_EQ(refus.code, 429);
  EXPECT_EQ(refus.objet()["erreur"],
            "Trop de codes d'invitation incorrects sur ce réseau. Demandez une nouvelle invitation au propriétaire.");
  // A new invitation from the main device starts a new budget.
  auto snapshot = snapshot_equipe();
  snapshot["invitations"][0]["code"] = "654321";
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  EXPECT_EQ(depuis(b.port, "127.0.3.200", requete("POST", "/api/wifi/rejoindre", json{{"code", "654321"}}.dump())).code,
            200);

  for (unsigned i = 0; i < limites::echecs_identifiants_global_max; ++i) {
    const std::string adresse = "127.0.4." + std::to_string(1 + i / 4);
    depuis(b.port, adresse.c_str(), requete("GET", "/api/wifi/salt?identifiant=inconnu" + std::to_string(i)));
  }
  EXPECT_EQ(depuis(b.port, "127.0.5.1", requete("GET", "/api/wifi/salt?identifiant=awa")).code, 429);
  *b.heure += limites::memoire_echecs_ms;
  EXPECT_EQ(depuis(b.port, "127.0.5.1", requete("GET", "/api/wifi/salt?identifiant=awa")).code, 200);
}

TEST(Roles, SharedTableOfRightsOverTheLanInterface) {
  const json cas = lire_donnees("droits-roles.json")["cas"];
  auto snapshot = snapshot_equipe();
  for (std::size_t i = 0; i < cas.size(); ++i) {
    json compte = banc::compte("c-r" + std::to_string(i), "role" + std::to_string(i), "x", "pin");
    if (cas[i].contains("role")) {
      compte["role"] = cas[i]["role"];
    } else {
      compte.erase("role");
    }
    snapshot["comptes"].push_back(compte);
  }
  Banc b;
  b.demarrer(snapshot);
  for (std::size_t i = 0; i < cas.size(); ++i) {
    const auto& c = cas[i];
    const auto droits = wifi::droits_du_role(c.contains("role") ? c["role"] : json());
    const auto& attendus = c["droits"];
    EXPECT_EQ(droits.ecrire, attendus["peutEcrire"]) << c["nom"];
    EXPECT_EQ(droits.supprimer, attendus["peutSupprimer"]) << c["nom"];
    EXPECT_EQ(droits.gerer_equipe, attendus["peutGererEquipe"]) << c["nom"];
    EXPECT_EQ(droits.gerer_parametres, attendus["peutGererParametres"]) << c["nom"];
    EXPECT_EQ(droits.voir_audit, attendus["peutVoirAudit"]) << c["nom"];

    const auto connexion = b.http("POST", "/api/wifi/login",
                                  {{"identifiant", "role" + std::to_string(i)}, {"pin_hash_hex", "pin"}});
    ASSERT_EQ(connexion.code, 200) << c["nom"];
    const std::string jeton = connexion.objet()["token"];
    const std::string n = std::to_string(i);
    const json upsert{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "u" + n}, {"record", {{"id", "r" + n}}}};
    const json suppression{{"type", "delete"}, {"table", "caisse"}, {"op_uuid", "d" + n}, {"id", "r" + n}};
    EXPECT_EQ(b.http("POST", "/api/wifi/mutate", upsert, jeton).code, attendus["peutEcrire"] ? 200 : 403) << c["nom"];
    EXPECT_EQ(b.http("POST", "/api/wifi/mutate", suppression, jeton).code, attendus["peutSupprimer"] ? 200 : 403)
        << c["nom"];
  }
  // A missing role reads as the role without rights, in the session and in a claim.
  const auto sessions = b.commande("etat_serveur_wifi")["sessions"];
  EXPECT_EQ(sessions.back()["role"], "lecteur");
}

TEST(EcritureEnregistrement, SharedTableOfTheWriteRule) {
  const json table = lire_donnees("ecriture-enregistrement.json");
  for (const auto& c : table["cas"]) {
    auto snapshot = snapshot_equipe();
    snapshot["tables"]["caisse"] = c["stocke"].is_null() ? json::array() : json::array({c["stocke"]});
    Banc b;
    b.demarrer(snapshot);
    const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
    const json mutation{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", table["op_uuid"]}, {"record", c["donne"]}};
    const auto reponse = b.http("POST", "/api/wifi/mutate", mutation, jeton);
    ASSERT_EQ(reponse.code, 200) << c["nom"];
    EXPECT_EQ(reponse.objet()["record"], c["attendu"]) << c["nom"];
    EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["tables"]["caisse"][0], c["attendu"])
        << c["nom"];
  }
}

TEST(FichierEtatEnPanne, RefusedChangeIsUndoneAndTheServerStaysUsable) {
  Banc b;
  b.demarrer();
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  const auto dossier = b.fichier_etat().parent_path();
  const auto ecarte = dossier.parent_path() / "ecarte";
  // The folder becomes a plain file: every write fails, whatever the user's rights.
  fs::rename(dossier, ecarte);
  std::ofstream(dossier) << "x";

  const json upsert{{"type", "upsert"},
                    {"table", "tarifs_demenagement"},
                    {"op_uuid", "u1"},
                    {"record", {{"id", "r1"}, {"libelle", "perdu"}}}};
  const json suppression{{"type", "delete"}, {"table", "tarifs_demenagement"}, {"op_uuid", "d1"}, {"id", "r1"}};
  for (const auto& mutation : {upsert, suppression}) {
    const auto refus = b.http("POST", "/api/wifi/mutate", mutation, jeton);
    EXPECT_EQ(refus.code, 500);
    EXPECT_EQ(refus.objet()["ok"], false);
    EXPECT_EQ(
        refus.objet()["erreur"].get<std::string>().rfind("Modification non enregistrée sur l'appareil maître (", 0),
        0u);
  }
  // Nothing kept: the record as before, no tombstone, nothing for the main device.
  auto snapshot = b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet();
  EXPECT_EQ(snapshot["tables"]["tarifs_demenagement"][0]["libelle"], "Studio");
  EXPECT_EQ(snapshot["tombstones"], json::array());
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());
  // A revocation that cannot be saved is reported.
  const auto revocation = b.table->executer("revoquer_session_wifi", {{"token", jeton}});
  EXPECT_FALSE(revocation.ok());

  // The disk back: the same change, sent again, is kept.
  fs::remove(dossier);
  fs::rename(ecarte, dossier);
  const auto autre = b.connecter("awa", "pin-awa");
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", upsert, autre).code, 200);
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"].size(), 1u);
}

TEST(Limites, AppliedIdentifiersTombstonesSessionsAndLeftovers) {
  Banc b;
  // Leftovers of a write cut short, and a file holding more identifiers than the cap.
  fs::create_directories(b.fichier_etat().parent_path());
  const auto reste = b.fichier_etat().parent_path() / "wifi_state.json.tmp-1a2b3c4d";
  std::ofstream(reste) << "{\"revis";
  json appliques = json::array();
  for (int i = 0; i < 1500; ++i) appliques.push_back("ancien-" + std::to_string(i));
  std::ofstream(b.fichier_etat()) << json{{"applied_op_uuids", appliques}, {"revision", 3}}.dump();
  auto snapshot = snapshot_equipe();
  for (int i = 0; i < 2100; ++i)
    snapshot["tombstones"].push_back({{"table", "caisse"}, {"id", "t" + std::to_string(i)}});
  b.demarrer(snapshot);
  EXPECT_FALSE(fs::exists(reste));
  EXPECT_EQ(b.wifi->etat->applied_op_uuids.size(), limites::operations_appliquees_max);
  EXPECT_EQ(b.wifi->etat->applied_op_uuids.back(), "ancien-1499");
  EXPECT_EQ(b.wifi->etat->tombstones.size(), limites::tombstones_max);

  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  for (int i = 0; i < 3; ++i) {
    const json suppression{{"type", "delete"}, {"table", "caisse"}, {"op_uuid", "d" + std::to_string(i)}, {"id", "x"}};
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", suppression, jeton).code, 200);
  }
  EXPECT_EQ(b.wifi->etat->applied_op_uuids.size(), limites::operations_appliquees_max);
  EXPECT_EQ(b.wifi->etat->tombstones.size(), limites::tombstones_max);
  EXPECT_EQ(b.wifi->etat->tombstones.back()["id"], "x");

  // Sessions: revoked ones beyond the kept number and those a day past their end are forgotten.
  for (std::size_t i = 0; i < limites::sessions_revoquees_gardees + 20; ++i) {
    b.http("POST", "/api/wifi/logout", nullptr, b.connecter("awa", "pin-awa"));
  }
  EXPECT_LE(b.wifi->etat->sessions.size(), limites::sessions_revoquees_gardees + 2);
  *b.heure += 2 * limites::session_duree_max_ms + 1;
  b.connecter("awa", "pin-awa");
  EXPECT_EQ(b.wifi->etat->sessions.size(), 1u);
}

// Hostile clients over real TCP: what each costs the server, and who is still served meanwhile.
TEST(Hostiles, FourMebibyteBodiesBeforeSignInAreRefusedUnread) {
  Banc b;
  b.demarrer();
  // [{},{},…]: tens of times its size once parsed.
  std::string corps = "[";
  while (corps.size() < limites::corps_http_max - 4) corps += "{},";
  corps += "{}]";
  const std::string entete = "POST /api/wifi/login HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) +
                             "\r\n\r\n";
  std::atomic<std::uint64_t> pic{0};
  std::atomic<bool> fini{false};
  std::thread mesure([&] {
    while (!fini) {
      pic = std::max<std::uint64_t>(pic, memoire_residente());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  // 128 bodies from four addresses at once, eight senders at a time.
  std::atomic<int> refusees{0};
  std::vector<std::thread> envois;
  for (int t = 0; t < 8; ++t) {
    envois.emplace_back([&, t] {
      for (int i = 0; i < 16; ++i) {
        const std::string adresse = "127.0.0." + std::to_string(10 + (t * 16 + i) % 4);
        const int code = envoyer_gros(b.port, adresse.c_str(), entete, corps);
        if (code == 413) ++refusees;
        EXPECT_TRUE(code == 413 || code == 0) << code;
      }
    });
  }
  // A phone on another address is served meanwhile, and signs in.
  EXPECT_EQ(depuis(b.port, "127.0.0.2", requete("GET", "/api/wifi/info")).code, 200);
  EXPECT_EQ(depuis(b.port, "127.0.0.2",
                   requete("POST", "/api/wifi/login", json{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}}.dump()))
                .code,
            200);
  for (auto& envoi : envois) envoi.join();
  fini = true;
  mesure.join();
  EXPECT_GT(refusees, 0);
  EXPECT_LT(pic.load(), 1024ull * 1024 * 1024);
  EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
}

TEST(Hostiles, ChangesNeedTheirBearerBeforeTheBodyAndShareOneParsingBudget) {
  Banc b;
  b.wifi->services->budget_analyse = 1024 * 1024;
  b.demarrer();
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  // No token, a wrong one: refused at once, the 4 MiB never sent.
  for (const std::string porteur : {"", "faux"}) {
    std::string brut = "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 4194304\r\n";
    if (!porteur.empty()) brut += "Authorization: Bearer " + porteur + "\r\n";
    EXPECT_LT(secondes([&] { EXPECT_EQ(echanger(b.port, brut + "\r\n").code, 401); }), 2.0);
  }
  // A small body before sign-in, a large one: refused unread.
  const auto trop = echanger(b.port, "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Length: 9000\r\n\r\n");
  EXPECT_EQ(trop.code, 413);
  EXPECT_EQ(trop.objet()["erreur"], "Requête trop volumineuse pour l'appareil maître.");

  // A change of 800 KB half sent holds its share of the budget: another one waits its turn.
  const json grand{{"type", "upsert"},
                   {"table", "caisse"},
                   {"op_uuid", "u-grand"},
                   {"record", {{"id", "g1"}, {"notes", std::string(800'000, 'n')}}}};
  const std::string brut = requete("POST", "/api/wifi/mutate", grand.dump(), jeton);
  const Brut premier = client(b.port);
  envoyer(premier, brut.substr(0, brut.size() / 2));
  ASSERT_TRUE(attendre_que([&] { return b.wifi->connexions->octets_en_analyse.load() > 0; }));
  const auto occupe = echanger(b.port, requete("POST", "/api/wifi/mutate", grand.dump(), jeton));
  EXPECT_EQ(occupe.code, 503);
  EXPECT_EQ(occupe.objet()["erreur"], "Serveur Wi-Fi local occupé : réessayez dans un instant.");
  EXPECT_EQ(occupe.entete.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u);
  envoyer(premier, brut.substr(brut.size() / 2));
  std::string recu;
  char tampon[4096];
  for (int lus; (lus = static_cast<int>(::recv(premier, tampon, sizeof tampon, 0))) > 0;)
    recu.append(tampon, static_cast<std::size_t>(lus));
  fermer(premier);
  EXPECT_EQ(lire_reponse(recu).code, 200);
  EXPECT_TRUE(attendre_que([&] { return b.wifi->connexions->octets_en_analyse.load() == 0; }));
}

TEST(Hostiles, OneHostHoldsOnlyItsShareOfTheConnections) {
  Banc b;
  b.demarrer();
  std::vector<Brut> ouvertes;
  for (int i = 0; i < limites::connexions_simultanees_max; ++i) ouvertes.push_back(client(b.port, "127.0.0.2"));
  ASSERT_TRUE(attendre_que([&] {
    std::lock_guard garde(b.wifi->connexions->verrou);
    return b.wifi->connexions->ouvertes.size() == static_cast<std::size_t>(limites::connexions_par_adresse_max);
  }));
  // Another address is served at once, while the idle ones wait for their deadline.
  EXPECT_LT(secondes([&] { EXPECT_EQ(depuis(b.port, "127.0.0.3", requete("GET", "/api/wifi/info")).code, 200); }), 2.0);
  for (Brut s : ouvertes) fermer(s);
}

TEST(DisqueEnPanne, ThrowingWriteWakesEveryWaiterAndTheNextWriteWorks) {
  Banc b;
  DisqueTenu disque;
  disque.installer(*b.wifi->services);
  b.demarrer();
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  const auto changement = [&](const std::string& op) {
    return json{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", op}, {"record", {{"id", op}}}};
  };
  // The first change's write is held, a second change waits behind it; then the write throws.
  disque.tenir(true);
  disque.lancer = true;
  const auto avant = generation(b);
  ReponseHttp premier, second;
  std::thread t1([&] { premier = b.http("POST", "/api/wifi/mutate", changement("u1"), jeton); });
  ASSERT_TRUE(attendre_que([&] { return disque.ecriture_tenue(); }));
  std::thread t2([&] { second = b.http("POST", "/api/wifi/mutate", changement("u2"), jeton); });
  ASSERT_TRUE(attendre_que([&] { return generation(b) == avant + 2; }));
  disque.tenir(false);
  t1.join();
  t2.join();
  EXPECT_EQ(premier.code, 500) << premier.corps;
  EXPECT_EQ(second.code, 500) << second.corps;
  EXPECT_NE(premier.objet()["erreur"].get<std::string>().find("sérialisation impossible"), std::string::npos);
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());
  // The next write works, and the same changes sent again are kept.
  disque.lancer = false;
  const auto repris = b.http("POST", "/api/wifi/mutate", changement("u1"), jeton);
  EXPECT_EQ(repris.code, 200) << repris.corps;
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", changement("u2"), jeton).code, 200);
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"].size(), 2u);
}

TEST(DisqueEnPanne, StuckDiskAnswersWaitersByTheDeadlineAndShutdownDoesNotWait) {
  auto b = std::make_unique<Banc>();
  DisqueTenu disque;
  disque.installer(*b->wifi->services);
  b->wifi->services->attente_disque_ms = 400;
  b->demarrer();
  const auto jeton = b->connecter("gest", "pin-gest", "mdp-gest");
  const auto changement = [&](const std::string& op) {
    return json{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", op}, {"record", {{"id", op}}}};
  };
  disque.tenir(true);
  ReponseHttp premier;
  std::thread t1([&] { premier = b->http("POST", "/api/wifi/mutate", changement("u1"), jeton); });
  ASSERT_TRUE(attendre_que([&] { return disque.ecriture_tenue(); }));
  // A change behind the stuck write: 503 by the deadline, and undone.
  ReponseHttp lent;
  EXPECT_LT(secondes([&] { lent = b->http("POST", "/api/wifi/mutate", changement("u2"), jeton); }), 3.0);
  EXPECT_EQ(lent.code, 503) << lent.corps;
  EXPECT_NE(lent.objet()["erreur"].get<std::string>().find("réessayez"), std::string::npos);
  {
    std::lock_guard garde(*b->wifi->verrou);
    EXPECT_EQ(b->wifi->etat->tables["caisse"].size(), 1u);  // u1 only
    EXPECT_EQ(b->wifi->etat->mutations.size(), 1u);
  }
  // The disk answers: the first change is kept, and the one undone can be sent again.
  disque.tenir(false);
  t1.join();
  EXPECT_EQ(premier.code, 200);
  EXPECT_EQ(b->http("POST", "/api/wifi/mutate", changement("u2"), jeton).code, 200);

  // Stuck again at the end of the program: closing does not wait for the disk, and the
  // waiter's connection ends (cut, or answered 503 when it was quicker).
  b->wifi->services->attente_disque_ms = 60'000;
  disque.tenir(true);
  std::thread t3([&] { premier = b->http("POST", "/api/wifi/mutate", changement("u3"), jeton); });
  ASSERT_TRUE(attendre_que([&] { return disque.ecriture_tenue(); }));
  const auto avant = generation(*b);
  std::thread t4([&] { lent = b->http("POST", "/api/wifi/mutate", changement("u4"), jeton); });
  ASSERT_TRUE(attendre_que([&] { return generation(*b) == avant + 1; }));
  EXPECT_LT(secondes([&] { b.reset(); }), 3.5);
  t4.join();
  EXPECT_TRUE(lent.code == 0 || lent.code == 503) << lent.code;
  disque.tenir(false);
  t3.join();
}

}  // namespace
