#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "commun/resultat.hpp"
#include "wifi/http.hpp"
#include "wifi/runtime.hpp"

namespace movara::wifi {

// The ports a start tries, in order: the imposed one, the one listened on last, then ten from
// `demande` (47820 for 0), then 0 (any free port); each once.
std::vector<std::uint16_t> ports_a_essayer(std::uint16_t impose, std::uint16_t retenu, std::uint16_t demande);

// Loads the snapshot (when it is JSON) and the state file, then listens on the first free
// port of `ports_a_essayer` and starts the accept thread; the port it got is kept in the
// state file. Already running: only the loading, then the status. Returns the status object.
Resultat<ordered_json> demarrer_serveur(WifiRuntime& wifi, std::uint16_t port, std::string_view snapshot_json);

// Only lowers the running flag; the accept loop closes the listener within ~30 ms.
void arreter_serveur(WifiRuntime& wifi);

// Stops, joins the accept thread, cuts the connections being served and waits (bounded) for
// their threads: the end of the program.
void arreter_et_attendre(WifiRuntime& wifi);

// One connection's request and reply: the header read; a body larger than the route admits
// refused unread (413), a change's bearer checked before its body; the body read and parsed
// without the lock within the bytes all connections may parse at once (else 503); the state
// work under the lock, the state file's write awaited and the reply sent after it (static
// files take no lock). Running out of memory is answered 503, never an end of the program.
void servir_connexion(Flux& flux, std::mutex& verrou, EtatServeur& etat, const ServicesServeur& services,
                      ValidationEtat& validation, RegistreConnexions& connexions, std::string_view source);

// The address shown to users: the first private-looking IPv4 address the system would use
// towards common gateways, else "127.0.0.1".
std::string adresse_a_afficher();

}  // namespace movara::wifi
