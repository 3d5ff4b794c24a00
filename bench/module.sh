#!/usr/bin/env bash
# Module screen figures in Chromium: open the module, one search keystroke, sort by a date column,
# with 5,000 records in the module (25,000 in the store) against 30 records in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/module/mesurer.mjs
