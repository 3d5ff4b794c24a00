#!/usr/bin/env bash
# Brings the pinned WebView2 SDK into build-windows/webview2-sdk through the machine's NuGet
# client (`dotnet restore` of scripts/webview2/sdk-webview2.csproj). Without dotnet, or when
# the restore fails, says so and leaves the folder absent: the Windows build then goes without
# its window (movara.exe) and says so too.
#   scripts/sdk-webview2.sh [build folder]     (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
construction=${1:-build-windows}
projet=scripts/webview2/sdk-webview2.csproj
version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$projet")
destination="$construction/webview2-sdk"
paquet="$destination/paquets/microsoft.web.webview2/$version"

# Already there: nothing to ask the registry.
if [ -f "$paquet/build/native/include/WebView2.h" ] && [ -f "$paquet/build/native/x64/WebView2Loader.dll" ]; then
  exit 0
fi
if ! command -v dotnet >/dev/null 2>&1; then
  echo "dotnet absent : SDK WebView2 non récupéré, la fenêtre Windows (movara.exe) ne sera pas construite."
  exit 0
fi
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
# The target framework of the dotnet at hand (net10.0 for dotnet 10.x): the project restores
# with whatever version the machine has.
majeure=$(dotnet --version 2>/dev/null | cut -d. -f1)
cadre=net${majeure:-10}.0
mkdir -p "$destination"
racine=$(cd "$destination" && pwd)
echo "Récupération du SDK WebView2 $version (NuGet)"
if ! dotnet restore "$projet" --nologo --verbosity quiet --packages "$racine/paquets" \
  "-p:TargetFramework=$cadre" "-p:BaseIntermediateOutputPath=$racine/obj/" "-p:MSBuildProjectExtensionsPath=$racine/obj/"; then
  echo "Échec de la récupération du SDK WebView2 $version : la fenêtre Windows (movara.exe) ne sera pas construite."
  rm -rf "$paquet"
  exit 0
fi
