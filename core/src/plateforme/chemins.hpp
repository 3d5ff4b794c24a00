#pragma once

#include <filesystem>
#include <optional>

#include "plateforme/environnement.hpp"

namespace movara {

// The per-user local data folder: LOCALAPPDATA when set, otherwise (outside Windows)
// XDG_DATA_HOME, then ~/.local/share. nullopt when none can be worked out.
std::optional<std::filesystem::path> dossier_donnees_locales(const LectureEnvironnement& env);

// The user's Documents folder, or nullopt.
std::optional<std::filesystem::path> dossier_documents(const LectureEnvironnement& env);

// Where saved files go: Documents, then the per-user data folder, then the temporary folder.
std::filesystem::path dossier_base_enregistrement(const LectureEnvironnement& env,
                                                  const std::filesystem::path& temporaire);

// The webview's own storage (IndexedDB, localStorage), kept across restarts.
std::optional<std::filesystem::path> dossier_donnees_webview(const LectureEnvironnement& env);

}  // namespace movara
