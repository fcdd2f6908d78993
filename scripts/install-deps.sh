#!/usr/bin/env bash
# Installs what building, running and testing dulbet needs on Debian 12
# (bookworm) or Debian 13 (trixie). Only missing packages are installed; run
# as root.
set -euo pipefail

# The packages whose names differ between the releases.
. /etc/os-release
case "${VERSION_CODENAME:-}" in
  bookworm) clang=(clang-14 libfuzzer-14-dev libclang-rt-14-dev) ;;
  trixie) clang=(clang-19 libclang-rt-19-dev) ;;
  *)
    echo "install-deps: dulbet knows Debian 12 (bookworm) and Debian 13 (trixie);" \
      "this system is ${PRETTY_NAME:-unknown}" >&2
    exit 1
    ;;
esac

packages=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev libqt6opengl6-dev libxcb1-dev libpulse-dev
  libseccomp-dev
  # translations: Qt's lupdate and lrelease with their CMake functions; gettext
  # for the desktop entry and metainfo, po4a for the manual page
  qt6-tools-dev qt6-l10n-tools gettext po4a
  # the decoder's small FFmpeg, built from Debian's source package, fetched
  # with apt-get source and unpacked (patches applied) by dpkg-source (with
  # -DDULBET_SYSTEM_FFMPEG=ON: libavformat-dev libavcodec-dev libswresample-dev
  # libavutil-dev instead)
  gcc make dpkg-dev xz-utils
  # run: Qt's X11 platform and image decoders, sound output, the fallback font
  qt6-qpa-plugins libpulse0 fonts-crosextra-carlito fonts-dejavu-core fontconfig
  # tests; the end-to-end harness speaks X through python3-xlib (XTEST input
  # included) and reads pictures with Pillow, both for Debian's own python3
  libgtest-dev python3 python3-xlib python3-pil xvfb openbox x11-utils x11-xkb-utils
  pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon
  # GNU time, which reads the decoding helper's own peak memory
  time
  # where start-up's time goes (benchmarks/phases.py, docs/performance.md):
  # perf's uprobes, and the system calls and instructions around them
  linux-perf strace valgrind binutils
  # the accessibility test: a session bus, the AT-SPI bus and registry, Atspi from Python
  libglib2.0-bin at-spi2-core gir1.2-atspi-2.0 python3-gi
  # the screen reader test: Orca, speaking through speech-dispatcher (into an
  # output module of the test's own)
  orca speech-dispatcher
  # the window managers that placement is tested under (openbox is the default)
  xfwm4 mutter metacity kwin-x11 kwin-style-breeze dbus-daemon
  # GNOME's Wayland session: Mutter's compositor with XWayland, GNOME's settings
  # daemon for X11 programs (gsd-xsettings), Mutter's settings through GSettings
  # and dconf; its sound is PipeWire (above)
  xwayland gnome-settings-daemon dconf-gsettings-backend dconf-service
  # the decoding fuzz test (left out where clang is missing)
  "${clang[@]}"
  # the Debian package and its checks (built twice and compared; installed into
  # and purged from a fresh system); the Wayland session test
  file lintian appstream desktop-file-utils diffoscope-minimal git mmdebstrap
  weston xwayland qt6-wayland
  # rebuilding the pictures and the recordings; the screenshots' screen cast
  # of GNOME's monitor
  librsvg2-bin imagemagick espeak-ng ffmpeg sox gstreamer1.0-pipewire gstreamer1.0-tools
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

# FFmpeg's source comes through apt, from the archives this machine already
# installs from: where apt knows no source package yet, the machine's own
# Debian entries are repeated as source entries (same addresses, suites,
# components and keys), so that apt checks the files against the archive's
# signed index. Entries of other origins are left alone.
debian_entries() { # Where each Debian entry of the given type was written
  apt-get indextargets --format '$(SOURCESENTRY)' 'Origin: Debian' "Target-Of: $1" | sort -u
}
if ! apt-get source --print-uris ffmpeg >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: apt knows no source of ffmpeg; run as root to enable source entries" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # apt tells entries apart only by the lists it has fetched for them, and a
  # machine whose lists were cleared (as container images are) has none.
  apt-get update -qq
  list=/etc/apt/sources.list.d/dulbet-deb-src.list
  sources=/etc/apt/sources.list.d/dulbet-deb-src.sources
  if [ -z "$(debian_entries deb-src)" ]; then
    rm -f "$list" "$sources"
    # FILE:LINE for a one-line entry, FILE:STANZA for a deb822 one.
    debian_entries deb | while IFS= read -r entry; do
      file=${entry%:*}
      n=${entry##*:}
      case "$file" in
        *.sources)
          # The n-th stanza (comment lines are not part of any), as a source stanza.
          awk -v n="$n" '
            /^[ \t]*$/ { if (body) { k++; body = 0 }; next }
            /^[ \t]*#/ { next }
            { body = 1 }
            k == n - 1 {
              if (tolower($1) == "types:") print "Types: deb-src"
              else if (tolower($1) != "enabled:") print
            }
            END { print "" }' "$file" >>"$sources"
          ;;
        *)
          sed -n "${n}s/^\([ \t]*\)deb\([ \t]\)/\1deb-src\2/p" "$file" >>"$list"
          ;;
      esac
    done
    if [ ! -s "$list" ] && [ ! -s "$sources" ]; then
      rm -f "$list" "$sources"
      echo "install-deps: apt's sources hold no Debian entry to repeat as a source entry" >&2
      exit 1
    fi
    apt-get update -qq
  fi
  if ! apt-get source --print-uris ffmpeg >/dev/null; then
    echo "install-deps: apt still knows no source of ffmpeg" >&2
    exit 1
  fi
fi
