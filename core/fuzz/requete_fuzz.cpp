// Feeds raw bytes to the request reader, the router and the state-file reader: no socket.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wifi/etat_fichier.hpp"
#include "wifi/http.hpp"
#include "wifi/routeur.hpp"

namespace {

class FluxOctets final : public movara::wifi::Flux {
 public:
  FluxOctets(const std::uint8_t* octets, std::size_t taille) : m_octets(octets), m_taille(taille) {}
  long recevoir(char* tampon, std::size_t taille) override {
    // Small and uneven chunks, as a network gives them.
    const std::size_t n = std::min({taille, m_taille - m_position, std::size_t{1} + m_position % 97});
    for (std::size_t i = 0; i < n; ++i) tampon[i] = static_cast<char>(m_octets[m_position + i]);
    m_position += n;
    return static_cast<long>(n);
  }
  void envoyer(std::string_view) override {}

 private:
  const std::uint8_t* m_octets;
  std::size_t m_taille;
  std::size_t m_position = 0;
};

movara::wifi::EtatServeur etat_initial() {
  movara::wifi::EtatServeur etat;
  etat.comptes = movara::wifi::json::parse(
      R"([{"id":"c1","identifiant":"awa","role":"gestionnaire","actif":true,"pin_hash_hex":"p","premier_acces":true}])");
  etat.invitations = movara::wifi::json::parse(R"([{"code":"123456","collaborateur_id":"c1","statut":"active"}])");
  etat.tables["caisse"] = movara::wifi::json::array();
  etat.tables["casse"] = "pas une liste";
  etat.sessions = movara::wifi::json::parse(
      R"([{"token":"6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b","compte_id":"c1","role":"gestionnaire","revoquee":false,"expire_le_ms":99999999999999,"derniere_activite_ms":1000}])");
  return etat;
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
  movara::wifi::EtatServeur etat = etat_initial();
  if (taille > 0 && donnees[0] == '~') {
    movara::wifi::fusionner_etat(etat, std::string_view(reinterpret_cast<const char*>(donnees) + 1, taille - 1), 2000);
    return 0;
  }
  FluxOctets flux(donnees, taille);
  const auto requete = movara::wifi::lire_requete(flux);
  if (!requete) return 0;
  static movara::wifi::ValidationEtat validation;
  movara::wifi::Contexte contexte{etat, services, 2000, validation};
  const std::string reponse = movara::wifi::traiter(contexte, *requete);
  if (reponse.rfind("HTTP/1.1 ", 0) != 0) __builtin_trap();
  return 0;
}
