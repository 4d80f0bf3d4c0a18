# The sample update site of scripts/demo.sh, for the demo and for the Windows build's end-to-end
# test (tests/app/windows_silent_run.sh). Source it; it needs zip, python3 and nginx.
#
#   demo_make_site DIR    makes DIR/site (archives of sample databases and an update page),
#                         DIR/work (the databases themselves) and DIR/kavor (with the one
#                         database the installation already has); sets demo_base, the page's URL
#   demo_start_site DIR   serves DIR/site with nginx on 127.0.0.1 (DIR/nginx); demo_stop_site
#                         stops it
#   demo_first_run_log    prints the log of a first silent run from the site with unpack=1,
#                         nasty=1 and risk=0, as the Windows tests set them

demo_make_site() {
    local dir=$1
    mkdir -p "$dir"/{site/download/update,kavor,nginx/tmp,work}
    # Sample databases, one archive each; the daily databases change every day and are fetched
    # at every run, and KAVOR32.ZIP / TXMOD.ZIP are on the page but never fetched.
    make_db() { # name, contents
        printf 'KAVOR DATABASE %s\r\n%s\r\n' "$1" "$2" >"$dir/work/$1"
    }
    make_db KVO44301.VDB "signatures of Win32 viruses"
    make_db KVO44302.VDB "signatures of macro viruses"
    make_db KVOTODAY.VDB "today's signatures, $(date +%F)"
    make_db NASTY.VDB "adware and dialers"
    make_db RISKY.VDB "joke programs"
    make_db KVO44300.VDB "an old database the installation already has"
    local update="$dir/site/download/update"
    (cd "$dir/work" &&
        zip -q -9 "$update/kvo44301.zip" KVO44301.VDB &&
        zip -q -9 "$update/kvo44302.zip" KVO44302.VDB &&
        zip -q -9 "$update/kvotoday.zip" KVOTODAY.VDB &&
        zip -q -9 "$update/nasty.zip" NASTY.VDB &&
        zip -q -0 "$update/risky.zip" RISKY.VDB &&
        zip -q -9 "$update/kvo44300.zip" KVO44300.VDB &&
        cp KVO44300.VDB "$dir/kavor/")
    printf 'not a real installer\n' >"$update/kavor32.zip"

    demo_port=$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')
    demo_base="http://127.0.0.1:$demo_port/download/update"
    cat >"$update/index.html" <<HTML
<html><head><title>Kavor: database updates</title></head><body>
<h1>Kavor antivirus: database updates</h1>
<ul>
<li><a href="$demo_base/kavor32.zip">Kavor 32 (full installer)</a></li>
<li><a href="$demo_base/kvo44300.zip">kvo44300.zip</a></li>
<li><a href="$demo_base/kvo44301.zip">kvo44301.zip</a></li>
<li><a href="$demo_base/kvo44302.zip">kvo44302.zip</a></li>
<li><a href="$demo_base/kvotoday.zip">kvotoday.zip (daily)</a></li>
<li><a href="$demo_base/nasty.zip">nasty.zip (adware and dialers)</a></li>
<li><a href="$demo_base/risky.zip">risky.zip (joke programs)</a></li>
</ul></body></html>
HTML
}

demo_start_site() {
    local dir=$1
    demo_site_dir=$dir
    sed -e "s/@PORT@/$demo_port/; s#@DOCROOT@#$dir/site#" "$(dirname "${BASH_SOURCE[0]}")/nginx.conf" \
        >"$dir/nginx/nginx.conf"
    nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf"
}

demo_stop_site() {
    [[ -n ${demo_site_dir:-} ]] || return 0
    local pid
    pid=$(cat "$demo_site_dir/nginx/nginx.pid" 2>/dev/null) || return 0
    kill -QUIT "$pid" 2>/dev/null || true
    # Gone before the caller goes on (its port, its files).
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    demo_site_dir=
}

# Four archives selected (KVO44300 is installed, RISKY is off, KAVOR32 never), fetched in the
# page's order and unpacked last to first.
demo_first_run_log() {
    printf '%s\n' \
        "Попытка соединения с $demo_base/ ..." \
        "Соединение успешно установлено." \
        "Файлов для обновления: 4" \
        "Забираем файл KVO44301.ZIP ..." "KVO44301.ZIP - успех." \
        "Забираем файл KVO44302.ZIP ..." "KVO44302.ZIP - успех." \
        "Забираем файл KVOTODAY.ZIP ..." "KVOTODAY.ZIP - успех." \
        "Забираем файл NASTY.ZIP ..." "NASTY.ZIP - успех." \
        "NASTY.ZIP - удачно распакован!" \
        "KVOTODAY.ZIP - удачно распакован!" \
        "KVO44302.ZIP - удачно распакован!" \
        "KVO44301.ZIP - удачно распакован!"
}
