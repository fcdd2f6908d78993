#!/usr/bin/env bash
# Installs what building, running and testing dulbet needs on Debian 12.
# Only missing packages are installed; run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libxcb1-dev libpulse-dev
  libseccomp-dev
  # translations: Qt's lupdate and lrelease with their CMake functions; gettext
  # for the desktop entry and metainfo, po4a for the manual page
  qt6-tools-dev qt6-l10n-tools gettext po4a
  # the decoder's small FFmpeg, built from source (with -DDULBET_SYSTEM_FFMPEG=ON:
  # libavformat-dev libavcodec-dev libswresample-dev libavutil-dev instead)
  gcc make
  # run: Qt's X11 platform and image decoders, sound output, the fallback font
  qt6-qpa-plugins libpulse0 fonts-crosextra-carlito fonts-dejavu-core fontconfig
  # tests
  libgtest-dev python3 xvfb openbox xdotool x11-utils x11-apps imagemagick libx11-6 libxtst6
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon
  # the accessibility test: a session bus, the AT-SPI bus and registry, Atspi from Python
  libglib2.0-bin at-spi2-core gir1.2-atspi-2.0 python3-gi
  # the window managers that placement is tested under (openbox is the default)
  xfwm4 mutter metacity kwin-x11 kwin-style-breeze dbus-daemon
  # the decoding fuzz test (left out where clang is missing)
  clang-14 libfuzzer-14-dev
  # the Debian package and its checks; the Wayland session test
  dpkg-dev file lintian appstream desktop-file-utils
  weston xwayland qt6-wayland
  # rebuilding the pictures and the recordings
  librsvg2-bin espeak-ng ffmpeg sox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: these packages are missing; run as root to install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
