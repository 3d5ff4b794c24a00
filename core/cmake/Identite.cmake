# The program's identity and shared constants come from one file, identite.json at the top of
# the project, read when CMake configures. This writes them into the generated header
# commun/identite.hpp and sets MOVARA_VERSION and MOVARA_TYPES_MEDIAS (";"-separated
# "extension=type" pairs) for the rest of the build.

set(MOVARA_IDENTITE_JSON "${CMAKE_CURRENT_LIST_DIR}/../../identite.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${MOVARA_IDENTITE_JSON}")
file(READ "${MOVARA_IDENTITE_JSON}" movara_identite)

function(movara_texte_cpp sortie valeur)
  string(REPLACE "\\" "\\\\" valeur "${valeur}")
  string(REPLACE "\"" "\\\"" valeur "${valeur}")
  set(${sortie} "\"${valeur}\"" PARENT_SCOPE)
endfunction()

foreach(cle nom editeur identifiantPaquet version portWifiDefaut)
  string(JSON movara_id_${cle} GET "${movara_identite}" ${cle})
endforeach()
set(MOVARA_VERSION "${movara_id_version}")

# Content-security policy: "directive value; directive value…" in the file's order.
string(JSON n LENGTH "${movara_identite}" politiqueSecurite)
set(politique "")
math(EXPR dernier "${n} - 1")
foreach(i RANGE ${dernier})
  string(JSON directive MEMBER "${movara_identite}" politiqueSecurite ${i})
  string(JSON valeur GET "${movara_identite}" politiqueSecurite ${directive})
  if(politique STREQUAL "")
    set(politique "${directive} ${valeur}")
  else()
    string(APPEND politique "; ${directive} ${valeur}")
  endif()
endforeach()

# Media types of the files the program serves, by extension.
string(JSON n LENGTH "${movara_identite}" typesMedias)
math(EXPR dernier "${n} - 1")
set(MOVARA_TYPES_MEDIAS "")
set(types_cpp "")
foreach(i RANGE ${dernier})
  string(JSON extension MEMBER "${movara_identite}" typesMedias ${i})
  string(JSON type GET "${movara_identite}" typesMedias ${extension})
  list(APPEND MOVARA_TYPES_MEDIAS "${extension}=${type}")
  movara_texte_cpp(e "${extension}")
  movara_texte_cpp(t "${type}")
  string(APPEND types_cpp "    TypeMedia{${e}, ${t}},\n")
endforeach()

foreach(cle nom editeur identifiantPaquet version)
  movara_texte_cpp(movara_cpp_${cle} "${movara_id_${cle}}")
endforeach()
movara_texte_cpp(movara_cpp_politique "${politique}")

file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/genere/commun/identite.hpp" @ONLY CONTENT [=[
#pragma once

// Generated from identite.json by core/cmake/Identite.cmake: edit that file, not this one.

#include <array>
#include <cstdint>
#include <string_view>

namespace movara::identite {

inline constexpr const char* titre_fenetre = @movara_cpp_nom@;
inline constexpr const char* nom = @movara_cpp_nom@;
inline constexpr const char* version = @movara_cpp_version@;
inline constexpr const char* identifiant_paquet = @movara_cpp_identifiantPaquet@;
inline constexpr const char* dossier_editeur = @movara_cpp_editeur@;
// The scheme and host form the webview's storage origin: changing them would orphan every
// user's data.
inline constexpr const char* schema = "app";
inline constexpr const char* hote = "localhost";
inline constexpr const char* origine = "app://localhost";
inline constexpr const char* page_accueil = "app://localhost/index.html";

inline constexpr std::uint16_t port_wifi_defaut = @movara_id_portWifiDefaut@;

// The content-security policy sent with every page of the window.
inline constexpr std::string_view politique_securite = @movara_cpp_politique@;

struct TypeMedia {
  std::string_view extension;  // lower case, with its dot
  std::string_view type;
};

inline constexpr std::array types_medias{
@types_cpp@};

// The media type of a file by its extension (ASCII letters in any case), else
// application/octet-stream. A name that is only an extension (".js") has none.
constexpr std::string_view type_media(std::string_view chemin) {
  const auto point = chemin.rfind('.');
  const auto barre = chemin.find_last_of('/');
  if (point == std::string_view::npos || point == 0 || (barre != std::string_view::npos && point <= barre + 1)) {
    return "application/octet-stream";
  }
  const std::string_view extension = chemin.substr(point);
  for (const auto& t : types_medias) {
    if (t.extension.size() != extension.size()) continue;
    bool egal = true;
    for (std::size_t i = 0; i < extension.size(); ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != t.extension[i]) {
        egal = false;
        break;
      }
    }
    if (egal) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace movara::identite
]=])
