#!/usr/bin/env bash
# Builds the packages of Kavor Updater and prints their paths:
#   build-release/kavor-updater_VERSION_ARCH.deb          the Debian package, from the Release build
#                                                         (the build scripts/test.sh tests)
#   build-windows/kavor-updater-VERSION-setup.exe         the Windows installer
#   build-windows/kavor-updater-VERSION-windows-x64.zip   the Windows program, portable
# The Debian package installs into /opt/kavor-updater and the system's places, the installer into
# Program Files; see README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
rm -f build-release/kavor-updater_*.deb
(cd build-release && cpack -G DEB >/dev/null)

cmake --preset windows >/dev/null
rm -f build-windows/kavor-updater-*-setup.exe build-windows/kavor-updater-*-windows-x64.zip
cmake --build --preset windows -j"$(nproc)" --target kavor_windows_packages

ls build-release/kavor-updater_*.deb build-windows/kavor-updater-*-setup.exe \
    build-windows/kavor-updater-*-windows-x64.zip
