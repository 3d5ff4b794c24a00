#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace movara::ressources {

// One file of the interface build, compiled into the program.
struct FichierEmbarque {
  std::string_view chemin;      // relative to the interface root, e.g. "index.html"
  std::string_view type_media;  // Content-Type value
  std::string_view contenu;
};

std::span<const FichierEmbarque> fichiers_embarques();

// Looks a file up by its path relative to the interface root ("" and "/" mean index.html).
std::optional<FichierEmbarque> trouver_fichier(std::string_view chemin);

// The content-security policy sent with every page of the window.
inline constexpr std::string_view politique_securite =
    "default-src 'self'; script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data: blob:; media-src 'self' data: blob:; "
    "connect-src 'self' http://127.0.0.1:* http://localhost:*; frame-src 'self' blob:; object-src 'none'; "
    "base-uri 'self'; form-action 'self'";

}  // namespace movara::ressources
