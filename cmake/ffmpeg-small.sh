#!/bin/sh
# The small FFmpeg's steps that need more than one command.
#
#   ffmpeg-small.sh fetch DOWNLOADS SOURCE
#     Fetches the newest source package of FFmpeg that apt offers into DOWNLOADS
#     (apt checks it against the archive's signed index) and unpacks it into
#     SOURCE with Debian's patches applied (dpkg-source checks the tarballs
#     against the source package).
#   ffmpeg-small.sh configure SOURCE OPTION...
#     Runs FFmpeg's configure with the options, naming the Debian revision in
#     FFmpeg's version where the source is Debian's; prints the version.
set -eu
step=$1
shift
case "$step" in
fetch)
  downloads=$1 source=$2
  rm -rf "$downloads" "$source"
  mkdir -p "$downloads"
  # apt downloads as its own unprivileged user where that user may write.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$downloads"
  fi
  cd "$downloads"
  # The newest source apt offers; where its files cannot be had (a mirror
  # whose security pool lags behind its index), the next newest.
  fetched=
  for version in $(apt-cache showsrc ffmpeg 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V); do
    if apt-get source --download-only -qq "ffmpeg=$version"; then
      fetched=$version
      break
    fi
    echo "ffmpeg-small: the source of FFmpeg $version cannot be fetched; trying an older one" >&2
    find . -mindepth 1 -delete
  done
  if [ -z "$fetched" ]; then
    echo "ffmpeg-small: apt-get source ffmpeg failed; scripts/install-deps.sh enables the source" \
         "entries it needs, or name an unpacked source with -DDULBET_FFMPEG_SOURCE=DIR" >&2
    exit 1
  fi
  set -- ffmpeg_*.dsc
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "ffmpeg-small: expected one source package, found: $*" >&2
    exit 1
  fi
  dpkg-source --no-copy -x "$1" "$source"
  ;;
configure)
  source=$1
  shift
  extra=
  if [ -f "$source/debian/changelog" ]; then
    debian=$(dpkg-parsechangelog -l "$source/debian/changelog" -SVersion)
    extra=${debian##*-}
  fi
  version=$(cat "$source/VERSION" 2>/dev/null || cat "$source/RELEASE")
  echo "-- Building FFmpeg $version${extra:+-$extra} (the decoding helper's small static FFmpeg)"
  if ! "$source/configure" "$@" ${extra:+--extra-version="$extra"} >configure.log 2>&1; then
    cat configure.log >&2
    exit 1
  fi
  ;;
*)
  echo "ffmpeg-small: unknown step $step" >&2
  exit 2
  ;;
esac
