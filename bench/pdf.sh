#!/usr/bin/env bash
# PDF of a landscape list (1,000 and 5,000 records) in Chromium: our page layout against pdfmake's
# own plain table of the same cells, in the same run (see bench/pdf/mesurer.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/pdf/mesurer.mjs
