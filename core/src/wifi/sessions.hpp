#pragma once

#include <cstddef>
#include <string_view>
#include <variant>

#include "wifi/contexte.hpp"
#include "wifi/http.hpp"

// Sign-in, sessions and their ends. Everything here runs under the server-state lock.
namespace movara::wifi {

// Not revoked, not past its 24 hours, used within the last 5 minutes.
bool session_active(const json& session, std::uint64_t maintenant);

// The account without its salt and hashes: the only form in which accounts leave the server.
json compte_public(const json& compte);

struct SessionVerifiee {
  std::size_t index;
  json compte;
};
// The bearer token's session and a copy of its account, or the 401 reply.
std::variant<SessionVerifiee, Reponse> verifier_session(Contexte& contexte, std::string_view jeton);

Reponse route_salt(Contexte& contexte, const Requete& requete);
Reponse route_rejoindre(Contexte& contexte, const Requete& requete);
Reponse route_login(Contexte& contexte, const Requete& requete);
Reponse route_logout(Contexte& contexte, const Requete& requete);

// Marks revoked every session of this token; the main device may also name a session by the
// fingerprint it was shown. Returns whether one was marked. Does not write the state file.
bool revoquer_jeton(EtatServeur& etat, std::string_view jeton_ou_empreinte);

// After new accounts: sessions whose account is gone or inactive end.
void revoquer_comptes_perdus(EtatServeur& etat);

// Whether an active account has the session's `compte_id` as `id`.
bool compte_de_session_actif(const EtatServeur& etat, const json& session);

}  // namespace movara::wifi
