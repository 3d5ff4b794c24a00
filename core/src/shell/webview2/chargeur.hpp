#pragma once

#include <windows.h>
// After windows.h.
#include <WebView2.h>

#include <string>

#include "commun/resultat.hpp"

namespace movara::webview2 {

// What the user reads when Windows lacks a WebView2 runtime the window can use.
inline constexpr const char* message_runtime_absent =
    "Le composant d'affichage WebView2 de Windows est absent ou trop ancien : installez le « Runtime WebView2 » puis "
    "relancez TAVRIN Movara.";

// The oldest runtime with everything the window uses: the program's scheme registered through
// the environment options (runtime 110), the print dialog call (109).
inline constexpr const wchar_t* version_runtime_minimale = L"110.0.1587.40";

// The functions of WebView2Loader.dll, loaded at run time from beside the program (the static
// loader library of the SDK is built for MSVC's linker).
struct Chargeur {
  using Creer = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using Version = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  using Comparer = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, int*);
  Creer creer_environnement = nullptr;
  Version version_disponible = nullptr;
  Comparer comparer_versions = nullptr;
};

// Loads the DLL once per process, by its full path beside the program (never from the search
// path); the error is the French message for the user.
Resultat<Chargeur> charger();

// A runtime is installed and recent enough; otherwise message_runtime_absent.
Resultat<void> verifier_runtime(const Chargeur& chargeur);

// The runtime version the SDK headers were made for, handed to WebView2 in the options.
std::wstring version_cible_sdk();

}  // namespace movara::webview2
