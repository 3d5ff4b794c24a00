#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "commun/identite.hpp"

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

// The content-security policy sent with every page of the window (from identite.json).
inline constexpr std::string_view politique_securite = identite::politique_securite;

}  // namespace movara::ressources
