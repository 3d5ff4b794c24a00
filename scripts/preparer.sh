#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine: Debian packages with
# apt-get (only the missing ones), then the npm packages from the committed lock file, then the
# pinned WebView2 SDK from NuGet (when dotnet is there).
set -euo pipefail
cd "$(dirname "$0")/.."

paquets=(
  build-essential cmake pkg-config
  nlohmann-json3-dev libgtest-dev googletest
  libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth fonts-dejavu-core
  chromium poppler-utils librsvg2-bin zbar-tools
  wrk nginx-light
  clang lld libclang-rt-14-dev clang-format python3
  g++-mingw-w64-x86-64-posix wine64 nsis
)

manquants=()
for paquet in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q "install ok installed" || manquants+=("$paquet")
done
command -v node >/dev/null 2>&1 || manquants+=(nodejs npm)

if ((${#manquants[@]})); then
  echo "Installation des paquets Debian : ${manquants[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

# ESLint and its plugins, apart from the project's packages (their parser needs TypeScript 6).
if [ ! -f scripts/lint/node_modules/.package-lock.json ] || [ scripts/lint/package-lock.json -nt scripts/lint/node_modules/.package-lock.json ]; then
  npm ci --prefix scripts/lint --no-audit --no-fund
fi

# The WebView2 SDK for the Windows window, through NuGet (dotnet), into build-windows/.
scripts/sdk-webview2.sh build-windows
