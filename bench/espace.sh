#!/usr/bin/env bash
# Workspace figures: page load → lock screen, unlock → dashboard, with 5,000 records per module
# (bench/espace/banc.mjs, through bench/tout.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/tout.mjs espace
