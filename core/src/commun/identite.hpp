#pragma once

// Names under which the program appears to the system. The scheme and host form the
// webview's storage origin: changing them would orphan every user's data.
namespace movara::identite {

inline constexpr const char* titre_fenetre = "TAVRIN Movara";
inline constexpr const char* identifiant_paquet = "com.tavrin.movara";
inline constexpr const char* dossier_editeur = "TAVRIN";
inline constexpr const char* schema = "app";
inline constexpr const char* hote = "localhost";
inline constexpr const char* origine = "app://localhost";
inline constexpr const char* page_accueil = "app://localhost/index.html";

}  // namespace movara::identite
