#include "wifi/roles.hpp"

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
  const auto role = lire_role(valeur);
  if (!role) return {};
  switch (*role) {
    case Role::proprietaire:
      return {true, true, true, true, true};
    case Role::gestionnaire:
      return {true, true, false, false, true};
    case Role::operateur:
      return {true, false, false, false, false};
    case Role::lecteur:
      return {};
  }
  return {};
}

}  // namespace movara::wifi
