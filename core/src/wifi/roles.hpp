#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// The four roles and their rights, as the interface has them: an unknown, damaged or missing
// role has no right at all.
namespace movara::wifi {

enum class Role { proprietaire, gestionnaire, operateur, lecteur };

struct Droits {
  bool ecrire = false;
  bool supprimer = false;
  bool gerer_equipe = false;
  bool gerer_parametres = false;
  bool voir_audit = false;
};

// Only the exact texts are roles ("Lecteur" or " operateur" are not).
std::optional<Role> lire_role(const nlohmann::json& valeur);

Droits droits_du_role(const nlohmann::json& valeur);

// The role text a session and a claim report when an account has none: the role without rights.
inline constexpr std::string_view role_par_defaut = "lecteur";

}  // namespace movara::wifi
