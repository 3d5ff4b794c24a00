// A phone asking `delta=1` with the revision it shows gets only the records changed since, over
// real sockets; whenever the server cannot say which, the whole snapshot as before.
#include "commun/limites.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

json upsert(const std::string& op, const std::string& table, const std::string& id, json extra = json::object()) {
  json mutation{{"type", "upsert"}, {"table", table}, {"op_uuid", op}, {"record", {{"id", id}, {"libelle", op}}}};
  mutation.update(extra);
  return mutation;
}

json suppression(const std::string& op, const std::string& table, const std::string& id) {
  return json{{"type", "delete"}, {"table", table}, {"op_uuid", op}, {"id", id}};
}

class Delta : public ::testing::Test {
 protected:
  void SetUp() override {
    b.demarrer();
    gest = b.connecter("gest", "pin-gest", "mdp-gest");
    awa = b.connecter("awa", "pin-awa");
    lea = b.connecter("lea", "pin-lea");
    const auto entier = b.http("GET", "/api/wifi/snapshot?delta=1", nullptr, gest).objet();
    execution = entier.value("execution", "");
    revision = entier["revision"].get<std::uint64_t>();
  }
  ReponseHttp envoyer(const json& mutation, const std::string& jeton = "") {
    return b.http("POST", "/api/wifi/mutate", mutation, jeton.empty() ? gest : jeton);
  }
  ReponseHttp depuis(std::uint64_t r, const std::string& jeton = "", const std::string& run = "") {
    return b.http(
        "GET",
        "/api/wifi/snapshot?revision=" + std::to_string(r) + "&delta=1&execution=" + (run.empty() ? execution : run),
        nullptr, jeton.empty() ? gest : jeton);
  }
  std::uint64_t courante() { return b.commande("etat_serveur_wifi")["revision"].get<std::uint64_t>(); }
  Banc b;
  std::string gest, awa, lea, execution;
  std::uint64_t revision = 0;
};

TEST_F(Delta, OnlyChangedRecordsOnceEachAtTheirCurrentValue) {
  ASSERT_FALSE(execution.empty());
  // An older phone asks without `delta`: the reply it always had, without the run's name.
  const auto ancien = b.http("GET", "/api/wifi/snapshot?revision=" + std::to_string(revision - 1), nullptr, gest);
  EXPECT_FALSE(ancien.objet().contains("execution"));
  EXPECT_TRUE(ancien.objet().contains("tables"));

  // Written twice, by an operator then by the manager: in the delta once, at its second value.
  ASSERT_EQ(envoyer(upsert("u1", "caisse", "k1"), awa).code, 200);
  ASSERT_EQ(envoyer(upsert("u2", "caisse", "k1")).code, 200);
  const auto brut = depuis(revision);
  ASSERT_EQ(brut.code, 200);
  // Members in name order, as in every reply of the server.
  const auto ordonne = nlohmann::ordered_json::parse(brut.corps);
  std::vector<std::string> membres;
  for (const auto& [nom, valeur] : ordonne.items()) membres.push_back(nom);
  EXPECT_EQ(membres, (std::vector<std::string>{"compte", "delta", "depuis", "enregistrements", "execution", "ok",
                                               "revision", "supprimes"}));
  const auto delta = brut.objet();
  EXPECT_EQ(delta["delta"], true);
  EXPECT_EQ(delta["depuis"], revision);
  EXPECT_EQ(delta["revision"], courante());
  EXPECT_EQ(delta["compte"]["identifiant"], "gest");
  ASSERT_EQ(delta["enregistrements"].size(), 1u);
  ASSERT_EQ(delta["enregistrements"]["caisse"].size(), 1u);
  EXPECT_EQ(delta["enregistrements"]["caisse"][0]["libelle"], "u2");
  EXPECT_EQ(delta["enregistrements"]["caisse"][0]["version_enregistrement"], 2);
  EXPECT_EQ(delta["supprimes"], json::object());

  // A deletion, then a batch over two tables: each delta names only its own revisions' records.
  const auto avant_suppression = courante();
  ASSERT_EQ(envoyer(suppression("d1", "tarifs_demenagement", "r1")).code, 200);
  auto apres = depuis(avant_suppression).objet();
  EXPECT_EQ(apres["enregistrements"], json::object());
  EXPECT_EQ(apres["supprimes"], json({{"tarifs_demenagement", {"r1"}}}));

  const auto avant_lot = courante();
  const json lot{
      {"type", "lot"},
      {"op_uuid", "p1"},
      {"table", "tarifs_demenagement"},
      {"mutations", json::array({upsert("p1-f", "tarifs_demenagement", "r2"), upsert("p1-c", "caisse", "k2")})}};
  ASSERT_EQ(envoyer(lot, awa).code, 200);
  apres = depuis(avant_lot).objet();
  EXPECT_EQ(apres["enregistrements"]["tarifs_demenagement"][0]["id"], "r2");
  EXPECT_EQ(apres["enregistrements"]["caisse"][0]["id"], "k2");
  EXPECT_EQ(apres["enregistrements"]["caisse"].size(), 1u);

  // Asked again with the revision it brought: the short "unchanged" reply.
  EXPECT_EQ(depuis(apres["revision"].get<std::uint64_t>()).objet().value("inchange", false), true);

  // Everything since the first revision, as a phone laying it over its copy would show it:
  // exactly the whole snapshot's tables.
  const auto entier = b.http("GET", "/api/wifi/snapshot", nullptr, gest).objet();
  auto cumul = depuis(revision).objet();
  EXPECT_EQ(cumul["supprimes"], json({{"tarifs_demenagement", {"r1"}}}));
  for (const auto& [table, liste] : cumul["enregistrements"].items()) {
    for (const auto& enregistrement : liste) {
      const auto& tout = entier["tables"][table];
      EXPECT_NE(std::find(tout.begin(), tout.end(), enregistrement), tout.end()) << enregistrement;
    }
  }
  EXPECT_EQ(cumul["enregistrements"]["caisse"].size(), 2u);
}

TEST_F(Delta, ReaderGetsWhatItsWholeSnapshotShowsAndItsOwnAccount) {
  ASSERT_EQ(envoyer(upsert("u1", "caisse", "k1"), awa).code, 200);
  const auto entier = b.http("GET", "/api/wifi/snapshot?delta=1", nullptr, lea);
  const auto delta = depuis(revision, lea);
  ASSERT_EQ(delta.code, 200);
  const auto objet = delta.objet();
  // The same account object and the same records as the reader's whole snapshot, no secret.
  EXPECT_EQ(objet["compte"], entier.objet()["compte"]);
  EXPECT_EQ(objet["compte"]["role"], "lecteur");
  EXPECT_EQ(objet["enregistrements"]["caisse"], entier.objet()["tables"]["caisse"]);
  for (const char* secret : {"pin_hash_hex", "sel_hex", "mot_de_passe_hash_hex", "pin-lea", "token"}) {
    EXPECT_EQ(delta.corps.find(secret), std::string::npos) << secret;
  }
  // Without a valid session nothing is said, whatever is asked.
  EXPECT_EQ(depuis(revision, "jeton-inconnu").code, 401);
}

TEST_F(Delta, UndoneWriteIsSentAsTheRecordPutBack) {
  b.wifi->services->ecrire_fichier = [](const fs::path&, const std::string&) -> Resultat<void> {
    return Erreur{"disque plein"};
  };
  ASSERT_EQ(envoyer(upsert("u1", "tarifs_demenagement", "r1")).code, 500);
  ASSERT_EQ(envoyer(upsert("u2", "caisse", "k-perdu")).code, 500);
  const auto delta = depuis(revision).objet();
  ASSERT_TRUE(delta.value("delta", false)) << delta;
  // The price row as the main device gave it; the new cash line gone again.
  EXPECT_EQ(delta["enregistrements"]["tarifs_demenagement"][0]["libelle"], "Studio");
  EXPECT_EQ(delta["supprimes"]["caisse"], json({"k-perdu"}));
  EXPECT_EQ(delta["revision"], revision + 4);
}

TEST_F(Delta, MainDeviceUploadsNamedRecordsProfileAndFloor) {
  // A partial upload naming its records: those records; the profile only once it changed.
  auto partiel = snapshot_equipe();
  partiel.erase("tables");
  partiel["tables"] = json::object();
  partiel["tables_partielles"] = true;
  partiel["enregistrements_partiels"] = {
      {"caisse", {{"ecrits", json::array({{{"id", "k9"}, {"montant", 5000}}})}, {"supprimes", {"k0"}}}}};
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  auto delta = depuis(revision).objet();
  EXPECT_EQ(delta["enregistrements"], json({{"caisse", json::array({{{"id", "k9"}, {"montant", 5000}}})}}));
  EXPECT_EQ(delta["supprimes"], json({{"caisse", {"k0"}}}));
  EXPECT_FALSE(delta.contains("structure"));

  const auto avant_profil = courante();
  partiel["structure"]["nomOrganisme"] = "Transports Kivu & Fils";
  partiel["enregistrements_partiels"] = json::object();
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  delta = depuis(avant_profil).objet();
  EXPECT_EQ(delta["structure"]["nomOrganisme"], "Transports Kivu & Fils");
  EXPECT_EQ(delta["enregistrements"], json::object());
  EXPECT_EQ(depuis(revision).objet()["structure"]["nomOrganisme"], "Transports Kivu & Fils");

  // Whole tables, in a full upload or a partial one, name no record: whole snapshot, once.
  for (const bool partielle : {false, true}) {
    const auto avant = courante();
    auto complet = snapshot_equipe();
    if (partielle) complet["tables_partielles"] = true;
    b.commande("maj_snapshot_wifi", {{"snapshotJson", complet.dump()}});
    const auto entier = depuis(avant).objet();
    EXPECT_FALSE(entier.contains("delta")) << partielle;
    EXPECT_TRUE(entier.contains("tables")) << partielle;
    EXPECT_EQ(entier["execution"], execution);
    // From the revision it brought, record by record again.
    ASSERT_EQ(envoyer(upsert("u-" + std::to_string(partielle), "caisse", "k1")).code, 200);
    EXPECT_TRUE(depuis(entier["revision"].get<std::uint64_t>()).objet().value("delta", false)) << partielle;
  }

  // More records than the server remembers in one upload: below them, the whole snapshot.
  const auto avant_masse = courante();
  json ecrits = json::array();
  for (std::size_t i = 0; i <= limites::modifications_suivies_max; ++i)
    ecrits.push_back({{"id", "m" + std::to_string(i)}});
  partiel["enregistrements_partiels"] = {{"caisse", {{"ecrits", ecrits}}}};
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  EXPECT_TRUE(depuis(avant_masse).objet().contains("tables"));
  ASSERT_EQ(envoyer(upsert("u-apres", "caisse", "k2")).code, 200);
  EXPECT_EQ(depuis(avant_masse + 1).objet()["enregistrements"]["caisse"][0]["id"], "k2");
}

TEST_F(Delta, RevisionsTheServerCannotVouchForGetTheWholeSnapshot) {
  ASSERT_EQ(envoyer(upsert("u1", "caisse", "k1")).code, 200);
  const auto cur = courante();
  // Ahead of the server, another run's name, no name, a malformed revision.
  for (const std::string& chemin :
       {"/api/wifi/snapshot?revision=" + std::to_string(cur + 5) + "&delta=1&execution=" + execution,
        "/api/wifi/snapshot?revision=" + std::to_string(revision) + "&delta=1&execution=autre",
        "/api/wifi/snapshot?revision=" + std::to_string(revision) + "&delta=1",
        "/api/wifi/snapshot?revision=x&delta=1&execution=" + execution}) {
    const auto reponse = b.http("GET", chemin, nullptr, gest).objet();
    EXPECT_TRUE(reponse.contains("tables")) << chemin;
    EXPECT_FALSE(reponse.contains("delta")) << chemin;
  }
}

TEST(DeltaExecutions, RevisionFromAnotherRunGetsTheWholeSnapshot) {
  std::string jeton;
  std::string execution;
  std::uint64_t revision = 0;
  auto dossier = std::make_shared<DossierTemporaire>();
  {
    Banc b(true, dossier);
    b.demarrer();
    jeton = b.connecter("gest", "pin-gest", "mdp-gest");
    const auto entier = b.http("GET", "/api/wifi/snapshot?delta=1", nullptr, jeton).objet();
    execution = entier["execution"];
    revision = entier["revision"];
    b.commande("arreter_serveur_wifi");
  }
  // The program again: the session and the revision come back from the state file, not the
  // changed records; the same number no longer names the same store.
  Banc b(true, dossier);
  b.demarrer();
  ASSERT_EQ(b.http("POST", "/api/wifi/mutate", upsert("u1", "caisse", "k1"), jeton).code, 200);
  const auto reponse = b.http(
      "GET", "/api/wifi/snapshot?revision=" + std::to_string(revision) + "&delta=1&execution=" + execution, nullptr,
      jeton);
  ASSERT_EQ(reponse.code, 200);
  const auto objet = reponse.objet();
  EXPECT_TRUE(objet.contains("tables"));
  EXPECT_NE(objet["execution"], execution);
}

}  // namespace
