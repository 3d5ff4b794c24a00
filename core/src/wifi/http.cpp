/*
 * Reads LAN-server HTTP requests from a Flux and writes replies back to one, working only on
 * bytes. lire_requete gathers chunks until the blank line, hands the header section to
 * analyser_entete, then reads the body up to the declared length, which is capped by
 * corps_http_max. Replies are built by the reponse_* helpers. Their header comes from
 * entete_reponse, and their body is `corps` followed by the shared `suite` parts. JSON bodies pass
 * a cheap nesting check (profondeur) before the SAX builder LecteurDom makes the value.
 */
#include "wifi/http.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "commun/limites.hpp"
#include "wifi/texte.hpp"

namespace movara::wifi {

namespace {

// The six ASCII whitespace characters, as std::isspace sees them in the C locale, with no locale
// lookup.
bool blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Deepest nesting of arrays and objects, strings skipped; stops counting past the limit.
std::size_t profondeur(std::string_view texte) {
  // `niveau` is the current nesting and `maximum` the deepest seen so far; brackets inside strings
  // never count.
  std::size_t niveau = 0;
  std::size_t maximum = 0;
  bool dans_chaine = false;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const char c = texte[i];
    if (dans_chaine) {
      // A backslash skips the next character, so in "a\"[" the escaped quote does not end the
      // string and the bracket stays inside it.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        dans_chaine = false;
      }
    } else if (c == '"') {
      dans_chaine = true;
    } else if (c == '[' || c == '{') {
      maximum = std::max(maximum, ++niveau);
      // Returning at the first level past the limit keeps the scan short; callers only compare the
      // result with the limit.
      if (maximum > limites::profondeur_json_max) return maximum;
    } else if ((c == ']' || c == '}') && niveau > 0) {
      --niveau;
    }
  }
  return maximum;
}

// Builds the value through the library's public event interface, and keeps the reader's
// own text when the JSON is invalid.
class LecteurDom final : public nlohmann::json_sax<json> {
 public:
  // `racine` is held by reference and must outlive the reader; it receives the top-level value.
  explicit LecteurDom(json& racine) : m_racine(racine) {}

  bool null() override { return placer(nullptr); }
  bool boolean(bool valeur) override { return placer(valeur); }
  bool number_integer(number_integer_t valeur) override { return placer(valeur); }
  bool number_unsigned(number_unsigned_t valeur) override { return placer(valeur); }
  bool number_float(number_float_t valeur, const string_t&) override { return placer(valeur); }
  bool string(string_t& valeur) override { return placer(std::move(valeur)); }
  bool binary(binary_t& valeur) override { return placer(json::binary(std::move(valeur))); }

  bool start_object(std::size_t) override { return ouvrir(json::object()); }
  // operator[] creates the member as null and keeps a pointer to it. The next value event fills
  // that member, and the object's other members stay where they are.
  bool key(string_t& cle) override {
    // A repeated name keeps its last value, as the library's own reader does.
    m_membre = &(*m_pile.back())[cle];
    return true;
  }
  bool end_object() override { return fermer(); }
  bool start_array(std::size_t) override { return ouvrir(json::array()); }
  bool end_array() override { return fermer(); }

  // Drops the library's "[json.exception...] " prefix so `cause` holds only its message; returning
  // false stops the parse and makes sax_parse return false.
  bool parse_error(std::size_t, const std::string&, const json::exception& erreur) override {
    std::string_view texte = erreur.what();
    if (auto fin = texte.find("] "); texte.starts_with("[json.exception") && fin != std::string_view::npos) {
      texte.remove_prefix(fin + 2);
    }
    cause = texte;
    return false;
  }

  std::string cause;

 private:
  // Puts a value where the text is: the root, the next item of an array, or the member named
  // by the last key. Returns where it went.
  json* ranger(json&& valeur) {
    // A value seen with no open container is the whole document.
    if (m_pile.empty()) {
      m_racine = std::move(valeur);
      return &m_racine;
    }
    json& conteneur = *m_pile.back();
    if (conteneur.is_array()) {
      conteneur.push_back(std::move(valeur));
      return &conteneur.back();
    }
    *m_membre = std::move(valeur);
    return m_membre;
  }
  bool placer(json valeur) {
    ranger(std::move(valeur));
    return true;
  }
  bool ouvrir(json conteneur) {
    // The container is stored first and the stack then holds its address. Later values land inside
    // it, and a parent array gets no new item until this child closes, so the address stays valid.
    m_pile.push_back(ranger(std::move(conteneur)));
    return true;
  }
  bool fermer() {
    m_pile.pop_back();
    return true;
  }

  json& m_racine;
  std::vector<json*> m_pile;
  json* m_membre = nullptr;
};

}  // namespace

// The check keeps nombre*10+chiffre within 64 bits: "18446744073709551615" is read in full, while
// "18446744073709551616" gives 0.
std::uint64_t lire_longueur(std::string_view valeur) {
  if (valeur.starts_with('+')) valeur.remove_prefix(1);
  if (valeur.empty()) return 0;
  std::uint64_t nombre = 0;
  constexpr auto maximum = std::numeric_limits<std::uint64_t>::max();
  for (char c : valeur) {
    if (c < '0' || c > '9') return 0;
    const auto chiffre = static_cast<std::uint64_t>(c - '0');
    if (nombre > (maximum - chiffre) / 10) return 0;
    nombre = nombre * 10 + chiffre;
  }
  return nombre;
}

// Splits on '\n' and drops a trailing '\r'. The last line is handled even without a newline, and
// later lines with no colon are ignored.
std::optional<Requete> analyser_entete(std::string_view entete) {
  Requete requete;
  bool premiere = true;
  while (true) {
    const auto fin = entete.find('\n');
    std::string_view ligne = entete.substr(0, fin);
    if (ligne.ends_with('\r')) ligne.remove_suffix(1);

    if (premiere) {
      premiere = false;
      std::string_view mots[2];
      std::size_t nombre = 0;
      std::size_t i = 0;
      // Only the first two words are kept, so "GET /a?x=1 HTTP/1.1" gives methode "GET", chemin
      // from "/a" and requete "x=1"; the version is ignored.
      while (nombre < 2 && i < ligne.size()) {
        while (i < ligne.size() && blanc(ligne[i])) ++i;
        const std::size_t debut = i;
        while (i < ligne.size() && !blanc(ligne[i])) ++i;
        if (i > debut) mots[nombre++] = ligne.substr(debut, i - debut);
      }
      if (nombre < 2) return std::nullopt;
      requete.methode = majuscules_ascii(mots[0]);
      const auto question = mots[1].find('?');
      requete.chemin = decoder_pourcent(mots[1].substr(0, question));
      if (question != std::string_view::npos) requete.requete = std::string(mots[1].substr(question + 1));
    } else if (const auto deux_points = ligne.find(':'); deux_points != std::string_view::npos) {
      const std::string nom = minuscules_ascii(rogner(ligne.substr(0, deux_points)));
      const std::string_view valeur = rogner(ligne.substr(deux_points + 1));
      if (nom == "authorization") {
        // Only the "Bearer " or "bearer " prefix is taken, and the trimmed rest becomes the token;
        // any other scheme leaves `jeton` empty.
        if (valeur.size() > 6 && (valeur.starts_with("Bearer ") || valeur.starts_with("bearer "))) {
          requete.jeton = std::string(rogner(valeur.substr(7)));
        }
      } else if (nom == "content-length") {
        // An invalid or overflowing value reads as 0, so no body is read. If the header repeats,
        // the last one wins.
        requete.longueur_declaree = std::min(lire_longueur(valeur), limites::corps_http_max);
      }
    }

    if (fin == std::string_view::npos) break;
    entete.remove_prefix(fin + 1);
  }
  return requete;
}

std::optional<Requete> lire_requete(Flux& flux) {
  constexpr std::string_view fin_entete = "\r\n\r\n";
  std::string tampon;
  tampon.reserve(limites::bloc_lecture_http);
  std::size_t fin = std::string::npos;
  while (true) {
    const std::size_t avant = tampon.size();
    tampon.resize(avant + limites::bloc_lecture_http);
    // Reads into the grown tail, then shrinks the buffer back to the bytes really received before
    // looking at `lus`.
    const long lus = flux.recevoir(tampon.data() + avant, limites::bloc_lecture_http);
    tampon.resize(avant + static_cast<std::size_t>(std::max(lus, 0L)));
    if (lus <= 0) return std::nullopt;
    // Searching from three bytes before the new data finds a terminator split across two reads.
    fin = tampon.find(fin_entete, avant >= 3 ? avant - 3 : 0);
    if (fin != std::string::npos) break;
    // The size is checked only after a read without the terminator, so the buffer can pass the
    // maximum by up to one chunk.
    if (tampon.size() >= limites::entete_http_max) return std::nullopt;
  }

  auto requete = analyser_entete(std::string_view(tampon).substr(0, fin));
  if (!requete) return std::nullopt;

  const std::size_t attendu = static_cast<std::size_t>(requete->longueur_declaree);
  std::string& corps = requete->corps;
  // Bytes that came after the blank line in the same reads start the body.
  corps.assign(tampon, fin + fin_entete.size());
  while (corps.size() < attendu) {
    const std::size_t avant = corps.size();
    corps.resize(avant + limites::bloc_lecture_http);
    const long lus = flux.recevoir(corps.data() + avant, limites::bloc_lecture_http);
    corps.resize(avant + static_cast<std::size_t>(std::max(lus, 0L)));
    // If the peer closes or fails, the body stays short and the request is still returned.
    if (lus <= 0) break;
  }
  // Bytes past the declared length are dropped.
  if (corps.size() > attendu) corps.resize(attendu);
  return requete;
}

// Any code not listed gets the 500 reason text, while the status line keeps the number itself.
const char* raison(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 429:
      return "Too Many Requests";
    case 503:
      return "Service Unavailable";
    default:
      return "Internal Server Error";
  }
}

std::size_t Reponse::taille_corps() const {
  std::size_t taille = corps.size();
  // Null parts count as zero, as serialiser and envoyer_reponse skip them.
  for (const auto& partie : suite) taille += partie ? partie->size() : 0;
  return taille;
}

json objet_corps(const Requete& requete) {
  if (requete.objet) return *requete.objet;
  return corps_objet(requete.corps);
}

std::string serialiser(const Reponse& reponse) {
  std::string octets = entete_reponse(reponse);
  octets.reserve(octets.size() + reponse.taille_corps());
  octets += reponse.corps;
  for (const auto& partie : reponse.suite) {
    if (partie) octets += *partie;
  }
  return octets;
}

void envoyer_reponse(Flux& flux, const Reponse& reponse) {
  // Small parts are gathered with their neighbours, large ones go as they are: few writes,
  // and no copy of the large shared parts.
  constexpr std::size_t grande_partie = 64u * 1024u;
  // The header and `corps` always go in the first write, together with any small parts that
  // follow.
  std::string tampon = entete_reponse(reponse);
  tampon += reponse.corps;
  for (const auto& partie : reponse.suite) {
    if (!partie || partie->empty()) continue;
    if (partie->size() < grande_partie) {
      tampon += *partie;
      continue;
    }
    // Pending small bytes are flushed before a large part so the byte order is kept.
    if (!tampon.empty()) flux.envoyer(tampon);
    tampon.clear();
    flux.envoyer(*partie);
  }
  if (!tampon.empty()) flux.envoyer(tampon);
}

std::string entete_reponse(const Reponse& reponse) {
  std::string octets;
  octets.reserve(160 + reponse.type.size());
  octets += "HTTP/1.1 ";
  octets += std::to_string(reponse.code);
  octets += ' ';
  octets += raison(reponse.code);
  octets += "\r\nContent-Type: ";
  octets += reponse.type;
  octets += "\r\nContent-Length: ";
  // Counts `corps` plus every non-null part, matching exactly what serialiser and envoyer_reponse
  // send.
  octets += std::to_string(reponse.taille_corps());
  octets += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  return octets;
}

// An indent of -1 gives compact output, and the replace handler substitutes invalid UTF-8 instead
// of throwing.
std::string json_compact(const json& valeur) { return valeur.dump(-1, ' ', false, json::error_handler_t::replace); }

Reponse reponse_json(int code, const json& corps) {
  return Reponse{code, std::string(type_json), json_compact(corps), {}};
}

Reponse reponse_erreur(int code, std::string_view message) {
  return reponse_json(code, json{{"ok", false}, {"erreur", message}});
}

Reponse reponse_texte(int code, std::string_view texte) {
  return Reponse{code, std::string(type_texte), std::string(texte), {}};
}

std::optional<json> lire_json_borne(std::string_view texte, std::string* cause) {
  // Too-deep text is rejected before the library parses anything.
  if (profondeur(texte) > limites::profondeur_json_max) {
    if (cause) *cause = "imbrication de plus de " + std::to_string(limites::profondeur_json_max) + " niveaux";
    return std::nullopt;
  }
  json valeur;
  LecteurDom lecteur(valeur);
  if (!json::sax_parse(texte, &lecteur)) {
    // Uses the message kept by parse_error, or a generic one when it was never called.
    if (cause) *cause = lecteur.cause.empty() ? "JSON invalide" : lecteur.cause;
    return std::nullopt;
  }
  return valeur;
}

json corps_objet(std::string_view corps) {
  // An empty body becomes {} without parsing.
  if (corps.empty()) return json::object();
  auto valeur = lire_json_borne(corps);
  if (!valeur || !valeur->is_object()) return json::object();
  return std::move(*valeur);
}

}  // namespace movara::wifi
