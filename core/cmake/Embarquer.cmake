# Generates an assembler file that pulls every file of the interface build into the binary
# with .incbin (fast, little compiler memory), and a C++ table of paths and media types (the
# types of identite.json, by extension).
function(movara_embarquer dossier sortie_asm sortie_table)
  if(NOT EXISTS "${dossier}/index.html")
    message(FATAL_ERROR "Interface absente : ${dossier}/index.html. Construisez-la d'abord (npm run build).")
  endif()
  file(GLOB_RECURSE fichiers LIST_DIRECTORIES false CONFIGURE_DEPENDS "${dossier}/*")
  list(SORT fichiers)

  set(asm "/* Generated: the interface files embedded in the program. */\n")
  set(declarations "")
  set(entrees "")
  set(indice 0)
  foreach(fichier IN LISTS fichiers)
    file(RELATIVE_PATH relatif "${dossier}" "${fichier}")
    get_filename_component(extension "${fichier}" LAST_EXT)
    string(TOLOWER "${extension}" extension)
    # MOVARA_TYPES_MEDIAS comes from identite.json (cmake/Identite.cmake).
    set(type "application/octet-stream")
    foreach(paire IN LISTS MOVARA_TYPES_MEDIAS)
      string(FIND "${paire}" "=" egal)
      string(SUBSTRING "${paire}" 0 ${egal} extension_connue)
      if(extension STREQUAL extension_connue)
        math(EXPR debut "${egal} + 1")
        string(SUBSTRING "${paire}" ${debut} -1 type)
        break()
      endif()
    endforeach()
    string(APPEND asm
      "  .section .rodata\n"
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
      "    {\"${relatif}\", \"${type}\", std::string_view(movara_fichier_${indice}, "
      "static_cast<std::size_t>(movara_fichier_${indice}_fin - movara_fichier_${indice}))},\n")
    math(EXPR indice "${indice} + 1")
  endforeach()
  string(APPEND asm "  .section .note.GNU-stack,\"\",@progbits\n")

  string(CONCAT table "// Generated: table of the interface files embedded in the program.\n"
    "#include \"ressources/ressources.hpp\"\n\n#include <cstddef>\n\n${declarations}\n"
    "namespace movara::ressources {\n\n"
    "std::span<const FichierEmbarque> fichiers_embarques() {\n"
    "  static const FichierEmbarque fichiers[] = {\n${entrees}  };\n"
    "  return fichiers;\n}\n\n}  // namespace movara::ressources\n")

  file(CONFIGURE OUTPUT "${sortie_asm}" CONTENT "${asm}")
  file(CONFIGURE OUTPUT "${sortie_table}" CONTENT "${table}")
  set_source_files_properties("${sortie_asm}" PROPERTIES OBJECT_DEPENDS "${fichiers}")
  set(MOVARA_FICHIERS_EMBARQUES "${fichiers}" PARENT_SCOPE)
endfunction()
