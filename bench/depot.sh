#!/usr/bin/env bash
# Record store figures on Chromium's IndexedDB (Write record, reading a table, Delete records, Verify journal).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/depot/bench-depot.mjs
