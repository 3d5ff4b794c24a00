/*
 * Works out per-user folders (local data, Documents, the base for saved files, webview storage)
 * from two injected readers: one for the environment and one for the system's known folders. Each
 * lookup asks the known-folder reader first, then environment variables in a fixed order, treating
 * unset and empty values alike. Outside Windows, the Documents lookup also reads the XDG user-dirs
 * file. Environment strings become paths through chemin_utf8, while Windows known folders go
 * straight from UTF-16.
 */
#include "plateforme/chemins.hpp"

#include <fstream>
#include <string>

#include "commun/identite.hpp"
#include "plateforme/texte_systeme.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace movara {

namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so HOME="" falls through to the next source.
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
    config = chemin_utf8(*xdg);
  } else {
    config = chemin_utf8(home) / ".config";
  }
  // A missing or unreadable file yields no lines, so the result is nullopt.
  std::ifstream fichier(config / "user-dirs.dirs");
  std::string ligne;
  const std::string cle = "XDG_DOCUMENTS_DIR=";
  while (std::getline(fichier, ligne)) {
    // This is a prefix test. Indented or commented lines are skipped, and the first matching line
    // decides even if it is then rejected.
    if (ligne.rfind(cle, 0) != 0) continue;
    std::string valeur = ligne.substr(cle.size());
    // Only one surrounding pair of quotes is removed.
    if (valeur.size() >= 2 && valeur.front() == '"' && valeur.back() == '"') {
      valeur = valeur.substr(1, valeur.size() - 2);
    }
    // Only a leading $HOME is expanded. For example, "$HOME/Docs" with home /home/a gives
    // /home/a/Docs, while a value such as ${HOME}/Docs stays relative and is rejected below.
    if (valeur.rfind("$HOME", 0) == 0) valeur = home + valeur.substr(5);
    // An empty or relative value gives nullopt, and dossier_documents then falls back to
    // ~/Documents.
    if (valeur.empty() || valeur.front() != '/') return std::nullopt;
    fs::path chemin = chemin_utf8(valeur);
    // Normalizing both sides lets a form like /home/./a match the home folder /home/a.
    if (chemin.lexically_normal() == chemin_utf8(home).lexically_normal()) return std::nullopt;
    return chemin;
  }
  return std::nullopt;
}
#endif

std::optional<fs::path> connu(const LectureDossierConnu& connus, DossierConnu dossier) {
  // An empty function, which is the default argument {}, means there is no known-folder source.
  if (!connus) return std::nullopt;
  auto chemin = connus(dossier);
  if (!chemin || chemin->empty()) return std::nullopt;
  return chemin;
}

#ifdef _WIN32
std::optional<fs::path> dossier_connu_windows(DossierConnu dossier) {
  const KNOWNFOLDERID& identifiant = dossier == DossierConnu::documents ? FOLDERID_Documents : FOLDERID_LocalAppData;
  wchar_t* chemin = nullptr;
  const HRESULT resultat = SHGetKnownFolderPath(identifiant, 0, nullptr, &chemin);
  std::optional<fs::path> trouve;
  // UTF-16 straight into the path: no detour through any narrow code page.
  if (SUCCEEDED(resultat) && chemin != nullptr && *chemin != L'\0') trouve = fs::path(std::wstring(chemin));
  // The buffer is freed on every path, including after a failed call.
  CoTaskMemFree(chemin);
  return trouve;
}
#endif

}  // namespace

LectureDossierConnu dossiers_connus_systeme() {
#ifdef _WIN32
  return dossier_connu_windows;
#else
  // Outside Windows, the reader always answers nullopt, so the environment alone decides.
  return [](DossierConnu) -> std::optional<fs::path> { return std::nullopt; };
#endif
}

std::optional<fs::path> dossier_donnees_locales(const LectureEnvironnement& env, const LectureDossierConnu& connus) {
  if (auto systeme = connu(connus, DossierConnu::donnees_locales)) return systeme;
  // LOCALAPPDATA is consulted on every platform, ahead of the XDG variables.
  if (auto local = non_vide(env, "LOCALAPPDATA")) return chemin_utf8(*local);
#ifndef _WIN32
  if (auto xdg = non_vide(env, "XDG_DATA_HOME")) return chemin_utf8(*xdg);
  if (auto home = non_vide(env, "HOME")) return chemin_utf8(*home) / ".local" / "share";
#endif
  return std::nullopt;
}

std::optional<fs::path> dossier_documents(const LectureEnvironnement& env, const LectureDossierConnu& connus) {
  if (auto systeme = connu(connus, DossierConnu::documents)) return systeme;
#ifdef _WIN32
  if (auto profil = non_vide(env, "USERPROFILE")) return chemin_utf8(*profil) / "Documents";
  return std::nullopt;
#else
  auto home = non_vide(env, "HOME");
  if (!home) return std::nullopt;
  if (auto xdg = documents_xdg(env, *home)) return xdg;
  // The fallback is returned without checking that the folder exists.
  return chemin_utf8(*home) / "Documents";
#endif
}

fs::path dossier_base_enregistrement(const LectureEnvironnement& env, const fs::path& temporaire,
                                     const LectureDossierConnu& connus) {
  if (auto documents = dossier_documents(env, connus)) return *documents;
  if (auto donnees = dossier_donnees_locales(env, connus)) return *donnees;
  // This never fails: the temporary folder is the last resort.
  return temporaire;
}

std::optional<fs::path> dossier_donnees_webview(const LectureEnvironnement& env, const LectureDossierConnu& connus) {
  auto donnees = dossier_donnees_locales(env, connus);
  if (!donnees) return std::nullopt;
  // For example, a local data folder of /home/a/.local/share gives
  // /home/a/.local/share/<dossier_editeur>/<identifiant_paquet>/webview.
  return *donnees / identite::dossier_editeur / identite::identifiant_paquet / "webview";
}

}  // namespace movara
