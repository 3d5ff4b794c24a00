#!/usr/bin/env bash
# Start-up time and memory of the program against a bare GTK + WebKitGTK window, same run, same Xvfb.
# Prints medians over several runs and the ratios (program / bare window).
set -euo pipefail
cd "$(dirname "$0")/.."
tours=${TOURS:-5}
travail=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; [ -n "${GARDER:-}" ] || rm -rf "$travail"' EXIT

gcc -O2 -o "$travail/fenetre_nue" bench/fenetre/fenetre_nue.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)

Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$travail/affichage" &
xvfb=$!
while [ ! -s "$travail/affichage" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$travail/affichage")"

# PSS (KiB) of a process and all its descendants (the WebKit web and network processes).
pss_arbre() {
  local racine=$1 total=0 pid
  local pids="$racine $(pgrep -P "$racine" | tr '\n' ' ')"
  for pid in $(pgrep -P "$racine"); do pids="$pids $(pgrep -P "$pid" | tr '\n' ' ')"; done
  for pid in $pids; do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")))
  done
  echo "$total"
}

# One run: prints "<ms to load event> <ms to first screen or -> <PSS KiB>".
mesurer() {
  local home="$travail/home-$RANDOM" sortie="$travail/sortie-$RANDOM"
  mkdir -p "$home"
  local debut
  debut=$(date +%s%6N)
  HOME=$home DONNEES_NUES="$home/nue" MOVARA_MESURE_DEMARRAGE=1 "$@" >"$sortie" 2>/dev/null &
  local pid=$!
  for _ in $(seq 1 200); do
    grep -q "mesure chargement" "$sortie" 2>/dev/null && break
    sleep 0.05
  done
  sleep 2  # let the page settle before reading memory
  local pss
  pss=$(pss_arbre "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local charge premier
  charge=$(awk '/mesure chargement/ {print $3}' "$sortie")
  premier=$(awk '/mesure premier_ecran/ {print $3}' "$sortie")
  local premier_ms=-
  [ -n "$premier" ] && premier_ms=$(((premier - debut) / 1000))
  echo "$(((charge - debut) / 1000)) $premier_ms $pss"
}

mediane() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

: >"$travail/nue"
: >"$travail/movara"
for _ in $(seq 1 "$tours"); do
  mesurer "$travail/fenetre_nue" >>"$travail/nue"
  mesurer build/movara >>"$travail/movara"
done

nue_charge=$(cut -d' ' -f1 "$travail/nue" | mediane)
nue_premier=$(cut -d' ' -f2 "$travail/nue" | mediane)
nue_pss=$(cut -d' ' -f3 "$travail/nue" | mediane)
mv_charge=$(cut -d' ' -f1 "$travail/movara" | mediane)
mv_premier=$(cut -d' ' -f2 "$travail/movara" | mediane)
mv_pss=$(cut -d' ' -f3 "$travail/movara" | mediane)

echo "Démarrage sous Xvfb, médiane de $tours lancements"
printf '  fenêtre nue      : événement load %5d ms, page peinte   %5d ms, PSS %6d Kio\n' "$nue_charge" "$nue_premier" "$nue_pss"
printf '  TAVRIN Movara    : événement load %5d ms, premier écran %5d ms, PSS %6d Kio\n' "$mv_charge" "$mv_premier" "$mv_pss"
awk -v a="$mv_premier" -v b="$nue_charge" -v c="$mv_pss" -v d="$nue_pss" -v e="$mv_charge" -v f="$nue_premier" \
  'BEGIN { printf "  rapports         : load %.2fx, premier écran / page peinte %.2fx, mémoire %.2fx (objectif <= 1.3x)\n", e/b, a/f, c/d }'
