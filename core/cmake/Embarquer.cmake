# Generates an assembler file that pulls every file of the interface build into the binary
# with .incbin (fast, little compiler memory), and a C++ table of paths and media types (the
# types of identite.json, by extension, through identite::type_media).
# With MOVARA_EMBARQUER_TABLEAUX (compilers without .incbin, such as MSVC), the files become
# byte arrays in the C++ table instead and the assembler file is not written.
function(movara_embarquer dossier sortie_asm sortie_table)
  if(NOT EXISTS "${dossier}/index.html")
    message(FATAL_ERROR "Interface absente : ${dossier}/index.html. Construisez-la d'abord (npm run build).")
  endif()
  file(GLOB_RECURSE fichiers LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dossier}/*")
  list(SORT fichiers)

  set(asm "/* Generated: the interface files embedded in the program. */\n")
  # Read-only data: ".rodata" in ELF, ".rdata" in PE (Windows).
  if(WIN32)
    set(section ".section .rdata,\"dr\"")
  else()
    set(section ".section .rodata")
  endif()
  set(declarations "")
  set(entrees "")
  set(indice 0)
  foreach(fichier IN LISTS fichiers)
    file(RELATIVE_PATH relatif "${dossier}" "${fichier}")
    # The media type is the one identite.json gives the extension, worked out by the compiler
    # (identite::type_media): a CMake list would cut "text/html; charset=utf-8" at its ";".
    set(type "movara::identite::type_media(\"${relatif}\")")
    if(MOVARA_EMBARQUER_TABLEAUX)
      # Bytes as an array, with one 0 after them (an empty file still makes a valid array).
      file(READ "${fichier}" octets HEX)
      string(LENGTH "${octets}" longueur)
      math(EXPR taille "${longueur} / 2")
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," octets "${octets}")
      string(REGEX REPLACE "((0x..,){32})" "\\1\n" octets "${octets}")
      string(APPEND declarations
        "alignas(16) static const unsigned char movara_fichier_${indice}[] = {\n${octets}0x00};\n")
      string(APPEND entrees
        "    {\"${relatif}\", ${type}, std::string_view(reinterpret_cast<const char*>(movara_fichier_${indice}), "
        "${taille}u)},\n")
      math(EXPR indice "${indice} + 1")
      continue()
    endif()
    string(APPEND asm
      "  ${section}\n"
      "  .balign 16\n"
      "  .global movara_fichier_${indice}\n"
      "movara_fichier_${indice}:\n"
      "  .incbin \"${fichier}\"\n"
      "  .global movara_fichier_${indice}_fin\n"
      "movara_fichier_${indice}_fin:\n"
      "  .byte 0\n")
    string(APPEND declarations
      "extern \"C\" const char movara_fichier_${indice}[];\n"
      "extern \"C\" const char movara_fichier_${indice}_fin[];\n")
    string(APPEND entrees
      "    {\"${relatif}\", ${type}, std::string_view(movara_fichier_${indice}, "
      "static_cast<std::size_t>(movara_fichier_${indice}_fin - movara_fichier_${indice}))},\n")
    math(EXPR indice "${indice} + 1")
  endforeach()
  if(NOT WIN32)
    string(APPEND asm "  .section .note.GNU-stack,\"\",@progbits\n")
  endif()

  string(CONCAT table "// Generated: table of the interface files embedded in the program.\n"
    "#include \"ressources/ressources.hpp\"\n\n#include <cstddef>\n\n${declarations}\n"
    "namespace movara::ressources {\n\n"
    "std::span<const FichierEmbarque> fichiers_embarques() {\n"
    "  static const FichierEmbarque fichiers[] = {\n${entrees}  };\n"
    "  return fichiers;\n}\n\n}  // namespace movara::ressources\n")

  if(MOVARA_EMBARQUER_TABLEAUX)
    # The bytes are in the generated source: a changed file regenerates it.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fichiers})
  else()
    file(CONFIGURE OUTPUT "${sortie_asm}" CONTENT "${asm}")
    set_source_files_properties("${sortie_asm}" PROPERTIES OBJECT_DEPENDS "${fichiers}")
  endif()
  file(CONFIGURE OUTPUT "${sortie_table}" CONTENT "${table}")
  set(MOVARA_FICHIERS_EMBARQUES "${fichiers}" PARENT_SCOPE)
endfunction()
