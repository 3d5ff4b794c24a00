#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Reading requests and writing replies of the LAN server, on bytes: the socket layer only
// moves them, so tests and the fuzzer drive this without any network.
namespace movara::wifi {

using json = nlohmann::json;

struct Requete {
  std::string methode;  // upper case
  std::string chemin;   // percent-decoded
  std::string requete;  // raw text after the first "?"
  std::string jeton;    // bearer token, empty when absent
  std::uint64_t longueur_declaree = 0;
  std::string corps;
  std::string source;  // the peer's address; empty when unknown (tests, fuzzer)
  // The body read as JSON before the server-state lock is taken.
  mutable std::optional<json> objet;
};

// A POST body as an object: the one read before the lock (no copy), else read now into the
// request's own member.
const json& objet_corps(const Requete& requete);

struct Reponse {
  int code = 200;
  std::string type;
  std::string corps;
  // Further parts of the body after `corps`: shared and never changed once made (the large
  // parts of a snapshot), so a reply costs no copy of them under the server-state lock.
  std::vector<std::shared_ptr<const std::string>> suite;

  std::size_t taille_corps() const;
};

// Where request bytes come from and reply bytes go: a connection, or a buffer in tests.
class Flux {
 public:
  virtual ~Flux() = default;
  // Up to `taille` bytes; 0 when the peer closed, negative on an error or a time-out.
  virtual long recevoir(char* tampon, std::size_t taille) = 0;
  // Errors while replying are ignored by the server.
  virtual void envoyer(std::string_view octets) = 0;
  // The parts of one reply in order; a connection sends them in one gathered write.
  virtual void envoyer_parties(const std::vector<std::string_view>& parties) {
    for (const auto partie : parties) {
      if (!partie.empty()) envoyer(partie);
    }
  }
};

// Reads one request: the header section (at most 64 KiB, chunks of 4096 bytes) and the body
// up to its declared length. nullopt: close the connection without a reply.
std::optional<Requete> lire_requete(Flux& flux);
// The same in two steps, so that the server decides between them whether the body is read:
// the header section (the bytes that came with it are kept in `corps`), then the rest of the
// body up to the declared length.
std::optional<Requete> lire_entete_requete(Flux& flux);
void lire_corps(Flux& flux, Requete& requete);

// The header section without its blank line; nullopt when the request line has fewer than two words.
std::optional<Requete> analyser_entete(std::string_view entete);

// Decimal with an optional "+"; anything else, or more than 64 bits, gives 0.
std::uint64_t lire_longueur(std::string_view valeur);

const char* raison(int code);

// Status line, the four fixed header lines, a blank line and the body.
std::string serialiser(const Reponse& reponse);
// The status line, the header lines and the blank line alone.
std::string entete_reponse(const Reponse& reponse);
// Sends the header section and every part of the body in one call, without copying them.
void envoyer_reponse(Flux& flux, const Reponse& reponse);

inline constexpr std::string_view type_json = "application/json; charset=utf-8";
inline constexpr std::string_view type_texte = "text/plain";
inline constexpr std::string_view type_html = "text/html; charset=utf-8";

// Compact JSON with members in name order; invalid UTF-8 replaced rather than thrown.
std::string json_compact(const json& valeur);

Reponse reponse_json(int code, const json& corps);
Reponse reponse_erreur(int code, std::string_view message);
Reponse reponse_texte(int code, std::string_view texte);

// Reads a JSON text whose nesting stays within the limit; nullopt otherwise.
std::optional<json> lire_json_borne(std::string_view texte, std::string* cause = nullptr);

// A POST body as an object: empty, invalid or too deep JSON (or not an object) gives {}.
json corps_objet(std::string_view corps);

}  // namespace movara::wifi
