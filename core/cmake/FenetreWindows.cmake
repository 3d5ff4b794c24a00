# The Windows window: movara.exe (WebView2, subsystem WINDOWS, manifest, icon, version
# information), WebView2Loader.dll beside it, the per-user installer (NSIS), and their tests
# under Wine. Included by CMakeLists.txt when building for Windows.
#
# The WebView2 SDK comes from NuGet (scripts/sdk-webview2.sh, version pinned in
# scripts/webview2/sdk-webview2.csproj) into <build>/webview2-sdk. Without it the window is
# left out and the rest of the Windows build goes on.

file(READ "${CMAKE_CURRENT_SOURCE_DIR}/../scripts/webview2/sdk-webview2.csproj" movara_projet_sdk)
string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"([^\"]+)\"" movara_trouve "${movara_projet_sdk}")
set(MOVARA_WEBVIEW2_VERSION "${CMAKE_MATCH_1}")
set(MOVARA_WEBVIEW2_SDK "${CMAKE_BINARY_DIR}/webview2-sdk/paquets/microsoft.web.webview2/${MOVARA_WEBVIEW2_VERSION}"
    CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(movara_sdk_natif "${MOVARA_WEBVIEW2_SDK}/build/native")
if(NOT EXISTS "${movara_sdk_natif}/include/WebView2.h" OR NOT EXISTS "${movara_sdk_natif}/x64/WebView2Loader.dll")
  message(WARNING "SDK WebView2 ${MOVARA_WEBVIEW2_VERSION} absent (${MOVARA_WEBVIEW2_SDK}) : la fenêtre Windows "
                  "(movara.exe) et son installateur ne sont pas construits. scripts/sdk-webview2.sh le récupère.")
  return()
endif()

# The runtime version the SDK was made for, from its options header (written on WRL, which
# MinGW lacks: the program has its own options object and reads only this value).
file(STRINGS "${movara_sdk_natif}/include/WebView2EnvironmentOptions.h" movara_ligne_version
     REGEX "define CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
string(REGEX MATCH "L\"[0-9.]+\"" movara_version_cible "${movara_ligne_version}")
if(NOT movara_version_cible)
  message(FATAL_ERROR "Version cible introuvable dans ${movara_sdk_natif}/include/WebView2EnvironmentOptions.h")
endif()

# WebView2.h includes "EventToken.h"; MinGW's header is eventtoken.h. On a case-sensitive file
# system a one-line header of that name is enough.
set(movara_entetes_webview2 "${CMAKE_BINARY_DIR}/webview2-entetes")
if(NOT CMAKE_HOST_WIN32)
  file(CONFIGURE OUTPUT "${movara_entetes_webview2}/EventToken.h" CONTENT "#pragma once\n#include <eventtoken.h>\n")
endif()

# Icon: the program's own icon (the page's favicon) at the sizes Windows shows.
find_program(MOVARA_RSVG rsvg-convert REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(movara_svg_icone "${CMAKE_CURRENT_SOURCE_DIR}/../assets/medias/logos/favicon.svg")
set(movara_pngs "")
foreach(taille 16 24 32 48 64 256)
  set(png "${CMAKE_BINARY_DIR}/icone/movara-${taille}.png")
  add_custom_command(OUTPUT "${png}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/icone"
                     COMMAND ${MOVARA_RSVG} -w ${taille} -h ${taille} -o "${png}" "${movara_svg_icone}"
                     DEPENDS "${movara_svg_icone}" VERBATIM)
  list(APPEND movara_pngs "${png}")
endforeach()
set(MOVARA_ICONE "${CMAKE_BINARY_DIR}/icone/movara.ico")
add_custom_command(OUTPUT "${MOVARA_ICONE}"
                   COMMAND ${Python3_EXECUTABLE} "${CMAKE_CURRENT_SOURCE_DIR}/windows/icone.py" "${MOVARA_ICONE}"
                           ${movara_pngs}
                   DEPENDS ${movara_pngs} "${CMAKE_CURRENT_SOURCE_DIR}/windows/icone.py" VERBATIM)

# Resources: the version of identite.json as Windows writes it (four numbers).
string(REPLACE "." ";" movara_parties "${MOVARA_VERSION}")
list(LENGTH movara_parties movara_n)
while(movara_n LESS 4)
  list(APPEND movara_parties 0)
  list(LENGTH movara_parties movara_n)
endwhile()
list(JOIN movara_parties "," MOVARA_VERSION_VIRGULES)
list(JOIN movara_parties "." MOVARA_VERSION_QUATRE)
string(REPLACE "\"" "\"\"" MOVARA_NOM_RC "${movara_id_nom}")
string(REPLACE "\"" "\"\"" MOVARA_EDITEUR_RC "${movara_id_editeur}")
set(MOVARA_MANIFESTE "${CMAKE_BINARY_DIR}/genere/movara.manifest")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/windows/movara.manifest" "${MOVARA_MANIFESTE}" @ONLY)
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/windows/movara.rc" "${CMAKE_BINARY_DIR}/genere/movara.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/genere/movara.rc" PROPERTIES OBJECT_DEPENDS
                                                                               "${MOVARA_ICONE};${MOVARA_MANIFESTE}")

add_executable(movara WIN32
  src/main.cpp
  src/shell/webview2/shell_webview2.cpp
  src/shell/webview2/chargeur.cpp
  src/shell/webview2/options.cpp
  "${CMAKE_BINARY_DIR}/genere/movara.rc")
target_include_directories(movara SYSTEM PRIVATE "${movara_entetes_webview2}" "${movara_sdk_natif}/include")
target_compile_definitions(movara PRIVATE "MOVARA_WEBVIEW2_VERSION_CIBLE=${movara_version_cible}")
target_link_libraries(movara PRIVATE movara_noyau shlwapi user32)
target_compile_options(movara PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${MOVARA_AVERTISSEMENTS}>)
# The loader DLL goes beside the program (loaded by its full path at start).
add_custom_command(TARGET movara POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different "${movara_sdk_natif}/x64/WebView2Loader.dll"
                           "$<TARGET_FILE_DIR:movara>/WebView2Loader.dll" VERBATIM)

# The installer (NSIS, Debian's nsis): built with everything else when makensis is there.
find_program(MOVARA_MAKENSIS makensis)
if(MOVARA_MAKENSIS)
  set(MOVARA_INSTALLATEUR "${CMAKE_BINARY_DIR}/installateur/TAVRIN-Movara-${MOVARA_VERSION}-installation.exe")
  set(movara_script_nsis "${CMAKE_CURRENT_SOURCE_DIR}/windows/installateur.nsi")
  # The program goes in without symbols and debugging information (43 MB with them, 5.6 MB without).
  set(MOVARA_PROGRAMME_LIVRE "${CMAKE_BINARY_DIR}/installateur/movara.exe")
  add_custom_command(OUTPUT "${MOVARA_PROGRAMME_LIVRE}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/installateur"
                     COMMAND ${CMAKE_STRIP} --strip-all -o "${MOVARA_PROGRAMME_LIVRE}" "$<TARGET_FILE:movara>"
                     DEPENDS movara VERBATIM)
  add_custom_command(OUTPUT "${MOVARA_INSTALLATEUR}"
                     COMMAND ${MOVARA_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 "-DNOM=${movara_id_nom}"
                             "-DEDITEUR=${movara_id_editeur}" "-DIDENTIFIANT=${movara_id_identifiantPaquet}"
                             "-DVERSION=${MOVARA_VERSION}" "-DVERSION_QUATRE=${MOVARA_VERSION_QUATRE}"
                             "-DPROGRAMME=${MOVARA_PROGRAMME_LIVRE}" "-DCHARGEUR=${movara_sdk_natif}/x64/WebView2Loader.dll"
                             "-DICONE=${MOVARA_ICONE}" "-DSORTIE=${MOVARA_INSTALLATEUR}" "${movara_script_nsis}"
                     DEPENDS "${MOVARA_PROGRAMME_LIVRE}" "${movara_script_nsis}" "${MOVARA_ICONE}" VERBATIM)
  add_custom_target(installateur ALL DEPENDS "${MOVARA_INSTALLATEUR}")
else()
  message(WARNING "makensis absent (paquet Debian nsis) : l'installateur Windows n'est pas construit.")
endif()

# Under Wine, from outside, in one run (each Windows process start costs seconds there):
# movara.exe finds no WebView2 runtime, says so and ends with its own code; then the installer
# installs silently, the installed program does the same, and the uninstaller removes the
# program and its shortcuts but keeps the user's data.
if(MOVARA_TESTS AND CMAKE_CROSSCOMPILING_EMULATOR AND MOVARA_MAKENSIS)
  add_test(NAME fenetre_windows
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fenetre_windows.py
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:movara> "${MOVARA_INSTALLATEUR}"
                   "${MOVARA_PROGRAMME_LIVRE}"
                   ${CMAKE_BINARY_DIR}/wine)
  set_tests_properties(fenetre_windows PROPERTIES TIMEOUT 300)
endif()
