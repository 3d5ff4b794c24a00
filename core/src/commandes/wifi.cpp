#include "commandes/wifi.hpp"

#include <mutex>
#include <optional>

#include "plateforme/chemins.hpp"
#include "wifi/contexte.hpp"
#include "wifi/donnees.hpp"
#include "wifi/etat_fichier.hpp"
#include "wifi/http.hpp"
#include "wifi/serveur.hpp"
#include "wifi/sessions.hpp"

namespace movara {

namespace {

// The state file's base folder follows the commands' environment; under the lock.
void situer_fichier_etat(ContexteCommandes& contexte) {
  contexte.wifi->services->dossier_donnees = dossier_donnees_locales(contexte.environnement, contexte.dossiers_connus);
}

// MOVARA_PORT_WIFI: a port from 1 to 65535 the server tries before any other (tests give each
// run its own); anything else is ignored.
std::uint16_t port_impose(const LectureEnvironnement& environnement) {
  const auto texte = environnement ? environnement("MOVARA_PORT_WIFI") : std::nullopt;
  if (!texte || texte->empty() || texte->size() > 5) return 0;
  unsigned valeur = 0;
  for (const char c : *texte) {
    if (c < '0' || c > '9') return 0;
    valeur = valeur * 10 + static_cast<unsigned>(c - '0');
  }
  return valeur <= 65535 ? static_cast<std::uint16_t>(valeur) : 0;
}

Resultat<std::uint16_t> argument_port(const json& arguments) {
  const auto trouve = arguments.find("port");
  if (trouve == arguments.end() || trouve->is_null()) return std::uint16_t{0};
  if (trouve->is_number_unsigned() && trouve->get<std::uint64_t>() <= 65535u) {
    return static_cast<std::uint16_t>(trouve->get<std::uint64_t>());
  }
  if (trouve->is_number_integer() && trouve->get<std::int64_t>() >= 0 && trouve->get<std::int64_t>() <= 65535) {
    return static_cast<std::uint16_t>(trouve->get<std::int64_t>());
  }
  return Erreur{"Argument invalide : port (entier de 0 à 65535 attendu)"};
}

Resultat<json> demarrer_serveur_wifi(const json& arguments, ContexteCommandes& contexte) {
  const auto port = argument_port(arguments);
  if (!port) return Erreur{port.erreur()};
  const auto snapshot = argument_texte(arguments, "snapshotJson");
  if (!snapshot) return Erreur{snapshot.erreur()};
  auto& wifi = *contexte.wifi;
  {
    std::lock_guard verrou(*wifi.verrou);
    situer_fichier_etat(contexte);
    wifi.services->port_impose = port_impose(contexte.environnement);
  }
  auto statut = wifi::demarrer_serveur(wifi, port.valeur(), snapshot.valeur());
  if (!statut) return Erreur{statut.erreur()};
  return json(statut.valeur().dump(-1, ' ', false, json::error_handler_t::replace));
}

Resultat<json> etat_serveur_wifi(const json&, ContexteCommandes& contexte) {
  auto& wifi = *contexte.wifi;
  std::lock_guard verrou(*wifi.verrou);
  return json(wifi::objet_etat(*wifi.etat, wifi.en_marche->load(), wifi.services->maintenant())
                  .dump(-1, ' ', false, json::error_handler_t::replace));
}

Resultat<json> arreter_serveur_wifi(const json&, ContexteCommandes& contexte) {
  wifi::arreter_serveur(*contexte.wifi);
  return json(nullptr);
}

Resultat<json> maj_snapshot_wifi(const json& arguments, ContexteCommandes& contexte) {
  const auto texte = argument_texte(arguments, "snapshotJson");
  if (!texte) return Erreur{texte.erreur()};
  std::string cause;
  const auto snapshot = wifi::lire_json_borne(texte.valeur(), &cause);
  if (!snapshot) return Erreur{"Snapshot JSON invalide : " + cause};
  auto& wifi = *contexte.wifi;
  std::lock_guard verrou(*wifi.verrou);
  wifi::charger_snapshot(*wifi.etat, *snapshot);
  return json(wifi::json_compact(json{{"ok", true}, {"revision", wifi.etat->revision}}));
}

// An acknowledgement argument: a non-negative whole number, or absent.
Resultat<std::optional<std::uint64_t>> argument_position(const json& arguments, const char* nom) {
  const auto trouve = arguments.find(nom);
  if (trouve == arguments.end() || trouve->is_null()) return std::optional<std::uint64_t>{};
  if (trouve->is_number_unsigned()) return std::optional<std::uint64_t>{trouve->get<std::uint64_t>()};
  if (trouve->is_number_integer() && trouve->get<std::int64_t>() >= 0) {
    return std::optional<std::uint64_t>{static_cast<std::uint64_t>(trouve->get<std::int64_t>())};
  }
  return Erreur{std::string("Argument invalide : ") + nom + " (entier positif attendu)"};
}

// `acquitter`: the position of the newest queued change the main device has stored;
// `acquitter_comptes` and `acquitter_invitations`: likewise for the account and invitation
// changes. Without any of them, a pull hands everything over once, as it always did.
Resultat<json> tirer_mutations_wifi(const json& arguments, ContexteCommandes& contexte) {
  wifi::Acquittements acquittements;
  for (auto [nom, cible] :
       {std::pair{"acquitter", &acquittements.mutations}, std::pair{"acquitter_comptes", &acquittements.comptes},
        std::pair{"acquitter_invitations", &acquittements.invitations}}) {
    auto lu = argument_position(arguments, nom);
    if (!lu) return Erreur{lu.erreur()};
    *cible = lu.valeur();
  }
  auto& wifi = *contexte.wifi;
  std::string texte;
  std::uint64_t ecriture = 0;
  {
    std::lock_guard verrou(*wifi.verrou);
    situer_fichier_etat(contexte);
    wifi::Contexte travail{*wifi.etat, *wifi.services, wifi.services->maintenant(), *wifi.validation};
    texte = wifi::json_compact(wifi::tirer_mutations(travail, acquittements));
    ecriture = travail.ecriture;
  }
  // A failed write only means the main device may receive these changes again after a
  // restart, which it ignores (same op_uuid).
  if (ecriture != 0)
    (void)wifi::attendre_ecriture(*wifi.verrou, *wifi.etat, *wifi.services, *wifi.validation, ecriture);
  return json(std::move(texte));
}

// Takes the token handed to a device or the fingerprint the main device was shown. The session
// is refused at once either way; a revocation that could not be saved is reported, since a
// restart would bring the session back.
Resultat<json> revoquer_session_wifi(const json& arguments, ContexteCommandes& contexte) {
  const auto jeton = argument_texte(arguments, "token");
  if (!jeton) return Erreur{jeton.erreur()};
  auto& wifi = *contexte.wifi;
  std::uint64_t ecriture = 0;
  {
    std::lock_guard verrou(*wifi.verrou);
    situer_fichier_etat(contexte);
    wifi::revoquer_jeton(*wifi.etat, jeton.valeur());
    ecriture = wifi::demander_ecriture(*wifi.etat, *wifi.services, *wifi.validation);
  }
  if (auto ecrite = wifi::attendre_ecriture(*wifi.verrou, *wifi.etat, *wifi.services, *wifi.validation, ecriture);
      !ecrite) {
    return Erreur{"Révocation non enregistrée sur le disque : " + ecrite.erreur()};
  }
  return json(nullptr);
}

}  // namespace

void ajouter_commandes_wifi(TableCommandes& table) {
  table.ajouter("demarrer_serveur_wifi", demarrer_serveur_wifi);
  table.ajouter("arreter_serveur_wifi", arreter_serveur_wifi);
  table.ajouter("etat_serveur_wifi", etat_serveur_wifi);
  table.ajouter("maj_snapshot_wifi", maj_snapshot_wifi);
  table.ajouter("tirer_mutations_wifi", tirer_mutations_wifi);
  table.ajouter("revoquer_session_wifi", revoquer_session_wifi);
}

}  // namespace movara
