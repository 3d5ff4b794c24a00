#include "plateforme/chemins.hpp"

#include <fstream>
#include <string>

#include "commun/identite.hpp"

namespace movara {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> non_vide(const LectureEnvironnement& env, const char* nom) {
  auto valeur = env(nom);
  if (!valeur || valeur->empty()) return std::nullopt;
  return valeur;
}

#ifndef _WIN32
// XDG_DOCUMENTS_DIR from user-dirs.dirs, with $HOME expanded. A value equal to the home
// folder means the user disabled the Documents folder.
std::optional<fs::path> documents_xdg(const LectureEnvironnement& env, const std::string& home) {
  fs::path config;
  if (auto xdg = non_vide(env, "XDG_CONFIG_HOME")) {
    config = *xdg;
  } else {
    config = fs::path(home) / ".config";
  }
  std::ifstream fichier(config / "user-dirs.dirs");
  std::string ligne;
  const std::string cle = "XDG_DOCUMENTS_DIR=";
  while (std::getline(fichier, ligne)) {
    if (ligne.rfind(cle, 0) != 0) continue;
    std::string valeur = ligne.substr(cle.size());
    if (valeur.size() >= 2 && valeur.front() == '"' && valeur.back() == '"') {
      valeur = valeur.substr(1, valeur.size() - 2);
    }
    if (valeur.rfind("$HOME", 0) == 0) valeur = home + valeur.substr(5);
    if (valeur.empty() || valeur.front() != '/') return std::nullopt;
    fs::path chemin(valeur);
    if (chemin.lexically_normal() == fs::path(home).lexically_normal()) return std::nullopt;
    return chemin;
  }
  return std::nullopt;
}
#endif

}  // namespace

std::optional<fs::path> dossier_donnees_locales(const LectureEnvironnement& env) {
  if (auto local = non_vide(env, "LOCALAPPDATA")) return fs::path(*local);
#ifndef _WIN32
  if (auto xdg = non_vide(env, "XDG_DATA_HOME")) return fs::path(*xdg);
  if (auto home = non_vide(env, "HOME")) return fs::path(*home) / ".local" / "share";
#endif
  return std::nullopt;
}

std::optional<fs::path> dossier_documents(const LectureEnvironnement& env) {
#ifdef _WIN32
  if (auto profil = non_vide(env, "USERPROFILE")) return fs::path(*profil) / "Documents";
  return std::nullopt;
#else
  auto home = non_vide(env, "HOME");
  if (!home) return std::nullopt;
  if (auto xdg = documents_xdg(env, *home)) return xdg;
  return fs::path(*home) / "Documents";
#endif
}

fs::path dossier_base_enregistrement(const LectureEnvironnement& env, const fs::path& temporaire) {
  if (auto documents = dossier_documents(env)) return *documents;
  if (auto donnees = dossier_donnees_locales(env)) return *donnees;
  return temporaire;
}

std::optional<fs::path> dossier_donnees_webview(const LectureEnvironnement& env) {
  auto donnees = dossier_donnees_locales(env);
  if (!donnees) return std::nullopt;
  return *donnees / identite::dossier_editeur / identite::identifiant_paquet / "webview";
}

}  // namespace movara
