#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Idempotent: packages already present are skipped. Works as root (no sudo
# needed) or as a user with sudo.
#
# --web: also what the web build and its browser test need (emscripten, the
# acorn parser its optimiser runs on, Node.js and npm, chromium, xz for the
# page's library sources, bsdtar for the tests' 7z and tar packs).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsdl2-dev libpng-dev libsndfile1-dev libarchive-dev libdeflate-dev zlib1g-dev libopenmpt-dev
  libwebp-dev libgif-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
  libx11-dev xvfb xauth x11-utils xdotool tmux sox imagemagick
  python3
  dpkg-dev file lintian mandoc man-db desktop-file-utils shared-mime-info
  parallel
)
if [ "${1:-}" = "--web" ]; then
  PACKAGES+=(emscripten node-acorn chromium xz-utils libarchive-tools)
  # Node.js and npm: Debian's, unless the machine already has its own.
  command -v node >/dev/null || PACKAGES+=(nodejs)
  command -v npm >/dev/null || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
