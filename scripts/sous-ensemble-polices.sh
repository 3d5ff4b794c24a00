#!/usr/bin/env bash
# Roboto cut down to the characters French documents print, written to assets/polices/ (committed:
# the build reads the result and needs no font tool). Run again after a change of the list below;
# needs pyftsubset and Python's fontTools (Debian package `fonttools`).
#   scripts/sous-ensemble-polices.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source=node_modules/pdfmake/build/fonts/Roboto
sortie=assets/polices
command -v pyftsubset >/dev/null || { echo "pyftsubset absent : apt-get install fonttools" >&2; exit 1; }
mkdir -p "$sortie"

# Basic Latin, Latin-1 (accents, « », the no-break space U+00A0, ×, ·), Latin Extended-A (œ, Œ,
# Ÿ…), spacing and combining accents (a name typed in decomposed form), general punctuation
# (’ – — … • the narrow no-break space U+202F of amounts, thin spaces, ‹ ›), currency signs (€),
# letter-like symbols (№ ™), arrows, minus and comparison signs the texts use.
unicodes='U+0020-007E,U+00A0-00FF,U+0100-017F,U+0192,U+0218-021B,U+02C6-02DD,U+0300-036F,U+2000-206F,U+20A0-20CF,U+2100-2122,U+2190-2193,U+2212,U+2264-2265,U+FFFD'

for face in Regular Medium Italic MediumItalic; do
  pyftsubset "$source/Roboto-$face.ttf" \
    --unicodes="$unicodes" \
    --layout-features='kern,liga,ccmp,mark,mkmk,locl' \
    --no-hinting \
    --output-file="$sortie/Roboto-$face.ttf"
done
# Roboto has no glyph for the narrow no-break space U+202F (French thousands and the space before
# « ; : ! ? »): it is given the thin space's glyph, which has its width.
# (With the Python that runs pyftsubset, which has fontTools.)
python=$(sed -n '1s/^#! *//p' "$(command -v pyftsubset)")
$python - "$sortie"/Roboto-*.ttf <<'PY'
import sys
from fontTools.ttLib import TTFont
for chemin in sys.argv[1:]:
    police = TTFont(chemin)
    for table in police['cmap'].tables:
        if table.isUnicode() and 0x2009 in table.cmap:
            table.cmap.setdefault(0x202F, table.cmap[0x2009])
    police.save(chemin)
PY
ls -l "$sortie"
