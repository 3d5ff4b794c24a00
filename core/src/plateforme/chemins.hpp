#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "plateforme/environnement.hpp"

namespace movara {

// The user's folders the system itself knows (on Windows, the known-folder API: they follow a
// folder moved by the user or by a policy, whatever the environment says).
enum class DossierConnu { documents, donnees_locales };
using LectureDossierConnu = std::function<std::optional<std::filesystem::path>(DossierConnu)>;
// SHGetKnownFolderPath on Windows; nothing elsewhere (the environment decides there).
LectureDossierConnu dossiers_connus_systeme();

// The per-user local data folder: the known folder, then LOCALAPPDATA, then (outside Windows)
// XDG_DATA_HOME, then ~/.local/share. nullopt when none can be worked out.
std::optional<std::filesystem::path> dossier_donnees_locales(const LectureEnvironnement& env,
                                                             const LectureDossierConnu& connus = {});

// The user's Documents folder: the known folder, then USERPROFILE\Documents on Windows, the
// XDG documents folder or ~/Documents elsewhere; or nullopt.
std::optional<std::filesystem::path> dossier_documents(const LectureEnvironnement& env,
                                                       const LectureDossierConnu& connus = {});

// Where saved files go: Documents, then the per-user data folder, then the temporary folder.
std::filesystem::path dossier_base_enregistrement(const LectureEnvironnement& env,
                                                  const std::filesystem::path& temporaire,
                                                  const LectureDossierConnu& connus = {});

// The webview's own storage (IndexedDB, localStorage), kept across restarts.
std::optional<std::filesystem::path> dossier_donnees_webview(const LectureEnvironnement& env,
                                                             const LectureDossierConnu& connus = {});

}  // namespace movara
