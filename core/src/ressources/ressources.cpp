/*
 * Finds an embedded file by exact path after stripping every leading slash, so "//a.css" matches
 * "a.css" and a bare "/" becomes index.html.
 */
#include "ressources/ressources.hpp"

namespace movara::ressources {

std::optional<FichierEmbarque> trouver_fichier(std::string_view chemin) {
  while (chemin.starts_with('/')) chemin.remove_prefix(1);
  if (chemin.empty()) chemin = "index.html";
  for (const auto& fichier : fichiers_embarques()) {
    if (fichier.chemin == chemin) return fichier;
  }
  return std::nullopt;
}

}  // namespace movara::ressources
