#!/usr/bin/env bash
# Hash secret on a phone's plain-HTTP LAN page against WebCrypto on a secure page, as the join
# page runs it (bench/acces/banc.mjs, through bench/tout.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/tout.mjs acces
