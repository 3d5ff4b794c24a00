#!/usr/bin/env bash
# PDF of a landscape list (1,000 records; LIGNES_BANC=1000,5000 for more) in Chromium: first
# document after unlocking, warm document, longest frame gap of the page, and our layout against
# pdfmake's own plain table of the same cells, in the same run (see bench/pdf/mesurer.mjs).
# BENCH_REFERENCE=<copy made by bench/preparer-reference.sh> measures that copy turn about.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/pdf/mesurer.mjs
