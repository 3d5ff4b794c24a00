#!/usr/bin/env bash
# Module screen figures in Chromium with 5,000 records per module (bench/module/banc.mjs, through
# bench/tout.mjs: BENCH_REFERENCE adds the reference tree); then the open in the real window when
# the program is built (FENETRE=0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/tout.mjs module
if [ "${FENETRE:-1}" != 0 ] && [ -x build/movara ]; then
  npx vitest run --config bench/module/vitest.fenetre.config.ts --reporter=dot --silent=false 2>&1 | grep -E 'Écran module|FAIL|Error' || true
fi
