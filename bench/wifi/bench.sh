#!/usr/bin/env bash
# LAN server against nginx on loopback, Connection: close, 50 connections (wrk).
# Prints requests/s and p99 for info, a 1 MB snapshot and a 10 % mutation mix, with ratios; then
# the p99 of info with 20 slow snapshot readers connected against its p99 without them (last
# column: p99 with / p99 without; goal under 2x); then the peak resident memory of the server
# while 128 clients send 4 MiB bodies to the sign-in route.
# HARNAIS_AVANT=<another build's movara-commandes> measures that build too, in the same run, on
# the same snapshot (columns "avant"): before and after a change, against the same nginx.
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
# nginx started as root serves its files from worker processes that run as another user: they
# must be able to reach the folder, or every reply is a fast 403 and the ratios mean nothing.
chmod 0755 "$travail"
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

# Starts a LAN server from a harness (its command input stays open in this shell); writes
# "port token" to $travail/lan-<name>.
demarrer_lan() {
  local harnais_lan="$1" nom="$2" port
  port="$(port_libre)"
  mkfifo "$travail/entree-$nom"
  LOCALAPPDATA="$travail/donnees-$nom" "$harnais_lan" <"$travail/entree-$nom" >"$travail/sortie-$nom" &
  echo $! >"$travail/pid-$nom"
  pids+=($!)
  local fd
  exec {fd}>"$travail/entree-$nom"
  python3 -c 'import json,sys; print(json.dumps({"commande":"demarrer_serveur_wifi","arguments":{"port":int(sys.argv[1]),"snapshotJson":open(sys.argv[2]).read()}}))' \
    "$port" "$travail/snapshot.json" >&"$fd"
  for _ in $(seq 100); do grep -q '"ok"' "$travail/sortie-$nom" 2>/dev/null && break; sleep 0.1; done
  port="$(python3 -c 'import json,sys; print(json.loads(json.loads(open(sys.argv[1]).readline())["resultat"])["port"])' "$travail/sortie-$nom")"
  local jeton_lan
  jeton_lan="$(curl -s -X POST -d '{"identifiant":"banc","pin_hash_hex":"p"}' "http://127.0.0.1:$port/api/wifi/login" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"
  echo "$port $jeton_lan" >"$travail/lan-$nom"
}
demarrer_lan "$harnais" apres
read -r port_lan jeton <"$travail/lan-apres"
base="http://127.0.0.1:$port_lan"
avant="${HARNAIS_AVANT:-}"
if [ -n "$avant" ]; then
  demarrer_lan "$avant" avant
  read -r port_avant jeton_avant <"$travail/lan-avant"
  base_avant="http://127.0.0.1:$port_avant"
fi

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
# Every reference reply must be the file itself.
for f in info.json snapshot.json mutate.json; do
  code="$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port_ngx/$f")"
  [ "$code" = 200 ] || { echo "nginx répond $code pour $f : mesure de référence impossible" >&2; exit 1; }
done

mesurer() {  # url [script] [token] -> "req/s p99_ms"
  local url="$1" script="${2:-}" jeton_mesure="${3:-$jeton}" sortie
  local args=(-t2 -c50 -d"$duree" --latency -H "Connection: close")
  [ -n "$script" ] && args+=(-s "$script")
  sortie="$(JETON_BANC="$jeton_mesure" wrk "${args[@]}" "$url")"
  local rps p99
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$sortie")"
  p99="$(awk '$1=="99%" {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v=v/1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v=v*1000}; print v}' <<<"$sortie")"
  # Requests still unanswered after wrk's 2 s time-out are not in the latencies: counted apart.
  awk '/timeout/ {for (i = 1; i <= NF; i++) if ($i == "timeout") print $(i+1)}' <<<"$sortie" >"$travail/delais"
  # A reply that is not a success is not the work being measured: said, so the row is not trusted.
  local echecs
  echecs="$(awk '/Non-2xx/ {print $NF}' <<<"$sortie")"
  [ -z "$echecs" ] || echo "attention : $echecs réponses non 2xx pour $url" >&2
  echo "$rps $p99"
}

printf '%-34s %12s %10s %12s %10s %8s %12s %10s %8s\n' "mesure" "lan req/s" "lan p99ms" "nginx req/s" "ngx p99ms" \
  "ratio" "avant req/s" "avant p99" "avant"
ligne() {  # name lan nginx [before]
  local nom="$1" lan="$2" ngx="$3" anc="${4:-}"
  read -r l_rps l_p99 <<<"$lan"
  read -r n_rps n_p99 <<<"$ngx"
  local a_rps="" a_p99="" a_ratio=""
  if [ -n "$anc" ]; then
    read -r a_rps a_p99 <<<"$anc"
    a_ratio="$(python3 -c "print(f'{float(\"$a_rps\")/float(\"$n_rps\"):.2f}x')")"
  fi
  printf '%-34s %12s %10s %12s %10s %8s %12s %10s %8s\n' "$nom" "$l_rps" "$l_p99" "$n_rps" "$n_p99" \
    "$(python3 -c "print(f'{float(\"$l_rps\")/float(\"$n_rps\"):.2f}x')")" "$a_rps" "$a_p99" "$a_ratio"
}
# Each row: the server, nginx, then the other build when given.
ligne "GET /api/wifi/info" "$(mesurer "$base/api/wifi/info")" "$(mesurer "http://127.0.0.1:$port_ngx/info.json")" \
  "$([ -n "$avant" ] && mesurer "$base_avant/api/wifi/info")"
cat >"$travail/snapshot.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $jeton"
LUA
cat >"$travail/snapshot-avant.lua" <<LUA
wrk.headers["Authorization"] = "Bearer ${jeton_avant:-}"
LUA
ligne "GET /api/wifi/snapshot (1 MB)" "$(mesurer "$base/api/wifi/snapshot" "$travail/snapshot.lua")" \
  "$(mesurer "http://127.0.0.1:$port_ngx/snapshot.json")" \
  "$([ -n "$avant" ] && mesurer "$base_avant/api/wifi/snapshot" "$travail/snapshot-avant.lua")"
ligne "mélange 10 % mutations" "$(mesurer "$base/" "$ici/melange.lua")" "$(mesurer "http://127.0.0.1:$port_ngx/" "$ici/nginx.lua")" \
  "$([ -n "$avant" ] && mesurer "$base_avant/" "$ici/melange.lua" "$jeton_avant")"

# Twenty phones reading the snapshot slowly while everyone else asks for info: the p99 of info
# with them must stay under twice the p99 without them.
lents() {  # port token url name
  local seul avec delais_seul delais_avec p99_seul p99_avec
  seul="$(mesurer "$3/api/wifi/info")"
  delais_seul="$(cat "$travail/delais")"
  duree_s="${duree%s}"
  python3 "$ici/lecteurs_lents.py" "$1" "$2" 20 "$((duree_s + 4))" &
  local lecteurs=$!
  sleep 1
  avec="$(mesurer "$3/api/wifi/info")"
  delais_avec="$(cat "$travail/delais")"
  wait "$lecteurs" 2>/dev/null || true
  read -r _ p99_seul <<<"$seul"
  read -r _ p99_avec <<<"$avec"
  printf '%-34s %12s %10s %12s %10s %8s\n' "info p99 avec 20 lecteurs lents$4" "${avec% *}" "$p99_avec" "" "$p99_seul" \
    "$(python3 -c "print(f'{float(\"$p99_avec\")/max(float(\"$p99_seul\"),0.001):.2f}x')")"
  echo "  (info seul : ${seul% *} req/s, ${delais_seul:-0} sans réponse en 2 s ; avec les lecteurs lents : ${delais_avec:-0} sans réponse en 2 s)"
}
lents "$port_lan" "$jeton" "$base" ""
[ -n "$avant" ] && lents "$port_avant" "$jeton_avant" "$base_avant" " (avant)"

# 128 clients from 8 addresses send 4 MiB of [{},{},…] to the sign-in route; the server's peak
# resident memory (VmHWM) is read afterwards, with whether it still answers. Only for this
# build: an unprotected one can take several GiB of a shared machine.
python3 - "$port_lan" "$(cat "$travail/pid-apres")" <<'PY'
import socket, sys, threading, urllib.request
port, pid = int(sys.argv[1]), sys.argv[2]
corps = b"[" + b"{}," * ((4 * 1024 * 1024 - 4) // 3) + b"{}]"
entete = b"POST /api/wifi/login HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(corps)
def envoi(n):
    try:
        s = socket.socket(); s.bind(("127.0.0.%d" % (20 + n % 8), 0)); s.settimeout(20)
        s.connect(("127.0.0.1", port)); s.sendall(entete + corps); s.recv(4096)
    except OSError:
        pass
fils = [threading.Thread(target=envoi, args=(n,)) for n in range(128)]
for f in fils: f.start()
for f in fils: f.join()
pic = [l.split()[1] for l in open("/proc/%s/status" % pid) if l.startswith("VmHWM")][0]
ok = urllib.request.urlopen("http://127.0.0.1:%d/api/wifi/info" % port, timeout=5).status
print("%-34s %9.0f MiB (info ensuite : %d)" % ("RSS max, 128 corps de 4 Mio", int(pic) / 1024, ok))
PY
