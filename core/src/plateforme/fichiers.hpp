#pragma once

#include <filesystem>
#include <string_view>

#include "commun/resultat.hpp"

namespace movara {

// Writes the bytes to a temporary file beside the target, then renames it over the target,
// so that a crash or a full disk never leaves a cut file where a good one was.
// The error text is the system's cause.
Resultat<void> ecrire_fichier_atomique(const std::filesystem::path& cible, std::string_view octets);

}  // namespace movara
