#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// What the window decides on its own, the same way whatever the toolkit: which address is the
// program's, what a request for an embedded file gets, which navigation the view may follow,
// where a download goes, how a print request is laid out and where it goes. Pure functions:
// each backend (GTK, WebView2) calls them and only translates their answer into its toolkit's
// calls.
namespace movara::fenetre {

// A page or file of the program's own origin ("app://localhost/…"), exactly: neither another
// host that begins like it ("app://localhost.autre/") nor a user part ("app://localhost@x/").
bool est_url_du_programme(std::string_view url);

// An http or https address, which belongs to the system's browser.
bool est_lien_web(std::string_view url);

// The path of an embedded file asked by a URL of the program: without the origin, the query
// and the fragment, percent escapes decoded. nullopt for another origin or a bad escape.
std::optional<std::string> chemin_ressource(std::string_view url);

// The answer to a request on the program's scheme.
struct ReponseRessource {
  int statut = 200;                                          // 200, or 404 for a file the program does not hold
  std::string raison;                                        // "OK", "Not Found"
  std::string_view contenu;                                  // the embedded bytes (empty on 404)
  std::string erreur;                                        // on 404: the French text of the failure
  std::vector<std::pair<std::string, std::string>> entetes;  // Content-Type first
};
ReponseRessource reponse_ressource(std::string_view url);

// The headers as one block of "Name: value" lines separated by CR LF.
std::string entetes_http(const ReponseRessource& reponse);

enum class Navigation {
  permettre,         // the view follows it
  refuser,           // nothing happens
  ouvrir_au_dehors,  // refused in the view, handed to the system's browser
};

// A navigation of the view (or of one of its frames): the program's own pages, blank pages and
// blobs it made itself stay; a web link the user followed goes to the browser; the rest is refused.
Navigation decider_navigation(std::string_view url, bool geste_utilisateur);

// A new window asked by the page (window.open, target=_blank): never opened in the program; a
// web link goes to the browser.
Navigation decider_nouvelle_fenetre(std::string_view url);

// Where a download started by the page is written: into `documents`, under the proposed name
// made safe, never over an existing file ("devis.pdf", then "devis (2).pdf"…). nullopt when
// the download does not come from the program itself (its pages, its blobs, data: URLs).
std::optional<std::filesystem::path> destination_telechargement(
    std::string_view url_source, std::string_view nom_propose, const std::filesystem::path& documents,
    const std::function<bool(const std::filesystem::path&)>& existe);

// The page layout of a print the page asks for (`imprimer_page`, answered by the window itself):
// A4, portrait or landscape, one margin in millimetres. nullopt for anything else, and the
// request is refused.
struct MiseEnPageImpression {
  bool paysage = false;
  double marge_mm = 0;
};
std::optional<MiseEnPageImpression> lire_mise_en_page_impression(const nlohmann::json& arguments);

// Where a print request of the page goes. The print dialog; or, for tests only, straight into
// the PDF file named by the variable MOVARA_IMPRESSION_PDF, which must be an absolute path: a
// relative one is refused (it would land wherever the program happened to be started).
enum class Impression {
  dialogue,
  fichier_pdf,
  refusee,
};
struct DestinationImpression {
  Impression genre = Impression::dialogue;
  std::filesystem::path fichier;  // with fichier_pdf
};
// `variable`: the value of MOVARA_IMPRESSION_PDF, nullptr when unset; empty counts as unset.
DestinationImpression destination_impression(const char* variable);

// The file a PDF is printed into before it takes its name: beside it, hidden, so that whoever
// waits for the named file never reads a half-written one.
std::filesystem::path fichier_impression_en_cours(const std::filesystem::path& fichier);

}  // namespace movara::fenetre
