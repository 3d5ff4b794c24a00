#!/usr/bin/env bash
# Encrypted backup figures on Chromium (real IndexedDB and WebCrypto): export and restore of a
# store holding BENCH_SAUVEGARDE_N records per module, 5000 by default (bench/sauvegarde/banc.mjs,
# through bench/tout.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/tout.mjs sauvegarde
