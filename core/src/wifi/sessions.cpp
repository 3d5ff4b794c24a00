/*
 * Handles collaborator sign-in for the Wifi server: looking up an account's salt, claiming an
 * invitation code, signing in with PIN and password hashes, signing out, and checking session
 * tokens on later requests. Accounts, invitations and sessions live as JSON arrays in EtatServeur,
 * and every function here reads or changes that shared state in place. Guessing is slowed by
 * failure records in `etat.tentatives`, keyed by address, by account, and by account from one
 * address, with a doubling delay. Two network-wide budgets also cap unknown identifiers and wrong
 * invitation codes. Routes that change state set `contexte.ecriture` from `demander_ecriture`.
 */
#include "wifi/sessions.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "commun/limites.hpp"
#include "wifi/donnees.hpp"
#include "wifi/empreinte.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/roles.hpp"
#include "wifi/texte.hpp"
#include "wifi/valeurs.hpp"

namespace movara::wifi {

namespace {

// Shared by the salt route and session checks when the account is no longer active.
constexpr const char* message_revoque_proprietaire = "Ce compte a été révoqué par le Propriétaire.";

bool compte_actif(const json& compte) { return vrai_membre(compte, "actif"); }

// Lower-cases each stored identifiant before comparing, so the caller must pass an already
// lower-cased one. The first match wins. Returns a mutable pointer into `etat.comptes`, or nullptr
// when the list is not an array or nothing matches.
json* compte_par_identifiant(EtatServeur& etat, const std::string& identifiant) {
  if (!etat.comptes.is_array()) return nullptr;
  for (auto& compte : etat.comptes) {
    if (minuscules(texte_membre(compte, "identifiant")) == identifiant) return &compte;
  }
  return nullptr;
}

// Exact string match on "id"; entries that are not objects, or whose id is not a string, are
// skipped.
const json* compte_par_id(const EtatServeur& etat, const std::string& id) {
  if (!etat.comptes.is_array()) return nullptr;
  for (const auto& compte : etat.comptes) {
    if (compte.is_object() && compte.contains("id") && compte["id"].is_string() && compte["id"] == id) return &compte;
  }
  return nullptr;
}

// Milliseconds since the last activity. A session without the member counts as idle for the whole
// of `maintenant`, while an unreadable or future value counts as 0. Example: activity 1000 and now
// 61000 give 60000.
std::uint64_t inactivite(const json& session, std::uint64_t maintenant) {
  const auto activite = entier_membre(session, "derniere_activite_ms");
  if (!session.contains("derniere_activite_ms")) return maintenant;
  if (!activite || *activite > maintenant) return 0;
  return maintenant - *activite;
}

// The first `identifiant` of the query, decoded like paths, trimmed and lower-cased.
std::string identifiant_requete(std::string_view requete) {
  // Walks the &-separated parts in order; an `identifiant` part without '=' yields an empty value.
  // Example: "a=1&identifiant=%20Bob" gives "bob". With no such part the result is empty.
  while (true) {
    const auto fin = requete.find('&');
    const std::string_view partie = requete.substr(0, fin);
    const auto egal = partie.find('=');
    if (partie.substr(0, egal) == "identifiant") {
      const std::string_view valeur = egal == std::string_view::npos ? std::string_view() : partie.substr(egal + 1);
      return minuscules(rogner(decoder_pourcent(valeur)));
    }
    if (fin == std::string_view::npos) return {};
    requete.remove_prefix(fin + 1);
  }
}

// Tells whether a password and first access are set, but never sends the hashes themselves.
json reponse_sel(const json& compte) {
  return json{{"ok", true},
              {"sel_hex", texte_membre(compte, "sel_hex")},
              {"a_mot_de_passe", !texte_membre(compte, "mot_de_passe_hash_hex").empty()},
              {"premier_acces", vrai_membre(compte, "premier_acces")}};
}

// nullopt when the system's random source failed: never a predictable token.
std::optional<std::string> nouveau_jeton(const ServicesServeur& services) {
  // The token is limites::octets_jeton random bytes, doubled in length by the hex encoding.
  std::array<unsigned char, limites::octets_jeton> octets{};
  if (!services.aleatoire(octets.data(), octets.size())) return std::nullopt;
  return hexadecimal(std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
}

// The role text kept in a session and given in a claim: the account's, else the role without rights.
std::string texte_role(const json& compte) {
  if (compte.is_object() && compte.contains("role") && compte["role"].is_string()) return compte["role"];
  return std::string(role_par_defaut);
}

// --- Guessing: failures per source address and per account ---

std::string cle_adresse(const Requete& requete) { return "adresse:" + requete.source; }
// Keys into `etat.tentatives`. Account keys use the lower-cased identifiant, and the combined key
// separates one address's failures on an account from everyone else's.
std::string cle_compte(const std::string& identifiant) { return "compte:" + identifiant; }
std::string cle_compte_adresse(const std::string& identifiant, const Requete& requete) {
  return "compte:" + identifiant + "@" + requete.source;
}

// Minutes round up from 120 s: 119 gives "119 secondes", 121 gives (121+59)/60 = "3 minutes", and
// 1 gives "1 seconde".
std::string duree_texte(std::uint64_t secondes) {
  return secondes >= 120 ? std::to_string((secondes + 59) / 60) + " minutes"
                         : std::to_string(secondes) + (secondes > 1 ? " secondes" : " seconde");
}

Reponse reponse_attente(std::string message, std::uint64_t secondes) {
  return reponse_json(429, json{{"ok", false}, {"erreur", std::move(message)}, {"reessayer_dans_s", secondes}});
}

// The 429 reply while one of the keys waits out its delay.
std::optional<Reponse> refus_attente(Contexte& contexte, std::initializer_list<std::string> cles) {
  // Keeps the latest block among the keys. Lookups use find, so checking never creates records.
  // Seconds round up, so 1001 ms left gives 2.
  std::uint64_t jusqu_a = 0;
  for (const auto& cle : cles) {
    const auto trouve = contexte.etat.tentatives.find(cle);
    if (trouve != contexte.etat.tentatives.end()) jusqu_a = std::max(jusqu_a, trouve->second.bloque_jusqu_a_ms);
  }
  if (jusqu_a <= contexte.maintenant) return std::nullopt;
  const std::uint64_t secondes = (jusqu_a - contexte.maintenant + 999) / 1000;
  return reponse_attente(
      "Trop de tentatives incorrectes depuis cet appareil. Réessayez dans " + duree_texte(secondes) + ".", secondes);
}

// A budget of failures shared by every address: spent, every request of its kind waits until
// the memory ends or (codes) the live codes change.
bool budget_epuise(const EtatServeur::BudgetGlobal& budget, const std::string& cle, unsigned maximum,
                   std::uint64_t maintenant) {
  // Tracks a single key at a time, so a different key (such as changed live codes) is never
  // exhausted. The window runs from the first failure, not from the latest.
  return budget.cle == cle && budget.echecs >= maximum && budget.debut_ms + limites::memoire_echecs_ms > maintenant;
}

void depenser(EtatServeur::BudgetGlobal& budget, const std::string& cle, std::uint64_t maintenant) {
  // A new key or an elapsed window starts over with zero failures, a window from now, and this
  // key.
  if (budget.cle != cle || budget.debut_ms + limites::memoire_echecs_ms <= maintenant) {
    budget = EtatServeur::BudgetGlobal{0, maintenant, cle};
  }
  ++budget.echecs;
}

std::uint64_t secondes_restantes(const EtatServeur::BudgetGlobal& budget, std::uint64_t maintenant) {
  const std::uint64_t fin = budget.debut_ms + limites::memoire_echecs_ms;
  return fin > maintenant ? (fin - maintenant + 999) / 1000 : 0;
}

// The invitation codes a claim can match now: a new invitation from the main device starts a
// new budget.
std::string codes_vivants(const EtatServeur& etat) {
  // Each code followed by a newline, in list order, so adding, removing or reordering a code
  // changes the key. Status changes do not. It is empty when there are no invitations.
  std::string cle;
  if (!etat.invitations.is_array()) return cle;
  for (const auto& invitation : etat.invitations) {
    cle += texte_membre(invitation, "code");
    cle += '\n';
  }
  return cle;
}

// The failure that brings the count to `gratuits` is the first to block, for
// attente_premier_echec_ms. Each further failure doubles that, capped at `attente_max`, with the
// shift capped at 30. Example with gratuits 5: the 5th failure waits the base delay, the 6th twice
// it, the 7th four times it.
void noter_echec(Contexte& contexte, const std::string& cle, unsigned gratuits, std::uint64_t attente_max) {
  auto& tentatives = contexte.etat.tentatives;
  const std::uint64_t maintenant = contexte.maintenant;
  // The bound on tracked keys is enforced only when a new key would be added.
  if (tentatives.size() >= limites::sources_suivies_max && !tentatives.contains(cle)) {
    // Forget what is old; when everything is recent, the oldest failure goes.
    std::erase_if(tentatives, [&](const auto& entree) {
      return entree.second.dernier_echec_ms + limites::memoire_echecs_ms < maintenant &&
             entree.second.bloque_jusqu_a_ms <= maintenant;
    });
    if (tentatives.size() >= limites::sources_suivies_max) {
      // Everything left is recent, so the key with the oldest last failure goes even if it is
      // still blocked.
      auto plus_ancienne = std::min_element(tentatives.begin(), tentatives.end(), [](const auto& a, const auto& b) {
        return a.second.dernier_echec_ms < b.second.dernier_echec_ms;
      });
      tentatives.erase(plus_ancienne);
    }
  }
  auto& t = tentatives[cle];
  // A record past the memory window and not blocked starts counting from one again.
  if (t.dernier_echec_ms + limites::memoire_echecs_ms < maintenant && t.bloque_jusqu_a_ms <= maintenant) t.echecs = 0;
  ++t.echecs;
  t.dernier_echec_ms = maintenant;
  if (t.echecs >= gratuits) {
    const unsigned doublements = std::min(t.echecs - gratuits, 30u);
    const std::uint64_t attente = std::min(limites::attente_premier_echec_ms << doublements, attente_max);
    t.bloque_jusqu_a_ms = maintenant + attente;
  }
}

void noter_echec_adresse(Contexte& contexte, const Requete& requete) {
  noter_echec(contexte, cle_adresse(requete), limites::echecs_gratuits_adresse, limites::attente_max_adresse_ms);
}

// A wrong secret for one account: counted for the address, for the account from that address,
// and for the account from everywhere (a block of at most half a minute, so that no device keeps a
// member out for long).
void noter_echec_compte(Contexte& contexte, const Requete& requete, const std::string& identifiant) {
  // One wrong secret is counted under three keys, each with its own free failures and cap.
  noter_echec_adresse(contexte, requete);
  noter_echec(contexte, cle_compte_adresse(identifiant, requete), limites::echecs_gratuits_adresse,
              limites::attente_max_adresse_ms);
  noter_echec(contexte, cle_compte(identifiant), limites::echecs_gratuits_compte, limites::attente_max_compte_ms);
}

// Forgets old sessions: those past their 24 hours for another day (until then their token
// still reads "expired"), and revoked ones beyond the newest few hundred.
void elaguer_sessions(EtatServeur& etat, std::uint64_t maintenant) {
  // First step: drops non-objects and sessions whose expiry is more than session_duree_max_ms in
  // the past. Sessions without a readable expiry survive this step.
  if (!etat.sessions.is_array()) return;
  auto& sessions = etat.sessions.get_ref<json::array_t&>();
  std::erase_if(sessions, [&](const json& session) {
    const auto expire = entier_membre(session, "expire_le_ms");
    return !session.is_object() || (expire && *expire + limites::session_duree_max_ms < maintenant);
  });
  // Second step: sessions are appended newest last, so erasing revoked ones from the front keeps
  // the newest sessions_revoquees_gardees.
  std::size_t revoquees = 0;
  for (const auto& session : sessions) revoquees += vrai_membre(session, "revoquee") ? 1 : 0;
  for (auto it = sessions.begin(); revoquees > limites::sessions_revoquees_gardees && it != sessions.end();) {
    if (vrai_membre(*it, "revoquee")) {
      it = sessions.erase(it);
      --revoquees;
    } else {
      ++it;
    }
  }
}

// An account keeps its newest few live sessions; a further sign-in ends the oldest, so that
// signing in again and again neither grows the list every request scans nor the state file.
void borner_sessions_compte(EtatServeur& etat, const std::string& compte_id) {
  // Walks from the newest. Unrevoked sessions of the account beyond sessions_par_compte_max are
  // marked revoked, not erased, and their expiry is not considered. Example with a maximum of 5: a
  // sixth sign-in revokes the oldest.
  std::size_t vivantes = 0;
  for (auto it = etat.sessions.rbegin(); it != etat.sessions.rend(); ++it) {
    if (!it->is_object() || vrai_membre(*it, "revoquee") || texte_membre(*it, "compte_id") != compte_id) continue;
    if (++vivantes > limites::sessions_par_compte_max) (*it)["revoquee"] = true;
  }
}

}  // namespace

// Read-only, unlike verifier_session. It needs a readable expiry strictly in the future and
// inactivity within session_inactivite_max_ms.
bool session_active(const json& session, std::uint64_t maintenant) {
  if (!session.is_object() || vrai_membre(session, "revoquee")) return false;
  const auto expire = entier_membre(session, "expire_le_ms");
  if (!expire || *expire <= maintenant) return false;
  return inactivite(session, maintenant) <= limites::session_inactivite_max_ms;
}

// Removes the salt and both hashes from a copy; non-objects come back unchanged.
json compte_public(const json& compte) {
  json copie = compte;
  if (copie.is_object()) {
    copie.erase("sel_hex");
    copie.erase("pin_hash_hex");
    copie.erase("mot_de_passe_hash_hex");
  }
  return copie;
}

// Fingerprints the presented token and compares it to each stored fingerprint in constant time
// until the first match. The checks run in order: revoked, 24-hour expiry, inactivity, missing
// account, inactive account. Expiry, inactivity and an inactive account also mark the session
// revoked, so it later answers "révoquée". The index points into `etat.sessions` until that array
// is pruned.
std::variant<SessionVerifiee, Reponse> verifier_session(Contexte& contexte, std::string_view jeton) {
  if (jeton.empty()) return reponse_erreur(401, "Jeton de session manquant.");
  auto& sessions = contexte.etat.sessions;
  const std::string empreinte = empreinte_hex(jeton);
  std::size_t index = 0;
  bool trouvee = false;
  if (sessions.is_array()) {
    for (; index < sessions.size(); ++index) {
      if (egal_temps_constant(texte_membre(sessions[index], "token"), empreinte)) {
        trouvee = true;
        break;
      }
    }
  }
  if (!trouvee) return reponse_erreur(401, "Session inconnue ou expirée.");
  json& session = sessions[index];
  if (vrai_membre(session, "revoquee")) return reponse_erreur(401, "Session révoquée par le Propriétaire.");

  const std::uint64_t maintenant = contexte.maintenant;
  // A missing expiry reads as 0 and so counts as expired.
  if (entier_membre(session, "expire_le_ms").value_or(0) < maintenant) {
    session["revoquee"] = true;
    return reponse_erreur(401, "Session expirée (durée maximale de 24 heures atteinte).");
  }
  if (inactivite(session, maintenant) > limites::session_inactivite_max_ms) {
    session["revoquee"] = true;
    return reponse_erreur(401, "Session expirée après 5 minutes d'inactivité.");
  }
  const json* compte = compte_par_id(contexte.etat, texte_membre(session, "compte_id"));
  // A missing account refuses the request without marking the session revoked.
  if (compte == nullptr) return reponse_erreur(401, "Compte collaborateur introuvable.");
  if (!compte_actif(*compte)) {
    session["revoquee"] = true;
    return reponse_erreur(401, message_revoque_proprietaire);
  }
  // Each successful check pushes the inactivity deadline forward.
  session["derniere_activite_ms"] = maintenant;
  return SessionVerifiee{index, *compte};
}

// An address still blocked is refused first. The unknown-identifier budget always uses the key "",
// so only its window resets it.
Reponse route_salt(Contexte& contexte, const Requete& requete) {
  if (auto refus = refus_attente(contexte, {cle_adresse(requete)})) return std::move(*refus);
  auto& budget = contexte.etat.identifiants_essayes;
  if (budget_epuise(budget, "", limites::echecs_identifiants_global_max, contexte.maintenant)) {
    const auto secondes = secondes_restantes(budget, contexte.maintenant);
    return reponse_attente(
        "Trop d'identifiants inconnus demandés sur ce réseau. Réessayez dans " + duree_texte(secondes) + ".", secondes);
  }
  const std::string identifiant = identifiant_requete(requete.requete);
  const json* compte = compte_par_identifiant(contexte.etat, identifiant);
  if (compte == nullptr) {
    // An unknown identifier spends the network-wide budget and counts against the address. An
    // inactive account below answers 403 without counting a failure.
    depenser(budget, "", contexte.maintenant);
    noter_echec_adresse(contexte, requete);
    return reponse_erreur(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  }
  if (!compte_actif(*compte)) return reponse_erreur(403, message_revoque_proprietaire);
  return reponse_json(200, reponse_sel(*compte));
}

Reponse route_rejoindre(Contexte& contexte, const Requete& requete) {
  if (auto refus = refus_attente(contexte, {cle_adresse(requete)})) return std::move(*refus);
  auto& etat = contexte.etat;
  // Every claim waits once the network as a whole has guessed too many codes: six digits do
  // not survive many addresses guessing at once.
  const std::string vivants = codes_vivants(etat);
  // Adding an invitation changes the key, so the budget no longer applies and the next wrong code
  // starts a new one.
  if (budget_epuise(etat.codes_essayes, vivants, limites::echecs_codes_global_max, contexte.maintenant)) {
    return reponse_attente(
        "Trop de codes d'invitation incorrects sur ce réseau. Demandez une nouvelle invitation au propriétaire.",
        secondes_restantes(etat.codes_essayes, contexte.maintenant));
  }
  // The code is trimmed and must then equal a stored string code exactly; the first match is used.
  const json& corps = objet_corps(requete);
  const std::string code(rogner(texte_membre(corps, "code")));

  json* invitation = nullptr;
  if (etat.invitations.is_array()) {
    for (auto& candidate : etat.invitations) {
      if (candidate.is_object() && candidate.contains("code") && candidate["code"].is_string() &&
          candidate["code"] == code) {
        invitation = &candidate;
        break;
      }
    }
  }
  if (invitation == nullptr) {
    depenser(etat.codes_essayes, vivants, contexte.maintenant);
    noter_echec_adresse(contexte, requete);
    return reponse_erreur(404, "Code d'invitation introuvable sur l'appareil maître.");
  }

  const std::string statut = texte_membre(*invitation, "statut");
  // Consumed or cancelled invitations are refused before expiry is looked at. An expiry that is
  // absent or 0 never expires.
  if (statut == "consommee") return reponse_erreur(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return reponse_erreur(400, "Cette invitation a été annulée.");
  const auto expire = entier_membre(*invitation, "expire_le_ms");
  if (expire && *expire != 0 && *expire < contexte.maintenant) {
    (*invitation)["statut"] = "expiree";
    marquer_invitations_modifiees(etat, *invitation);
    // Kept in the state file until the main device acknowledges it.
    contexte.ecriture = demander_ecriture(etat, contexte.services, contexte.validation);
    return reponse_erreur(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }

  const json* compte = nullptr;
  const std::string collaborateur = texte_membre(*invitation, "collaborateur_id");
  // Prefers the invitation's collaborateur_id and falls back to its lower-cased identifiant.
  if (invitation->contains("collaborateur_id") && (*invitation)["collaborateur_id"].is_string()) {
    compte = compte_par_id(etat, collaborateur);
  }
  if (compte == nullptr) compte = compte_par_identifiant(etat, minuscules(texte_membre(*invitation, "identifiant")));
  if (compte == nullptr) return reponse_erreur(404, "Compte collaborateur associé introuvable.");
  if (!compte_actif(*compte)) return reponse_erreur(403, "Ce compte collaborateur a été révoqué.");

  (*invitation)["statut"] = "reservee";
  // Only "consommee" and "annulee" are refused above, so a reserved invitation can be claimed
  // again. A sign-in carrying its code marks it consumed.
  marquer_invitations_modifiees(etat, *invitation);
  contexte.ecriture = demander_ecriture(etat, contexte.services, contexte.validation);
  json reponse = reponse_sel(*compte);
  reponse["identifiant"] = texte_membre(*compte, "identifiant");
  reponse["nom_complet"] = texte_membre(*compte, "nom_complet");
  reponse["role"] = texte_role(*compte);
  return reponse_json(200, reponse);
}

Reponse route_login(Contexte& contexte, const Requete& requete) {
  const json& corps = objet_corps(requete);
  auto& etat = contexte.etat;
  const std::string identifiant = minuscules(rogner(texte_membre(corps, "identifiant")));
  const std::string code_invite(rogner(texte_membre(corps, "code_invite")));
  const std::string pin = texte_membre(corps, "pin_hash_hex");
  const std::string mot_de_passe = texte_membre(corps, "mot_de_passe_hash_hex");
  std::string appareil = "Appareil collaborateur";
  if (corps.contains("device_label") && corps["device_label"].is_string()) {
    // A missing or non-string label keeps the default; a given one is cut to libelle_appareil_max
    // characters.
    appareil = premiers_caracteres(corps["device_label"].get<std::string>(), limites::libelle_appareil_max);
  }

  // Blocks are checked before the lookup, so a blocked key gets 429 even for an identifier that
  // does not exist.
  if (auto refus = refus_attente(
          contexte, {cle_adresse(requete), cle_compte_adresse(identifiant, requete), cle_compte(identifiant)})) {
    return std::move(*refus);
  }
  json* compte = compte_par_identifiant(etat, identifiant);
  if (compte == nullptr) {
    // An unknown identifier here counts only against the address, not against the network-wide
    // identifier budget.
    noter_echec_adresse(contexte, requete);
    return reponse_erreur(401, "Identifiant introuvable sur l'appareil maître.");
  }
  if (!compte_actif(*compte)) return reponse_erreur(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");

  // The PIN hash must be non-empty and match. The password passes when the account stores none.
  // The error names the PIN when it failed, otherwise the password.
  const bool pin_juste = !pin.empty() && egal_temps_constant(pin, texte_membre(*compte, "pin_hash_hex"));
  const std::string attendu = texte_membre(*compte, "mot_de_passe_hash_hex");
  const bool mot_de_passe_juste = attendu.empty() || egal_temps_constant(mot_de_passe, attendu);
  if (!pin_juste || !mot_de_passe_juste) {
    noter_echec_compte(contexte, requete, identifiant);
    return reponse_erreur(401, pin_juste ? "Mot de passe incorrect." : "Code PIN incorrect.");
  }

  // The old secrets were just proved. The new salt and hashes replace them in place and first
  // access ends.
  if (vrai_membre(*compte, "premier_acces")) {
    const std::string sel = texte_membre(corps, "nouveau_sel_hex");
    const std::string nouveau_pin = texte_membre(corps, "nouveau_pin_hash_hex");
    const std::string nouveau_mdp = texte_membre(corps, "nouveau_mdp_hash_hex");
    // This refusal counts no failure and changes nothing.
    if (sel.empty() || nouveau_pin.empty() || nouveau_mdp.empty()) {
      return reponse_erreur(400,
                            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) "
                            "et votre nouveau PIN à 6 chiffres.");
    }
    (*compte)["sel_hex"] = sel;
    (*compte)["pin_hash_hex"] = nouveau_pin;
    (*compte)["mot_de_passe_hash_hex"] = nouveau_mdp;
    (*compte)["premier_acces"] = false;
    marquer_comptes_modifies(etat, *compte);
  }

  // Every invitation with this code is marked consumed, whatever its current status.
  if (!code_invite.empty() && etat.invitations.is_array()) {
    for (auto& invitation : etat.invitations) {
      if (invitation.is_object() && invitation.contains("code") && invitation["code"].is_string() &&
          invitation["code"] == code_invite) {
        invitation["statut"] = "consommee";
        marquer_invitations_modifiees(etat, invitation);
      }
    }
  }

  // The device gets the token; the server keeps only its fingerprint.
  const auto nouveau = nouveau_jeton(contexte.services);
  if (!nouveau) {
    return reponse_erreur(500, "Connexion impossible : la source aléatoire du système est indisponible. Réessayez.");
  }
  const std::string& jeton = *nouveau;
  // The secret proved clears its own failures, never what the address guessed elsewhere
  // (codes, identifiers, other accounts).
  contexte.etat.tentatives.erase(cle_compte_adresse(identifiant, requete));
  contexte.etat.tentatives.erase(cle_compte(identifiant));
  const std::uint64_t maintenant = contexte.maintenant;
  // Only the fingerprint is stored; the session expires session_duree_max_ms after creation.
  json session{{"token", empreinte_hex(jeton)},
               {"compte_id", texte_membre(*compte, "id")},
               {"identifiant", texte_membre(*compte, "identifiant")},
               {"nom_complet", texte_membre(*compte, "nom_complet")},
               {"role", texte_role(*compte)},
               {"device_label", appareil},
               {"cree_le_ms", maintenant},
               {"derniere_activite_ms", maintenant},
               {"expire_le_ms", maintenant + limites::session_duree_max_ms},
               {"revoquee", false}};
  // Pruning runs before the push, so the new session is never pruned. Bounding runs after it, so
  // the new session counts among the newest.
  if (!etat.sessions.is_array()) etat.sessions = json::array();
  elaguer_sessions(etat, maintenant);
  etat.sessions.push_back(std::move(session));
  borner_sessions_compte(etat, texte_membre(*compte, "id"));
  // A session that the file misses only asks the device to sign in again after a restart.
  contexte.ecriture = demander_ecriture(etat, contexte.services, contexte.validation);

  // The plain token is returned only in this reply, and the account without its salt or hashes.
  return reponse_json(200, json{{"ok", true},
                                {"token", jeton},
                                {"compte", compte_public(*compte)},
                                {"structure", etat.structure},
                                {"revision", etat.revision}});
}

// Always answers 200 and requests a write, even with no token or no matching session.
Reponse route_logout(Contexte& contexte, const Requete& requete) {
  if (!requete.jeton.empty()) revoquer_jeton(contexte.etat, empreinte_hex(requete.jeton));
  contexte.ecriture = demander_ecriture(contexte.etat, contexte.services, contexte.validation);
  return reponse_json(200, json{{"ok", true}});
}

// Accepts either the plain token or its stored fingerprint. Every matching session is marked, and
// the result tells whether any was.
bool revoquer_jeton(EtatServeur& etat, std::string_view jeton_ou_empreinte) {
  if (jeton_ou_empreinte.empty() || !etat.sessions.is_array()) return false;
  const std::string empreinte = empreinte_hex(jeton_ou_empreinte);
  bool marquee = false;
  for (auto& session : etat.sessions) {
    const std::string gardee = texte_membre(session, "token");
    // Sessions without a stored token never match.
    if (gardee.empty()) continue;
    // Both comparisons always run: the time taken does not tell which form matched.
    const bool par_empreinte = egal_temps_constant(gardee, jeton_ou_empreinte);
    const bool par_jeton = egal_temps_constant(gardee, empreinte);
    if (par_empreinte || par_jeton) {
      session["revoquee"] = true;
      marquee = true;
    }
  }
  return marquee;
}

// False when no account has the session's compte_id or that account is not active.
bool compte_de_session_actif(const EtatServeur& etat, const json& session) {
  const json* compte = compte_par_id(etat, texte_membre(session, "compte_id"));
  return compte != nullptr && compte_actif(*compte);
}

// Marks every object session whose account is gone or inactive as revoked, leaving the entries in
// the list.
void revoquer_comptes_perdus(EtatServeur& etat) {
  if (!etat.sessions.is_array()) return;
  for (auto& session : etat.sessions) {
    if (!session.is_object()) continue;
    if (!compte_de_session_actif(etat, session)) session["revoquee"] = true;
  }
}

}  // namespace movara::wifi
