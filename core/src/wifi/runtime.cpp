/*
 * Provides the system clock and the system random source the server takes by default, the
 * runtime's destructor, and the status objects built from the server state under the caller's
 * lock.
 */
#include "wifi/runtime.hpp"

#include <chrono>
#include <random>

#include "wifi/serveur.hpp"
#include "wifi/sessions.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which defines its types.
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace movara::wifi {

Horloge horloge_systeme() {
  return [] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // A clock reading before 1970 is negative and clamps to 0, since the result is unsigned.
    return ms < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ms);
  };
}

SourceAleatoire aleatoire_systeme() {
  return [](unsigned char* octets, std::size_t taille) {
#ifdef _WIN32
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, octets, static_cast<ULONG>(taille), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
#else
    std::size_t rempli = 0;
    while (rempli < taille) {
      // getrandom may fill fewer bytes than asked, so the loop resumes at `rempli` until the
      // buffer is full.
      const auto lus = getrandom(octets + rempli, taille - rempli, 0);
      if (lus > 0) {
        rempli += static_cast<std::size_t>(lus);
      } else {
        // getrandom only fails when interrupted; random_device reads the same system source.
        try {
          std::random_device source;
          // One byte per failed call, then getrandom is tried again; if random_device cannot be
          // built or read, the bytes are reported unusable.
          octets[rempli++] = static_cast<unsigned char>(source());
        } catch (...) {
          return false;
        }
      }
    }
    return true;
#endif
  };
}

// Destroying the runtime blocks until the server has stopped, the accept thread is joined and
// connections end or their bounded wait passes.
WifiRuntime::~WifiRuntime() { arreter_et_attendre(*this); }

json sessions_actives(const EtatServeur& etat, std::uint64_t maintenant) {
  json actives = json::array();
  for (const auto& session : etat.sessions) {
    // Only records session_active accepts are shown; the rest stay in the state.
    if (session_active(session, maintenant)) actives.push_back(session);
  }
  return actives;
}

ordered_json objet_etat(const EtatServeur& etat, bool actif, std::uint64_t maintenant) {
  ordered_json statut;
  statut["actif"] = actif;
  statut["ip"] = etat.ip;
  statut["port"] = etat.port;
  statut["url_base"] = actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string();
  statut["sessions"] = sessions_actives(etat, maintenant);
  statut["revision"] = etat.revision;
  return statut;
}

}  // namespace movara::wifi
