#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, and runs every test;
# then cross-builds for Windows and runs those tests under Wine; then builds the non-GUI tests
# again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them. Exits non-zero on
# the first failure. The configurations, and how their tests run, are CMakePresets.json's
# (release, windows, dev); each leg's time is printed at its end.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)

leg_started=$SECONDS
leg_done() {
    echo "== $1 took $((SECONDS - leg_started)) s"
    leg_started=$SECONDS
}

# The Release configuration is the one that ships (scripts/package.sh packages this build); its
# tests include the Debian package made from it.
echo "== build and test the Release configuration"
cmake --preset release
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"
leg_done "the Release leg"

# Cross-built with mingw-w64, together with the installer and the portable ZIP (the build makes
# them, so a broken installer fails here). The tests, the installer's among them, run under Wine
# in the build's own prefix, with one wineserver kept running for all of them and stopped however
# they end (as is the broker that starts their servers on the Linux side, which a CTest fixture
# starts and stops).
echo "== build the Windows configuration and run its tests under Wine"
cmake --preset windows
cmake --build --preset windows -j"$jobs"
wine_prefix=build-windows/wineprefix
trap 'scripts/wine-run.sh "$wine_prefix" --stop-server
      python3 tests/support/server_broker.py stop build-windows/server-broker' EXIT
scripts/wine-run.sh "$wine_prefix" --start-server
ctest --preset windows -j"$jobs"
scripts/wine-run.sh "$wine_prefix" --stop-server
trap - EXIT
leg_done "the Windows leg"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset dev
cmake --build --preset dev -j"$jobs"
ctest --preset dev -j"$jobs"
leg_done "the sanitizer leg"

echo "== all tests passed"
