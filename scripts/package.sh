#!/usr/bin/env bash
# Builds dulbet's Debian package the way a packager would: a release build in
# BUILD_DIR (default build-package) with the default generator, then
# `cpack -G DEB`; the package lands in BUILD_DIR. Extra arguments go to cmake.
#
# Two runs of one commit give the same package byte for byte, wherever and
# whenever they run: times come from the changelog's latest entry
# (SOURCE_DATE_EPOCH, as dpkg-buildpackage sets it), the build's folders are
# kept out of what it compiles, and the umask is the usual one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
shift || true
# CPack writes the .deb's own members with the modes the umask leaves.
umask 022
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
export SOURCE_DATE_EPOCH
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDULBET_FIXED_PATHS=ON "$@"
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB)
