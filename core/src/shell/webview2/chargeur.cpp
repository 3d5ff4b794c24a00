/*
 * Loads WebView2Loader.dll from the program's folder and resolves the three functions the window
 * needs, keeping the outcome, error included, in a static so that every later call returns the
 * same result. verifier_runtime then uses those functions to read the installed runtime's version
 * and compare it with the minimum, so it needs a Chargeur from a successful charger.
 */
#include "shell/webview2/chargeur.hpp"

#include <mutex>
#include <optional>

#include "shell/webview2/com.hpp"

// The SDK headers carry the runtime version they were made for in a macro written on WRL:
// its value is passed by the build (see the CMake file of the Windows window).
#ifndef MOVARA_WEBVIEW2_VERSION_CIBLE
#error "MOVARA_WEBVIEW2_VERSION_CIBLE: the runtime version of the WebView2 SDK"
#endif

namespace movara::webview2 {

namespace {

// Returns the executable's folder with its trailing separator, or an empty string if the module
// path cannot be read or has no separator.
std::wstring dossier_du_programme() {
  std::wstring chemin(MAX_PATH, L'\0');
  for (;;) {
    // If the path fills the buffer, the return equals the buffer size: a path longer than MAX_PATH
    // (260) returns 260, so the buffer doubles to 520 and the call is repeated.
    const DWORD longueur = GetModuleFileNameW(nullptr, chemin.data(), static_cast<DWORD>(chemin.size()));
    if (longueur == 0) return {};
    if (longueur < chemin.size()) {
      chemin.resize(longueur);
      break;
    }
    chemin.resize(chemin.size() * 2);
  }
  const auto barre = chemin.find_last_of(L"\\/");
  // Keeping the separator lets the caller append the DLL name directly.
  return barre == std::wstring::npos ? std::wstring() : chemin.substr(0, barre + 1);
}

}  // namespace

Resultat<Chargeur> charger() {
  static std::once_flag une_fois;
  static std::optional<Resultat<Chargeur>> resultat;
  // call_once also covers the failure cases, so a missing or unreadable DLL is not retried.
  std::call_once(une_fois, [] {
    const std::wstring chemin = dossier_du_programme() + L"WebView2Loader.dll";
    HMODULE module = LoadLibraryExW(chemin.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
      resultat.emplace(
          Erreur{"Le fichier WebView2Loader.dll manque à côté de movara.exe : réinstallez TAVRIN Movara."});
      return;
    }
    Chargeur chargeur;
    chargeur.creer_environnement = reinterpret_cast<Chargeur::Creer>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    chargeur.version_disponible = reinterpret_cast<Chargeur::Version>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    chargeur.comparer_versions = reinterpret_cast<Chargeur::Comparer>(
        reinterpret_cast<void*>(GetProcAddress(module, "CompareBrowserVersions")));
    // All three functions must resolve; a partial set is reported as an unreadable file.
    if (chargeur.creer_environnement == nullptr || chargeur.version_disponible == nullptr ||
        chargeur.comparer_versions == nullptr) {
      resultat.emplace(
          Erreur{"Le fichier WebView2Loader.dll à côté de movara.exe est illisible : réinstallez TAVRIN Movara."});
      return;
    }
    resultat.emplace(chargeur);
  });
  return *resultat;
}

Resultat<void> verifier_runtime(const Chargeur& chargeur) {
  TexteCom version;
  const HRESULT code = chargeur.version_disponible(nullptr, version.adresse());
  // An empty version string counts the same as a failed call.
  if (FAILED(code) || version.vue().empty()) return Erreur{message_runtime_absent};
  const std::wstring texte(version.vue());
  int comparaison = 0;
  // A negative result means the installed runtime is older than the minimum; an equal or newer
  // version passes.
  if (FAILED(chargeur.comparer_versions(texte.c_str(), version_runtime_minimale, &comparaison)) || comparaison < 0) {
    return Erreur{message_runtime_absent};
  }
  return {};
}

std::wstring version_cible_sdk() { return MOVARA_WEBVIEW2_VERSION_CIBLE; }

}  // namespace movara::webview2
