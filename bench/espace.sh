#!/usr/bin/env bash
# Workspace figures: page load → lock screen, unlock → dashboard, with 5,000 records per module.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/espace/mesurer.mjs
