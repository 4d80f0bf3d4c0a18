#!/usr/bin/env bash
# Builds Kavor Updater and runs it against a sample update site on 127.0.0.1:
#   - a few ZIP archives of sample *.vdb databases and an update page linking them,
#     served by nginx;
#   - a copy of kavor-updater with a config.ini beside it pointing at that page;
#   - one silent update run (-U), then the archive and Kavor directories are listed;
#   - with a display, the window opens so you can press "Обновить базы" yourself.
# Everything lives in build/demo/ and the web server stops when the script ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kavor-updater

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"/{program,basa}
source scripts/demo/site.sh
demo_make_site "$demo"
demo_start_site "$demo"
trap demo_stop_site EXIT
base=$demo_base

cp build/src/app/kavor-updater "$demo/program/"
cat >"$demo/program/config.ini" <<INI
[MAIN]
updatepath=$base/
kvopath=$demo/kavor
archpath=$demo/basa
unpack=1
nasty=1
risk=0
INI

echo
echo "== The sample update page: $base/"
echo "== Kavor directory before the run:"
ls -l "$demo/kavor"
echo
echo "== Silent run: $demo/program/kavor-updater -U"
status=0
(cd / && "$demo/program/kavor-updater" -U) || status=$?
echo "   exit status $status"
echo
echo "== Archive directory after the run (risky.zip is left out: joke programs are off; kvo44300.zip"
echo "   because KVO44300.VDB is installed; kavor32.zip is never fetched):"
ls -l "$demo/basa"
echo
echo "== Kavor directory after the run (the archives were unpacked):"
ls -l "$demo/kavor"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    echo
    echo "== Opening the window; press \"Обновить базы\" (Ctrl+U) to run again, close it to end the demo."
    "$demo/program/kavor-updater"
else
    echo
    echo "No display: run $demo/program/kavor-updater yourself on a desktop to see the window."
fi
