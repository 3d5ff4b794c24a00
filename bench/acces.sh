#!/usr/bin/env bash
# Hash secret: WebCrypto against the script fallback in Chromium (see bench/acces/mesurer.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/acces/mesurer.mjs
