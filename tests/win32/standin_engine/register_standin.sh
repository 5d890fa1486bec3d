#!/usr/bin/env bash
# Registers the stand-in test engine in a Wine prefix exactly where the WebView2 runtime
# registers itself, so that the launcher's own runtime lookup finds it: the DLL goes to
# C:\QvStandinEngine\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll and the stable channel's
# EBWebView value (HKLM, 32-bit view = HKLM\Software\WOW6432Node\...) names C:\QvStandinEngine\<version>.
#
# Usage: WINEPREFIX=... register_standin.sh DLL [VERSION]     (VERSION default 120.0.2210.91)
#        WINEPREFIX=... register_standin.sh --unregister
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the test prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
key='HKLM\Software\WOW6432Node\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'

if [[ "${1:-}" == "--unregister" ]]; then
  wine reg delete "$key" /v EBWebView /f >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX/drive_c/QvStandinEngine"
  exit 0
fi

dll="${1:?usage: register_standin.sh DLL [VERSION]}"
version="${2:-120.0.2210.91}"
[[ -f "$dll" ]] || { echo "register_standin.sh: no $dll" >&2; exit 1; }
target="$WINEPREFIX/drive_c/QvStandinEngine/$version/EBWebView/x64"
mkdir -p "$target"
cp "$dll" "$target/EmbeddedBrowserWebView.dll"
wine reg add "$key" /v EBWebView /t REG_SZ /d "C:\\QvStandinEngine\\$version" /f >/dev/null
# Read back through the same view, so a registration that did not land fails here.
wine reg query "$key" /v EBWebView | grep -q "QvStandinEngine" || {
  echo "register_standin.sh: the registry value did not land" >&2
  exit 1
}
echo "register_standin.sh: stand-in engine $version registered in $WINEPREFIX"
