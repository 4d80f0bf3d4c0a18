#!/usr/bin/env bash
# Runs Windows programs of a cross build under Wine, in a Wine prefix of that build's own.
#
#   wine-run.sh PREFIX PROGRAM [ARGS...]  runs PROGRAM (the build's CMAKE_CROSSCOMPILING_EMULATOR)
#   wine-run.sh PREFIX --start-server     keeps a wineserver running for the prefix
#   wine-run.sh PREFIX --stop-server      ends it, and every Wine process of the prefix
#
# The prefix is created on first use. Quiet, and with no display: nothing under test opens a
# window. A wineserver kept running across the tests spares each process its own start (seconds
# a test otherwise) and the spurious "wine client error" failures seen without it.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 PREFIX PROGRAM [ARGS...] | PREFIX --start-server | PREFIX --stop-server" >&2
    exit 2
fi
prefix=$(realpath -m "$1") # Wine wants it absolute
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No prompts to install Mono or Gecko, and no menu entries on the Linux desktop for the shortcuts
# an installer under test makes.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# Debian 12's wine64 package puts its loader and server outside PATH.
find_wine_program() {
    local name
    for name in "$@"; do
        if [[ -x /usr/lib/wine/$name ]]; then
            echo "/usr/lib/wine/$name"
            return
        fi
        if command -v "$name" >/dev/null; then
            command -v "$name"
            return
        fi
    done
    echo "wine-run.sh: no $1 found (apt-get install wine64)" >&2
    exit 127
}
wine=$(find_wine_program wine64 wine)
wineserver=$(find_wine_program wineserver)

# Tests start in parallel: one of them creates the prefix while the others wait for it.
ensure_prefix() {
    [[ -f $prefix/system.reg ]] && return
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [[ ! -f $prefix/system.reg ]]; then
            "$wine" wineboot -i >/dev/null 2>&1 || true
            "$wineserver" -w
        fi
        if [[ ! -f $prefix/system.reg ]]; then
            echo "wine-run.sh: cannot create the Wine prefix $prefix" >&2
            exit 1
        fi
    ) 9>"$prefix.lock"
}

case "$1" in
--start-server)
    ensure_prefix
    "$wineserver" -p
    # The first program of a server starts Wine's own services, which keep its standard output
    # open for as long as they run: a test runner reading that pipe would wait for ever.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
--stop-server)
    [[ -d $prefix ]] && "$wineserver" -k 2>/dev/null || true
    ;;
*)
    ensure_prefix
    exec "$wine" "$@"
    ;;
esac
