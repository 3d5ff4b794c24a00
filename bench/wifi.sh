#!/usr/bin/env bash
# Benchmark of the LAN server (see bench/wifi/bench.sh).
exec "$(cd "$(dirname "$0")" && pwd)/wifi/bench.sh" "$@"
