#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of scripts/debian-packages.txt that are missing,
# and builds the locales the tests speak in (Russian, and English beside C).
set -euo pipefail
cd "$(dirname "$0")"
mapfile -t wanted < <(grep -v '^#' debian-packages.txt | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
locales=()
for locale in ru_RU.UTF-8 en_US.UTF-8; do
  # locale -a spells them ru_RU.utf8.
  locale -a | grep -qix "${locale%.UTF-8}.utf8" || locales+=("$locale")
done
[ ${#locales[@]} -eq 0 ] && exit 0
for locale in "${locales[@]}"; do
  $sudo sed -i "s/^# *\(${locale} UTF-8\)$/\1/" /etc/locale.gen
  grep -qx "${locale} UTF-8" /etc/locale.gen || echo "${locale} UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
done
$sudo locale-gen >/dev/null
