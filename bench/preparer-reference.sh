#!/usr/bin/env bash
# A reference copy of the project at a given commit, for the benches to measure before and after
# in the same run: cloned from this repository into DOSSIER, the interface built there with this
# copy's packages. Then: BENCH_REFERENCE=DOSSIER make bench
#   bench/preparer-reference.sh <commit> <dossier>
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:?commit de référence}
dossier=${2:?dossier de la copie}
if [ ! -d "$dossier/.git" ]; then
  git clone --quiet --no-checkout "$PWD" "$dossier"
fi
git -C "$dossier" checkout --quiet --detach "$commit"
[ -e "$dossier/node_modules" ] || ln -s "$PWD/node_modules" "$dossier/node_modules"
(cd "$dossier" && npx vite build --logLevel error)
echo "référence prête : $dossier ($(git -C "$dossier" log -1 --format='%h %s'))"
