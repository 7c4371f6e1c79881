#!/usr/bin/env bash
# The main job: build tessel, open the settings dialog against the default store, then do
# what the host would do with the result: apply the policy to the inventory agent's
# configuration and build the desktop and RDP client command lines.
#
# The default store is a demo store in the build folder, seeded on first use with this
# plug-in's installation record; a demo system root holds the agent's configuration. Point
# TESSEL_POLICY_STORE or TESSEL_SYSROOT elsewhere to use other ones. Without a display the
# dialog runs under Xvfb and a screenshot is saved (build/tessel_setup.png).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

cmake -S "$top" -B "$build" -DTESSEL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

export TESSEL_POLICY_STORE="${TESSEL_POLICY_STORE:-$build/demo/store}"
export TESSEL_SYSROOT="${TESSEL_SYSROOT:-$build/demo/sysroot}"
host="$build/host/tessel-host"
# The reboot utility's stand-in records a request instead of restarting the machine.
export PATH="$build/host:$PATH"
agent_config="$TESSEL_SYSROOT/etc/ocsinventory-agent/ocsinventory-agent.cfg"

if [ ! -d "$TESSEL_POLICY_STORE" ]; then
  "$host" install >/dev/null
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

echo
echo "=== the settings dialog ==="
if [ -x "$top/scripts/show-dialog.sh" ]; then
  "$top/scripts/show-dialog.sh" --build "$build" "$build/tessel_setup.png"
else
  echo "(the settings dialog is not built yet)"
fi

run_with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"; fi
}

echo
echo "=== the records in the store ==="
"$host" list

echo
echo "=== the host applies the policy (class 1096) ==="
"$host" apply 1096
echo "--- $agent_config"
cat "$agent_config"

if "$host" --help | grep -q '^  argv'; then
  echo
  echo "=== the host builds the client command lines ==="
  run_with_display "$host" argv
fi
