#!/usr/bin/env bash
# Opens the settings dialog of a build tree against the policy store named by
# $TESSEL_POLICY_STORE (the default store when unset), with the description file, pictures and
# catalogues staged in that build.
#
#   scripts/show-dialog.sh [--build DIR] [SCREENSHOT.png] [-- PROGRAM-ARGUMENTS...]
#
# With a $DISPLAY the dialog simply runs there until it is closed. Without one, the script
# starts its own Xvfb, waits for the dialog, saves a screenshot of it (to SCREENSHOT.png, or to a
# temporary file whose name it prints), closes the dialog and waits for the program to end.
# The build directory defaults to $TESSEL_BUILD_DIR, then to build/ beside this script's folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${TESSEL_BUILD_DIR:-$here/../build}
shot=
program_args=()
while [ $# -gt 0 ]; do
    case $1 in
    --build) build=${2:?--build needs a directory}; shift 2 ;;
    --) shift; program_args=("$@"); break ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) shot=$1; shift ;;
    esac
done

program=$build/tessel_setup/tessel_setup
if [ ! -x "$program" ]; then
    echo "show-dialog.sh: $program is not built (cmake --build $build)" >&2
    exit 1
fi
export DOC_PLUGINS_PATH=$build/plugins
if [ ! -e "$DOC_PLUGINS_PATH/tessel/tessel_setup.glade" ]; then
    echo "show-dialog.sh: $DOC_PLUGINS_PATH/tessel holds no description file" >&2
    exit 1
fi

if [ -n "${DISPLAY:-}" ]; then
    exec "$program" "${program_args[@]}"
fi

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "show-dialog.sh: $tool is needed without a display" >&2; exit 1; }
done
[ -n "$shot" ] || shot=$(mktemp --tmpdir tessel_setup-XXXXXX.png)

work=$(mktemp -d)
xvfb_pid=
program_pid=
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes its display number to the fifo when it is ready.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 20 number <"$work/displayfd" || { echo "show-dialog.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number

"$program" "${program_args[@]}" &
program_pid=$!
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --classname '^tessel_setup$' 2>/dev/null | head -n 1) || true
    [ -z "$window" ] || break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    status=0
    wait "$program_pid" || status=$?
    program_pid=
    echo "show-dialog.sh: the dialog did not appear (tessel_setup ended with status $status)" >&2
    exit 1
fi
sleep 1  # let GTK draw the window
import -window "$window" "$shot"
echo "show-dialog.sh: screenshot saved to $shot"

# Escape closes a GTK dialog; destroying its window is the fallback.
xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
for _ in $(seq 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    xdotool windowclose "$window" 2>/dev/null || true
fi
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
