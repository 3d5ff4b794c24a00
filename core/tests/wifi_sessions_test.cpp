/*
 * Drives the Wi-Fi session server through a Banc: first the fingerprint and text helpers, then the
 * HTTP routes for salt, login, snapshot, logout and invitation claim, checked against main-device
 * commands that list sessions, pull mutations, revoke sessions and replace the snapshot. Google
 * Test builds a new Sessions fixture for each test, so one test's sessions and pending mutations
 * never reach the next. The server keeps only the SHA-256 fingerprint of a bearer token, and that
 * fingerprint is never accepted as a token itself. Expiry is tested by moving b.heure forward
 * rather than by waiting.
 */
#include "wifi/empreinte.hpp"
#include "wifi/texte.hpp"
#include "wifi_banc.hpp"

using namespace banc;
using namespace movara;

namespace {

TEST(Empreinte, Sha256KnownVectorsAndComparison) {
  EXPECT_EQ(wifi::empreinte_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(wifi::empreinte_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(wifi::empreinte_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(wifi::empreinte_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Lengths around the padding boundary of one block.
  EXPECT_EQ(wifi::empreinte_hex(std::string(55, 'a')),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  // At 56 bytes, adding the 0x80 marker and the 8-byte length gives 65 bytes, one more than a
  // 64-byte block, so padding spills into a second block; 55 is the largest length that still fits
  // in one block.
  EXPECT_EQ(wifi::empreinte_hex(std::string(56, 'a')),
            "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  // At 64 bytes the data fills the first block alone, so the marker and length take up the whole
  // second block.
  EXPECT_EQ(wifi::empreinte_hex(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  // Three cases must all be refused: the last byte differs, the lengths differ, or an empty string
  // is compared with one byte.
  EXPECT_TRUE(wifi::egal_temps_constant("abc", "abc"));
  EXPECT_FALSE(wifi::egal_temps_constant("abc", "abd"));
  EXPECT_FALSE(wifi::egal_temps_constant("abc", "abcd"));
  EXPECT_FALSE(wifi::egal_temps_constant("", "a"));
}

// minuscules lowers É, Ñ and Œ as well as ASCII letters. premiers_caracteres counts characters,
// not bytes: "ééé" is 6 bytes in UTF-8, and 2 characters give "éé", 4 bytes, never half of a
// character. iso_utc takes milliseconds since the epoch and keeps them as the .789 fraction.
TEST(Textes, LowerCaseCutAndDates) {
  EXPECT_EQ(wifi::minuscules("ÉLODIE Ñ ŒUVRE Awa"), "élodie ñ œuvre awa");
  EXPECT_EQ(wifi::premiers_caracteres("ééé", 2), "éé");
  EXPECT_EQ(wifi::iso_utc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(wifi::iso_utc(1709210096789), "2024-02-29T12:34:56.789Z");
}

// SetUp runs demarrer before each test body, and b is the only state the tests share.
class Sessions : public ::testing::Test {
 protected:
  void SetUp() override { b.demarrer(); }
  Banc b;
};

TEST_F(Sessions, SaltLookup) {
  // The query has an unrelated x, then two identifiant values. The first, "%20GEST+", decodes to "
  // GEST ", and trimming and lower-casing turn it into gest. The reply carries gest's salt, so the
  // first value wins and awa is ignored.
  auto sel = b.http("GET", "/api/wifi/salt?x=1&identifiant=%20GEST+&identifiant=awa").objet();
  EXPECT_EQ(sel, json({{"ok", true}, {"sel_hex", "sel-c-gest"}, {"a_mot_de_passe", true}, {"premier_acces", false}}));
  EXPECT_EQ(b.http("GET", "/api/wifi/salt?identifiant=awa").objet()["a_mot_de_passe"], false);
  auto revoque = b.http("GET", "/api/wifi/salt?identifiant=old");
  // A revoked account gets 403 with its message, and a request with no identifiant gets 404.
  EXPECT_EQ(revoque.code, 403);
  EXPECT_EQ(revoque.objet()["erreur"], "Ce compte a été révoqué par le Propriétaire.");
  EXPECT_EQ(b.http("GET", "/api/wifi/salt").code, 404);
}

// Each case is one refusal path: no identifiant, a revoked account, a wrong or empty PIN, a
// missing password for an account that has one, and a first-access account sent without its new
// credentials, which gets 400.
TEST_F(Sessions, LoginRefusals) {
  struct Cas {
    json corps;
    int code;
    std::string erreur;
  };
  const std::vector<Cas> cas = {
      {json::object(), 401, "Identifiant introuvable sur l'appareil maître."},
      {{{"identifiant", "old"}, {"pin_hash_hex", "pin-old"}},
       403,
       "Ce compte collaborateur a été révoqué par le Propriétaire."},
      {{{"identifiant", "awa"}, {"pin_hash_hex", "pin-aw"}}, 401, "Code PIN incorrect."},
      {{{"identifiant", "awa"}, {"pin_hash_hex", ""}}, 401, "Code PIN incorrect."},
      {{{"identifiant", "gest"}, {"pin_hash_hex", "pin-gest"}}, 401, "Mot de passe incorrect."},
      {{{"identifiant", "neuf"}, {"pin_hash_hex", "pin-neuf"}, {"mot_de_passe_hash_hex", "mdp-neuf"}},
       400,
       "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau PIN "
       "à 6 chiffres."}};
  for (const auto& c : cas) {
    const auto reponse = b.http("POST", "/api/wifi/login", c.corps);
    EXPECT_EQ(reponse.code, c.code) << c.corps;
    EXPECT_EQ(reponse.objet()["erreur"], c.erreur);
  }
  // Nothing changed by the refusals.
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["comptes_maj"], nullptr);
  EXPECT_EQ(b.commande("etat_serveur_wifi")["sessions"], json::array());
}

TEST_F(Sessions, LoginGivesTokenKeepsOnlyItsFingerprint) {
  // " AWA " is trimmed and lower-cased before the lookup, and the 90-character device label is
  // stored cut to 80.
  const auto reponse = b.http(
      "POST", "/api/wifi/login",
      {{"identifiant", " AWA "}, {"pin_hash_hex", "pin-awa"}, {"device_label", std::string(90, 'e')}});
  ASSERT_EQ(reponse.code, 200);
  const auto corps = reponse.objet();
  const std::string jeton = corps["token"];
  // The token is 64 lowercase hex characters, and the account in the reply omits the PIN hash and
  // the salt.
  EXPECT_EQ(jeton.size(), 64u);
  EXPECT_EQ(jeton.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(corps["compte"].contains("pin_hash_hex"));
  EXPECT_FALSE(corps["compte"].contains("sel_hex"));
  EXPECT_EQ(corps["structure"]["nomOrganisme"], "Transports Kivu");
  // A second login for the same account gives a different token, which is why two sessions are
  // listed below.
  EXPECT_NE(b.connecter("awa", "pin-awa"), jeton);

  const auto statut = b.commande("etat_serveur_wifi");
  ASSERT_EQ(statut["sessions"].size(), 2u);
  // Index 0 is the first login's session: what it stores as token is the fingerprint of jeton. Its
  // expiry is login time plus 86,400,000 ms, which is 24 hours.
  const auto& session = statut["sessions"][0];
  EXPECT_EQ(session["token"], wifi::empreinte_hex(jeton));
  EXPECT_EQ(session["device_label"], std::string(80, 'e'));
  EXPECT_EQ(session["role"], "operateur");
  EXPECT_EQ(session["expire_le_ms"], debut_ms + 86'400'000);
  // The raw token appears nowhere in the status dump.
  EXPECT_EQ(statut.dump().find(jeton), std::string::npos);

  // The main device revokes with what it was shown.
  b.commande("revoquer_session_wifi", {{"token", session["token"]}});
  // Revoking by the fingerprint that was listed ends the session for the raw token and leaves one
  // session.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["erreur"],
            "Session révoquée par le Propriétaire.");
  EXPECT_EQ(b.commande("etat_serveur_wifi")["sessions"].size(), 1u);
}

TEST_F(Sessions, FirstAccessStoresNewCredentials) {
  const auto jeton = b.connecter(
      "neuf", "pin-neuf", "mdp-neuf",
      {{"nouveau_sel_hex", "sel2"}, {"nouveau_pin_hash_hex", "pin2"}, {"nouveau_mdp_hash_hex", "mdp2"}});
  EXPECT_FALSE(jeton.empty());
  // After a first-access login with new hashes, the salt route reports sel2 and premier_acces
  // false. The old PIN and password are refused with 401, and only pin2 and mdp2 sign in.
  EXPECT_EQ(b.http("GET", "/api/wifi/salt?identifiant=neuf").objet(),
            json({{"ok", true}, {"sel_hex", "sel2"}, {"a_mot_de_passe", true}, {"premier_acces", false}}));
  EXPECT_EQ(b.http("POST", "/api/wifi/login",
                   {{"identifiant", "neuf"}, {"pin_hash_hex", "pin-neuf"}, {"mot_de_passe_hash_hex", "mdp-neuf"}})
                .code,
            401);
  b.connecter("neuf", "pin2", "mdp2");
  const auto tirage = b.commande("tirer_mutations_wifi");
  const auto& comptes = tirage["comptes_maj"];
  // Only the account the server changed, and only its credentials.
  EXPECT_EQ(comptes, json::array({{{"id", "c-neuf"},
                                   {"identifiant", "neuf"},
                                   {"sel_hex", "sel2"},
                                   {"pin_hash_hex", "pin2"},
                                   {"mot_de_passe_hash_hex", "mdp2"},
                                   {"premier_acces", false}}}));
  // Pulling drains the queue, so a second pull finds no account changes.
  EXPECT_EQ(b.commande("tirer_mutations_wifi")["comptes_maj"], nullptr);
}

TEST_F(Sessions, SessionCheckErrorsAndExpiry) {
  // With no token the reply is "missing"; an unknown 64-character token gets 401.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot").objet()["erreur"], "Jeton de session manquant.");
  const auto inconnu = b.http("GET", "/api/wifi/snapshot", nullptr, std::string(64, 'a'));
  EXPECT_EQ(inconnu.code, 401);
  EXPECT_EQ(inconnu.objet()["erreur"], "Session inconnue ou expirée.");

  const auto jeton = b.connecter("awa", "pin-awa");
  *b.heure += 299'000;
  // 299,000 ms stays under the 300,000 ms idle limit, and this request also counts as activity.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
  *b.heure += 300'001;
  // 300,001 ms more with no request passes the 5-minute idle limit.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["erreur"],
            "Session expirée après 5 minutes d'inactivité.");
  // Once the expiry has been reported, later calls with the same token get the revocation message
  // instead.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["erreur"],
            "Session révoquée par le Propriétaire.");

  // In use every 4 minutes, still ended at 24 hours.
  const auto actif = b.connecter("awa", "pin-awa");
  const std::uint64_t debut = b.heure->load();
  // Requests come every 240,000 ms, under the idle limit. 86,400,000 / 240,000 = 360 steps, so the
  // last request lands exactly at debut + 24 h and is still accepted.
  while (b.heure->load() + 240'000 <= debut + 86'400'000) {
    *b.heure += 240'000;
    ASSERT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, actif).code, 200);
  }
  *b.heure = debut + 86'400'001;
  // One millisecond later the session ends on its maximum age. Only 1 ms has passed since the last
  // request, so the idle rule is not the cause.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, actif).objet()["erreur"],
            "Session expirée (durée maximale de 24 heures atteinte).");
}

TEST_F(Sessions, LostAccountEndsItsSessions) {
  const auto awa = b.connecter("awa", "pin-awa");
  const auto lea = b.connecter("lea", "pin-lea");
  auto snapshot = snapshot_equipe();
  snapshot["comptes"][1]["actif"] = false;  // awa deactivated
  snapshot["comptes"].erase(2);             // lea deleted
  // In the new snapshot, awa (index 1) is inactive and lea (index 2) is gone. Both sessions then
  // answer as revoked.
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, awa).objet()["erreur"],
            "Session révoquée par le Propriétaire.");
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, lea).objet()["erreur"],
            "Session révoquée par le Propriétaire.");
}

TEST_F(Sessions, AnAccountKeepsItsNewestSessionsOnly) {
  const auto lea = b.connecter("lea", "pin-lea");
  std::vector<std::string> jetons;
  // Seven logins for awa. The first two tokens are revoked and the newest five still work, so the
  // oldest sessions beyond five for one account are dropped.
  for (int i = 0; i < 7; ++i) jetons.push_back(b.connecter("awa", "pin-awa"));
  for (std::size_t i = 0; i < jetons.size(); ++i) {
    const auto reponse = b.http("GET", "/api/wifi/snapshot", nullptr, jetons[i]);
    if (i < 2) {
      EXPECT_EQ(reponse.code, 401) << i;
      EXPECT_EQ(reponse.objet()["erreur"], "Session révoquée par le Propriétaire.") << i;
    } else {
      EXPECT_EQ(reponse.code, 200) << i;
    }
  }
  // Another account's session is not counted with them.
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, lea).code, 200);
}

TEST_F(Sessions, LogoutAndUnknownLogout) {
  const auto jeton = b.connecter("awa", "pin-awa");
  // Logging out an unknown token still answers ok and ends nothing.
  EXPECT_EQ(b.http("POST", "/api/wifi/logout", nullptr, "inconnu").objet(), json({{"ok", true}}));
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
  // A fingerprint is no bearer: it neither signs in nor logs anyone out.
  const std::string empreinte = wifi::empreinte_hex(jeton);
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, empreinte).code, 401);
  b.http("POST", "/api/wifi/logout", nullptr, empreinte);
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).code, 200);
  EXPECT_EQ(b.http("POST", "/api/wifi/logout", nullptr, jeton).code, 200);
  EXPECT_EQ(b.http("GET", "/api/wifi/snapshot", nullptr, jeton).objet()["erreur"],
            "Session révoquée par le Propriétaire.");
}

TEST_F(Sessions, InvitationClaimAndDuplicateCodes) {
  // A claim with no body is answered as an unknown code.
  EXPECT_EQ(b.http("POST", "/api/wifi/rejoindre", nullptr).objet()["erreur"],
            "Code d'invitation introuvable sur l'appareil maître.");
  // The spaces around the code are trimmed. The claim returns the account with premier_acces true
  // and marks the invitation reservee for c-neuf.
  const auto claim = b.http("POST", "/api/wifi/rejoindre", {{"code", " 123456 "}, {"device_label", "x"}});
  EXPECT_EQ(claim.code, 200);
  EXPECT_EQ(claim.objet(), json({{"ok", true},
                                 {"identifiant", "neuf"},
                                 {"nom_complet", "Nom neuf"},
                                 {"role", "operateur"},
                                 {"premier_acces", true},
                                 {"a_mot_de_passe", true},
                                 {"sel_hex", "sel-c-neuf"}}));
  // Only the invitation the server changed, whole.
  auto invitations = b.commande("tirer_mutations_wifi")["invitations_maj"];
  ASSERT_EQ(invitations.size(), 1u);
  EXPECT_EQ(invitations[0]["statut"], "reservee");
  EXPECT_EQ(invitations[0]["collaborateur_id"], "c-neuf");

  // A first-access login that carries code_invite moves the invitation to consommee. A later claim
  // of the same code is refused as already used.
  b.connecter("neuf", "pin-neuf", "mdp-neuf",
              {{"code_invite", "123456"},
               {"nouveau_sel_hex", "s"},
               {"nouveau_pin_hash_hex", "p"},
               {"nouveau_mdp_hash_hex", "m"}});
  invitations = b.commande("tirer_mutations_wifi")["invitations_maj"];
  ASSERT_EQ(invitations.size(), 1u);
  EXPECT_EQ(invitations[0]["code"], "123456");
  EXPECT_EQ(invitations[0]["statut"], "consommee");
  EXPECT_EQ(b.http("POST", "/api/wifi/rejoindre", {{"code", "123456"}}).objet()["erreur"],
            "Cette invitation a déjà été utilisée.");
}

TEST_F(Sessions, InvitationRefusals) {
  auto snapshot = snapshot_equipe();
  // The codes are cancelled, expired 1 ms before debut_ms, for a revoked account, for an unknown
  // collaborateur_id with identifiant "LEA", and for one that matches no account.
  snapshot["invitations"] = {
      {{"code", "111111"}, {"statut", "annulee"}, {"collaborateur_id", "c-awa"}},
      {{"code", "222222"}, {"statut", "active"}, {"collaborateur_id", "c-awa"}, {"expire_le_ms", debut_ms - 1}},
      {{"code", "333333"}, {"statut", "active"}, {"collaborateur_id", "c-old"}},
      {{"code", "444444"}, {"statut", "active"}, {"collaborateur_id", "zz"}, {"identifiant", "LEA"}},
      {{"code", "555555"}, {"statut", "active"}, {"collaborateur_id", "zz"}, {"identifiant", "personne"}}};
  b.commande("maj_snapshot_wifi", {{"snapshotJson", snapshot.dump()}});
  const std::vector<std::tuple<std::string, int, std::string>> cas = {
      {"111111", 400, "Cette invitation a été annulée."},
      {"222222", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire."},
      {"333333", 403, "Ce compte collaborateur a été révoqué."},
      {"555555", 404, "Compte collaborateur associé introuvable."}};
  for (const auto& [code, statut, erreur] : cas) {
    const auto reponse = b.http("POST", "/api/wifi/rejoindre", {{"code", code}});
    EXPECT_EQ(reponse.code, statut) << code;
    EXPECT_EQ(reponse.objet()["erreur"], erreur) << code;
  }
  // When collaborateur_id matches nothing, the identifiant is used, lower-cased, so 444444
  // resolves to lea.
  EXPECT_EQ(b.http("POST", "/api/wifi/rejoindre", {{"code", "444444"}}).objet()["identifiant"], "lea");
  const auto changees = b.commande("tirer_mutations_wifi")["invitations_maj"];
  // Only two invitations changed: 222222, marked expiree when it was checked, and 444444, now
  // reservee, in the order they changed. The cancelled, revoked-account and unmatched codes stay
  // as they were.
  ASSERT_EQ(changees.size(), 2u);
  EXPECT_EQ(changees[0]["code"], "222222");
  EXPECT_EQ(changees[0]["statut"], "expiree");
  EXPECT_EQ(changees[1]["statut"], "reservee");
}

}  // namespace
