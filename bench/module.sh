#!/usr/bin/env bash
# Module screen figures: open the module, one search keystroke, sort by a date column, with
# 5,000 records in the module (25,000 in the store) against 30 records in the same run, in
# Chromium; then the open in the real window when the program is built (FENETRE=0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/module/mesurer.mjs
if [ "${FENETRE:-1}" != 0 ] && [ -x build/movara ]; then
  npx vitest run --config bench/module/vitest.fenetre.config.ts --reporter=dot --silent=false 2>&1 | grep -E 'Écran module|FAIL|Error' || true
fi
