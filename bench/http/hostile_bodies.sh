#!/usr/bin/env bash
# Peak memory of a fetch whose answer carries a 1 GiB body nobody needs: a 404 and a 302 (the
# redirect not followed, as kavor-get does not follow), each served by the scripted fault server
# (tests/support/badserver.py) on 127.0.0.1. kavor-get keeps 64 KiB of such a body and closes the
# connection; curl (-s -o /dev/null) reads the body to its end without holding it; a PEER
# kavor-get (an older build, for a before-and-after) may be given as well. RUNS runs per tool and
# case, alternating; the medians of peak resident memory and wall time are printed. Needs curl and
# GNU time (scripts/install-deps.sh --bench).
#
# Usage: bench/http/hostile_bodies.sh [RUNS [PEER]]      (default 5 runs)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
peer=${2:-}

source bench/http/common.sh

python3 tests/support/badserver.py --port-file "$work/port" --max-seconds 1800 \
    >/dev/null 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
    [[ -s $work/port ]] && break
    sleep 0.05
done
port=$(cat "$work/port")

# One run: "<seconds> <peak KiB>". Every tool here fails on these answers, as it should.
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }') $(tail -1 "$work/time")"
}


echo "medians of $runs runs each, alternating; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for path in not-found-huge redirect-huge; do
    url="http://127.0.0.1:$port/$path"
    tools=(kavor-get curl)
    [[ -n $peer ]] && tools+=(peer)
    for tool in "${tools[@]}"; do : >"$work/$tool.txt"; done
    for _ in $(seq "$runs"); do
        measure "$get" "$url" "$work/body" >>"$work/kavor-get.txt"
        measure curl -s -o /dev/null "$url" >>"$work/curl.txt"
        [[ -n $peer ]] && measure "$peer" "$url" "$work/body" >>"$work/peer.txt"
    done
    for tool in "${tools[@]}"; do
        t=$(cut -d' ' -f1 "$work/$tool.txt" | median)
        m=$(cut -d' ' -f2 "$work/$tool.txt" | median)
        awk -v p="$path" -v n="$tool" -v t="$t" -v m="$m" \
            'BEGIN { printf "%-15s %-9s peak %8.1f MiB  %7.3f s\n", p, n, m / 1024, t }'
    done
done
