#!/usr/bin/env bash
# LAN server against nginx on loopback, Connection: close, 50 connections (wrk).
# Prints requests/s and p99 for info, a 1 MB snapshot and a 10 % mutation mix, with ratios; then
# the p99 of info with 20 slow snapshot readers connected against its p99 without them (last
# column: p99 with / p99 without; goal under 2x).
set -euo pipefail
ici="$(cd "$(dirname "$0")" && pwd)"
racine="$(cd "$ici/../.." && pwd)"
harnais="$racine/build/movara-commandes"
duree="${DUREE_BANC:-8s}"
[ -x "$harnais" ] || { echo "build/movara-commandes manquant : cmake --build build" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk manquant (paquet wrk)" >&2; exit 1; }
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$nginx_bin" ] || { echo "nginx manquant (paquet nginx-light)" >&2; exit 1; }

travail="$(mktemp -d)"
pids=()
fin() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$travail"; }
trap fin EXIT

port_libre() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }

# A snapshot of about 1 MB: one table of records.
python3 - "$travail/snapshot.json" <<'PY'
import json, sys
comptes = [{"id": "c1", "identifiant": "banc", "role": "gestionnaire", "actif": True, "pin_hash_hex": "p", "mot_de_passe_hash_hex": ""}]
records, taille = [], 0
i = 0
while taille < 1_000_000:
    r = {"id": "r%06d" % i, "client": "Client %d" % i, "adresse": "Avenue %d, Kinshasa" % i, "montant": i * 1000,
         "version_enregistrement": 1, "notes": "x" * 60}
    records.append(r); taille += len(json.dumps(r)); i += 1
snap = {"identifiant_paquet": "com.tavrin.movara", "comptes": comptes, "tables": {"caisse": [], "missions": records}}
open(sys.argv[1], "w").write(json.dumps(snap))
PY

port_lan="$(port_libre)"
mkfifo "$travail/entree"
LOCALAPPDATA="$travail/donnees" "$harnais" <"$travail/entree" >"$travail/sortie" &
pids+=($!)
exec 3>"$travail/entree"
python3 -c 'import json,sys; print(json.dumps({"commande":"demarrer_serveur_wifi","arguments":{"port":int(sys.argv[1]),"snapshotJson":open(sys.argv[2]).read()}}))' \
  "$port_lan" "$travail/snapshot.json" >&3
for _ in $(seq 50); do grep -q '"ok"' "$travail/sortie" 2>/dev/null && break; sleep 0.1; done
port_lan="$(python3 -c 'import json,sys; print(json.loads(json.loads(open(sys.argv[1]).readline())["resultat"])["port"])' "$travail/sortie")"
base="http://127.0.0.1:$port_lan"
jeton="$(curl -s -X POST -d '{"identifiant":"banc","pin_hash_hex":"p"}' "$base/api/wifi/login" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"

# nginx serves files of the same sizes as the server's replies.
mkdir -p "$travail/www" "$travail/nginx"
curl -s "$base/api/wifi/info" >"$travail/www/info.json"
curl -s -H "Authorization: Bearer $jeton" "$base/api/wifi/snapshot" >"$travail/www/snapshot.json"
printf '{"ok":true,"record":{"id":"r-1","libelle":"banc","version_enregistrement":1},"revision":12}' >"$travail/www/mutate.json"
port_ngx="$(port_libre)"
cat >"$travail/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $travail/nginx/nginx.pid;
error_log $travail/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $travail/nginx/body;
  proxy_temp_path $travail/nginx/proxy;
  fastcgi_temp_path $travail/nginx/fastcgi;
  uwsgi_temp_path $travail/nginx/uwsgi;
  scgi_temp_path $travail/nginx/scgi;
  keepalive_timeout 0;
  server { listen 127.0.0.1:$port_ngx; root $travail/www; }
}
CONF
"$nginx_bin" -p "$travail/nginx" -c "$travail/nginx/nginx.conf" -g 'daemon off;' 2>/dev/null &
pids+=($!)
sleep 0.5

mesurer() {  # url [script] -> "req/s p99_ms"
  local url="$1" script="${2:-}" sortie
  local args=(-t2 -c50 -d"$duree" --latency -H "Connection: close")
  [ -n "$script" ] && args+=(-s "$script")
  sortie="$(JETON_BANC="$jeton" wrk "${args[@]}" "$url")"
  local rps p99
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$sortie")"
  p99="$(awk '$1=="99%" {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v=v*1000}; print v}' <<<"$sortie")"
  echo "$rps $p99"
}

printf '%-34s %12s %10s %12s %10s %8s\n' "mesure" "lan req/s" "lan p99ms" "nginx req/s" "ngx p99ms" "ratio"
ligne() {
  local nom="$1" lan="$2" ngx="$3"
  read -r l_rps l_p99 <<<"$lan"
  read -r n_rps n_p99 <<<"$ngx"
  printf '%-34s %12s %10s %12s %10s %8s\n' "$nom" "$l_rps" "$l_p99" "$n_rps" "$n_p99" \
    "$(python3 -c "print(f'{float(\"$l_rps\")/float(\"$n_rps\"):.2f}x')")"
}
ligne "GET /api/wifi/info" "$(mesurer "$base/api/wifi/info")" "$(mesurer "http://127.0.0.1:$port_ngx/info.json")"
cat >"$travail/snapshot.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $jeton"
LUA
ligne "GET /api/wifi/snapshot (1 MB)" "$(mesurer "$base/api/wifi/snapshot" "$travail/snapshot.lua")" \
  "$(mesurer "http://127.0.0.1:$port_ngx/snapshot.json")"
ligne "mélange 10 % mutations" "$(mesurer "$base/" "$ici/melange.lua")" "$(mesurer "http://127.0.0.1:$port_ngx/" "$ici/nginx.lua")"

# Twenty phones reading the snapshot slowly while everyone else asks for info: the p99 of info
# with them must stay under twice the p99 without them.
seul="$(mesurer "$base/api/wifi/info")"
duree_s="${duree%s}"
python3 "$ici/lecteurs_lents.py" "$port_lan" "$jeton" 20 "$((duree_s + 4))" &
lents=$!
pids+=($lents)
sleep 1
avec="$(mesurer "$base/api/wifi/info")"
wait "$lents" 2>/dev/null || true
read -r _ p99_seul <<<"$seul"
read -r _ p99_avec <<<"$avec"
printf '%-34s %12s %10s %12s %10s %8s\n' "info p99 avec 20 lecteurs lents" "${avec% *}" "$p99_avec" "" "$p99_seul" \
  "$(python3 -c "print(f'{float(\"$p99_avec\")/max(float(\"$p99_seul\"),0.001):.2f}x')")"
exec 3>&-
