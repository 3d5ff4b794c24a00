#!/usr/bin/env bash
# LAN sharing with 5,000 records per module: snapshot size, the main device's CPU per pull cycle
# and over a steady minute (Chromium with a real IndexedDB, the real pull cycle, the program's
# LAN server through build/movara-commandes), and a phone's snapshot fetch, list refresh and
# bytes downloaded per minute when nothing changes, and another device's change shown on the
# phone (see bench/partage/mesurer.mjs). PROGRAMME_BANC=<path> measures another build.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/movara-commandes ]; then
  echo "build/movara-commandes absent : construisez le noyau avant ce banc" >&2
  exit 1
fi
node bench/partage/mesurer.mjs
