#!/usr/bin/env bash
# The portable ZIP of the Windows program, as one who does not install gets it:
#
#   windows_portable_zip.sh ZIP PAYLOAD
#
# One folder, kavor-updater/, holding the installer's files byte for byte and the empty archive
# directory basa/, which Info-ZIP's unzip (as Explorer) makes from its own entry; no config.ini;
# config.ini.example with Windows line ends, for Notepad.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 ZIP PAYLOAD" >&2; exit 2; }
zip=$1 payload=$2

work=$(mktemp -d /tmp/kavor-portable-zip-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

entries=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
[[ $entries == "kavor-updater/ kavor-updater/basa/ kavor-updater/config.ini.example kavor-updater/kavor-get.exe kavor-updater/kavor-unzip.exe kavor-updater/kavor-updater.com kavor-updater/kavor-updater.exe " ]] ||
    fail "the ZIP holds: $entries"
unzip -q "$zip" -d "$work" || fail "unzip cannot extract the ZIP"
diff -r "$payload" "$work/kavor-updater" >&2 || fail "the extracted folder is not the installer's files"
[[ -d $work/kavor-updater/basa ]] || fail "no basa directory"
example="$work/kavor-updater/config.ini.example"
[[ $(grep -c $'\r$' "$example") -eq $(wc -l <"$example") ]] ||
    fail "config.ini.example has lines without CR LF"

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "the portable ZIP: every check passed"
