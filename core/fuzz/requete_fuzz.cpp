// Feeds raw bytes to the request reader, the router, the snapshot loader and the state-file
// reader: no socket. Three kinds of input, by their first byte:
//   '~'  the rest is a state file, merged into a state;
//   '#'  the rest is a snapshot from the main device, loaded, then served and pulled;
//   else a sequence of requests separated by "\0\n", all routed on one state in turn.
// Every reply must be well framed (status line, exactly the four header lines in order,
// Content-Length equal to the body, JSON bodies that read back as JSON), and the state must keep
// its limits; anything else traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commun/limites.hpp"
#include "wifi/donnees.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/http.hpp"
#include "wifi/routeur.hpp"

namespace {

using movara::wifi::json;

class FluxOctets final : public movara::wifi::Flux {
 public:
  explicit FluxOctets(std::string_view octets) : m_octets(octets) {}
  long recevoir(char* tampon, std::size_t taille) override {
    // Small and uneven chunks, as a network gives them.
    const std::size_t n = std::min({taille, m_octets.size() - m_position, std::size_t{1} + m_position % 97});
    for (std::size_t i = 0; i < n; ++i) tampon[i] = m_octets[m_position + i];
    m_position += n;
    return static_cast<long>(n);
  }
  void envoyer(std::string_view) override {}

 private:
  std::string_view m_octets;
  std::size_t m_position = 0;
};

void verifier(bool condition) {
  if (!condition) __builtin_trap();
}

// The reply as a phone's HTTP reader sees it.
void verifier_cadre(const std::string& reponse) {
  verifier(reponse.rfind("HTTP/1.1 ", 0) == 0);
  const auto fin_entete = reponse.find("\r\n\r\n");
  verifier(fin_entete != std::string::npos);
  const std::string_view entete = std::string_view(reponse).substr(0, fin_entete);
  const std::string_view corps = std::string_view(reponse).substr(fin_entete + 4);
  std::string_view lignes[6];
  std::size_t nombre = 0;
  for (std::size_t debut = 0; debut <= entete.size();) {
    const auto fin = entete.find("\r\n", debut);
    verifier(nombre < 5);
    lignes[nombre++] = entete.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut);
    if (fin == std::string_view::npos) break;
    debut = fin + 2;
  }
  verifier(nombre == 5);
  const std::string_view statut = lignes[0];
  verifier(statut.size() > 13 && statut[12] == ' ');
  for (std::size_t i = 9; i < 12; ++i) verifier(statut[i] >= '0' && statut[i] <= '9');
  verifier(lignes[1].starts_with("Content-Type: ") && lignes[1].size() > 14);
  verifier(lignes[2] == "Content-Length: " + std::to_string(corps.size()));
  verifier(lignes[3] == "Cache-Control: no-store");
  verifier(lignes[4] == "Connection: close");
  if (lignes[1] == "Content-Type: application/json; charset=utf-8") {
    verifier(!json::parse(corps, nullptr, false).is_discarded());
  }
}

void verifier_limites(const movara::wifi::EtatServeur& etat) {
  verifier(etat.applied_op_uuids.size() <= movara::limites::operations_appliquees_max);
  verifier(!etat.tombstones.is_array() || etat.tombstones.size() <= movara::limites::tombstones_max);
  verifier(!etat.mutations.is_array() || etat.mutations.size() == etat.generations_file.size());
}

movara::wifi::EtatServeur etat_initial() {
  movara::wifi::EtatServeur etat;
  etat.comptes = json::parse(
      R"([{"id":"c1","identifiant":"awa","role":"gestionnaire","actif":true,"pin_hash_hex":"p","premier_acces":true},
          {"id":"c2","identifiant":"lea","role":"Lecteur","actif":true,"pin_hash_hex":"q"}])");
  etat.invitations = json::parse(R"([{"code":"123456","collaborateur_id":"c1","statut":"active"}])");
  etat.tables["caisse"] = json::array();
  etat.tables["casse"] = "pas une liste";
  etat.tables_modules = {"caisse", "casse"};
  // The token "1" (its fingerprint kept) signs requests in as awa.
  etat.sessions = json::parse(
      R"([{"token":"6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b","compte_id":"c1","role":"gestionnaire","revoquee":false,"expire_le_ms":99999999999999,"derniere_activite_ms":1000}])");
  return etat;
}

movara::wifi::Requete requete_interne(std::string methode, std::string chemin) {
  movara::wifi::Requete requete;
  requete.methode = std::move(methode);
  requete.chemin = std::move(chemin);
  requete.jeton = "1";
  return requete;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
  static movara::wifi::ServicesServeur services = [] {
    movara::wifi::ServicesServeur s;
    s.maintenant = [] { return std::uint64_t{2000}; };
    s.aleatoire = [](unsigned char* octets, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) octets[i] = static_cast<unsigned char>(i);
      return true;
    };
    return s;
  }();
  const std::string_view entree(reinterpret_cast<const char*>(donnees), taille);
  movara::wifi::EtatServeur etat = etat_initial();
  movara::wifi::ValidationEtat validation;
  movara::wifi::Contexte contexte{etat, services, 2000, validation};

  if (entree.starts_with('~')) {
    movara::wifi::fusionner_etat(etat, entree.substr(1), 2000);
    verifier_limites(etat);
    return 0;
  }
  if (entree.starts_with('#')) {
    const auto snapshot = movara::wifi::lire_json_borne(entree.substr(1));
    if (!snapshot) return 0;
    movara::wifi::charger_snapshot(etat, *snapshot);
    verifier_limites(etat);
    verifier_cadre(movara::wifi::traiter(contexte, requete_interne("GET", "/api/wifi/snapshot")));
    verifier_cadre(movara::wifi::traiter(contexte, requete_interne("GET", "/api/wifi/info")));
    verifier(!movara::wifi::json_compact(movara::wifi::tirer_mutations(contexte)).empty());
    return 0;
  }

  // A sequence of requests on one state: a change, then a read of what it left, and so on.
  constexpr std::string_view separateur("\0\n", 2);
  std::string_view reste = entree;
  for (int n = 0; n < 8 && !reste.empty(); ++n) {
    const auto fin = reste.find(separateur);
    FluxOctets flux(reste.substr(0, fin));
    reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + separateur.size());
    auto requete = movara::wifi::lire_requete(flux);
    if (!requete) continue;
    if (n % 2 == 1) requete->objet = movara::wifi::corps_objet(requete->corps);  // read before the lock, as served
    verifier_cadre(movara::wifi::traiter(contexte, *requete));
    verifier_limites(etat);
  }
  return 0;
}
