// Handing the phones' changes over to the main device: positions and acknowledgements, a change
// sent again while its original is being written, the undo of a failed write, and the team's
// accounts and invitations across a restart.
#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>

#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

json upsert(const std::string& op, const std::string& id, const std::string& libelle = "tel",
            const std::string& table = "tarifs_demenagement") {
  return json{{"type", "upsert"}, {"table", table}, {"op_uuid", op}, {"record", {{"id", id}, {"libelle", libelle}}}};
}

bool applique(const wifi::EtatServeur& etat, const std::string& op) {
  return std::find(etat.applied_op_uuids.begin(), etat.applied_op_uuids.end(), op) != etat.applied_op_uuids.end();
}

std::vector<std::string> ops(const json& mutations) {
  std::vector<std::string> resultat;
  for (const auto& m : mutations) resultat.push_back(m.value("op_uuid", "?"));
  return resultat;
}

// The position a pull reports never reaches a change still being written, even when an account
// change made after that change has a higher position: acknowledging it drops only what was
// handed over, and the accounts are acknowledged on their own.
TEST(Remise, PositionStaysBelowTheFirstChangeNotHandedOver) {
  Banc b;
  b.demarrer();
  const auto gest = b.connecter("gest", "pin-gest", "mdp-gest");
  ASSERT_EQ(b.http("POST", "/api/wifi/mutate", upsert("u1", "a"), gest).code, 200);

  ReponseHttp en_cours, premier_acces;
  json tirage_position_comptes;
  {
    EcrituresRetenues retenue(*b.wifi->validation);
    std::jthread envoi([&] { en_cours = b.http("POST", "/api/wifi/mutate", upsert("u2", "b"), gest); });
    ASSERT_TRUE(attendre_etat(*b.wifi, [](const auto& etat) { return applique(etat, "u2"); }));
    // A member's first access after it: its position is above u2's.
    std::jthread connexion([&] {
      premier_acces = b.http("POST", "/api/wifi/login",
                             {{"identifiant", "neuf"},
                              {"pin_hash_hex", "pin-neuf"},
                              {"mot_de_passe_hash_hex", "mdp-neuf"},
                              {"nouveau_sel_hex", "s2"},
                              {"nouveau_pin_hash_hex", "p2"},
                              {"nouveau_mdp_hash_hex", "m2"}});
    });
    ASSERT_TRUE(attendre_etat(*b.wifi, [](const auto& etat) { return !etat.comptes_en_attente.empty(); }));

    const auto tirage = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
    tirage_position_comptes = tirage["position_comptes"];
    EXPECT_EQ(ops(tirage["mutations"]), std::vector<std::string>{"u1"});
    EXPECT_EQ(tirage["position"], tirage["mutations"][0]["position"]);
    ASSERT_TRUE(tirage["comptes_maj"].is_array());
    EXPECT_GT(tirage["position_comptes"].get<std::uint64_t>(), tirage["position"].get<std::uint64_t>() + 1);
    retenue.liberer();
    envoi.join();
    connexion.join();
  }
  EXPECT_EQ(en_cours.code, 200);
  EXPECT_EQ(premier_acces.code, 200);
  // The main device acknowledges the highest number it saw, as an older cycle did: u2, never
  // handed over, stays and comes now; the accounts are not acknowledged by the queue's position.
  const auto suite = b.commande("tirer_mutations_wifi", {{"acquitter", tirage_position_comptes}});
  ASSERT_EQ(ops(suite["mutations"]), std::vector<std::string>{"u2"});
  EXPECT_TRUE(suite["comptes_maj"].is_array());
  const auto fin = b.commande("tirer_mutations_wifi", {{"acquitter", suite["position"]},
                                                       {"acquitter_comptes", suite["position_comptes"]},
                                                       {"acquitter_invitations", 0}});
  EXPECT_EQ(fin["mutations"], json::array());
  EXPECT_EQ(fin["comptes_maj"], nullptr);
  EXPECT_FALSE(fin.contains("position_comptes"));
  EXPECT_TRUE(fin["invitations_maj"].is_null());

  // An acknowledgement from another run names changes this one never handed over: ignored.
  ASSERT_EQ(b.http("POST", "/api/wifi/mutate", upsert("u3", "c"), gest).code, 200);
  EXPECT_EQ(ops(b.commande("tirer_mutations_wifi", {{"acquitter", 1'000'000}})["mutations"]),
            std::vector<std::string>{"u3"});
  for (const char* nom : {"acquitter_comptes", "acquitter_invitations"}) {
    const auto refus = b.table->executer("tirer_mutations_wifi", {{nom, -2}});
    ASSERT_FALSE(refus.ok());
    EXPECT_EQ(refus.erreur(), std::string("Argument invalide : ") + nom + " (entier positif attendu)");
  }
}

// The state folder becomes a plain file: every write of the state file fails.
class DisqueEnPanne {
 public:
  explicit DisqueEnPanne(const Banc& b) : m_dossier(b.fichier_etat().parent_path()) {
    m_ecarte = m_dossier.parent_path() / "ecarte";
    fs::rename(m_dossier, m_ecarte);
    std::ofstream(m_dossier) << "x";
  }
  ~DisqueEnPanne() {
    std::error_code ignore;
    fs::remove(m_dossier, ignore);
    fs::rename(m_ecarte, m_dossier, ignore);
  }

 private:
  fs::path m_dossier, m_ecarte;
};

// A phone that sends its change again while the original is being written is answered only once
// the original is on disk, with the original's failure when that write fails: it keeps its copy.
TEST(Remise, ResentChangeWaitsForItsOriginalWrite) {
  Banc b;
  b.demarrer();
  const auto gest = b.connecter("gest", "pin-gest", "mdp-gest");
  ReponseHttp original, renvoi;
  {
    std::optional<DisqueEnPanne> panne;
    EcrituresRetenues retenue(*b.wifi->validation);
    std::jthread envoi([&] { original = b.http("POST", "/api/wifi/mutate", upsert("u1", "r1", "perdu"), gest); });
    ASSERT_TRUE(attendre_etat(*b.wifi, [](const auto& etat) { return applique(etat, "u1"); }));
    // The phone's own time-out: it sends the same change again.
    *b.heure += 1000;
    const std::uint64_t heure = *b.heure;
    const std::string empreinte = wifi::empreinte_hex(gest);
    std::jthread second([&] { renvoi = b.http("POST", "/api/wifi/mutate", upsert("u1", "r1", "perdu"), gest); });
    ASSERT_TRUE(attendre_etat(*b.wifi, [&](const auto& etat) {
      for (const auto& session : etat.sessions) {
        if (session.value("token", "") == empreinte) return session.value("derniere_activite_ms", 0ull) == heure;
      }
      return false;
    }));
    panne.emplace(b);
    retenue.liberer();
  }
  for (const auto* reponse : {&original, &renvoi}) {
    EXPECT_EQ(reponse->code, 500) << reponse->corps;
    EXPECT_EQ(
        reponse->objet()["erreur"].get<std::string>().rfind("Modification non enregistrée sur l'appareil maître (", 0),
        0u);
  }
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());
  // The disk back: the change sent once more is applied, not taken as already done.
  const auto accepte = b.http("POST", "/api/wifi/mutate", upsert("u1", "r1", "perdu"), gest).objet();
  EXPECT_EQ(accepte["record"]["libelle"], "perdu");
  EXPECT_EQ(ops(b.commande("tirer_mutations_wifi")["mutations"]), std::vector<std::string>{"u1"});
}

// A failed write is undone: the revision rises, so that a phone that was shown the change (or the
// main device that pulled meanwhile) fetches the copy again; and what comes back is the main
// device's copy pushed meanwhile, not the older one the change replaced.
TEST(Remise, UndoneChangeRaisesTheRevisionAndBringsBackTheMainDeviceCopy) {
  auto depart = snapshot_equipe();
  depart["tables"]["caisse"] = json::array({{{"id", "k1"}, {"libelle", "ancien"}}});
  Banc b;
  b.demarrer(depart);
  const auto gest = b.connecter("gest", "pin-gest", "mdp-gest");
  const auto awa = b.connecter("awa", "pin-awa");
  auto pousse = depart;
  pousse["tables"]["tarifs_demenagement"][0] = {
      {"id", "r1"}, {"libelle", "bureau"}, {"version_enregistrement", 4}, {"op_uuid", "op-bureau"}};
  pousse["tables"]["caisse"][0] = {{"id", "k1"}, {"libelle", "bureau"}, {"op_uuid", "op-k1"}};
  const json suppression{{"type", "delete"}, {"table", "caisse"}, {"op_uuid", "d1"}, {"id", "k1"}};

  ReponseHttp modification, retrait;
  std::uint64_t vue = 0;
  {
    std::optional<DisqueEnPanne> panne;
    EcrituresRetenues retenue(*b.wifi->validation);
    std::jthread envoi([&] { modification = b.http("POST", "/api/wifi/mutate", upsert("u1", "r1", "perdu"), gest); });
    std::jthread envoi_retrait([&] { retrait = b.http("POST", "/api/wifi/mutate", suppression, gest); });
    ASSERT_TRUE(attendre_etat(*b.wifi, [](const auto& etat) { return applique(etat, "u1") && applique(etat, "d1"); }));
    // The office's edits reach the server before the main device pulls: the phones' changes
    // still show over them.
    b.commande("maj_snapshot_wifi", {{"snapshotJson", pousse.dump()}});
    const auto copie = b.http("GET", "/api/wifi/snapshot", nullptr, awa).objet();
    EXPECT_EQ(copie["tables"]["tarifs_demenagement"][0]["libelle"], "perdu");
    EXPECT_EQ(copie["tables"]["caisse"], json::array());
    vue = copie["revision"].get<std::uint64_t>();
    panne.emplace(b);
    retenue.liberer();
  }
  EXPECT_EQ(modification.code, 500);
  EXPECT_EQ(retrait.code, 500);
  const auto apres = b.http("GET", "/api/wifi/snapshot?revision=" + std::to_string(vue), nullptr, awa).objet();
  EXPECT_GT(apres["revision"].get<std::uint64_t>(), vue);
  EXPECT_EQ(apres["tables"]["tarifs_demenagement"], pousse["tables"]["tarifs_demenagement"]);
  EXPECT_EQ(apres["tables"]["caisse"], pousse["tables"]["caisse"]);
  EXPECT_EQ(apres["tombstones"], json::array());
  const auto tirage = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
  EXPECT_EQ(tirage["mutations"], json::array());
  EXPECT_EQ(tirage["revision"], apres["revision"]);
}

// A restart with credentials and invitation states still waiting in the state file: the main
// device's snapshot keeps the say on who is active and with which role, the sessions of a
// member revoked meanwhile are dropped, and invitations are merged by code.
TEST(Remise, StateFileAtStartNeverUndoesTheMainDeviceAccounts) {
  auto dossier = std::make_shared<DossierTemporaire>();
  std::string neuf, awa;
  {
    Banc b(true, dossier);
    b.demarrer();
    neuf = b.connecter("neuf", "pin-neuf", "mdp-neuf",
                       {{"code_invite", "123456"},
                        {"nouveau_sel_hex", "s2"},
                        {"nouveau_pin_hash_hex", "p2"},
                        {"nouveau_mdp_hash_hex", "m2"}});
    awa = b.connecter("awa", "pin-awa");
  }
  // Meanwhile on the main device: neuf revoked, awa made a reader, a new invitation.
  auto snapshot = snapshot_equipe();
  snapshot["comptes"][3]["actif"] = false;
  snapshot["comptes"][1]["role"] = "lecteur";
  snapshot["invitations"].push_back({{"code", "654321"},
                                     {"collaborateur_id", "c-lea"},
                                     {"identifiant", "lea"},
                                     {"statut", "active"},
                                     {"expire_le_ms", debut_ms + 900'000}});
  Banc b(true, dossier);
  b.demarrer(snapshot);

  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, neuf).objet()["erreur"], "Session inconnue ou expirée.");
  EXPECT_EQ(b.http("POST", "/api/wifi/login",
                   {{"identifiant", "neuf"}, {"pin_hash_hex", "p2"}, {"mot_de_passe_hash_hex", "m2"}})
                .code,
            403);
  const auto lecteur = b.http("GET", "/api/wifi/snapshot", nullptr, awa).objet();
  EXPECT_EQ(lecteur["compte"]["role"], "lecteur");
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", upsert("u1", "r1"), awa).code, 403);

  const auto tirage = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
  EXPECT_EQ(tirage["comptes_maj"], json::array({{{"id", "c-neuf"},
                                                 {"identifiant", "neuf"},
                                                 {"sel_hex", "s2"},
                                                 {"pin_hash_hex", "p2"},
                                                 {"mot_de_passe_hash_hex", "m2"},
                                                 {"premier_acces", false}}}));
  ASSERT_EQ(tirage["invitations_maj"].size(), 1u);
  EXPECT_EQ(tirage["invitations_maj"][0]["code"], "123456");
  EXPECT_EQ(tirage["invitations_maj"][0]["statut"], "consommee");
  // The consumed code stays consumed; the invitation made meanwhile is there.
  EXPECT_EQ(b.http("POST", "/api/wifi/rejoindre", {{"code", "123456"}}).objet()["erreur"],
            "Cette invitation a déjà été utilisée.");
  EXPECT_EQ(b.http("POST", "/api/wifi/rejoindre", {{"code", "654321"}}).code, 200);

  // Acknowledged: the main device's lists are taken as they come again.
  const auto encore = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
  b.commande("tirer_mutations_wifi", {{"acquitter_comptes", encore["position_comptes"]},
                                      {"acquitter_invitations", encore["position_invitations"]}});
  snapshot["comptes"][3]["actif"] = true;
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  EXPECT_EQ(b.http("GET", "/api/wifi/salt?identifiant=neuf").objet()["sel_hex"], "sel-c-neuf");
}

}  // namespace
