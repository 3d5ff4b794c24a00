# The roles and their rights come from one file, roles.json at the top of the project, read when
# CMake configures (the interface imports the same file). This writes the generated header
# wifi/roles_table.hpp: one row per role, in the file's order.

set(MOVARA_ROLES_JSON "${CMAKE_CURRENT_LIST_DIR}/../../roles.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MOVARA_ROLES_JSON}")
file(READ "${MOVARA_ROLES_JSON}" movara_roles)

string(JSON n LENGTH "${movara_roles}" roles)
math(EXPR dernier "${n} - 1")
set(lignes_roles "")
foreach(i RANGE ${dernier})
  string(JSON role GET "${movara_roles}" roles ${i} role)
  set(droits "")
  foreach(droit peutEcrire peutSupprimer peutGererEquipe peutGererParametres peutVoirAudit)
    string(JSON valeur GET "${movara_roles}" roles ${i} droits ${droit})
    if(valeur)
      list(APPEND droits "true")
    else()
      list(APPEND droits "false")
    endif()
  endforeach()
  list(JOIN droits ", " droits)
  string(APPEND lignes_roles "    LigneRole{\"${role}\", Droits{${droits}}},\n")
endforeach()

file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/genere/wifi/roles_table.hpp" @ONLY CONTENT [=[
#pragma once

// Generated from roles.json by core/cmake/Roles.cmake: edit that file, not this one.

#include <array>
#include <string_view>

#include "wifi/roles.hpp"

namespace movara::wifi {

struct LigneRole {
  std::string_view role;
  Droits droits;
};

inline constexpr std::array table_roles = {
@lignes_roles@};

}  // namespace movara::wifi
]=])
