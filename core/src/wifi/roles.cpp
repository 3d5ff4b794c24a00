/*
 * Turns a JSON role value into a Role or into its rights; any value that is not a string, or not
 * one of the exact texts, gives no role or a Droits with every right false.
 */
#include "wifi/roles.hpp"

#include "wifi/roles_table.hpp"

namespace movara::wifi {

std::optional<Role> lire_role(const nlohmann::json& valeur) {
  if (!valeur.is_string()) return std::nullopt;
  const auto& texte = valeur.get_ref<const std::string&>();
  if (texte == "proprietaire") return Role::proprietaire;
  if (texte == "gestionnaire") return Role::gestionnaire;
  if (texte == "operateur") return Role::operateur;
  if (texte == "lecteur") return Role::lecteur;
  return std::nullopt;
}

Droits droits_du_role(const nlohmann::json& valeur) {
  // Only the exact texts of the shared table are roles.
  if (!valeur.is_string()) return {};
  const auto& texte = valeur.get_ref<const std::string&>();
  for (const auto& ligne : table_roles) {
    // The first row whose text matches wins, so a later row with the same text would never be
    // reached.
    if (ligne.role == texte) return ligne.droits;
  }
  return {};
}

}  // namespace movara::wifi
