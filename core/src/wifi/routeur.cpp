/*
 * Routes one parsed request. Paths under /api/wifi/ with a known method go to the endpoint
 * functions, which get the server context; everything else is an OPTIONS reply, a 405, the
 * interface page, an embedded file or a file from the development copy. demande_etat uses the same
 * route table as aiguiller, so a caller can decide whether to take the server-state lock before
 * calling aiguiller, or call aiguiller_sans_etat without it. Both entry points run inside filtrer,
 * so an exception becomes an error reply and never leaves these noexcept functions.
 */
#include "wifi/routeur.hpp"

#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include "commun/identite.hpp"
#include "ressources/ressources.hpp"
#include "wifi/donnees.hpp"
#include "wifi/sessions.hpp"
#include "wifi/texte.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

namespace {

constexpr std::string_view marqueur = "<meta name=\"tavrin-wifi-host\" content=\"1\" />";

Reponse route_info(Contexte& contexte) {
  const auto& etat = contexte.etat;
  const std::string nom = texte_membre(etat.structure, "nomOrganisme");
  // The shown name is the member only when it exists and is a string; a missing, null or numeric
  // member gives the fixed default.
  const bool nom_texte = etat.structure.is_object() && etat.structure.contains("nomOrganisme") &&
                         etat.structure["nomOrganisme"].is_string();
  return reponse_json(200, json{{"mode_principal", true},
                                {"app_nom", etat.app_nom},
                                {"app_version", etat.app_version},
                                {"structure_nom", nom_texte ? nom : std::string("Mon Entreprise")},
                                {"revision", etat.revision}});
}

Reponse page_interface() {
  // The embedded page never changes while the program runs: marked once.
  static const std::optional<std::string> page = []() -> std::optional<std::string> {
    const auto fichier = ressources::trouver_fichier("index.html");
    if (!fichier) return std::nullopt;
    return injecter_marqueur(utf8_repare(fichier->contenu));
  }();
  if (!page) return reponse_texte(404, "index.html introuvable");
  return Reponse{200, std::string(type_html), *page, {}};
}

Reponse fichier_statique(const ServicesServeur& services, const std::string& chemin) {
  // The root and every path under /rejoindre-equipe/ get the interface page, which handles those
  // paths itself.
  if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.starts_with("/rejoindre-equipe/")) {
    return page_interface();
  }
  const auto barre = chemin.rfind('/');
  const std::string_view segment = barre == std::string::npos ? std::string_view(chemin)
                                                              : std::string_view(chemin).substr(barre + 1);
  // A last segment without a dot is an interface path: "/equipe/membres" gives "membres" and the
  // page, while "/assets/app.js" gives "app.js" and a file lookup.
  if (segment.find('.') == std::string_view::npos) return page_interface();

  std::string_view relatif = chemin;
  while (relatif.starts_with('/')) relatif.remove_prefix(1);
  const Reponse introuvable = reponse_texte(404, "Not Found");
  // Any "..", even inside a name such as "a..b.js", is refused before the embedded or the disk
  // lookup.
  if (relatif.find("..") != std::string_view::npos) return introuvable;
  if (const auto fichier = ressources::trouver_fichier(relatif); fichier && !relatif.empty()) {
    return Reponse{200, std::string(fichier->type_media), std::string(fichier->contenu), {}};
  }
  // A development copy only when the server was given one; never an absolute or drive path.
  const auto& developpement = services.dossier_developpement;
  if (!developpement || relatif.find(':') != std::string_view::npos || relatif.find('\\') != std::string_view::npos) {
    return introuvable;
  }
  std::ifstream fichier(*developpement / std::filesystem::path(std::string(relatif)), std::ios::binary);
  if (!fichier) return introuvable;
  std::stringstream contenu;
  contenu << fichier.rdbuf();
  // A read error after opening gives 404 rather than part of the file.
  if (fichier.bad()) return introuvable;
  return Reponse{200, std::string(type_fichier_developpement(relatif)), contenu.str(), {}};
}

using Route = Reponse (*)(Contexte&, const Requete&);

Reponse info(Contexte& contexte, const Requete&) { return route_info(contexte); }

// The JSON interface: the only routes that touch the server state.
Route route_api(const Requete& requete) {
  const std::string& methode = requete.methode;
  const std::string& chemin = requete.chemin;
  // A nullptr sends the request to the stateless routes. GET /api/wifi/inconnu then gets the
  // interface page (its segment has no dot), and an unknown POST gets 405.
  if (!chemin.starts_with("/api/wifi/")) return nullptr;
  if (methode == "GET" && chemin == "/api/wifi/info") return info;
  if (methode == "GET" && chemin == "/api/wifi/salt") return route_salt;
  if (methode == "POST" && chemin == "/api/wifi/rejoindre") return route_rejoindre;
  if (methode == "POST" && chemin == "/api/wifi/login") return route_login;
  if (methode == "POST" && chemin == "/api/wifi/logout") return route_logout;
  if (methode == "GET" && chemin == "/api/wifi/snapshot") return route_snapshot;
  if (methode == "POST" && chemin == "/api/wifi/mutate") return route_mutate;
  return nullptr;
}

Reponse router_sans_etat(const ServicesServeur& services, const Requete& requete) {
  const std::string& methode = requete.methode;
  // Whatever the path, OPTIONS gets 204 with an empty body.
  if (methode == "OPTIONS") return Reponse{204, std::string(type_texte), {}, {}};
  if (methode == "GET" || methode == "HEAD") return fichier_statique(services, requete.chemin);
  return reponse_texte(405, "Method Not Allowed");
}

// bad_alloc is caught before std::exception, from which it derives. Each error reply is built
// inside its own try, because building it can itself throw.
template <typename Travail>
Reponse filtrer(Travail&& travail) noexcept {
  try {
    return travail();
  } catch (const std::bad_alloc&) {
    // Out of memory: the phone is told to retry; an empty reply when even that cannot be made
    // (the connection then answers from its fixed bytes).
    try {
      return reponse_erreur(503, "Serveur Wi-Fi local surchargé : réessayez dans un instant.");
    } catch (...) {
    }
    return Reponse{503, {}, {}, {}};
  } catch (const std::exception& erreur) {
    try {
      return reponse_erreur(500, std::string("Erreur interne du serveur Wi-Fi local : ") + erreur.what());
    } catch (...) {
    }
  } catch (...) {
  }
  // Reached when the error reply could not be built, or when the exception was not a
  // std::exception: a fixed literal, with no message from the failure.
  return Reponse{
      500, std::string(type_json), "{\"erreur\":\"Erreur interne du serveur Wi-Fi local.\",\"ok\":false}", {}};
}

}  // namespace

// The same table that aiguiller follows, so the lock decision and the routing cannot disagree.
bool demande_etat(const Requete& requete) { return route_api(requete) != nullptr; }

bool demande_mutation(const Requete& requete) {
  return requete.methode == "POST" && requete.chemin == "/api/wifi/mutate";
}

Reponse aiguiller_sans_etat(const ServicesServeur& services, const Requete& requete) noexcept {
  return filtrer([&] { return router_sans_etat(services, requete); });
}

Reponse aiguiller(Contexte& contexte, const Requete& requete) noexcept {
  return filtrer([&] {
    if (const Route route = route_api(requete)) return route(contexte, requete);
    // A request outside the JSON interface falls back to the stateless routes, even when the
    // caller took the lock.
    return router_sans_etat(contexte.services, requete);
  });
}

std::string traiter(Contexte& contexte, const Requete& requete) noexcept {
  return serialiser(aiguiller(contexte, requete));
}

// Every "</head>" found by an exact, case-sensitive match gets the marker, not only the first. For
// "<head></head>" the result is "<head>" followed by the marker and then "</head>". The reserve
// leaves room for two markers; more occurrences just let the string grow.
std::string injecter_marqueur(std::string_view page) {
  constexpr std::string_view fin_entete = "</head>";
  if (page.find(fin_entete) == std::string_view::npos) return std::string(marqueur) + std::string(page);
  std::string resultat;
  resultat.reserve(page.size() + marqueur.size() * 2);
  std::size_t debut = 0;
  for (auto trouve = page.find(fin_entete); trouve != std::string_view::npos; trouve = page.find(fin_entete, debut)) {
    resultat.append(page.substr(debut, trouve - debut));
    resultat.append(marqueur);
    resultat.append(fin_entete);
    debut = trouve + fin_entete.size();
  }
  resultat.append(page.substr(debut));
  return resultat;
}

std::string_view type_fichier_developpement(std::string_view chemin) { return identite::type_media(chemin); }

}  // namespace movara::wifi
