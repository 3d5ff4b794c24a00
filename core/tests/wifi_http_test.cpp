/*
 * Tests the LAN HTTP layer at three levels. The first level is the request reader and header
 * parser, fed by an in-memory stream that hands out bytes in small chunks. The second is the pure
 * helpers for percent decoding, marker injection, media types and port ordering. The third is a
 * live server started by the Banc fixture and reached over real sockets, through raw text with
 * echanger or through Banc::http. Lifecycle tests hold ports with listening sockets or with a
 * second run of this same test program, then drive the start, restart and stop commands and check
 * which port the listener ends up on.
 */
#include <chrono>
#include <thread>
#include <vector>

#include "autre_programme.hpp"
#include "plateforme/environnement.hpp"
#include "ressources/ressources.hpp"
#include "wifi/http.hpp"
#include "wifi/routeur.hpp"
#include "wifi/serveur.hpp"
#include "wifi/texte.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

// Request bytes served from memory in chunks of at most `bloc` bytes.
class FluxMemoire final : public wifi::Flux {
 public:
  // The default chunk of 1 << 20 bytes (1 MiB) delivers each request of these tests in a single
  // read unless a smaller chunk is given. A chunk of 3, for instance, makes the reader assemble
  // the request line across many reads.
  explicit FluxMemoire(std::string octets, std::size_t bloc = 1 << 20) : m_octets(std::move(octets)), m_bloc(bloc) {}
  long recevoir(char* tampon, std::size_t taille) override {
    // n is the smallest of the caller's buffer, the chunk size and the bytes still unread, so
    // m_position never passes the end. Once everything is consumed, n is 0 and recevoir returns 0,
    // which is how the end of the stream shows.
    const std::size_t n = std::min({taille, m_bloc, m_octets.size() - m_position});
    std::copy_n(m_octets.data() + m_position, n, tampon);
    m_position += n;
    return static_cast<long>(n);
  }
  // Whatever the code under test writes back piles up in envoye for inspection.
  void envoyer(std::string_view octets) override { envoye.append(octets); }
  std::string envoye;

 private:
  std::string m_octets;
  std::size_t m_bloc;
  std::size_t m_position = 0;
};

TEST(LecteurHttp, RequestLineHeadersAndPercentDecoding) {
  // With chunks of 3 bytes, the reader must tolerate several things: a lowercase method, an
  // encoded 'i' in the path, a bare \n ending the request line, an extra token after the version,
  // and spaces around a lowercase bearer value.
  FluxMemoire flux("get /api/wifi/%69nfo?x=1&y=%20 HTTP/1.1 extra\nAuthorization:   bearer  jeton-42 \r\n\r\n", 3);
  const auto requete = wifi::lire_requete(flux);
  ASSERT_TRUE(requete);
  EXPECT_EQ(requete->methode, "GET");
  // The path comes out decoded, while the query string is kept raw, as the %20 left in requete
  // shows.
  EXPECT_EQ(requete->chemin, "/api/wifi/info");
  EXPECT_EQ(requete->requete, "x=1&y=%20");
  EXPECT_EQ(requete->jeton, "jeton-42");

  // '+' becomes a space and a valid %41 becomes 'A'. Non-hex "%zz" and the truncated trailing "%4"
  // are copied unchanged.
  EXPECT_EQ(wifi::decoder_pourcent("/a+b%41%zz%4"), "/a bA%zz%4");
  // %C3%A9 decodes to the two bytes of é. The lone \xC3 at the end starts an incomplete UTF-8
  // sequence and comes out as the replacement character EF BF BD.
  EXPECT_EQ(wifi::decoder_pourcent("%C3%A9t%C3"), "\xC3\xA9t\xEF\xBF\xBD");
  // A request line with no path is rejected, and so is a line of blanks.
  EXPECT_FALSE(wifi::analyser_entete("GET"));
  EXPECT_FALSE(wifi::analyser_entete("   "));
}

TEST(LecteurHttp, BearerValues) {
  // Only the scheme spelled "Bearer" or "bearer" yields a token. "BEARER", "Basic" and a scheme
  // with no value give an empty token, and spaces around the value are trimmed.
  const std::vector<std::pair<std::string, std::string>> cas = {{"Bearer", ""},          {"Bearer ", ""},
                                                                {"bearer  abc ", "abc"}, {"Basic abc", ""},
                                                                {"BEARER abc", ""},      {"Bearer x", "x"}};
  for (const auto& [valeur, attendu] : cas) {
    auto requete = wifi::analyser_entete("GET / HTTP/1.1\r\nAuthorization: " + valeur);
    ASSERT_TRUE(requete);
    EXPECT_EQ(requete->jeton, attendu) << valeur;
  }
  // The header name is matched regardless of case, and with two Authorization headers the last one
  // wins.
  auto deux = wifi::analyser_entete("GET / HTTP/1.1\r\nAuthorization: Bearer un\r\nauthorization: Bearer deux");
  EXPECT_EQ(deux->jeton, "deux");
}

TEST(LecteurHttp, ContentLengthValuesAndBody) {
  // A value is accepted only as digits with an optional '+'; anything else gives 0. Values that
  // fit in 64 bits are capped at 4194304 (4 MiB), so "99999999" and "4194305" both give 4194304.
  // One past 2^64 - 1 overflows and gives 0 instead of the cap.
  const std::vector<std::pair<std::string, std::uint64_t>> cas = {{"12", 12},
                                                                  {"+7", 7},
                                                                  {"abc", 0},
                                                                  {"-5", 0},
                                                                  {"", 0},
                                                                  {"1 2", 0},
                                                                  {"18446744073709551615", 4194304},
                                                                  {"18446744073709551616", 0},
                                                                  {"99999999", 4194304},
                                                                  {"4194304", 4194304},
                                                                  {"4194305", 4194304}};
  for (const auto& [valeur, attendu] : cas) {
    auto requete = wifi::analyser_entete("POST /x HTTP/1.1\r\nContent-Length: " + valeur);
    ASSERT_TRUE(requete);
    EXPECT_EQ(requete->longueur_declaree, attendu) << valeur;
  }
  // The body stops at the declared length even when more bytes follow: Content-Length 4 over
  // "abcdefgh" yields "abcd".
  FluxMemoire court("POST /x HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcdefgh", 5);
  EXPECT_EQ(wifi::lire_requete(court)->corps, "abcd");
  // When the stream ends before the declared 40 bytes, the request is still returned with the 3
  // bytes that arrived.
  FluxMemoire coupe("POST /x HTTP/1.1\r\nContent-Length: 40\r\n\r\nabc");
  EXPECT_EQ(wifi::lire_requete(coupe)->corps, "abc");
  // An unreadable length counts as 0, so "abc" is never read into the body.
  FluxMemoire lettres("POST /x HTTP/1.1\r\nContent-Length: douze\r\n\r\nabc");
  EXPECT_EQ(wifi::lire_requete(lettres)->corps, "");
}

TEST(LecteurHttp, HeaderSectionLimitOnBothSides) {
  const std::string debut = "GET / HTTP/1.1\r\nX: ";
  // The blank line ends within the first 64 KiB: read.
  std::string juste = debut + std::string(65536 - debut.size() - 6, 'a') + "\r\n\r\n";
  // The whole header is debut + (65536 - debut.size() - 6) + 4 = 65534 bytes including the blank
  // line, just under the 64 KiB limit, and it arrives in 4096-byte chunks.
  FluxMemoire accepte(juste, 4096);
  EXPECT_TRUE(wifi::lire_requete(accepte));
  // 64 KiB without a blank line: dropped, even if one comes later.
  std::string trop = debut + std::string(70000, 'a') + "\r\n\r\n";
  FluxMemoire refuse(trop, 4096);
  // The 70000 padding bytes cross the limit before any blank line, so no request is returned even
  // though the terminator follows.
  EXPECT_FALSE(wifi::lire_requete(refuse));
  // A stream that closes after the request line, with no blank line, yields no request.
  FluxMemoire ferme("GET / HTTP/1.1\r\n");
  EXPECT_FALSE(wifi::lire_requete(ferme));
}

TEST(PageInterface, MarkerBeforeEveryHeadEndOrInFront) {
  const std::string marqueur = "<meta name=\"tavrin-wifi-host\" content=\"1\" />";
  // Without any </head>, the marker is put in front of the whole page.
  EXPECT_EQ(wifi::injecter_marqueur("<p>x</p>"), marqueur + "<p>x</p>");
  // Every </head> gets the marker before it, not only the first one.
  EXPECT_EQ(wifi::injecter_marqueur("<head></head><x></head>"),
            "<head>" + marqueur + "</head><x>" + marqueur + "</head>");
  // Extensions match regardless of case ("A.JS", ".WASM"). A name that is only an extension after
  // a slash ("icones/.js") or has no dot at all ("js") falls back to application/octet-stream.
  EXPECT_EQ(wifi::type_fichier_developpement("A.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(wifi::type_fichier_developpement("app/moteur.wasm"), "application/wasm");
  EXPECT_EQ(wifi::type_fichier_developpement("icones/.js"), "application/octet-stream");
  EXPECT_EQ(wifi::type_fichier_developpement("a.html"), "text/html; charset=utf-8");
  EXPECT_EQ(wifi::type_fichier_developpement("js"), "application/octet-stream");
  EXPECT_EQ(wifi::type_fichier_developpement("x.woff2"), "font/woff2");
  EXPECT_EQ(wifi::type_fichier_developpement("app/derivation-1a2b.WASM"), "application/wasm");
}

// Starts a fresh Banc server before each test; b.port is where its requests go.
class ServeurHttp : public ::testing::Test {
 protected:
  void SetUp() override { b.demarrer(); }
  Banc b;
};

TEST_F(ServeurHttp, ExactReplyHeadersAndInfo) {
  // echanger sends the raw text as given and splits the reply into entete (without the blank line)
  // and corps.
  const auto reponse = echanger(b.port, "GET /api/wifi/info?x=1 HTTP/1.1\r\n\r\n");
  // The header order is exact: Content-Length equals the body size, and each reply is marked
  // no-store and closes the connection.
  EXPECT_EQ(reponse.entete, "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                                std::to_string(reponse.corps.size()) +
                                "\r\nCache-Control: no-store\r\nConnection: close");
  // The keys of the JSON body appear in alphabetical order in the exact string compared here.
  EXPECT_EQ(reponse.corps,
            "{\"app_nom\":\"TAVRIN Movara\",\"app_version\":\"1.0.1\",\"mode_principal\":true,\"revision\":2,"
            "\"structure_nom\":\"Transports Kivu\"}");
  // A lowercase method and a percent-encoded path reach the same route.
  EXPECT_EQ(echanger(b.port, "get /api/wifi/%69nfo HTTP/1.1\r\n\r\n").objet()["mode_principal"], true);
}

TEST_F(ServeurHttp, OptionsAndOtherMethods) {
  // OPTIONS on an API route answers 204 with an empty body and a text/plain type.
  const auto options = b.http("OPTIONS", "/api/wifi/mutate");
  EXPECT_EQ(options.code, 204);
  EXPECT_EQ(options.corps, "");
  EXPECT_NE(options.entete.find("Content-Type: text/plain\r\n"), std::string::npos);
  // Methods other than GET, HEAD, POST and OPTIONS get 405 with a plain-text reason.
  for (const char* methode : {"PUT", "DELETE", "PATCH"}) {
    const auto refus = b.http(methode, "/api/wifi/info");
    EXPECT_EQ(refus.code, 405);
    EXPECT_EQ(refus.corps, "Method Not Allowed");
    EXPECT_NE(refus.entete.find("HTTP/1.1 405 Method Not Allowed"), std::string::npos);
  }
}

TEST_F(ServeurHttp, StaticFilesAndInterfacePage) {
  const std::string marqueur = "<meta name=\"tavrin-wifi-host\" content=\"1\" />";
  // Interface routes, including /api/wifi/login under GET, all serve the HTML page carrying the
  // host marker.
  for (const char* chemin : {"/", "/rejoindre-equipe", "/rejoindre-equipe/x", "/equipe/membres", "/api/wifi/login"}) {
    const auto page = b.http("GET", chemin);
    EXPECT_EQ(page.code, 200) << chemin;
    EXPECT_NE(page.corps.find(marqueur), std::string::npos) << chemin;
    EXPECT_NE(page.entete.find("text/html; charset=utf-8"), std::string::npos);
  }
  // As seen through Banc::http, HEAD on "/" gives the same body bytes as GET.
  EXPECT_EQ(b.http("HEAD", "/").corps, b.http("GET", "/").corps);
  // Unknown files and paths with "..", whether written out or hidden behind an encoded slash, get
  // 404 rather than the page.
  for (const char* chemin : {"/absent.js", "/app/../index.html", "/..%2Findex.html"}) {
    const auto absent = b.http("GET", chemin);
    EXPECT_EQ(absent.code, 404) << chemin;
    EXPECT_EQ(absent.corps, "Not Found");
  }
  // An embedded file comes with its recorded media type.
  for (const auto& fichier : ressources::fichiers_embarques()) {
    // index.html is left out here; the HTML routes above are checked for the injected marker
    // instead of byte equality.
    if (fichier.chemin == "index.html") continue;
    const auto servi = b.http("GET", "/" + std::string(fichier.chemin));
    EXPECT_EQ(servi.code, 200);
    EXPECT_EQ(servi.corps, fichier.contenu);
    EXPECT_NE(servi.entete.find("Content-Type: " + std::string(fichier.type_media)), std::string::npos);
    // Only the first embedded file other than index.html is checked.
    break;
  }
  // The key-derivation module of the interface goes out as WebAssembly, which browsers require
  // before compiling it from a stream.
  int modules = 0;
  for (const auto& fichier : ressources::fichiers_embarques()) {
    if (!std::string_view(fichier.chemin).ends_with(".wasm")) continue;
    ++modules;
    const auto servi = b.http("GET", "/" + std::string(fichier.chemin));
    EXPECT_EQ(servi.code, 200);
    // The string is built with an explicit length of 4 because the WebAssembly magic begins with a
    // NUL byte.
    EXPECT_EQ(servi.corps.substr(0, 4), std::string("\0asm", 4));
    EXPECT_NE(servi.entete.find("Content-Type: application/wasm\r\n"), std::string::npos) << servi.entete;
  }
  // Exactly one embedded file ends in .wasm.
  EXPECT_EQ(modules, 1);
}

TEST_F(ServeurHttp, MalformedRequestsCloseWithoutReply) {
  // A request line with no path, or a header that overflows 64 KiB, closes the connection without
  // any reply, which echanger reports as code 0.
  EXPECT_EQ(echanger(b.port, "GET\r\n\r\n").code, 0);
  EXPECT_EQ(echanger(b.port, "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a')).code, 0);
  // The server stays usable afterwards.
  EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
}

TEST_F(ServeurHttp, BodyLongerThanLimitIsCutAtFourMebibytes) {
  // A change's 5 MiB body: the server reads 4 MiB, which is not JSON, so the change reports
  // what is missing.
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  // 5 MiB is 5242880 bytes of spaces. The reader caps the declared length at 4194304, so the
  // server parses only spaces.
  const std::string corps(5 * 1024 * 1024, ' ');
  const auto reponse = echanger(b.port, "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jeton +
                                            "\r\nContent-Length: 5242880\r\n\r\n" + corps);
  EXPECT_EQ(reponse.code, 400);
  EXPECT_EQ(reponse.objet()["erreur"], "Paramètres de mutation incomplets (table/op_uuid).");
}

TEST_F(ServeurHttp, BrokenTableAnswersAnErrorAndReleasesTheLock) {
  auto snapshot = snapshot_equipe();
  // Replacing the caisse table with a string makes the upsert below fail while the server holds
  // its lock.
  snapshot["tables"]["caisse"] = "pas une liste";
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  const json mutation{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "u1"}, {"record", {{"id", "x"}}}};
  const auto refus = b.http("POST", "/api/wifi/mutate", mutation, jeton);
  EXPECT_EQ(refus.code, 400);
  EXPECT_EQ(refus.objet()["ok"], false);
  // Lock free: commands and requests go on.
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
}

TEST(ServeurCycle, PortsTakenRestartAndStop) {
  // Ten consecutive ports held by others: the system picks one.
  std::vector<reseau::Socket> pris;
  std::uint16_t base = 0;
  // Up to 20 attempts to find ten consecutive free ports. The base comes from a port the system
  // hands out, and the probing socket is a temporary closed right away. Bases above 65000 are
  // skipped so that base + 10 stays a valid port, and a taken port breaks the run for the next
  // attempt.
  for (int essai = 0; essai < 20 && pris.size() < 10; ++essai) {
    pris.clear();
    base = reseau::port_local(reseau::ecouter_tcp(0).valeur()).valeur();
    if (base > 65000) continue;
    for (std::uint16_t p = base; p < base + 10; ++p) {
      auto ecoute = reseau::ecouter_tcp(p);
      if (!ecoute) break;
      pris.push_back(std::move(ecoute).valeur());
    }
  }
  ASSERT_EQ(pris.size(), 10u);
  Banc b;
  // An unreadable snapshotJson does not stop the server from starting.
  const auto statut = b.commande("demarrer_serveur_wifi", {{"port", base}, {"snapshotJson", "pas du json"}});
  const int port = statut["port"];
  // Every port from base to base + 9 is held, so the server ends on a port outside that range.
  EXPECT_TRUE(port < base || port >= base + 10);
  EXPECT_EQ(statut["actif"], true);
  EXPECT_EQ(statut["url_base"], "http://" + statut["ip"].get<std::string>() + ":" + std::to_string(port));

  // Starting again while running: same address, the snapshot reloaded.
  const auto encore = b.commande("demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", snapshot_equipe().dump()}});
  // A second start while running keeps the same URL even though port 0 was asked for.
  EXPECT_EQ(encore["url_base"], statut["url_base"]);
  EXPECT_EQ(echanger(port, requete("GET", "/api/wifi/info")).objet()["structure_nom"], "Transports Kivu");

  // Stop: the listener closes within about one polling period.
  b.commande("arreter_serveur_wifi");
  // The 80 ms wait gives the listener time to notice the stop before the connection attempt.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_FALSE(reseau::connecter_tcp("127.0.0.1", static_cast<std::uint16_t>(port)).ok());
  const auto arrete = b.commande("etat_serveur_wifi");
  EXPECT_EQ(arrete["actif"], false);
  EXPECT_EQ(arrete["url_base"], "");
  // After a stop, the state keeps the last port and revision while url_base becomes empty.
  EXPECT_EQ(arrete["port"], port);
  EXPECT_EQ(arrete["revision"], encore["revision"]);

  // And a new start right away gets the same port back.
  pris.clear();
  // pris.clear() released the ten held ports; getting the same port back at once also shows the
  // stopped listener let it go.
  const auto relance = b.commande("demarrer_serveur_wifi", {{"port", port}, {"snapshotJson", "{}"}});
  EXPECT_EQ(relance["port"], port);
  EXPECT_EQ(echanger(static_cast<std::uint16_t>(port), requete("GET", "/api/wifi/info")).code, 200);
}

// The other program of the next test (this program started again): holds the port named in its
// environment until it is killed. Skipped in an ordinary run.
TEST(AutreProgramme, TientLePort) {
  // The port is set in the environment by the test that launches this program.
  const auto port = lire_variable_systeme("MOVARA_TEST_PORT_TENU");
  if (!port) GTEST_SKIP() << "only as the other program of ServeurCycle.PortHeldByAnotherProgramMovesOn";
  EXPECT_TRUE(tenir_port_avec_reutilisation(static_cast<std::uint16_t>(std::stoi(*port))));
}

// Under Wine the sockets are Linux's, which never share a listening port: this shows the move to
// the next port, not Windows's sharing of a port with a program that asked for SO_REUSEADDR
// (the exclusive use that prevents it is checked by ServeurCycle.ListenerHoldsItsPortExclusively).
TEST(ServeurCycle, PortHeldByAnotherProgramMovesOn) {
  // A port the system says is free, and its next one free too.
  std::uint16_t port = 0;
  // Looks for a free port whose next port can also be bound, staying below 65000; the probe of
  // libre + 1 is a temporary closed at once.
  for (int essai = 0; essai < 20 && port == 0; ++essai) {
    const auto libre = reseau::port_local(reseau::ecouter_tcp(0).valeur()).valeur();
    if (libre < 65000 && reseau::ecouter_tcp(static_cast<std::uint16_t>(libre + 1))) port = libre;
  }
  ASSERT_NE(port, 0);
  // Runs this same test program limited to AutreProgramme.TientLePort, with the port in
  // MOVARA_TEST_PORT_TENU.
  AutreProgramme autre("AutreProgramme.TientLePort", "MOVARA_TEST_PORT_TENU", std::to_string(port));
  ASSERT_TRUE(autre.lance());
  bool tenu = false;
  // Up to 300 attempts 100 ms apart (about 30 s) until the other program accepts connections on
  // the port.
  for (int essai = 0; essai < 300 && !tenu; ++essai) {
    tenu = reseau::connecter_tcp("127.0.0.1", port).ok();
    if (!tenu) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(tenu) << "the other program never listened on " << port;

  Banc b;
  const auto statut = b.commande("demarrer_serveur_wifi", {{"port", port}, {"snapshotJson", snapshot_equipe().dump()}});
  // The held port is skipped, so the next one in order, port + 1, is where the server lands.
  EXPECT_EQ(statut["port"], port + 1) << "the port the other program holds is not shared";
  EXPECT_EQ(echanger(static_cast<std::uint16_t>(port + 1), requete("GET", "/api/wifi/info")).objet()["structure_nom"],
            "Transports Kivu");
}

#ifdef _WIN32
// On Windows, SO_REUSEADDR would let another program bind the listening port too and take part
// of the connections; the listener holds it exclusively instead.
TEST(ServeurCycle, ListenerHoldsItsPortExclusively) {
  auto ecoute = reseau::ecouter_tcp(0);
  ASSERT_TRUE(ecoute.ok()) << ecoute.erreur();
  const auto descripteur = static_cast<SOCKET>(ecoute.valeur().descripteur());
  for (const auto& [option, attendu] : {std::pair{SO_EXCLUSIVEADDRUSE, TRUE}, std::pair{SO_REUSEADDR, FALSE}}) {
    // valeur starts as the opposite of the expected value, so a call that leaves it untouched
    // cannot pass.
    BOOL valeur = !attendu;
    int taille = sizeof valeur;
    ASSERT_EQ(::getsockopt(descripteur, SOL_SOCKET, option, reinterpret_cast<char*>(&valeur), &taille), 0);
    EXPECT_EQ(valeur, attendu) << "option " << option;
  }
}
#endif

TEST(ServeurCycle, PortsTriedInOrder) {
  using Ports = std::vector<std::uint16_t>;
  // dix gives ten consecutive ports; puis places a head before such a range and appends 0, the
  // final entry that lets the system choose.
  const auto dix = [](unsigned depuis) {
    Ports ports;
    for (unsigned p = depuis; p < depuis + 10; ++p) ports.push_back(static_cast<std::uint16_t>(p));
    return ports;
  };
  const auto puis = [](Ports tete, const Ports& reste) {
    tete.insert(tete.end(), reste.begin(), reste.end());
    tete.push_back(0);
    return tete;
  };
  // A third argument of 0 gives the range starting at 47820.
  EXPECT_EQ(wifi::ports_a_essayer(0, 0, 0), puis({}, dix(47820)));
  EXPECT_EQ(wifi::ports_a_essayer(0, 0, 5000), puis({}, dix(5000)));
  // The second argument comes before the range built from the third.
  EXPECT_EQ(wifi::ports_a_essayer(0, 6000, 5000), puis({6000}, dix(5000)));
  // The first argument comes before the second when both are set.
  EXPECT_EQ(wifi::ports_a_essayer(7000, 6000, 0), puis({7000, 6000}, dix(47820)));
  // Each port once: the remembered one inside the range, the imposed one equal to it.
  EXPECT_EQ(wifi::ports_a_essayer(0, 47823, 0),
            (Ports{47823, 47820, 47821, 47822, 47824, 47825, 47826, 47827, 47828, 47829, 0}));
  // With all three at 6000, duplicates are dropped and 6000 appears once, at the start of its
  // range.
  EXPECT_EQ(wifi::ports_a_essayer(6000, 6000, 6000), puis({}, dix(6000)));
  // Near the top of the range: up to 65534.
  EXPECT_EQ(wifi::ports_a_essayer(0, 0, 65530), (Ports{65530, 65531, 65532, 65533, 65534, 0}));
}

// MOVARA_PORT_WIFI is tried before the port asked for and the one listened on last; a value
// that is not a port is ignored.
TEST(ServeurCycle, PortFromTheEnvironmentComesFirst) {
  std::uint16_t libre = 0;
  {
    // The listener is closed at the end of this block, leaving the port free for the environment
    // variable.
    auto ecoute = reseau::ecouter_tcp(0);
    libre = reseau::port_local(ecoute.valeur()).valeur();
  }
  Banc b(true, nullptr, {{"MOVARA_PORT_WIFI", std::to_string(libre)}});
  b.demarrer();
  // The port from MOVARA_PORT_WIFI is used instead of the default.
  EXPECT_EQ(b.port, libre);
  EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);

  // Empty, letters, 0, over 65535, over 65535 by far, negative and trailing letters are each
  // ignored, so the port asked for is used.
  for (const char* valeur : {"", "abc", "0", "65536", "123456", "-5", "80x"}) {
    std::uint16_t demande = 0;
    {
      auto ecoute = reseau::ecouter_tcp(0);
      demande = reseau::port_local(ecoute.valeur()).valeur();
    }
    Banc autre(true, nullptr, {{"MOVARA_PORT_WIFI", valeur}});
    const auto statut = autre.commande("demarrer_serveur_wifi", {{"port", demande}, {"snapshotJson", "{}"}});
    EXPECT_EQ(statut["port"], demande) << valeur;
  }
}

TEST(ServeurCycle, PortZeroMeansTheUsualPort) {
  // The probe socket is a temporary closed at the end of the condition; the test is skipped when
  // 47820 cannot be bound.
  if (!reseau::ecouter_tcp(47820)) GTEST_SKIP() << "47820 occupé sur cette machine";
  Banc b;
  EXPECT_EQ(b.commande("demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", "{}"}})["port"], 47820);
}

}  // namespace
