#!/usr/bin/env bash
# The main job: build tessel, open the settings dialog with "--reboot" against a demo device's
# store, change settings in it, then do what the host does with the result: apply the policy to
# the inventory agent's configuration, build the desktop and RDP client command lines, and show
# the reboot request that the dialog left.
#
# The demo store (build/demo/store) is seeded on first use by scripts/demo-store.sh; a demo
# system root (build/demo/sysroot) holds the agent's configuration and the installed dialog
# data. Point TESSEL_POLICY_STORE or TESSEL_SYSROOT elsewhere to use other ones.
#
# With a display, the dialog opens for you: change what you like, press OK (or Cancel), and the
# script goes on when the window closes. Without one, the dialog runs under Xvfb and the script
# does what a person would: it gives the agent a new tag and the desktop client another port,
# and presses OK. A screenshot is saved to build/tessel_setup.png either way it runs under Xvfb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

cmake -S "$top" -B "$build" -DTESSEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export TESSEL_POLICY_STORE="${TESSEL_POLICY_STORE:-$build/demo/store}"
export TESSEL_SYSROOT="${TESSEL_SYSROOT:-$build/demo/sysroot}"
# The reboot utility's stand-in records a request instead of restarting the machine.
export TESSEL_REBOOT_LOG="${TESSEL_REBOOT_LOG:-$build/demo/reboot-requests}"
export PATH="$build/host:$PATH"
host="$build/host/tessel-host"
program="$build/tessel_setup/tessel_setup"
agent_config="$TESSEL_SYSROOT/etc/ocsinventory-agent/ocsinventory-agent.cfg"

if [ ! -d "$TESSEL_POLICY_STORE" ]; then
  "$top/scripts/demo-store.sh" "$host" "$TESSEL_POLICY_STORE" >/dev/null
fi
if [ ! -f "$agent_config" ]; then
  mkdir -p "$(dirname "$agent_config")"
  printf 'server=http://inventory.example/ocsinventory\nTAG=\nlogfile=/var/log/ocsinventory-client/ocsinventory-agent.log\nPERSIST=0;\n' >"$agent_config"
fi
# The dialog's description, pictures and catalogues, installed as on a device.
cmake --install "$build" --component tessel_setup_data --prefix "$TESSEL_SYSROOT/usr" >/dev/null
# The sibling RDP plug-in's printer library, where the policy library looks for it.
printers="$TESSEL_SYSROOT/usr/lib/halvex/doc/plugins/rendal"
mkdir -p "$printers"
cp "$build/host/lib0000b5e2.so" "$printers/"
echo "store:   $TESSEL_POLICY_STORE"
echo "sysroot: $TESSEL_SYSROOT"

field() {  # field CLASS SUBCLASS NAME: the value tessel-host shows for it
  "$host" show "$1" "$2" | awk -v name="$3" '$1 == name { $1 = ""; sub(/^ +/, ""); print }'
}

echo
echo "=== before: the tag and the desktop client's server ==="
echo "tag:    $(field 1096 4 stData.wszcmd)"
echo "server: $(field 1096 2 stConn.wszConnectionName), port $(field 1096 2 stConn.wPort)"

# What a person does without a display: a new tag on the last page, another port on the first,
# then OK. Every control is reached by its mnemonic, every page with Ctrl+Page Down.
drive_dialog() {
  local window=$1 tag=$2 port=$3
  keys() { xdotool key --delay 40 "$@"; sleep 0.2; }
  xdotool windowfocus --sync "$window"
  keys alt+p
  xdotool type --delay 20 "$port"
  keys ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down
  sleep 0.5
  import -window "$window" "$build/tessel_setup.png"
  keys alt+e
  sleep 0.5
  keys alt+t
  xdotool type --delay 20 "$tag"
  keys Return
  xdotool windowfocus --sync "$window"
  keys alt+o
}

run_dialog_headless() {
  for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "run-main.sh: $tool is needed without a display" >&2; return 1; }
  done
  local work number xvfb_pid program_pid window="" status=0
  work=$(mktemp -d)
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>/dev/null &
  xvfb_pid=$!
  read -r -t 20 number <"$work/displayfd" || { kill "$xvfb_pid"; rm -rf "$work"; echo "run-main.sh: Xvfb did not start" >&2; return 1; }
  rm -rf "$work"
  (
    export DISPLAY=":$number"
    (cd / && exec "$program" --reboot) 2>&1 | grep -v '^$' | sed 's/^/  [tessel_setup] /' &
    program_pid=$!
    for _ in $(seq 300); do
      window=$(xdotool search --onlyvisible --classname '^tessel_setup$' 2>/dev/null | head -n 1) || true
      [ -z "$window" ] || break
      sleep 0.1
    done
    if [ -z "$window" ]; then echo "run-main.sh: the dialog did not appear" >&2; exit 1; fi
    sleep 1
    local tag port
    tag="edited-$(date +%H%M%S)"
    port=8443
    [ "$(field 1096 2 stConn.wPort)" != 8443 ] || port=4443
    echo "A person types the port $port on the first page and the tag \"$tag\" in the tag dialog, then presses OK."
    drive_dialog "$window" "$tag" "$port"
    wait "$program_pid"
  ) || status=$?
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  echo "screenshot: $build/tessel_setup.png"
  return "$status"
}

run_with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"; fi
}

echo
echo "=== the settings dialog (tessel_setup --reboot) ==="
if [ -n "${DISPLAY:-}" ]; then
  echo "Change what you like (the tag is on the last page), then press OK; Cancel changes nothing."
  (cd / && "$program" --reboot)
else
  run_dialog_headless
fi

echo
echo "=== after: the tag and the desktop client's server ==="
echo "tag:    $(field 1096 4 stData.wszcmd)"
echo "server: $(field 1096 2 stConn.wszConnectionName), port $(field 1096 2 stConn.wPort)"

echo
echo "=== the records in the store ==="
"$host" list

echo
echo "=== the host applies the policy (class 1096) ==="
"$host" apply 1096
echo "--- $agent_config"
cat "$agent_config"

echo
echo "=== the host builds the client command lines ==="
run_with_display "$host" argv

echo
echo "=== reboot requests recorded by the cv_reboot stand-in ==="
if [ -f "$TESSEL_REBOOT_LOG" ]; then tail -n 3 "$TESSEL_REBOOT_LOG"; else echo "(none: nothing was saved)"; fi
