#!/usr/bin/env bash
# Installs the Debian packages Penlark needs to build, test and run.
# Idempotent: packages already present are skipped, and nothing is asked.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  capnproto libcapnp-dev libxxhash-dev
  libutf8proc-dev libicu-dev libtcmalloc-minimal4
  libre2-dev
  libenchant-2-dev hunspell-en-us hunspell-de-de
  libgtk-4-dev libpango1.0-dev libcairo2-dev libx11-dev libglib2.0-bin
  librsvg2-common desktop-file-utils appstream
  fonts-inter fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  xvfb xdotool xclip imagemagick x11-utils x11-xkb-utils dbus-daemon weston wl-clipboard
  at-spi2-core python3-pyatspi
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
