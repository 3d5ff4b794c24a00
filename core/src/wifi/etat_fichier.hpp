#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "commun/resultat.hpp"

#include "wifi/runtime.hpp"

// The state file keeps what only the server knows across starts: sessions (by fingerprint),
// applied change identifiers, the revision, the changes not yet pulled by the main device, and
// the port the server last listened on.
// Both operations run under the server-state lock; file errors are silent.
namespace movara::wifi {

// <per-user data folder>/TAVRIN/<safe package identifier>/wifi_state.json, or none.
std::optional<std::filesystem::path> chemin_fichier_etat(const EtatServeur& etat, const ServicesServeur& services);

// Under the server-state lock: gives the change just made the next generation. `annuler` undoes
// the change when the write fails. Returns the generation to wait for.
std::uint64_t demander_ecriture(EtatServeur& etat, const ServicesServeur& services, ValidationEtat& validation,
                                std::function<void(EtatServeur&)> annuler = {});

// How a wait for the disk ended.
enum class AttenteDisque {
  ecrite,         // on disk
  echouee,        // the write failed or threw; every change not on disk was undone
  delai_depasse,  // the disk did not answer in time, or the program is ending: this change was undone
};

// Without the server-state lock: returns once the generation is on disk, or its write failed
// (error with the system's cause; every change not on disk was then undone under the lock), or
// the disk did not answer within the services' wait (this change alone undone). Whoever finds
// no write under way takes the lock briefly to make the file's content of the state as it is,
// then writes it for every change made so far (group commit); however that ends, even by an
// exception, the waiters are woken with the outcome.
Resultat<void> attendre_ecriture(std::mutex& verrou_etat, EtatServeur& etat, const ServicesServeur& services,
                                 ValidationEtat& validation, std::uint64_t generation, AttenteDisque* issue = nullptr);

// The end of the program: every waiter answers at once.
void interrompre_attentes(ValidationEtat& validation);

// Generations up to this one are settled (on disk, or failed and undone). Takes the
// validation's own lock; callable under the server-state lock.
std::uint64_t generation_reglee(ValidationEtat& validation);

// At start: reads the file into the state, and removes temporary files that an interrupted
// write left beside it.
void lire_etat(EtatServeur& etat, const ServicesServeur& services);

// The same on text, without files (tests and the fuzzer). Keeps the queued changes' texts for
// the next call.
std::string contenu_etat(EtatServeur& etat);
void fusionner_etat(EtatServeur& etat, std::string_view contenu, std::uint64_t maintenant);

}  // namespace movara::wifi
