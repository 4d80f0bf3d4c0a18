#!/usr/bin/env bash
# The Windows program's silent run from end to end, under Wine, against the sample update site
# of scripts/demo.sh (nginx on 127.0.0.1 on the Linux side):
#
#   windows_silent_run.sh WINE_RUN PREFIX KAVOR_UPDATER_EXE KAVOR_UPDATER_COM FILE_HOLDER_EXE
#
# kavor-updater.exe -U and its console twin kavor-updater.com -U are run as a scheduled task
# runs them, from another directory with the log going to a file; the archives must arrive byte
# for byte, the members unpacked, the log be the Linux program's lines (UTF-8, "\n" only) and
# every exit status (0 to 4) be the one its case calls for.
set -euo pipefail
[[ $# -eq 5 ]] || { echo "usage: $0 WINE_RUN PREFIX EXE COM FILE_HOLDER" >&2; exit 2; }
wine_run=$1 prefix=$2 exe=$3 com=$4 holder=$5
source "$(dirname "$0")/../../scripts/demo/site.sh"

work=$(mktemp -d /tmp/kavor-windows-run-XXXXXX)
holder_pid=
cleanup() {
    [[ -n $holder_pid ]] && kill "$holder_pid" 2>/dev/null
    demo_stop_site
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
windows_path() { # /tmp/x/y -> Z:\tmp\x\y
    printf 'Z:%s' "${1//\//\\}"
}

demo_make_site "$work"
demo_start_site "$work"
program="$work/program"
mkdir -p "$program" "$work/basa" "$work/elsewhere"
cp "$exe" "$com" "$program/"
write_config() { # archive directory (a Linux path)
    printf '[MAIN]\r\nupdatepath=%s/\r\nkvopath=%s\r\narchpath=%s\r\nunpack=1\r\nnasty=1\r\nrisk=0\r\n' \
        "$demo_base" "$(windows_path "$work/kavor")" "$(windows_path "$1")" >"$program/config.ini"
}
# Runs the program (exe or com) with -U from another directory, the log to $work/log and the
# errors to $work/errors; sets status.
run() {
    status=0
    (cd "$work/elsewhere" && "$wine_run" "$prefix" "$program/kavor-updater.$1" -U \
        >"$work/log" 2>"$work/errors" </dev/null) || status=$?
}
# Back to the installation before any run: only KVO44300.VDB installed, no archives.
reset_installation() {
    find "$work/kavor" -type f ! -name KVO44300.VDB -delete
    rm -f "$work/basa/"*.ZIP
}
expect_status() { # case, expected
    [[ $status -eq $2 ]] || fail "$1: exit status $status, expected $2; log:
$(cat "$work/log")
errors:
$(cat "$work/errors")"
}

# 1. A first run: four archives selected (KVO44300 is installed, RISKY is off, KAVOR32 never),
#    fetched byte for byte and unpacked last to first.
write_config "$work/basa"
run exe
expect_status "first run" 0
demo_first_run_log >"$work/expected"
cmp -s "$work/log" "$work/expected" ||
    fail "first run: the log differs from the Linux program's lines: $(diff "$work/expected" "$work/log")"
[[ -s $work/errors ]] && fail "first run wrote errors: $(cat "$work/errors")"
for name in kvo44301 kvo44302 kvotoday nasty; do
    upper=${name^^}
    cmp -s "$work/site/download/update/$name.zip" "$work/basa/$upper.ZIP" ||
        fail "$upper.ZIP is not the server's archive byte for byte"
    cmp -s "$work/work/$upper.VDB" "$work/kavor/$upper.VDB" || fail "$upper.VDB was not unpacked whole"
done
listing=$(cd "$work/basa" && ls | tr '\n' ' ')
[[ $listing == "KVO44301.ZIP KVO44302.ZIP KVOTODAY.ZIP NASTY.ZIP kavor-updater.lock kavor-updater.state " ]] ||
    fail "the archive directory holds: $listing"

# 2. The console twin does the same run.
reset_installation
run com
expect_status "the console twin" 0
cmp -s "$work/log" "$work/expected" || fail "the console twin's log differs: $(diff "$work/expected" "$work/log")"

# 2b. Nothing changed: the daily archive, the one still selected, is asked about with the
#     validators nginx gave it (304) and its database is in place; no file is written.
files_state() { (cd "$work" && find basa kavor -type f -printf '%p %s %T@ %i\n' | sort); }
before=$(files_state)
run exe
expect_status "a run with nothing changed" 0
printf '%s\n' \
    "Попытка соединения с $demo_base/ ..." \
    "Соединение успешно установлено." \
    "Файлов для обновления: 1" \
    "Забираем файл KVOTODAY.ZIP ..." "KVOTODAY.ZIP - не изменился." \
    "KVOTODAY.ZIP - уже распакован." >"$work/expected-current"
cmp -s "$work/log" "$work/expected-current" ||
    fail "a run with nothing changed: $(diff "$work/expected-current" "$work/log")"
[[ $(files_state) == "$before" ]] || fail "a run with nothing changed wrote files"

# 3. A run that finds another holding the archive directory's lock: 4, at once.
"$wine_run" "$prefix" "$holder" lock "$(windows_path "$work/basa")" 60000 >"$work/holder" 2>&1 &
holder_pid=$!
for _ in $(seq 200); do
    grep -q ready "$work/holder" 2>/dev/null && break
    sleep 0.05
done
run exe
expect_status "a held lock" 4
[[ $(cat "$work/log") == "Обновление уже выполняется: каталог архивов занят другим запуском." ]] ||
    fail "a held lock logs: $(cat "$work/log")"
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null || true
holder_pid=

# 4. A file that is gone from the site: 3, and the log says which and why.
reset_installation
rm "$work/site/download/update/kvo44302.zip"
run exe
expect_status "a missing file" 3
grep -qx "      404 Not Found" "$work/log" || fail "no cause for the missing file: $(cat "$work/log")"

# 5. An archive directory that does not exist: 1, the error on standard error, no message box
#    (the run ends by itself).
reset_installation
write_config "$work/absent"
run exe
expect_status "a missing archive directory" 1
grep -q "^kavor-updater: .*KVO44301.ZIP" "$work/errors" || fail "errors: $(cat "$work/errors")"

# 6. The page cannot be fetched: 2.
write_config "$work/basa"
demo_stop_site
run com
expect_status "an unreachable page" 2
grep -qx "Соединение не установлено..." "$work/log" || fail "unreachable page logs: $(cat "$work/log")"

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "the silent run under Wine: every case passed"
