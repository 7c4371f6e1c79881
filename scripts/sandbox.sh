# Sourced by the robustness and benchmark scripts: a scratch store, system root and home in
# $work, seeded as a configured device, and a private Xvfb. Needs $work and $build set; on exit
# Xvfb is stopped and $work removed.
# shellcheck shell=bash

xvfb_pid=
# shellcheck disable=SC2317  # run by the trap
sandbox_cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap sandbox_cleanup EXIT

export TESSEL_POLICY_STORE="$work/store" TESSEL_SYSROOT="$work/sysroot" HOME="$work/home"
# No print server: the printer library answers at once that there are no queues.
export CUPS_SERVER="$work/no-print-server.sock"
unset TESSEL_STORE_TRACE DOC_PLUGINS_PATH TESSEL_POLICY_LIBRARY TESSEL_REGISTRY_LIBRARY

sandbox_sysroot() {
  mkdir -p "$HOME" "$TESSEL_SYSROOT/etc/ocsinventory-agent" "$TESSEL_SYSROOT/etc/vmware" \
           "$TESSEL_SYSROOT/usr/lib/halvex/doc/plugins/rendal"
  printf 'server=http://inventory.example/ocsinventory\nTAG=\nPERSIST=0;\n' \
    >"$TESSEL_SYSROOT/etc/ocsinventory-agent/ocsinventory-agent.cfg"
  printf 'mks.x.screenSaverTimeout = 600\n' >"$TESSEL_SYSROOT/etc/vmware/config"
  cp "$build/host/lib0000b5e2.so" "$TESSEL_SYSROOT/usr/lib/halvex/doc/plugins/rendal/"
}

# The plug-in installed, a desktop connection with its RDP session, a tag, an imposed
# persistence switch and the device's network credentials.
sandbox_store() {
  local host="$build/host/tessel-host"
  rm -rf "$TESSEL_POLICY_STORE"
  "$host" install >/dev/null
  "$host" set 1096 2 stConn.bEnable=1 stConn.wszConnectionName=vdm.example.org \
    stConn.wszUserName=alice stConn.wszPassword=secret stConn.bAutologon=1 stConn.wPort=443 >/dev/null
  "$host" set 1096 3 stConn.bEnable=1 stConn.sRDPData.wszUserName=bob stConn.sRDPData.usColorDepth=24 \
    stConn.sRDPData.bLocalPrinters=1 >/dev/null
  "$host" set 1096 4 bEnable=1 wszcmd=bench >/dev/null
  "$host" impose 1096 5 bEnable=1 >/dev/null
  "$host" credentials carol 'p@ss' LAB >/dev/null
}

# Starts Xvfb (sets $xvfb_pid and DISPLAY); the caller's trap kills it.
sandbox_xvfb() {
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>/dev/null &
  xvfb_pid=$!
  local number
  read -r -t 20 number <"$work/displayfd" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$number
}
