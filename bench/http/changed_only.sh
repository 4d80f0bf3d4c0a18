#!/usr/bin/env bash
# What crosses the wire when little or nothing changed, against nginx on 127.0.0.1 serving an
# update page and 20 archives of 5 MB (100 MB), each with the ETag and Last-Modified nginx gives
# its static files. Bytes are counted at the server: nginx's $bytes_sent (status line, headers and
# body) of every request a run made. Each case runs RUNS times from fresh directories; medians.
#
#   nothing changed  kavor-updater -U twice, unpacking on: the second run's bytes and wall time
#                    against the first's; beside it, wget -N and curl --etag-compare/--etag-save
#                    fetching the same 20 files twice.
#   one changed      one archive replaced on the server between the two runs: what the second
#                    run fetched and unpacked.
#   broken at 60 %   one 200 MiB archive whose first connection a relay (cut_relay.py) breaks at
#                    60 % of its body: the bytes until the archive is whole. With PEER (another
#                    kavor-updater, such as the build before resuming), the same for it, run
#                    again until it has the archive.
#
# Usage: bench/http/changed_only.sh [RUNS [PEER]]     (default 5 runs)
# Needs nginx, curl, wget, zip and GNU time (scripts/install-deps.sh --bench).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
peer=${2:-}

build=build-bench-app
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kavor-updater >/dev/null
updater="$PWD/$build/src/app/kavor-updater"

work=$(mktemp -d)
server_pid=
relay_pid=
cleanup() {
    [[ -n $relay_pid ]] && kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

# --- nginx, logging what each request cost on the wire
free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
port=$(free_port)
www=$work/www
mkdir -p "$work/nginx/tmp" "$www/upd"
cat >"$work/nginx/nginx.conf" <<CONF
user root;
worker_processes 1;
pid nginx.pid;
error_log error.log;
events { worker_connections 256; }
http {
    client_body_temp_path tmp/body;
    proxy_temp_path tmp/proxy;
    fastcgi_temp_path tmp/fastcgi;
    uwsgi_temp_path tmp/uwsgi;
    scgi_temp_path tmp/scgi;
    default_type application/octet-stream;
    log_format wire '\$request_uri \$status \$bytes_sent';
    access_log access.log wire;
    sendfile on;
    keepalive_timeout 30s;
    keepalive_requests 1000;
    server {
        listen 127.0.0.1:$port;
        root $www;
        location / { }
    }
}
CONF
nginx -p "$work/nginx/" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>/dev/null &
server_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 100); do
    [[ -s $work/nginx/nginx.pid ]] && curl -s -o /dev/null "$base/" && break
    sleep 0.05
done
log=$work/nginx/access.log
# The bytes of the requests logged after line $1 (nginx logs a request once it has answered).
bytes_since() { sleep 0.1; awk -v from="$1" 'NR > from { sum += $3 } END { print sum + 0 }' "$log"; }
log_lines() { wc -l <"$log"; }

# --- the site: UPD01.ZIP to UPD20.ZIP, each a database BASEnn.VDB of 5 MB (stored, random), and
# a page linking them; the databases are not named after their archives, so every run selects
# every archive, as it does the daily ones
make_archive() { # NAME MEMBER
    local stage
    stage=$(mktemp -d -p "$work")
    head -c 5000000 /dev/urandom >"$stage/$2"
    (cd "$stage" && zip -q -0 -X "$www/upd/$1" "$2")
    rm -rf "$stage"
}
page="<html><body>"
for i in $(seq -w 1 20); do
    make_archive "UPD$i.ZIP" "BASE$i.VDB"
    page+="<a href=\"$base/upd/UPD$i.ZIP\">UPD$i</a> "
done
echo "$page</body></html>" >"$www/upd/index.html"
page_bytes=$(curl -s -o /dev/null -w '%{size_header} %{size_download}' "$base/upd/index.html" | awk '{ print $1 + $2 }')

# A program directory of its own for each run of a case: the program, its config.ini, basa/,
# kavor/.
fresh_program() { # DIR PROGRAM PAGE UNPACK
    rm -rf "$1"
    mkdir -p "$1/basa" "$1/kavor"
    cp "$2" "$1/kavor-updater"
    printf '[MAIN]\nupdatepath=%s\nkvopath=%s\narchpath=%s\nunpack=%s\n' "$3" "$1/kavor" "$1/basa" "$4" \
        >"$1/config.ini"
}
# One silent run: "<nanoseconds> <bytes>"; its output in $1/output.
silent_run() {
    local from start status=0
    from=$(log_lines)
    start=$(now)
    "$1/kavor-updater" -U >"$1/output" 2>&1 || status=$?
    echo "$(($(now) - start)) $(bytes_since "$from") $status"
}
count() { grep -c -- "$1" "$2" || true; }

echo "medians of $runs runs; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "site: 20 archives, $(du -cb "$www"/upd/*.ZIP | tail -1 | cut -f1) bytes; the page: $page_bytes bytes"

# --- nothing changed
: >"$work/k1"; : >"$work/k2"; : >"$work/w1"; : >"$work/w2"; : >"$work/c1"; : >"$work/c2"
curl_args() { # DIR: the 20 files with their ETag files, one invocation
    local args=() i
    for i in $(seq -w 1 20); do
        [[ $i != 01 ]] && args+=(--next)
        args+=(-s --etag-compare "$1/UPD$i.etag" --etag-save "$1/UPD$i.etag" -o "$1/UPD$i.ZIP"
            "$base/upd/UPD$i.ZIP")
    done
    printf '%s\n' "${args[@]}"
}
urls=()
for i in $(seq -w 1 20); do urls+=("$base/upd/UPD$i.ZIP"); done
timed() { # OUT COMMAND...: "<nanoseconds> <bytes>" appended to OUT
    local out=$1 from start
    shift
    from=$(log_lines)
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    echo "$(($(now) - start)) $(bytes_since "$from")" >>"$out"
}
: >"$work/n1"; : >"$work/n2"; : >"$work/start"
for _ in $(seq "$runs"); do
    fresh_program "$work/prog" "$updater" "$base/upd/index.html" 0
    silent_run "$work/prog" >>"$work/n1"
    silent_run "$work/prog" >>"$work/n2"
    start=$(now)
    "$work/prog/kavor-updater" --version >/dev/null
    echo "$(($(now) - start))" >>"$work/start"
    fresh_program "$work/prog" "$updater" "$base/upd/index.html" 1
    silent_run "$work/prog" >>"$work/k1"
    silent_run "$work/prog" >>"$work/k2"
    [[ $(count ' - не изменился.' "$work/prog/output") == 20 && $(count ' - уже распакован.' "$work/prog/output") == 20 ]] ||
        { echo "the second run fetched or unpacked something:" >&2; cat "$work/prog/output" >&2; exit 1; }
    rm -rf "$work/wget" && mkdir "$work/wget"
    timed "$work/w1" wget -q -N -P "$work/wget" "${urls[@]}"
    timed "$work/w2" wget -q -N -P "$work/wget" "${urls[@]}"
    rm -rf "$work/curl" && mkdir "$work/curl"
    mapfile -t cargs < <(curl_args "$work/curl")
    timed "$work/c1" curl "${cargs[@]}"
    timed "$work/c2" curl "${cargs[@]}"
done
row() { # NAME FIRST SECOND
    local t1 t2 b1 b2
    t1=$(cut -d' ' -f1 "$2" | median); b1=$(cut -d' ' -f2 "$2" | median)
    t2=$(cut -d' ' -f1 "$3" | median); b2=$(cut -d' ' -f2 "$3" | median)
    awk -v n="$1" -v t1="$t1" -v t2="$t2" -v b1="$b1" -v b2="$b2" 'BEGIN {
        printf "%-14s first %8.3f s %11d bytes | second %7.3f s %7d bytes | time %5.2f %%\n",
            n, t1 / 1e9, b1, t2 / 1e9, b2, 100 * t2 / t1 }'
}
echo "== nothing changed (limit for the second run: page + 1 KiB per archive = $((page_bytes + 20 * 1024)) bytes, 5 % of the first run's time)"
row kavor-updater "$work/k1" "$work/k2"
row "  no unpacking" "$work/n1" "$work/n2"
row "wget -N" "$work/w1" "$work/w2"
row "curl --etag" "$work/c1" "$work/c2"
echo "kavor-updater --version alone (the process's start): $(seconds "$(median <"$work/start")") s"

# --- one archive changed
: >"$work/o2"
for _ in $(seq "$runs"); do
    fresh_program "$work/prog" "$updater" "$base/upd/index.html" 1
    silent_run "$work/prog" >/dev/null
    sleep 1.1 # a new Last-Modified, and so a new ETag
    rm "$www/upd/UPD07.ZIP"
    make_archive UPD07.ZIP BASE07.VDB
    silent_run "$work/prog" >>"$work/o2"
    [[ $(count ' - успех.' "$work/prog/output") == 1 && $(count 'UPD07.ZIP - успех.' "$work/prog/output") == 1 &&
        $(count ' - удачно распакован!' "$work/prog/output") == 1 &&
        $(count 'UPD07.ZIP - удачно распакован!' "$work/prog/output") == 1 ]] ||
        { echo "not only UPD07.ZIP was fetched and unpacked:" >&2; cat "$work/prog/output" >&2; exit 1; }
    cmp -s "$work/prog/kavor/BASE07.VDB" <(cd "$work" && unzip -p "$www/upd/UPD07.ZIP" BASE07.VDB) ||
        { echo "BASE07.VDB is not the new one" >&2; exit 1; }
done
archive_bytes=$(stat -c %s "$www/upd/UPD07.ZIP")
echo "== one archive changed (UPD07.ZIP, $archive_bytes bytes): only it fetched and unpacked in every run"
awk -v t="$(cut -d' ' -f1 "$work/o2" | median)" -v b="$(cut -d' ' -f2 "$work/o2" | median)" -v a="$archive_bytes" \
    -v p="$page_bytes" 'BEGIN { printf "kavor-updater  second %7.3f s %9d bytes = the archive + %d bytes (page and 19 x 304)\n", t / 1e9, b, b - a }'

# --- a 200 MiB archive broken at 60 %
big=$((200 * 1024 * 1024))
head -c "$big" /dev/urandom >"$www/upd/BIG.ZIP"
start_relay() {
    python3 bench/http/cut_relay.py --target "$port" --cut-at 0.6 --port-file "$work/relay.port" \
        >"$work/relay.out" &
    relay_pid=$!
    for _ in $(seq 100); do [[ -s $work/relay.port ]] && break; sleep 0.05; done
    echo "<a href=\"http://127.0.0.1:$(cat "$work/relay.port")/upd/BIG.ZIP\">BIG</a>" >"$www/upd/big.html"
}
stop_relay() {
    kill "$relay_pid"
    wait "$relay_pid" 2>/dev/null || true
    relay_pid=
    rm -f "$work/relay.port"
    awk '/^DELIVERED/ { print $2 }' "$work/relay.out"
}
broken() { # OUT PROGRAM: runs the program until it has BIG.ZIP whole; "<nginx bytes> <delivered> <runs>"
    local out=$1 from n=0 delivered
    fresh_program "$work/big" "$2" "$base/upd/big.html" 0
    start_relay
    from=$(log_lines)
    while ! cmp -s "$work/big/basa/BIG.ZIP" "$www/upd/BIG.ZIP"; do
        n=$((n + 1))
        [[ $n -le 3 ]] || { echo "no whole BIG.ZIP after 3 runs" >&2; exit 1; }
        "$work/big/kavor-updater" -U >"$work/big/output" 2>&1 || true
    done
    sleep 0.1
    local sent
    sent=$(awk -v from="$from" 'NR > from && $1 ~ /BIG.ZIP/ { sum += $3 } END { print sum + 0 }' "$log")
    delivered=$(stop_relay)
    echo "$sent $delivered $n" >>"$out"
}
: >"$work/b"; : >"$work/p"
for _ in $(seq "$runs"); do
    broken "$work/b" "$updater"
    [[ -n $peer ]] && broken "$work/p" "$peer"
done
brow() {
    awk -v n="$1" -v s="$(cut -d' ' -f1 "$2" | median)" -v d="$(cut -d' ' -f2 "$2" | median)" \
        -v r="$(cut -d' ' -f3 "$2" | median)" -v big="$big" 'BEGIN {
        printf "%-14s %11d bytes sent by nginx (%.3f x the file), %11d delivered, %d run(s)\n", n, s, s / big, d, r }'
}
echo "== a 200 MiB archive ($big bytes) broken at 60 % (limit: 1.05 x the file until whole)"
brow kavor-updater "$work/b"
[[ -n $peer ]] && brow "peer" "$work/p"
exit 0
