#pragma once

#include <filesystem>
#include <string_view>

#include "commun/resultat.hpp"

namespace movara {

// Who may read a written file: as the system's defaults make it, or its owner alone (POSIX
// mode 0600; on Windows the per-user folders are private already).
enum class Acces { ordinaire, prive };

// Writes the bytes to a temporary file beside the target, then renames it over the target,
// so that a crash or a full disk never leaves a cut file where a good one was; the folder is
// then flushed so that the rename itself survives a power cut. On Windows a rename refused
// because another program (an antivirus, an indexer) holds the target briefly is tried again
// a few times. The error text is the system's cause.
Resultat<void> ecrire_fichier_atomique(const std::filesystem::path& cible, std::string_view octets,
                                       Acces acces = Acces::ordinaire);

// Creates the folder and its missing parents; on POSIX the folder itself is made private
// (0700). Failures are left to the write that follows.
void creer_dossier_prive(const std::filesystem::path& dossier);

}  // namespace movara
