#pragma once

#include <filesystem>
#include <optional>

#include "wifi/runtime.hpp"

// The state file keeps what only the server knows across starts: sessions (by fingerprint),
// applied change identifiers, the revision, and the changes not yet pulled by the main device.
// Both operations run under the server-state lock; file errors are silent.
namespace movara::wifi {

// <per-user data folder>/TAVRIN/<safe package identifier>/wifi_state.json, or none.
std::optional<std::filesystem::path> chemin_fichier_etat(const EtatServeur& etat, const ServicesServeur& services);

void ecrire_etat(const EtatServeur& etat, const ServicesServeur& services);
void lire_etat(EtatServeur& etat, const ServicesServeur& services);

// The same on text, without files (tests and the fuzzer).
std::string contenu_etat(const EtatServeur& etat);
void fusionner_etat(EtatServeur& etat, std::string_view contenu, std::uint64_t maintenant);

}  // namespace movara::wifi
