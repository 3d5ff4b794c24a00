#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "wifi/contexte.hpp"
#include "wifi/http.hpp"

// The main device's snapshot, the secondary devices' changes and the pull. Under the lock.
namespace movara::wifi {

// Takes the snapshot's members of the right kind, replays the queue onto its tables, raises the revision.
// With `tables_partielles` true, the tables it holds replace those of the same name and the
// others are kept. `enregistrements_partiels` ({table: {"ecrits": [records], "supprimes": [ids]}})
// then changes the tables record by record (see `appliquer_enregistrements`).
void charger_snapshot(EtatServeur& etat, const json& snapshot);

// One table's changed records onto the tables (the table created empty when missing): each of
// `ecrits` replaces the record with the same `id` or is appended; every record whose `id` is in
// `supprimes` is removed. Members of the wrong kind are skipped; a table that is not a list is
// left alone.
void appliquer_enregistrements(std::map<std::string, json>& tables, const std::string& table, const json& changements);

// The record an accepted upsert stores, by the same rule as the main device's store: the
// stored record's members overlaid by the given ones, then the metadata (the given version
// and times are not used; `est_exemple` given, else stored, else false; never training).
json construire_enregistrement(const json* stocke, const json& donne, const std::string& op_uuid,
                               const std::string& maintenant, std::uint64_t version);

// A queued change applied to a copy of the tables (a table that is not a list is left alone).
void rejouer_mutation(std::map<std::string, json>& tables, const json& mutation);

// The `revision` member of a raw query ("revision=12"), when it is a whole decimal number.
std::optional<std::uint64_t> revision_demandee(std::string_view requete);

// The session's snapshot: whole, or `{"inchange":true,"ok":true,"revision":N}` when the query
// names the current revision N and this session was sent revision N, with the same account,
// by this run of the server.
Reponse route_snapshot(Contexte& contexte, const Requete& requete);
Reponse route_mutate(Contexte& contexte, const Requete& requete);

// What the main device says it has stored: the queued changes up to a position, the account
// changes and the invitation changes up to theirs. Each only drops what was handed over.
struct Acquittements {
  std::optional<std::uint64_t> mutations;
  std::optional<std::uint64_t> comptes;
  std::optional<std::uint64_t> invitations;
  bool present() const { return mutations || comptes || invitations; }
};

// Hands the queue and the unpulled account and invitation changes to the main device.
// Without any acknowledgement they leave the server as they are handed over; with one, each
// kind leaves once acknowledged, and is handed (again) until then. `position` is the newest
// handed change's (0 when none), always below the first change not handed over; the account
// and invitation changes carry their own (`position_comptes`, `position_invitations`).
// The result also names this run of the server (`instance`), which a restart changes.
json tirer_mutations(Contexte& contexte, const Acquittements& acquittements = {});

// After the server changed this account's credentials or this invitation's `statut`: kept for
// the main device under a new delivery position.
void marquer_comptes_modifies(EtatServeur& etat, const json& compte);
void marquer_invitations_modifiees(EtatServeur& etat, const json& invitation);

// Lays the changes not yet acknowledged over the accounts and invitations the main device
// pushed: an account takes the credentials changed here (its `actif` and `role` stay the main
// device's); an invitation takes the server's `statut` unless its own is further on
// ("consommee" or "annulee" over "expiree", over "reservee", over any other).
void recouvrir_comptes(EtatServeur& etat);
void recouvrir_invitations(EtatServeur& etat);

// The credential members of an account, as kept and handed over.
json identifiants_du_compte(const json& compte);

}  // namespace movara::wifi
