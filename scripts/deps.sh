#!/usr/bin/env bash
# Installs the Debian packages the build, the terminal and the tests need, only those missing.
set -euo pipefail
PKGS=(
  cmake ninja-build g++ clang lld clang-format libclang-rt-14-dev libfuzzer-14-dev ccache pkg-config git python3
  qt6-base-dev qt6-translations-l10n libgl-dev libxcb1-dev libxcb-xtest0-dev libgtest-dev libgmock-dev libbenchmark-dev libsodium-dev
  fonts-wqy-microhei dante-server tinyproxy locales poppler-utils faketime libfaketime xvfb openbox
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# the proxies are started by the tests themselves, never as system services
for svc in danted tinyproxy; do
  if command -v systemctl >/dev/null 2>&1; then systemctl disable --now "$svc" >/dev/null 2>&1 || true; fi
  if [ -x "/etc/init.d/$svc" ]; then "/etc/init.d/$svc" stop >/dev/null 2>&1 || true; fi
done
exit 0
