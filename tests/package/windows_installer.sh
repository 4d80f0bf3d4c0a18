#!/usr/bin/env bash
# The Windows installer as an administrator uses it, under Wine, against the sample update site
# of scripts/demo.sh (nginx on 127.0.0.1 on the Linux side):
#
#   windows_installer.sh WINE_RUN PREFIX INSTALLER PAYLOAD RAW_COMMAND VERSION
#
# A silent install with the scheduled task into a folder of the prefix whose name holds a blank
# and an "&" (which the task's XML and cmd.exe must both carry), the task's own command run twice
# as the Task Scheduler starts it, upgrades (with the task changed, without it, with it again),
# the quiet uninstall that Add/Remove Programs runs, and a second installation without the task.
#
# Wine 8 keeps only the Settings of a registered task (its triggers, account and action are
# dropped, and schtasks /Query says nothing): the task is checked in the definition the installer
# keeps in the program's folder, and its registration in the file Wine stores. Folder rights
# (icacls), the account a task runs as and the schedule itself only real Windows shows.
set -euo pipefail
[[ $# -eq 6 ]] || { echo "usage: $0 WINE_RUN PREFIX INSTALLER PAYLOAD RAW_COMMAND VERSION" >&2; exit 2; }
wine_run=$1 prefix=$2 installer=$3 payload=$4 raw_command=$5 version=$6
source "$(dirname "$0")/../../scripts/demo/site.sh"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KavorUpdater'
task_name="Kavor Updater"
wine() { "$wine_run" "$prefix" "$@"; }
windows_path() { # /tmp/x/y -> Z:\tmp\x\y
    printf 'Z:%s' "${1//\//\\}"
}

wine cmd.exe /c exit </dev/null >/dev/null 2>&1 # makes the prefix on a first run
drive_c=$prefix/drive_c
task_file="$drive_c/windows/system32/tasks/$task_name"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kavor Updater.lnk"
work=$(mktemp -d "$drive_c/kavor-installer-XXXXXX")
demo=$(mktemp -d /tmp/kavor-installer-site-XXXXXX)
install_dir="C:\\${work##*/}\\Kavor & Co\\Kavor Updater"
installed="$work/Kavor & Co/Kavor Updater"

# What an earlier, failed run of this test may have left in the prefix.
forget_installation() {
    wine schtasks /Delete /TN "$task_name" /F >/dev/null 2>&1 || true
    wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
    rm -f "$shortcut"
    rm -rf "$drive_c/Program Files/Kavor Updater" # where an upgrade that lost its folder goes
}
cleanup() {
    demo_stop_site
    forget_installation
    rm -rf "$work" "$demo"
}
trap cleanup EXIT
forget_installation

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
expect() { # what, actual, expected
    [[ $2 == "$3" ]] || fail "$1: \"$2\", expected \"$3\""
}

# Runs one Windows command line as it stands (KAVOR_COMMAND_LINE) in a folder; sets status.
run_command_line() { # command line, [working directory]
    status=0
    KAVOR_COMMAND_LINE=$1 KAVOR_WORKING_DIRECTORY=${2:-} wine "$raw_command" </dev/null || status=$?
}
install() { # options, [folder: /D=, last and unquoted as NSIS wants it]
    run_command_line "\"$(windows_path "$installer")\" /S $1${2:+ /D=$2}"
}
registry_value() { # name: the value of the uninstall key, as reg query shows it
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 \{4\}REG_[A-Z_]* \{4\}//p"
}
# The fields of a task definition the tests look at, one "name=value" line each.
task_fields() { # XML file
    python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as ET
ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
root = ET.parse(sys.argv[1]).getroot()
for path in ["RegistrationInfo/Description",
             "Triggers/CalendarTrigger/StartBoundary", "Triggers/CalendarTrigger/RandomDelay",
             "Triggers/CalendarTrigger/Repetition/Interval",
             "Triggers/CalendarTrigger/Repetition/Duration",
             "Triggers/CalendarTrigger/ScheduleByDay/DaysInterval",
             "Principals/Principal/UserId", "Settings/StartWhenAvailable",
             "Settings/MultipleInstancesPolicy", "Settings/ExecutionTimeLimit",
             "Settings/DisallowStartIfOnBatteries", "Settings/StopIfGoingOnBatteries",
             "Settings/Enabled", "Actions/Exec/Command", "Actions/Exec/Arguments",
             "Actions/Exec/WorkingDirectory"]:
    element = root.find("/".join("t:" + part for part in path.split("/")), ns)
    print("%s=%s" % (path.split("/")[-1], "" if element is None else element.text or ""))
PYTHON
}
task_field() { # fields, name
    sed -n "s/^$2=//p" <<<"$1"
}
listing() { # directory: its files and folders, relative, sorted
    (cd "$1" && find . -mindepth 1 | sed 's#^\./##' | LC_ALL=C sort | tr '\n' ' ')
}
program_files="config.ini.example kavor-get.exe kavor-unzip.exe kavor-updater.com kavor-updater.exe"
expect_program_files() { # case
    local name
    for name in $program_files; do
        cmp -s "$payload/$name" "$installed/$name" || fail "$1: $name is not the build's"
    done
}

# 1. A silent install with the task, into a new folder: the files, nothing else, the uninstall
#    key, the Start menu entry, the task.
install /TASK "$install_dir"
expect "install: exit status" "$status" 0
expect "install: the folder holds" "$(listing "$installed")" \
    "basa config.ini.example kavor-get.exe kavor-unzip.exe kavor-updater-task.xml kavor-updater.com kavor-updater.exe uninstall.exe "
expect_program_files "install"

expect "DisplayName" "$(registry_value DisplayName)" "Kavor Updater"
expect "DisplayVersion" "$(registry_value DisplayVersion)" "$version"
expect "Publisher" "$(registry_value Publisher)" "Kavor Updater developers"
expect "DisplayIcon" "$(registry_value DisplayIcon)" "$install_dir\\kavor-updater.exe,0"
expect "InstallLocation" "$(registry_value InstallLocation)" "$install_dir"
expect "UninstallString" "$(registry_value UninstallString)" "\"$install_dir\\uninstall.exe\""
expect "QuietUninstallString" "$(registry_value QuietUninstallString)" \
    "\"$install_dir\\uninstall.exe\" /S"
expect "NoModify" "$(registry_value NoModify)" 0x1
expect "NoRepair" "$(registry_value NoRepair)" 0x1
# In KiB, within a few of what the installed files take.
estimated=$(($(registry_value EstimatedSize)))
files_size=$(find "$payload" -type f -exec cat {} + | wc -c)
((estimated >= files_size / 1024 && estimated <= files_size / 1024 + 8)) ||
    fail "EstimatedSize $estimated KiB for $files_size bytes of files"

[[ -f $shortcut ]] || fail "no Start menu entry"
if [[ -f $shortcut ]]; then
    python3 - "$shortcut" "$install_dir" <<'PYTHON' || fail "the Start menu entry: see above"
import struct, sys
link, folder = open(sys.argv[1], "rb").read(), sys.argv[2]
flags = struct.unpack_from("<I", link, 0x14)[0]
problems = []
if not flags & 0x2000:
    problems.append("does not run as administrator (LinkFlags 0x%x)" % flags)
target = folder + "\\kavor-updater.exe"
if target.encode("utf-16-le") not in link and target.encode("latin-1") not in link:
    problems.append("does not start " + target)
if folder.encode("utf-16-le") not in link:
    problems.append("does not start in " + folder)
if problems:
    print("the Start menu entry " + "; ".join(problems), file=sys.stderr)
    sys.exit(1)
PYTHON
fi

[[ -f $task_file ]] || fail "install /TASK registered no task"
definition="$installed/kavor-updater-task.xml"
fields=$(task_fields "$definition")
expect "the task's definition" "$(head -c 2 "$definition" | od -An -tx1 | tr -d ' ')" fffe
for expected in RandomDelay=PT1H Interval=PT4H Duration=P1D DaysInterval=1 \
    StartBoundary=2000-01-01T00:00:00 UserId=S-1-5-18 StartWhenAvailable=true \
    MultipleInstancesPolicy=IgnoreNew ExecutionTimeLimit=PT3H DisallowStartIfOnBatteries=false \
    StopIfGoingOnBatteries=false Enabled=true "WorkingDirectory=$install_dir"; do
    grep -qxF -- "$expected" <<<"$fields" || fail "the task's definition lacks $expected: $fields"
done
command=$(task_field "$fields" Command)
arguments=$(task_field "$fields" Arguments)
[[ ${command,,} == 'c:\windows\system32\cmd.exe' ]] || fail "the task runs $command"
[[ $arguments == *"\"$install_dir\\kavor-updater.com\" -U "* ]] ||
    fail "the task's arguments: $arguments"
# What Wine registered is what the definition says, as far as Wine keeps it.
registered=$(task_fields "$task_file")
for name in Description StartWhenAvailable ExecutionTimeLimit MultipleInstancesPolicy; do
    expect "the registered task's $name" "$(task_field "$registered" "$name")" \
        "$(task_field "$fields" "$name")"
done

# 2. The task's command, as the Task Scheduler starts it, twice: the first run updates from the
#    sample site into basa beside the program (config.ini names no archive directory) and logs to
#    update.log; the second, with the site gone, ends with 2, the task's last run result, and
#    the first run's log is kept as update-previous.log.
demo_make_site "$demo"
demo_start_site "$demo"
printf '[MAIN]\r\nupdatepath=%s/\r\nkvopath=%s\r\nunpack=1\r\nnasty=1\r\nrisk=0\r\n' \
    "$demo_base" "$(windows_path "$demo/kavor")" >"$installed/config.ini"
run_command_line "\"$command\" $arguments" "$install_dir"
expect "the scheduled run: exit status" "$status" 0
demo_first_run_log >"$demo/expected.log"
cmp -s "$installed/update.log" "$demo/expected.log" ||
    fail "the scheduled run's update.log: $(diff "$demo/expected.log" "$installed/update.log")"
for name in kvo44301 kvo44302 kvotoday nasty; do
    cmp -s "$demo/site/download/update/$name.zip" "$installed/basa/${name^^}.ZIP" ||
        fail "${name^^}.ZIP did not arrive in basa"
    cmp -s "$demo/work/${name^^}.VDB" "$demo/kavor/${name^^}.VDB" || fail "${name^^}.VDB not unpacked"
done
demo_stop_site
run_command_line "\"$command\" $arguments" "$install_dir"
expect "the scheduled run without the site: exit status" "$status" 2
grep -qx "Соединение не установлено..." "$installed/update.log" ||
    fail "the second run's update.log: $(cat "$installed/update.log")"
cmp -s "$installed/update-previous.log" "$demo/expected.log" ||
    fail "update-previous.log is not the first run's log"

# 3. An upgrade, which finds the installation by itself, over a task the administrator changed and
#    a damaged program: the programs are the build's again; config.ini, the archives, the logs and
#    the task stay as they were.
sed 's#<Description>[^<]*</Description>#<Description>changed by the administrator</Description>#' \
    <(iconv -f UTF-16 -t UTF-8 "$definition") | iconv -f UTF-8 -t UTF-16 >"$work/changed.xml"
# (Deleted first: Wine 8 overwrites a task's file in place without truncating it.)
wine schtasks /Delete /TN "$task_name" /F >/dev/null
wine schtasks /Create /TN "$task_name" /XML "C:\\${work##*/}\\changed.xml" >/dev/null
printf 'damaged' >"$installed/kavor-updater.com"
kept_before=$(cd "$installed" && md5sum config.ini basa/* update.log update-previous.log kavor-updater-task.xml)
install ""
expect "upgrade: exit status" "$status" 0
expect_program_files "upgrade"
expect "upgrade: config.ini, archives, logs, the task's definition" \
    "$(cd "$installed" && md5sum config.ini basa/* update.log update-previous.log kavor-updater-task.xml)" \
    "$kept_before"
expect "upgrade: the task" "$(task_field "$(task_fields "$task_file")" Description)" \
    "changed by the administrator"

# 4. An upgrade with /NOTASK removes the task and its definition, and keeps the rest; one with
#    /TASK registers it anew.
install /NOTASK "$install_dir"
expect "upgrade /NOTASK: exit status" "$status" 0
[[ -e $task_file ]] && fail "upgrade /NOTASK kept the task"
[[ -e $installed/kavor-updater-task.xml ]] && fail "upgrade /NOTASK kept the task's definition"
[[ -f $installed/config.ini && -f $installed/basa/KVO44301.ZIP ]] ||
    fail "upgrade /NOTASK: $(listing "$installed")"
install /TASK "$install_dir"
expect "upgrade /TASK: exit status" "$status" 0
[[ -f $task_file && -f $installed/kavor-updater-task.xml ]] || fail "upgrade /TASK registered no task"

# 5. The quiet uninstall, as Add/Remove Programs runs it. The uninstaller runs on from a copy of
#    itself and its first process ends at once: the key goes last.
uninstall=$(registry_value QuietUninstallString)
run_command_line "$uninstall"
expect "uninstall: exit status" "$status" 0
for _ in $(seq 600); do
    wine reg query "$uninstall_key" >/dev/null 2>&1 || break
    sleep 0.1
done
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall key is still there"
expect "uninstall: what stays" "$(listing "$installed")" \
    "basa basa/KVO44301.ZIP basa/KVO44302.ZIP basa/KVOTODAY.ZIP basa/NASTY.ZIP basa/kavor-updater.state config.ini "
[[ -e $task_file ]] && fail "the uninstaller kept the task"
[[ -e $shortcut ]] && fail "the uninstaller kept the Start menu entry"

# 6. An installation without the task registers none, and its uninstaller, with neither
#    config.ini nor archives there, takes the folder with it.
second_dir="C:\\${work##*/}\\second"
install "" "$second_dir"
expect "install without the task: exit status" "$status" 0
[[ -e $task_file ]] && fail "an install without /TASK registered the task"
[[ -d $work/second/basa ]] || fail "the second installation has no basa"
run_command_line "$(registry_value QuietUninstallString)"
for _ in $(seq 600); do
    [[ -e $work/second ]] || break
    sleep 0.1
done
[[ -e $work/second ]] && fail "the empty installation's folder stayed: $(listing "$work/second")"

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "the installer under Wine: every case passed"
