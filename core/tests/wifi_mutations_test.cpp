/*
 * Exercises the Wi-Fi server's change endpoint and snapshot command through the bench. Phones POST
 * upserts and deletes to /api/wifi/mutate with a session token. The server versions each record,
 * refuses conflicts and bad input, and queues each accepted change. The main device drains that
 * queue with "tirer_mutations_wifi" and pushes its own store with "maj_snapshot_wifi". The server
 * replays the changes not yet acknowledged over each push before serving /api/wifi/snapshot. Each
 * test starts from a fresh fixture with three sessions, so revisions and record counts are counted
 * from that start.
 */
#include <limits>

#include "commun/limites.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

// The record's libelle is set to the op_uuid, so a later read shows which change wrote it. Extra
// fields are merged at the top level of the mutation.
json upsert(const std::string& op, const std::string& id, json extra = json::object(),
            const std::string& table = "tarifs_demenagement") {
  json mutation{{"type", "upsert"}, {"table", table}, {"op_uuid", op}, {"record", {{"id", id}, {"libelle", op}}}};
  // update replaces whole top-level keys, so an extra "record" replaces the default record rather
  // than merging into it (SameChangeTwiceIsIdempotent relies on this).
  mutation.update(extra);
  return mutation;
}

// Unlike an upsert, a delete carries the id at the top level and has no record.
json supprimer(const std::string& op, const std::string& id) {
  return json{{"type", "delete"}, {"table", "tarifs_demenagement"}, {"op_uuid", op}, {"id", id}};
}

class Mutations : public ::testing::Test {
 protected:
  // The server must be started before any login. Only gest logs in with a password as well as a
  // PIN; the role errors below show lea as a reader and awa as an operator.
  void SetUp() override {
    b.demarrer();
    gest = b.connecter("gest", "pin-gest", "mdp-gest");
    awa = b.connecter("awa", "pin-awa");
    lea = b.connecter("lea", "pin-lea");
  }
  ReponseHttp envoyer(const json& mutation, const std::string& jeton) {
    return b.http("POST", "/api/wifi/mutate", mutation, jeton);
  }
  // Reads as gest, whose session is not revoked in most of these tests.
  json tables() { return b.http("GET", "/api/wifi/snapshot", nullptr, gest).objet()["tables"]; }
  Banc b;
  std::string gest, awa, lea;
};

// Worked rule: r1 sent with base_version 3 is stored at 4 (base + 1). A second send still based on
// 3 is refused with 409. The reply carries the stored record and the revision from the first
// answer, which shows the refusal did not raise it.
TEST_F(Mutations, VersionConflictBetweenTwoDevices) {
  const auto premiere = envoyer(upsert("u1", "r1", {{"base_version", 3}}), gest);
  ASSERT_EQ(premiere.code, 200);
  const auto stocke = premiere.objet()["record"];
  EXPECT_EQ(stocke["version_enregistrement"], 4);
  EXPECT_EQ(stocke["cree_le"], "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(stocke["modifie_le"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(stocke["op_uuid"], "u1");
  EXPECT_EQ(stocke["est_formation"], false);

  const auto conflit = envoyer(upsert("u2", "r1", {{"base_version", 3}}), awa);
  EXPECT_EQ(conflit.code, 409);
  EXPECT_NE(conflit.entete.find("HTTP/1.1 409 Conflict"), std::string::npos);
  EXPECT_EQ(conflit.objet(), json({{"ok", false},
                                   {"conflit", true},
                                   {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                   {"current", stocke},
                                   {"revision", premiere.objet()["revision"]}}));

  // Forced: max(current, base) + 1.
  EXPECT_EQ(envoyer(upsert("u3", "r1", {{"base_version", 2}, {"force", true}}), awa)
                .objet()["record"]["version_enregistrement"],
            5);
  // A base above the current version is not a conflict: current 5, base 9, stored 10.
  EXPECT_EQ(envoyer(upsert("u4", "r1", {{"base_version", 9}}), awa).objet()["record"]["version_enregistrement"], 10);
  // A new id sent without base_version starts at version 1.
  EXPECT_EQ(envoyer(upsert("u5", "neuf"), awa).objet()["record"]["version_enregistrement"], 1);
}

// Replaying op_uuid u1 with a different libelle stores nothing new. The reply repeats the first
// revision, and exactly one change is queued.
TEST_F(Mutations, SameChangeTwiceIsIdempotent) {
  const auto premiere = envoyer(upsert("u1", "r9"), awa).objet();
  const auto seconde = envoyer(upsert("u1", "r9", {{"record", {{"id", "r9"}, {"libelle", "autre"}}}}), awa);
  EXPECT_EQ(seconde.objet(), json({{"ok", true}, {"idempotent", true}, {"revision", premiere["revision"]}}));
  // Index 1 because the new r9 is appended after the fixture's existing record.
  EXPECT_EQ(tables()["tarifs_demenagement"][1]["libelle"], "u1");
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["mutations"].size(), 1u);
}

TEST_F(Mutations, LengthsAndVersionAtTheirLimits) {
  // Strings of exactly the maximum length; one more character must fail.
  const std::string op_max(limites::op_uuid_max, 'o');
  const std::string table_max(limites::nom_table_max, 't');
  EXPECT_EQ(envoyer(upsert(op_max, "l1"), gest).code, 200);
  // A name at the limit passes the length check; the table is then refused for not being a
  // module table of the main device's snapshot.
  EXPECT_EQ(envoyer(upsert("l0", "l0", json::object(), table_max), gest).objet()["erreur"],
            "Table inconnue : modification refusée.");
  // The error text states 64 characters as the limit.
  const auto op_long = envoyer(upsert(op_max + "o", "l2"), gest);
  EXPECT_EQ(op_long.code, 400);
  EXPECT_EQ(op_long.objet()["erreur"], "Identifiant de modification trop long (64 caractères au plus).");
  const auto table_longue = envoyer(upsert("l3", "l3", json::object(), table_max + "t"), gest);
  EXPECT_EQ(table_longue.code, 400);
  EXPECT_EQ(table_longue.objet()["erreur"], "Nom de table trop long (64 caractères au plus).");

  // A base_version at the top of 64 bits neither wraps the version to 0 nor goes past the
  // interface's exact numbers.
  const auto haute = envoyer(upsert("v1", "r1", {{"base_version", std::numeric_limits<std::uint64_t>::max()}}), gest);
  ASSERT_EQ(haute.code, 200);
  EXPECT_EQ(haute.objet()["record"]["version_enregistrement"], limites::version_max);
  // At the ceiling a further upsert keeps version_max rather than exceeding it.
  EXPECT_EQ(envoyer(upsert("v2", "r1", {{"base_version", limites::version_max}}), gest)
                .objet()["record"]["version_enregistrement"],
            limites::version_max);
}

TEST_F(Mutations, RolesAndMalformedChanges) {
  struct Cas {
    json mutation;
    std::string jeton;
    int code;
    std::string erreur;
  };
  // The role cases come first, so a reader is refused before its mutation is examined. The
  // operator is refused only for deletes.
  const std::vector<Cas> cas = {
      {supprimer("d1", "r1"), lea, 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {upsert("d2", "r1"), lea, 403, "Rôle Lecteur : accès strictement en lecture seule."},
      {supprimer("d3", "r1"), awa, 403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire."},
      {{{"type", "upsert"}, {"op_uuid", "x"}}, awa, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {{{"type", "upsert"}, {"table", "t"}}, awa, 400, "Paramètres de mutation incomplets (table/op_uuid)."},
      {{{"type", "rename"}, {"table", "t"}, {"op_uuid", "x"}}, awa, 400, "Type de mutation inconnu."},
      // Only the module tables the main device's snapshot declares.
      {upsert("x", "r1", json::object(), "pirate"), awa, 400, "Table inconnue : modification refusée."},
      {{{"type", "delete"}, {"table", "comptes"}, {"op_uuid", "x"}, {"id", "c-gest"}},
       gest,
       400,
       "Table inconnue : modification refusée."},
      {{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "x"}, {"record", "r"}},
       awa,
       400,
       "Enregistrement manquant."},
      {{{"type", "upsert"}, {"table", "caisse"}, {"op_uuid", "x"}, {"record", {{"id", ""}}}},
       awa,
       400,
       "Identifiant d'enregistrement manquant."},
      {{{"type", "delete"}, {"table", "caisse"}, {"op_uuid", "x"}, {"id", 5}},
       gest,
       400,
       "Identifiant à supprimer manquant."}};
  // Streaming the mutation into each expectation names the failing case.
  for (const auto& c : cas) {
    const auto reponse = envoyer(c.mutation, c.jeton);
    EXPECT_EQ(reponse.code, c.code) << c.mutation;
    EXPECT_EQ(reponse.objet()["erreur"], c.erreur) << c.mutation;
  }
  // No token at all gives 401 before any mutation parsing.
  EXPECT_EQ(b.http("POST", "/api/wifi/mutate", nullptr).code, 401);
  // None of the refused changes was queued. The revision still shows the starting value 2, the
  // same value SnapshotCommandRefusesInvalidText sees.
  const auto tirage = b.commande("tirer_mutations_wifi");
  EXPECT_EQ(tirage["mutations"], json::array());
  EXPECT_EQ(tirage["revision"], 2);
}

// A delete of an id that does not exist is still accepted. It raises the revision to 3, leaves a
// tombstone and is queued, so two deletes give two tombstones.
TEST_F(Mutations, DeletesTombstonesAndResurrection) {
  const auto suppression = envoyer(supprimer("d1", "absent"), gest);
  EXPECT_EQ(suppression.objet(), json({{"ok", true}, {"revision", 3}}));
  ASSERT_EQ(envoyer(supprimer("d2", "r1"), gest).code, 200);
  auto snapshot = b.http("GET", "/api/wifi/snapshot", nullptr, gest).objet();
  EXPECT_EQ(snapshot["tables"]["tarifs_demenagement"], json::array());
  ASSERT_EQ(snapshot["tombstones"].size(), 2u);
  EXPECT_EQ(snapshot["tombstones"][1], json({{"table", "tarifs_demenagement"},
                                             {"id", "r1"},
                                             {"deleted_at", "2023-11-14T22:13:20.000Z"},
                                             {"deleted_by", "gest"}}));
  // The account in a snapshot reply never exposes its PIN hash.
  EXPECT_FALSE(snapshot["compte"].contains("pin_hash_hex"));

  // Writing r1 again after its delete removes its tombstone, and the record restarts at version 1.
  ASSERT_EQ(envoyer(upsert("u1", "r1"), awa).code, 200);
  snapshot = b.http("GET", "/api/wifi/snapshot", nullptr, gest).objet();
  EXPECT_EQ(snapshot["tombstones"].size(), 1u);
  EXPECT_EQ(snapshot["tables"]["tarifs_demenagement"][0]["version_enregistrement"], 1);

  // All three changes are queued in arrival order, delete of "absent" first with position 1. Each
  // change carries the user recorded for the sending session.
  const auto file = b.commande("tirer_mutations_wifi")["mutations"];
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0], json({{"op_uuid", "d1"},
                           {"type", "delete"},
                           {"table", "tarifs_demenagement"},
                           {"id", "absent"},
                           {"utilisateur", "gest"},
                           {"position", 1}}));
  EXPECT_EQ(file[2]["utilisateur"], "Awa");
  EXPECT_EQ(file[2]["record"]["id"], "r1");
  // A second pull with no arguments returns nothing, so the first pull left nothing pending. With
  // no account or invitation changes, those fields are null, and the three fixture sessions are
  // still listed.
  const auto vide = b.commande("tirer_mutations_wifi");
  EXPECT_EQ(vide["mutations"], json::array());
  EXPECT_EQ(vide["comptes_maj"], nullptr);
  EXPECT_EQ(vide["invitations_maj"], nullptr);
  EXPECT_EQ(vide["sessions"].size(), 3u);
}

TEST_F(Mutations, SnapshotBeforePullReplaysTheQueue) {
  // Three changes queued and not pulled: a new caisse record, an edit of r1 and then its delete.
  envoyer(upsert("u1", "nouvelle", json::object(), "caisse"), awa);
  envoyer(upsert("u2", "r1", {{"base_version", 3}}), gest);
  envoyer(supprimer("d1", "r1"), gest);
  // A table the snapshot does not declare is refused, and never served to the phones.
  EXPECT_EQ(envoyer(upsert("u3", "dans-table-absente", json::object(), "stocks"), gest).code, 400);
  // The full push is the fixture's store. Replaying the queue over it restores "nouvelle" and
  // deletes r1 again, which leaves tarifs_demenagement empty.
  const auto maj = b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot_equipe().dump()}});
  EXPECT_EQ(maj["ok"], true);
  const auto apres = tables();
  EXPECT_EQ(apres["caisse"][0]["id"], "nouvelle");
  EXPECT_EQ(apres["tarifs_demenagement"], json::array());
  EXPECT_FALSE(apres.contains("stocks"));
  // A partial snapshot declares the tables it names: a phone may then change them.
  auto partiel = snapshot_equipe();
  partiel["tables"] = {{"stocks", json::array()}};
  partiel["tables_partielles"] = true;
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  EXPECT_EQ(envoyer(upsert("u4", "carton", json::object(), "stocks"), gest).code, 200);
  EXPECT_EQ(envoyer(upsert("u5", "r9", json::object(), "caisse"), gest).code, 200);
}

// A first access not yet acknowledged keeps its credentials over the main device's pushes, which
// still decide everything else: an account added or revoked there counts at once.
TEST_F(Mutations, UnacknowledgedCredentialsStayUnderTheMainDeviceAccounts) {
  // The extra fields make this a first access that sets new credentials (salt "s", hashes "p" and
  // "m"), which stay unacknowledged.
  const auto neuf = b.connecter(
      "neuf", "pin-neuf", "mdp-neuf",
      {{"nouveau_sel_hex", "s"}, {"nouveau_pin_hash_hex", "p"}, {"nouveau_mdp_hash_hex", "m"}});
  auto snapshot = snapshot_equipe();
  // An account added by the main device is usable at once through the salt endpoint.
  snapshot["comptes"].push_back(compte("c-ajout", "ajout", "operateur", "pin-ajout"));
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  EXPECT_EQ(b.http("GET", "/api/wifi/salt?identifiant=ajout").code, 200);
  // The push did not replace neuf's pending salt with the snapshot's.
  EXPECT_EQ(b.http("GET", "/api/wifi/salt?identifiant=neuf").objet()["sel_hex"], "s");
  EXPECT_FALSE(b.connecter("neuf", "p", "m").empty());
  // Index 3 is the entry whose deactivation revokes neuf's session, as the next check shows.
  snapshot["comptes"][3]["actif"] = false;
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, neuf).objet()["erreur"],
            "Session révoquée par le Propriétaire.");
  // The pending credentials are handed over in comptes_maj by this pull, which has no
  // acknowledgement.
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["comptes_maj"][0]["pin_hash_hex"], "p");
  // Handed over once (no acknowledgement): the main device's list alone from then on.
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot_equipe().dump()}});
  // After that hand-over, the next push's own salt for neuf wins.
  EXPECT_EQ(b.http("GET", "/api/wifi/salt?identifiant=neuf").objet()["sel_hex"], "sel-c-neuf");
}

// Each queued change names the op_uuid of the record it replaced in the server's copy (never the
// phone's claim), so that the main device applies it only over that same record.
TEST_F(Mutations, QueuedChangesNameTheRecordTheyReplaced) {
  // The server's copy of r1 is given op_uuid "op-maitre" before any phone change.
  auto snapshot = snapshot_equipe();
  snapshot["tables"]["tarifs_demenagement"][0]["op_uuid"] = "op-maitre";
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  // The phone's op_precedent claim is ignored: the queue records "op-maitre" for u1.
  ASSERT_EQ(envoyer(upsert("u1", "r1", {{"op_precedent", "pris-au-telephone"}}), awa).code, 200);
  ASSERT_EQ(envoyer(upsert("u2", "r1"), awa).code, 200);
  ASSERT_EQ(envoyer(upsert("n1", "nouveau"), awa).code, 200);
  ASSERT_EQ(envoyer(supprimer("d1", "r1"), gest).code, 200);
  ASSERT_EQ(envoyer(supprimer("d2", "absent"), gest).code, 200);
  // m.value(..., json()) yields null when a change has no op_precedent, so null stands for absent
  // as well as null.
  std::vector<std::pair<std::string, json>> vus;
  const auto tirage = b.commande("tirer_mutations_wifi");
  for (const auto& m : tirage["mutations"]) {
    vus.emplace_back(m["op_uuid"], m.value("op_precedent", json()));
  }
  // u2 replaced u1 and d1 replaced u2. The new record n1 and the delete of an absent id replaced
  // nothing.
  EXPECT_EQ(vus, (std::vector<std::pair<std::string, json>>{
                     {"u1", "op-maitre"}, {"u2", "u1"}, {"n1", nullptr}, {"d1", "u2"}, {"d2", nullptr}}));
}

TEST_F(Mutations, SnapshotCommandRefusesInvalidText) {
  // The command is called through b.table->executer, so the failure result can be inspected.
  auto resultat = b.table->executer("maj_snapshot_wifi", {{"snapshotJson", "{pas json"}});
  ASSERT_FALSE(resultat.ok());
  // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
  EXPECT_EQ(resultat.erreur().rfind("Snapshot JSON invalide : ", 0), 0u) << resultat.erreur();
  // One hundred nested brackets form valid JSON, yet the command still refuses them.
  auto profond = b.table->executer("maj_snapshot_wifi",
                                   {{"snapshotJson", std::string(100, '[') + std::string(100, ']')}});
  EXPECT_FALSE(profond.ok());
  // Neither refusal changed the store: the revision is still the starting 2.
  EXPECT_EQ(b.commande("etat_serveur_wifi")["revision"], 2);
}

}  // namespace

TEST_F(Mutations, SnapshotAskedWithTheShownRevisionAnswersUnchanged) {
  const auto entier = b.http("GET", "/api/wifi/snapshot", nullptr, gest);
  ASSERT_EQ(entier.code, 200);
  // The revision of the full reply is the one the short form is asked for.
  const auto revision = entier.objet()["revision"].get<std::uint64_t>();
  const std::string avec = "/api/wifi/snapshot?revision=" + std::to_string(revision);

  const auto court = b.http("GET", avec, nullptr, gest);
  EXPECT_EQ(court.code, 200);
  // The short reply is compared byte for byte, key order included.
  EXPECT_EQ(court.corps, "{\"inchange\":true,\"ok\":true,\"revision\":" + std::to_string(revision) + "}");
  EXPECT_NE(court.entete.find("Content-Type: application/json; charset=utf-8"), std::string::npos);
  // Without the parameter the whole reply, byte for byte as before.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, gest).corps, entier.corps);
  // A session that was never sent this revision gets it whole first.
  EXPECT_TRUE(b.http("GET", avec, nullptr, awa).objet().contains("tables"));
  EXPECT_EQ(b.http("GET", avec, nullptr, awa).objet().value("inchange", false), true);

  // Anything but the current revision, written as a plain decimal number, gets the whole reply.
  const std::string n = std::to_string(revision);
  // Off by one either way, a sign, trailing text, empty, non-numeric and a value past 64 bits all
  // fall back to the whole reply.
  for (const std::string& requete : std::vector<std::string>{std::to_string(revision - 1), std::to_string(revision + 1),
                                                             "+" + n, n + "x", "", "abc", "99999999999999999999999"}) {
    const auto reponse = b.http("GET", "/api/wifi/snapshot?revision=" + requete, nullptr, gest);
    EXPECT_EQ(reponse.corps, entier.corps) << requete;
  }
  // Other query parameters do not prevent the short answer.
  EXPECT_EQ(b.http("GET", avec + "&autre=1", nullptr, gest).objet().value("inchange", false), true);

  // A change accepted from a phone, then the main device's push: each time the whole new store.
  ASSERT_EQ(envoyer(upsert("u-rev", "r-rev"), awa).code, 200);
  // The old revision no longer matches after the accepted change, so the whole store comes back
  // with two records.
  auto apres = b.http("GET", avec, nullptr, gest).objet();
  EXPECT_GT(apres["revision"].get<std::uint64_t>(), revision);
  EXPECT_EQ(apres["tables"]["tarifs_demenagement"].size(), 2u);
  const auto rev_mutation = apres["revision"].get<std::uint64_t>();
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot_equipe().dump()}});
  apres = b.http("GET", "/api/wifi/snapshot?revision=" + std::to_string(rev_mutation), nullptr, gest).objet();
  // A push raises the revision by exactly one.
  EXPECT_EQ(apres["revision"], rev_mutation + 1);
  EXPECT_TRUE(apres.contains("tables"));

  // The session check comes first: a revoked device is refused, whatever it asks.
  const auto courante = std::to_string(apres["revision"].get<std::uint64_t>());
  // Once gest's session is revoked, even the current revision is answered 401 with the revocation
  // message, and a request with no token is also refused.
  b.commande("revoquer_session_wifi", {{"token", gest}});
  const auto refus = b.http("GET", "/api/wifi/snapshot?revision=" + courante, nullptr, gest);
  EXPECT_EQ(refus.code, 401);
  EXPECT_EQ(refus.objet()["erreur"], "Session révoquée par le Propriétaire.");
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot?revision=" + courante, nullptr, "").code, 401);
}

TEST_F(Mutations, PartialSnapshotReplacesOnlyTheTablesItHolds) {
  // A phone change left in the queue, to be kept across the partial push.
  ASSERT_EQ(envoyer(upsert("u-part", "r-part"), awa).code, 200);
  auto partiel = snapshot_equipe();
  // The partial store holds only caisse, with one record k1.
  partiel["tables"] = {{"caisse", json::array({{{"id", "k1"}}})}};
  partiel["tables_partielles"] = true;
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  auto copie = tables();
  EXPECT_EQ(copie["caisse"], json::array({{{"id", "k1"}}}));
  // The table it does not hold is kept, with the change not yet pulled once.
  std::vector<std::string> ids;
  for (const auto& e : copie["tarifs_demenagement"]) ids.push_back(e["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"r1", "r-part"}));

  // Without the flag a snapshot is the whole store, as always: only the queued change is left there.
  partiel.erase("tables_partielles");
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  copie = tables();
  ASSERT_EQ(copie["tarifs_demenagement"].size(), 1u);
  EXPECT_EQ(copie["tarifs_demenagement"][0]["id"], "r-part");
}

TEST_F(Mutations, PerRecordSnapshotChangesRecordsUnderTheQueuedChanges) {
  // Turns each record into "id=libelle", with "?" for a missing id, so the order and content
  // compare as one list.
  auto ids = [](const json& liste) {
    std::vector<std::string> resultat;
    for (const auto& e : liste) resultat.push_back(e.value("id", "?") + "=" + e.value("libelle", ""));
    return resultat;
  };
  ASSERT_EQ(b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot_equipe().dump()}}).value("ok", false), true);
  // Queued and not yet pulled: an edit and a delete from phones.
  ASSERT_EQ(envoyer(upsert("u-tel", "r-tel"), awa).code, 200);
  ASSERT_EQ(envoyer(upsert("u-del", "r-del"), awa).code, 200);
  ASSERT_EQ(envoyer(supprimer("d-del", "r-del"), gest).code, 200);
  // The phones' copy is served (and kept serialised) before the load.
  EXPECT_EQ(ids(tables()["tarifs_demenagement"]), (std::vector<std::string>{"r1=Studio", "r-tel=u-tel"}));

  auto partiel = snapshot_equipe();
  partiel.erase("tables");
  partiel["tables_partielles"] = true;
  // Per-record changes: ecrits are written over or appended by id, supprimes are removed by id.
  // Entries that are not objects or lack a string id, and supprimes that are not non-empty
  // strings, are passed over.
  partiel["enregistrements_partiels"] = {
      {"tarifs_demenagement",
       {{"ecrits", json::array({{{"id", "r1"}, {"libelle", "T2"}},
                                {{"id", "r-tel"}, {"libelle", "version du maître"}},
                                {{"id", "r-del"}, {"libelle", "revenu"}},
                                {{"id", "r-neuf"}, {"libelle", "Villa"}},
                                42,
                                {{"id", 7}},
                                {{"libelle", "sans id"}}})},
        {"supprimes", json::array({"absent", 3, ""})}}},
      {"caisse_demenagement", {{"ecrits", json::array({{{"id", "k1"}}})}, {"supprimes", json::array()}}},
      {"materiel_demenagement", {{"ecrits", "pas une liste"}, {"supprimes", {{"id", "x"}}}}},
      {"factures_demenagement", 5}};
  ASSERT_EQ(b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}}).value("ok", false), true);
  auto copie = tables();
  // Written or appended, then the queue replayed over it: the phone's edit and delete still win.
  EXPECT_EQ(ids(copie["tarifs_demenagement"]), (std::vector<std::string>{"r1=T2", "r-tel=u-tel", "r-neuf=Villa"}));
  EXPECT_EQ(copie["caisse_demenagement"], json::array({{{"id", "k1"}}}));
  // A malformed ecrits leaves its table as an empty array, while a table given a non-object entry
  // is not created.
  EXPECT_EQ(copie["materiel_demenagement"], json::array());
  EXPECT_FALSE(copie.contains("factures_demenagement"));

  // Once the main device has pulled and acknowledged, its own versions stay.
  const auto tirage = b.commande("tirer_mutations_wifi", {{"acquitter", 0}});
  ASSERT_EQ(tirage["mutations"].size(), 3u);
  b.commande("tirer_mutations_wifi", {{"acquitter", tirage["position"]}});
  partiel["enregistrements_partiels"] = {
      {"tarifs_demenagement",
       {{"ecrits", json::array({{{"id", "r-tel"}, {"libelle", "version du maître"}}})},
        {"supprimes", json::array({"r1"})}}}};
  // With the queue empty, the main device's r-tel version and its delete of r1 now stand.
  b.commande("maj_snapshot_wifi", {{"snapshotJson", partiel.dump()}});
  EXPECT_EQ(ids(tables()["tarifs_demenagement"]),
            (std::vector<std::string>{"r-tel=version du maître", "r-neuf=Villa"}));

  // A whole snapshot carries the changes onto its own tables.
  auto entier = snapshot_equipe();
  // Without tables_partielles the tables are replaced first, so r-tel and r-neuf vanish. Then r2
  // is appended after the fixture's r1.
  entier["enregistrements_partiels"] = {
      {"tarifs_demenagement", {{"ecrits", json::array({{{"id", "r2"}, {"libelle", "Duplex"}}})}}}};
  b.commande("maj_snapshot_wifi", {{"snapshotJson", entier.dump()}});
  EXPECT_EQ(ids(tables()["tarifs_demenagement"]), (std::vector<std::string>{"r1=Studio", "r2=Duplex"}));
}
