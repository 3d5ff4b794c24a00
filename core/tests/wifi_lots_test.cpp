// Batches of changes over the LAN server: several records changed together (a payment: the
// invoice and its cash line), all or nothing, over real sockets.
#include <fstream>

#include "commun/limites.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

// libelle is set to the op_uuid so the tests can see which change is stored; extra fields such as
// base_version are merged at the top level.
json upsert(const std::string& op, const std::string& table, const std::string& id, json extra = json::object()) {
  json mutation{{"type", "upsert"}, {"table", table}, {"op_uuid", op}, {"record", {{"id", id}, {"libelle", op}}}};
  mutation.update(extra);
  return mutation;
}

json lot(const std::string& op, json parties) {
  // The batch carries its own table and op_uuid at the top level; an empty op_uuid gets the
  // incomplete-parameters error below.
  return json{{"type", "lot"}, {"op_uuid", op}, {"table", "tarifs_demenagement"}, {"mutations", std::move(parties)}};
}

// The invoice of the tests (here the price-list row r1, version 3) paid, and its new cash line.
json paiement(const std::string& op, std::uint64_t base = 3) {
  // The invoice part updates r1 from its stored version 3. The cash line uses base_version 0 for a
  // record not yet present and comes back at version 1.
  return lot(op, json::array({upsert(op + "-f", "tarifs_demenagement", "r1", {{"base_version", base}}),
                              upsert(op + "-c", "caisse", "c-" + op, {{"base_version", 0}})}));
}

class Lots : public ::testing::Test {
 protected:
  void SetUp() override {
    auto snapshot = snapshot_equipe();
    // Giving the first price-list row a known op_uuid lets the queued change's op_precedent be
    // checked.
    snapshot["tables"]["tarifs_demenagement"][0]["op_uuid"] = "op-maitre";
    b.demarrer(snapshot);
    // gest logs in with a password and acts as manager, awa is an operator and lea a reader, as
    // the role errors below show.
    gest = b.connecter("gest", "pin-gest", "mdp-gest");
    awa = b.connecter("awa", "pin-awa");
    lea = b.connecter("lea", "pin-lea");
  }
  ReponseHttp envoyer(const json& mutation, const std::string& jeton) {
    return b.http("POST", "/api/wifi/mutate", mutation, jeton);
  }
  json tables() { return b.http("GET", "/api/wifi/snapshot", nullptr, gest).objet()["tables"]; }
  Banc b;
  std::string gest, awa, lea;
};

TEST_F(Lots, AppliedTogetherQueuedOnceAndResentIdempotently) {
  const auto reponse = envoyer(paiement("p1"), awa);
  ASSERT_EQ(reponse.code, 200) << reponse.corps;
  const auto corps = reponse.objet();
  ASSERT_EQ(corps["records"].size(), 2u);
  // The invoice goes from version 3 to 4.
  EXPECT_EQ(corps["records"][0]["version_enregistrement"], 4);
  EXPECT_EQ(corps["records"][0]["op_uuid"], "p1-f");
  EXPECT_EQ(corps["records"][1]["version_enregistrement"], 1);
  const auto apres = tables();
  EXPECT_EQ(apres["tarifs_demenagement"][0]["libelle"], "p1-f");
  EXPECT_EQ(apres["caisse"][0]["id"], "c-p1");

  // Sent again (the reply was lost): nothing changes, and one part sent alone is known too.
  EXPECT_EQ(envoyer(paiement("p1"), awa).objet(),
            json({{"ok", true}, {"idempotent", true}, {"revision", corps["revision"]}}));
  // A part of an applied batch, sent alone with its own op_uuid, is also recognised as already
  // done.
  EXPECT_EQ(envoyer(upsert("p1-c", "caisse", "c-p1"), awa).objet()["idempotent"], true);

  // A snapshot pushed before the pull keeps both parts over the main device's copy.
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot_equipe().dump()}});
  // Replacing the snapshot reapplies the pending batch, so the cash line is still there.
  EXPECT_EQ(tables()["caisse"].size(), 1u);
  EXPECT_EQ(tables()["tarifs_demenagement"][0]["libelle"], "p1-f");

  // The batch is queued as one entry holding its parts, not as two separate changes.
  const auto file = b.commande("tirer_mutations_wifi")["mutations"];
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["type"], "lot");
  EXPECT_EQ(file[0]["op_uuid"], "p1");
  EXPECT_EQ(file[0]["utilisateur"], "Awa");
  ASSERT_EQ(file[0]["mutations"].size(), 2u);
  EXPECT_EQ(file[0]["mutations"][0]["op_precedent"], "op-maitre");
  EXPECT_EQ(file[0]["mutations"][0]["record"], corps["records"][0]);
  // A newly created record has no previous op_uuid, so the key is absent.
  EXPECT_FALSE(file[0]["mutations"][1].contains("op_precedent"));
  EXPECT_EQ(file[0]["mutations"][1]["table"], "caisse");
}

// Two phones pay the same invoice from the same version: the second batch is refused whole,
// with the invoice as it now stands, and its cash line never exists anywhere.
TEST_F(Lots, ConflictOnAnyPartAppliesNothing) {
  ASSERT_EQ(envoyer(paiement("p1"), awa).code, 200);
  const auto stocke = tables()["tarifs_demenagement"][0];
  // The conflicting invoice comes second: the cash line before it is not applied either.
  auto second = paiement("p2");
  // With the cash line first, the conflict on the second part still rejects the whole batch.
  std::swap(second["mutations"][0], second["mutations"][1]);
  const auto conflit = envoyer(second, gest);
  EXPECT_EQ(conflit.code, 409);
  EXPECT_EQ(conflit.objet()["conflit"], true);
  EXPECT_EQ(conflit.objet()["erreur"], "Conflit de version : cette fiche a été modifiée ailleurs.");
  // current is the row exactly as stored after p1.
  EXPECT_EQ(conflit.objet()["current"], stocke);
  const auto apres = tables();
  EXPECT_EQ(apres["caisse"].size(), 1u);
  EXPECT_EQ(apres["caisse"][0]["id"], "c-p1");
  const auto file = b.commande("tirer_mutations_wifi")["mutations"];
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["op_uuid"], "p1");
  // Refused, not applied: the same batch over the current version then goes through.
  EXPECT_EQ(envoyer(paiement("p2", 4), gest).code, 200);
}

TEST_F(Lots, RightsAndMalformedBatches) {
  // neuf(n) builds n upserts on caisse with ids k0, k1, … and op_uuids n0, n1, ….
  const auto neuf = [](int n) {
    json parties = json::array();
    for (int i = 0; i < n; ++i) parties.push_back(upsert("n" + std::to_string(i), "caisse", "k" + std::to_string(i)));
    return parties;
  };
  json imbrique = neuf(1);
  imbrique.push_back(lot("dedans", neuf(2)));
  json inconnue = neuf(1);
  inconnue.push_back(upsert("x", "comptes", "c-gest"));
  json double_fiche = neuf(1);
  // k0 is changed twice in the same batch under different op_uuids.
  double_fiche.push_back(upsert("autre", "caisse", "k0"));
  json double_op = neuf(1);
  // Reuses op_uuid n0 on a different record.
  double_op.push_back(upsert("n0", "caisse", "k9"));
  json suppression = neuf(1);
  suppression.push_back({{"type", "delete"}, {"table", "caisse"}, {"op_uuid", "d"}, {"id", "k5"}});
  json sans_record = neuf(1);
  sans_record.push_back({{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "s"}});
  struct Cas {
    json mutation;
    std::string jeton;
    int code;
    std::string erreur;
  };
  const std::string invalide = "Lot de modifications invalide : ";
  // Batches may hold from 2 up to lot_parties_max parts. The reader is refused for a valid batch,
  // so the role check applies before the shape checks.
  const std::vector<Cas> cas = {
      {lot("l1", neuf(2)), lea, 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {lot("l2", suppression), awa, 403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."},
      {lot("l3", json::array()), gest, 400, invalide + "de 2 à 8 modifications attendues."},
      {lot("l4", neuf(1)), gest, 400, invalide + "de 2 à 8 modifications attendues."},
      {lot("l5", neuf(limites::lot_parties_max + 1)), gest, 400, invalide + "de 2 à 8 modifications attendues."},
      {lot("l6", "pas une liste"), gest, 400, invalide + "de 2 à 8 modifications attendues."},
      {lot("l7", imbrique), gest, 400, invalide + "un lot ne peut pas contenir un autre lot."},
      {lot("l8", inconnue), gest, 400, "Table inconnue : modification refusée."},
      {lot("l9", double_fiche), gest, 400, invalide + "une même fiche y figure deux fois."},
      {lot("l10", double_op), gest, 400, invalide + "identifiants de modification en double."},
      {lot("l11", sans_record), gest, 400, "Enregistrement manquant."},
      {lot("", neuf(2)), gest, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {lot("l12", json::array({neuf(1)[0], "texte"})), gest, 400, invalide + "chaque modification doit être un objet."},
  };
  for (const auto& c : cas) {
    const auto reponse = envoyer(c.mutation, c.jeton);
    EXPECT_EQ(reponse.code, c.code) << c.mutation;
    EXPECT_EQ(reponse.objet()["erreur"], c.erreur) << c.mutation;
  }
  // None of the refused cases left a row or a queued change behind.
  EXPECT_EQ(tables()["caisse"], json::array());
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());
  // A manager's batch with a delete and eight parts is accepted.
  json complet = neuf(static_cast<int>(limites::lot_parties_max) - 1);
  complet.push_back({{"type", "delete"}, {"table", "tarifs_demenagement"}, {"op_uuid", "d1"}, {"id", "r1"}});
  ASSERT_EQ(envoyer(lot("l13", complet), gest).code, 200);
  EXPECT_EQ(tables()["tarifs_demenagement"], json::array());
  EXPECT_EQ(tables()["caisse"].size(), limites::lot_parties_max - 1);
}

TEST_F(Lots, FailedDiskWriteUndoesEveryPart) {
  const auto dossier = b.fichier_etat().parent_path();
  const auto ecarte = dossier.parent_path() / "ecarte";
  // The state directory is moved aside and a plain file is put at its path, so the write to disk
  // fails.
  fs::rename(dossier, ecarte);
  std::ofstream(dossier) << "x";
  const auto refus = envoyer(paiement("p1"), awa);
  EXPECT_EQ(refus.code, 500);
  const auto apres = tables();
  // The row is back to its original label, showing the invoice part was undone along with the cash
  // line.
  EXPECT_EQ(apres["tarifs_demenagement"][0]["libelle"], "Studio");
  EXPECT_EQ(apres["caisse"], json::array());
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"], json::array());

  // Removing the file and moving the directory back restores a writable state.
  fs::remove(dossier);
  fs::rename(ecarte, dossier);
  // Nothing of it was kept as applied: sent again, it goes through whole.
  ASSERT_EQ(envoyer(paiement("p1"), awa).code, 200);
  EXPECT_EQ(tables()["caisse"].size(), 1u);
}

TEST(LotsFichierEtat, QueuedBatchSurvivesRestart) {
  // The shared folder lets a second Banc reopen the state written by the first.
  auto dossier = std::make_shared<DossierTemporaire>();
  std::string jeton;
  {
    Banc b(true, dossier);
    b.demarrer();
    jeton = b.connecter("awa", "pin-awa");
    ASSERT_EQ(b.http("POST", "/api/wifi/mutate", paiement("p1"), jeton).code, 200);
  }
  Banc b(true, dossier);
  b.demarrer();
  // The applied op_uuids and the token both survive the restart.
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", paiement("p1"), jeton).objet()["idempotent"], true);
  const auto tables = b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["tables"];
  EXPECT_EQ(tables["caisse"][0]["id"], "c-p1");
  EXPECT_EQ(tables["tarifs_demenagement"][0]["version_enregistrement"], 4);
  const auto file = b.commande("tirer_mutations_wifi")["mutations"];
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["mutations"].size(), 2u);
}

}  // namespace
