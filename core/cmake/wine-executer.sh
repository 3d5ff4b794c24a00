#!/usr/bin/env bash
# Runs a Windows program of the cross-build under Wine, for CTest: a throwaway Wine prefix
# inside the build folder (made once, headless), Wine's own messages silenced.
#   wine-executer.sh program.exe [arguments...]
set -euo pipefail
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
programme=$(readlink -f "$1")
# The build folder: the nearest parent with a CMakeCache.txt.
dossier=$(dirname "$programme")
while [ "$dossier" != / ] && [ ! -f "$dossier/CMakeCache.txt" ]; do dossier=$(dirname "$dossier"); done
[ "$dossier" != / ] || dossier=$(dirname "$programme")
export WINEPREFIX=${WINEPREFIX:-$dossier/wine}
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Several tests may start together: one of them makes the prefix, the others wait for it.
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.verrou"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    serveur=$(command -v wineserver || echo "$(dirname "$wine")/wineserver")
    "$serveur" -w 2>/dev/null || true
    # Wine links the user's Documents, Desktop... to the real home folder: made plain folders
    # of the prefix, so that tests never write outside the build folder.
    for lien in "$WINEPREFIX"/drive_c/users/*/*; do
      if [ -L "$lien" ]; then rm -f "$lien" && mkdir -p "$lien"; fi
    done
  fi
  flock -u 9
fi
shift
exec "$wine" "$programme" "$@"
