/*
 * Implements the window's toolkit-independent decisions as pure checks on URL text and JSON. It
 * covers origin tests, percent-decoding of resource paths and the response built for them,
 * navigation and new-window verdicts, download naming, print-layout parsing and print destination.
 * The origin test compares against the origin followed by a slash, and the other decisions reuse
 * it for the program's pages and blobs.
 */
#include "shell/decisions.hpp"

#include "commandes/fichiers.hpp"
#include "commun/identite.hpp"
#include "commun/limites.hpp"
#include "plateforme/texte_systeme.hpp"
#include "ressources/ressources.hpp"

namespace movara::fenetre {

namespace {

// The trailing slash keeps hosts that only begin like the origin, or a user part after it, from
// matching.
std::string origine_et_barre() { return std::string(identite::origine) + "/"; }

// ASCII letters compared without case (schemes are case-insensitive).
bool commence_sans_casse(std::string_view texte, std::string_view prefixe) {
  if (texte.size() < prefixe.size()) return false;
  for (std::size_t i = 0; i < prefixe.size(); ++i) {
    char a = texte[i];
    char b = prefixe[i];
    // Only ASCII letters are folded; every other byte compares as it is.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Value of one hex digit in either case, or -1 for any other character, which makes the escape
// invalid.
int valeur_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool est_url_du_programme(std::string_view url) { return url.starts_with(origine_et_barre()); }

bool est_lien_web(std::string_view url) {
  return commence_sans_casse(url, "https://") || commence_sans_casse(url, "http://");
}

std::optional<std::string> chemin_ressource(std::string_view url) {
  if (!est_url_du_programme(url)) return std::nullopt;
  // Keeps the slash after the origin, so the origin followed by "/css/a.css?v=2" gives
  // "/css/a.css" once the query is cut.
  std::string_view chemin = url.substr(std::string_view(identite::origine).size());
  // Query and fragment are cut before decoding, so an encoded %3F stays part of the path.
  chemin = chemin.substr(0, chemin.find_first_of("?#"));
  std::string decode;
  decode.reserve(chemin.size());
  for (std::size_t i = 0; i < chemin.size(); ++i) {
    if (chemin[i] != '%') {
      decode.push_back(chemin[i]);
      continue;
    }
    // A % needs two characters after it: "%4" at the end gives nullopt.
    if (i + 2 >= chemin.size()) return std::nullopt;
    const int haut = valeur_hexa(chemin[i + 1]);
    const int bas = valeur_hexa(chemin[i + 2]);
    if (haut < 0 || bas < 0) return std::nullopt;
    // For example, "%20" gives 2*16+0 = 32, a space, and a decoded "%2F" becomes a slash inside
    // the path.
    decode.push_back(static_cast<char>(haut * 16 + bas));
    i += 2;
  }
  return decode;
}

ReponseRessource reponse_ressource(std::string_view url) {
  ReponseRessource reponse;
  const auto chemin = chemin_ressource(url);
  const auto fichier = chemin ? ressources::trouver_fichier(*chemin) : std::nullopt;
  // Unknown origin, bad escape and missing file all end in the same 404 with a plain-text type.
  if (!fichier) {
    reponse.statut = 404;
    reponse.raison = "Not Found";
    reponse.erreur = "Fichier introuvable : " + std::string(url);
    reponse.entetes = {{"Content-Type", "text/plain; charset=utf-8"},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Cache-Control", "no-store"}};
    return reponse;
  }
  reponse.raison = "OK";
  reponse.contenu = fichier->contenu;
  const std::string type(fichier->type_media);
  // Content-Type is always among the headers: with nosniff, a view that receives headers
  // without it refuses scripts and style sheets.
  reponse.entetes = {{"Content-Type", type}, {"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "no-store"}};
  // Only HTML pages carry the security policy; scripts and styles get the common headers alone.
  if (type.starts_with("text/html")) {
    reponse.entetes.emplace_back("Content-Security-Policy", std::string(ressources::politique_securite));
  }
  return reponse;
}

// No CR LF after the last header, and an empty list gives an empty string.
std::string entetes_http(const ReponseRessource& reponse) {
  std::string texte;
  for (const auto& [nom, valeur] : reponse.entetes) {
    if (!texte.empty()) texte += "\r\n";
    texte += nom + ": " + valeur;
  }
  return texte;
}

Navigation decider_navigation(std::string_view url, bool geste_utilisateur) {
  // about: pages and blobs of the origin stay in any frame. A web link goes to the browser only
  // after a user gesture, so a page cannot send the user out on its own.
  if (est_url_du_programme(url) || url.starts_with("about:") || url.starts_with("blob:" + origine_et_barre())) {
    return Navigation::permettre;
  }
  if (est_lien_web(url) && geste_utilisateur) return Navigation::ouvrir_au_dehors;
  return Navigation::refuser;
}

Navigation decider_nouvelle_fenetre(std::string_view url) {
  return est_lien_web(url) ? Navigation::ouvrir_au_dehors : Navigation::refuser;
}

std::optional<std::filesystem::path> destination_telechargement(
    std::string_view url_source, std::string_view nom_propose, const std::filesystem::path& documents,
    const std::function<bool(const std::filesystem::path&)>& existe) {
  // Only the source URL's prefix is checked: pages, blobs of the origin and any data: URL count as
  // the program's own.
  const bool du_programme = est_url_du_programme(url_source) || url_source.starts_with("blob:" + origine_et_barre()) ||
                            url_source.starts_with("data:");
  if (!du_programme || documents.empty()) return std::nullopt;
  // The name only, whatever path the view proposes it in.
  if (const auto barre = nom_propose.find_last_of("/\\"); barre != std::string_view::npos) {
    nom_propose.remove_prefix(barre + 1);
  }
  const std::string nom = nom_sur(nom_propose, "telechargement");
  auto chemin = documents / chemin_utf8(nom);
  // Without an existence test, the first name is taken as it is.
  if (!existe || !existe(chemin)) return chemin;
  // "devis.pdf" → "devis (2).pdf"; a name without extension gets the number at its end.
  const auto point = nom.rfind('.');
  // A leading dot belongs to the base, so ".profil" gives ".profil (2)". "archive.tar.gz" splits
  // at its last dot into "archive.tar (2).gz".
  const std::string base = point == std::string::npos || point == 0 ? nom : nom.substr(0, point);
  const std::string extension = point == std::string::npos || point == 0 ? "" : nom.substr(point);
  // Numbers 2 to 999 are tried; when all of them exist, the result is nullopt.
  for (int numero = 2; numero < 1000; ++numero) {
    chemin = documents / chemin_utf8(base + " (" + std::to_string(numero) + ")" + extension);
    if (!existe(chemin)) return chemin;
  }
  return std::nullopt;
}

std::optional<MiseEnPageImpression> lire_mise_en_page_impression(const nlohmann::json& arguments) {
  // Both keys are required with exact types. The margin is any number from 0 to the limit, and the
  // negated test also rejects NaN.
  if (!arguments.is_object()) return std::nullopt;
  const auto orientation = arguments.find("orientation");
  const auto marge = arguments.find("marge_mm");
  if (orientation == arguments.end() || !orientation->is_string()) return std::nullopt;
  if (marge == arguments.end() || !marge->is_number()) return std::nullopt;
  const auto& sens = orientation->get_ref<const std::string&>();
  if (sens != "portrait" && sens != "landscape") return std::nullopt;
  const double mm = marge->get<double>();
  if (!(mm >= 0 && mm <= limites::marge_impression_max_mm)) return std::nullopt;
  return MiseEnPageImpression{sens == "landscape", mm};
}

DestinationImpression destination_impression(const char* variable) {
  if (variable == nullptr || *variable == '\0') return {};
  std::filesystem::path fichier = chemin_utf8(variable);
  // A relative path, or one ending in a separator (which has no file name), is refused rather than
  // ignored.
  if (!fichier.is_absolute() || !fichier.has_filename()) return {Impression::refusee, {}};
  // Normalised lexically, without touching the disk: "/tmp/./x/../a.pdf" becomes "/tmp/a.pdf".
  return {Impression::fichier_pdf, fichier.lexically_normal()};
}

// "/out/rapport.pdf" gives "/out/.rapport.pdf.en-cours", in the same directory, so the final
// rename stays within one file system.
std::filesystem::path fichier_impression_en_cours(const std::filesystem::path& fichier) {
  std::filesystem::path cache = ".";
  cache += fichier.filename();
  cache += ".en-cours";
  return fichier.parent_path() / cache;
}

}  // namespace movara::fenetre
