#!/usr/bin/env bash
# Hash secret in Chromium: WebCrypto on a secure page against the WebAssembly worker and the script
# fallback on a plain-HTTP LAN page, first call and warm, with the longest gap between frames
# (see bench/acces/mesurer.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/acces/mesurer.mjs
