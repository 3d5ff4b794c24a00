#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "wifi/contexte.hpp"
#include "wifi/http.hpp"

namespace movara::wifi {

// Answers one request. The one place where the server catches: whatever fails inside an
// endpoint becomes an error reply, and the caller's lock is released as usual.
Reponse aiguiller(Contexte& contexte, const Requete& requete) noexcept;

// Whether the request goes to the JSON interface, whose routes need the server-state lock.
bool demande_etat(const Requete& requete);
// Whether it is a change (POST on the mutation route): the only route with a large body.
bool demande_mutation(const Requete& requete);
// The routes that need no server state (static files, OPTIONS, 405): served without the lock.
Reponse aiguiller_sans_etat(const ServicesServeur& services, const Requete& requete) noexcept;

// The reply bytes of a request (routing and serialisation), for the connection threads and the fuzzer.
std::string traiter(Contexte& contexte, const Requete& requete) noexcept;

// The LAN marker before every "</head>", or in front of the page when it has none.
std::string injecter_marqueur(std::string_view page);

// Content type of a development file, by the end of its path.
std::string_view type_fichier_developpement(std::string_view chemin);

}  // namespace movara::wifi
