#!/usr/bin/env bash
# The browser and window tests (make test-e2e) while a busy loop runs on every core, as on a
# build machine shared with other work: they must pass all the same. The loops are this
# script's own children, stopped at the end whatever the outcome.
set -u

coeurs=$(nproc)
boucles=()
arreter() {
  for pid in "${boucles[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${boucles[@]}"; do wait "$pid" 2>/dev/null; done
  boucles=()
}
trap arreter EXIT
trap 'exit 130' INT TERM

for _ in $(seq "$coeurs"); do
  bash -c 'while :; do :; done' &
  boucles+=("$!")
done
echo "Charge : ${#boucles[@]} boucle(s) occupée(s) sur ${coeurs} cœur(s) pendant les tests."

debut=$(date +%s)
make --no-print-directory test-e2e
code=$?
echo "Tests sous charge : $([ "$code" -eq 0 ] && echo réussis || echo "en échec (code $code)") en $(($(date +%s) - debut)) s."
exit "$code"
