#ifdef _WIN32
#include <windows.h>
#endif

#include <chrono>
#include <fstream>
#include <thread>

#include "commun/limites.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

std::string lire(const fs::path& chemin) {
  std::ifstream fichier(chemin, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(fichier), {});
}

void ecrire(const fs::path& chemin, const std::string& texte) {
  fs::create_directories(chemin.parent_path());
  std::ofstream(chemin, std::ios::binary) << texte;
}

json mutation(const std::string& op, const std::string& id) {
  return json{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", op}, {"record", {{"id", id}}}};
}

TEST(FichierEtat, SessionsSurviveRestartWithoutTokensInClear) {
  // A user folder with an accented letter: the file is found again through UTF-8 text paths.
  auto dossier = std::make_shared<DossierTemporaire>("Users/Élodie/AppData/Local");
  std::string garde, revoque;
  {
    Banc b(true, dossier);
    b.demarrer();
    garde = b.connecter("awa", "pin-awa");
    revoque = b.connecter("gest", "pin-gest", "mdp-gest");
    b.commande("revoquer_session_wifi", {{"token", revoque}});  // the raw token works too
    ASSERT_TRUE(fs::exists(b.fichier_etat()));
    const std::string contenu = lire(b.fichier_etat());
    EXPECT_EQ(contenu.find(garde), std::string::npos);
    EXPECT_NE(contenu.find(wifi::empreinte_hex(garde)), std::string::npos);
    EXPECT_EQ(contenu.rfind("{\"applied_op_uuids\":[],\"mutations\":[],\"port\":" + std::to_string(b.port) +
                                ",\"position\":0,\"revision\":2,\"sessions\":[{",
                            0),
              0u)
        << contenu;
  }
  Banc b(true, dossier);  // a new run of the program
  *b.heure += 60'000;
  b.demarrer();
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, garde).code, 200);
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, revoque).objet()["erreur"], "Session inconnue ou expirée.");
  // The main device can end a restored session.
  const auto sessions = b.commande("etat_serveur_wifi")["sessions"];
  ASSERT_EQ(sessions.size(), 1u);
  b.commande("revoquer_session_wifi", {{"token", sessions[0]["token"]}});
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, garde).objet()["erreur"],
            "Session révoquée par le Propriétaire.");
}

// The next run listens where the last one did, whatever port the interface asks for, so that
// the pages phones have open find it again; when another program holds that port meanwhile, it
// moves on and remembers the new one.
TEST(FichierEtat, NextStartListensOnThePortOfTheLastOne) {
  auto dossier = std::make_shared<DossierTemporaire>();
  std::uint16_t premier = 0;
  {
    Banc b(true, dossier);
    b.demarrer();
    premier = b.port;
    EXPECT_EQ(json::parse(lire(b.fichier_etat()))["port"], premier);
  }
  {
    Banc b(true, dossier);
    b.demarrer();  // asks for another free port
    EXPECT_EQ(b.port, premier);
    EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
  }
  auto ecoute = reseau::ecouter_tcp(premier);
  ASSERT_TRUE(ecoute.ok()) << ecoute.erreur();
  std::optional<reseau::Socket> tenu(std::move(ecoute).valeur());  // another program takes it
  std::uint16_t second = 0;
  {
    Banc b(true, dossier);
    b.demarrer();
    second = b.port;
    EXPECT_NE(second, premier);
    EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
    EXPECT_EQ(json::parse(lire(b.fichier_etat()))["port"], second);
  }
  tenu.reset();
  Banc b(true, dossier);
  b.demarrer();
  EXPECT_EQ(b.port, second);
}

TEST(FichierEtat, QueueAndAppliedChangesSurviveRestart) {
  auto dossier = std::make_shared<DossierTemporaire>();
  std::string jeton;
  {
    Banc b(true, dossier);
    b.demarrer();
    jeton = b.connecter("gest", "pin-gest", "mdp-gest");
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u1", "a"), jeton).code, 200);
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u2", "b"), jeton).code, 200);
  }
  {
    Banc b(true, dossier);
    b.demarrer();
    // Resent after the restart: recognised.
    EXPECT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u1", "a"), jeton).objet()["idempotent"], true);
    // Not pulled before the end: still there for the main device, and visible to phones.
    EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["tables"]["caisse"].size(), 2u);
    const auto tirage = b.commande("tirer_mutations_wifi");
    ASSERT_EQ(tirage["mutations"].size(), 2u);
    EXPECT_EQ(tirage["mutations"][1]["op_uuid"], "u2");
  }
  Banc b(true, dossier);
  b.demarrer();
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());  // pulled once, never twice
}

// With an acknowledgement, a pulled change stays (in memory and in the file) until a later
// pull acknowledges its position; a restart in between hands it over again.
TEST(FichierEtat, PulledChangesStayUntilAcknowledged) {
  auto dossier = std::make_shared<DossierTemporaire>();
  std::string jeton;
  std::uint64_t position = 0;
  {
    Banc b(true, dossier);
    b.demarrer();
    jeton = b.connecter("gest", "pin-gest", "mdp-gest");
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u1", "a"), jeton).code, 200);
    const auto premier = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
    ASSERT_EQ(premier["mutations"].size(), 1u);
    position = premier["position"].get<std::uint64_t>();
    EXPECT_EQ(premier["mutations"][0]["position"], position);
    // Not acknowledged: handed again, and a change arriving meanwhile follows it.
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u2", "b"), jeton).code, 200);
    const auto second = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
    ASSERT_EQ(second["mutations"].size(), 2u);
    EXPECT_GT(second["position"].get<std::uint64_t>(), position);
    EXPECT_NE(lire(b.fichier_etat()).find("\"u1\""), std::string::npos);
  }
  {
    // The program ended between pull and store: both come back.
    Banc b(true, dossier);
    b.demarrer();
    const auto apres = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
    ASSERT_EQ(apres["mutations"].size(), 2u);
    // Acknowledging the first one's position drops only it, from memory and from the file.
    const auto reste = b.commande("tirer_mutations_wifi", {{"acquitter", position}});
    ASSERT_EQ(reste["mutations"].size(), 1u);
    EXPECT_EQ(reste["mutations"][0]["op_uuid"], "u2");
    const auto vide = b.commande("tirer_mutations_wifi", {{"acquitter", reste["position"]}});
    EXPECT_EQ(vide["mutations"], json::array());
    EXPECT_EQ(vide["position"], 0);
    const auto contenu = json::parse(lire(b.fichier_etat()));
    EXPECT_EQ(contenu["mutations"], json::array());
    // A change after the restart gets a later position than any handed before it.
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u3", "c"), jeton).code, 200);
    EXPECT_GT(b.commande("tirer_mutations_wifi", {{"acquitter", 0}})["position"].get<std::uint64_t>(),
              reste["position"].get<std::uint64_t>());
  }
  Banc b(true, dossier);
  b.demarrer();
  for (const auto& faux : {json(-1), json("3"), json(1.5)}) {
    const auto refus = b.table->executer("tirer_mutations_wifi", {{"acquitter", faux}});
    ASSERT_FALSE(refus.ok());
    EXPECT_EQ(refus.erreur(), "Argument invalide : acquitter (entier positif attendu)");
  }
}

// A member's first-access credentials and the consumed invitation are kept in the file until
// acknowledged: after a restart the new password still works and the main device gets them.
TEST(FichierEtat, FirstAccessCredentialsSurviveRestartUntilAcknowledged) {
  auto dossier = std::make_shared<DossierTemporaire>();
  {
    Banc b(true, dossier);
    b.demarrer();
    b.connecter("neuf", "pin-neuf", "mdp-neuf",
                {{"nouveau_sel_hex", "sel2"}, {"nouveau_pin_hash_hex", "pin2"}, {"nouveau_mdp_hash_hex", "mdp2"}});
  }
  std::uint64_t position = 0;
  {
    Banc b(true, dossier);
    b.demarrer();  // the main device's snapshot still holds the old credentials
    EXPECT_FALSE(b.connecter("neuf", "pin2", "mdp2").empty());
    const auto tirage = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
    ASSERT_TRUE(tirage["comptes_maj"].is_array());
    EXPECT_EQ(tirage["comptes_maj"][0]["pin_hash_hex"], "pin2");
    position = tirage["position_comptes"].get<std::uint64_t>();
    // Handed again until acknowledged; a pull without acknowledgement does not clear it.
    EXPECT_TRUE(b.commande("tirer_mutations_wifi", {{"acquitter", 0}})["comptes_maj"].is_array());
    EXPECT_EQ(b.commande("tirer_mutations_wifi", {{"acquitter_comptes", position}})["comptes_maj"], nullptr);
    EXPECT_EQ(json::parse(lire(b.fichier_etat())).contains("comptes_maj"), false);
  }
  // Acknowledged: the main device's next snapshot is the truth again.
  Banc b(true, dossier);
  b.demarrer();
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["comptes_maj"], nullptr);
}

// A queue as long as the cap (here read back at a restart): a phone's change is refused for a
// moment, with the reason, until the main device has taken the queue.
TEST(FichierEtat, FullQueueRefusesChangesUntilTheMainDevicePulls) {
  Banc b;
  json file = json::array();
  for (std::size_t i = 0; i < limites::file_modifications_max; ++i) {
    file.push_back({{"type", "upsert"},
                    {"table", "caisse"},
                    {"op_uuid", "q" + std::to_string(i)},
                    {"record", {{"id", "k"}, {"n", i}}},
                    {"utilisateur", "awa"},
                    {"position", i + 1}});
  }
  ecrire(b.fichier_etat(), json{{"mutations", file}, {"position", file.size()}}.dump());
  b.demarrer();
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  const auto pleine = b.http("POST", "/api/wifi/mutate", mutation("u1", "a"), jeton);
  EXPECT_EQ(pleine.code, 503);
  EXPECT_NE(pleine.entete.find("HTTP/1.1 503 Service Unavailable"), std::string::npos);
  EXPECT_EQ(pleine.objet()["erreur"],
            "File des modifications pleine sur l'appareil maître : réessayez dans quelques instants.");
  const auto tirage = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
  EXPECT_EQ(tirage["mutations"].size(), limites::file_modifications_max);
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u1", "a"), jeton).code, 503);  // not acknowledged yet
  b.commande("tirer_mutations_wifi", {{"acquitter", tirage["position"]}});
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", mutation("u1", "a"), jeton).code, 200);
}

TEST(FichierEtat, RevisionAndExpiredSessionsFromFile) {
  for (const auto& [dans_fichier, attendue] : std::vector<std::pair<int, int>>{{57, 58}, {5, 13}}) {
    Banc b;
    json expiree = {
        {"token", std::string(64, 'a')}, {"compte_id", "c-awa"}, {"revoquee", false}, {"expire_le_ms", debut_ms}};
    json valide = expiree;
    valide["token"] = std::string(64, 'b');
    valide["expire_le_ms"] = debut_ms + 1;
    valide["derniere_activite_ms"] = debut_ms;
    ecrire(b.fichier_etat(),
           json{{"revision", dans_fichier}, {"sessions", {expiree, valide}}, {"applied_op_uuids", {"x", 3}}}.dump());
    // The state holds 12 after the snapshot of the start.
    b.wifi->etat->revision = 11;
    const auto statut = b.demarrer();
    EXPECT_EQ(statut["revision"], std::max(dans_fichier, 12));
    EXPECT_EQ(b.wifi->etat->sessions.size(), 1u);
    EXPECT_EQ(b.wifi->etat->applied_op_uuids, std::deque<std::string>{"x"});
    EXPECT_EQ(b.commande("maj_snapshot_wifi", {{"snapshotJson", "{}"}})["revision"], attendue);
  }
}

TEST(FichierEtat, DamagedContentIsIgnored) {
  const std::vector<std::string> contenus = {"",
                                             "{\"revision\":",
                                             "[1,2]",
                                             "null",
                                             "{\"sessions\":\"x\",\"revision\":-3}",
                                             "{\"sessions\":[1,\"a\",null],\"mutations\":[5,{\"type\":\"upsert\"}]}",
                                             std::string(5000, '[') + std::string(5000, ']'),
                                             "\xff\xfe{}"};
  for (const auto& contenu : contenus) {
    wifi::EtatServeur etat;
    etat.revision = 12;
    etat.applied_op_uuids = {"garde"};
    wifi::fusionner_etat(etat, contenu, debut_ms);
    EXPECT_EQ(etat.revision, 12u);
    EXPECT_EQ(etat.applied_op_uuids.size(), 1u);
    EXPECT_TRUE(etat.sessions.empty());
  }
  Banc b;
  ecrire(b.fichier_etat(), "{\"applied_op_uuids\":[\"a\"],\"revision\":9");  // cut short
  EXPECT_EQ(b.demarrer()["revision"], 2);
  EXPECT_EQ(b.http("GET", "/api/wifi/info").code, 200);
}

// The queue's texts are kept from one write to the next: after changes are added, undone and
// acknowledged, the file still says exactly what the state holds, member for member.
TEST(FichierEtat, WrittenQueueFollowsAdditionsRemovalsAndOddPositions) {
  wifi::EtatServeur etat;
  etat.sessions = json::array({{{"id", "s1"}}});
  etat.comptes_en_attente["c1"] = {{"id", "c1"}, {"premier_acces", true}};
  etat.position_comptes = 3;
  etat.port_retenu = 47821;
  const auto ajouter = [&](std::uint64_t position, const std::string& op) {
    auto m = mutation(op, "r-" + op);
    m["position"] = position;
    m["record"]["libelle"] = "Crème brûlée « n° " + op + " »";
    etat.mutations.push_back(m);
  };
  const auto attendu = [&] {
    json contenu{{"applied_op_uuids", json(etat.applied_op_uuids)},
                 {"mutations", etat.mutations},
                 {"revision", etat.revision},
                 {"position", etat.position},
                 {"port", etat.port_retenu},
                 {"comptes_maj", json::array({etat.comptes_en_attente["c1"]})},
                 {"position_comptes", etat.position_comptes},
                 {"sessions", etat.sessions}};
    return contenu.dump();
  };
  for (std::uint64_t p = 1; p <= 5; ++p) ajouter(p, "op" + std::to_string(p));
  etat.position = 5;
  EXPECT_EQ(wifi::contenu_etat(etat), attendu());
  // Acknowledged at the head, undone in the middle, new ones at the tail.
  auto& file = etat.mutations.get_ref<json::array_t&>();
  file.erase(file.begin(), file.begin() + 2);
  file.erase(file.begin() + 1);
  ajouter(6, "op6");
  ajouter(7, "op7");
  etat.applied_op_uuids = {"op6", "op7"};
  EXPECT_EQ(wifi::contenu_etat(etat), attendu());
  EXPECT_EQ(json::parse(wifi::contenu_etat(etat))["mutations"], etat.mutations);
  // Positions that do not rise (an edited file): written as they are, nothing mixed up.
  etat.mutations = json::array();
  ajouter(9, "x");
  ajouter(9, "y");
  ajouter(2, "z");
  etat.mutations.push_back(mutation("sans-position", "r"));
  EXPECT_EQ(wifi::contenu_etat(etat), attendu());
  etat.mutations.erase(0);
  EXPECT_EQ(wifi::contenu_etat(etat), attendu());
}

// The file holds what signs a device in: the user alone may read it, even one written before
// (created by an older version with the system's default mode).
TEST(FichierEtat, PrivateToTheUserAndReplacedWhileAnotherProgramHoldsIt) {
  Banc b;
  ecrire(b.fichier_etat(), "{\"revision\":1}");
#ifndef _WIN32
  fs::permissions(b.fichier_etat(), fs::perms::all);
  fs::permissions(b.fichier_etat().parent_path(), fs::perms::all);
#endif
  b.demarrer();
  b.connecter("awa", "pin-awa");
#ifndef _WIN32
  EXPECT_EQ(fs::status(b.fichier_etat()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(b.fichier_etat().parent_path()).permissions(), fs::perms::owner_all);
#else
  // An antivirus reading the file without sharing it: the rename waits for it a little.
  const HANDLE tenu = CreateFileW(b.fichier_etat().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(tenu, INVALID_HANDLE_VALUE);
  std::thread relache([tenu] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    CloseHandle(tenu);
  });
  const auto jeton = b.connecter("gest", "pin-gest", "mdp-gest");
  const json mutation{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "u-tenu"}, {"record", {{"id", "t"}}}};
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", mutation, jeton).code, 200);
  relache.join();
  EXPECT_NE(lire(b.fichier_etat()).find("u-tenu"), std::string::npos);
#endif
}

TEST(FichierEtat, WithoutDataFolderNothingIsKept) {
  Banc b(false);
  b.demarrer();
  const auto jeton = b.connecter("awa", "pin-awa");
  EXPECT_FALSE(fs::exists(b.fichier_etat()));
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
  EXPECT_FALSE(wifi::chemin_fichier_etat(*b.wifi->etat, *b.wifi->services));
}

}  // namespace

TEST(FichierEtat, UnchangedNeverAnswersARevisionOfAnEarlierRun) {
  auto dossier = std::make_shared<DossierTemporaire>();
  std::string jeton, instance;
  std::uint64_t montree = 0;
  {
    Banc b(true, dossier);
    b.demarrer();
    jeton = b.connecter("awa", "pin-awa");  // written to the state file with the revision then
    for (int i = 0; i < 3; ++i) b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot_equipe().dump()}});
    montree = b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["revision"].get<std::uint64_t>();
    instance = b.commande("tirer_mutations_wifi")["instance"].get<std::string>();
    EXPECT_EQ(b.commande("tirer_mutations_wifi")["instance"], instance);
    EXPECT_EQ(instance.size(), 32u);
  }
  Banc b(true, dossier);  // a new run, whose pushes bring the revision back to the one shown
  auto snapshot = snapshot_equipe();
  snapshot["tables"]["caisse"] = json::array({{{"id", "k1"}}});
  b.demarrer(snapshot);
  while (b.commande("etat_serveur_wifi")["revision"].get<std::uint64_t>() < montree) {
    b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  }
  ASSERT_EQ(b.commande("etat_serveur_wifi")["revision"], montree);
  const auto reponse = b.http("GET", "/api/wifi/snapshot?revision=" + std::to_string(montree), nullptr, jeton).objet();
  EXPECT_EQ(reponse["tables"]["caisse"].size(), 1u);
  EXPECT_NE(b.commande("tirer_mutations_wifi")["instance"], instance);
}
