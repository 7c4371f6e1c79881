#!/usr/bin/env bash
# Builds the two packages, installs them with dpkg -i, starts the installed tessel_setup under
# Xvfb until its window is mapped, runs the installed `tessel-host apply` on a scratch agent
# configuration, removes both packages and checks that nothing of them is left behind.
# Needs root (dpkg). Pass --native to check packages for this machine instead of i386.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/package.sh" "$@"
dir="$top/build-package"
[ "${1:-}" = --native ] && dir="$top/build-package-native"
packages=(tessel tessel-host-standin)

work=$(mktemp -d)
xvfb_pid=
setup_pid=
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package-check: $*" >&2; exit 1; }

# A run that was stopped may have left the packages installed: start from a machine without them.
dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true

snapshot() { find /usr /etc /var/lib/dpkg/info -xdev 2>/dev/null | grep -v '^/etc/ld.so.cache$' | sort; }
snapshot >"$work/before"

echo "=== install"
dpkg -i "$dir"/tessel_*.deb "$dir"/tessel-host-standin_*.deb
for file in /usr/bin/tessel_setup /usr/bin/tessel-host /usr/bin/cv_reboot \
            /usr/lib/halvex/doc/plugins/tessel/tessel_setup.glade \
            /usr/lib/halvex/doc/plugins/rendal/lib0000b5e2.so; do
  [ -e "$file" ] || fail "$file is not installed"
done
for program in tessel_setup tessel-host cv_reboot; do
  man -w "$program" >/dev/null || fail "no man page for $program"
done

# Everything below runs only installed files: no build tree on any path.
export TESSEL_POLICY_STORE="$work/store" HOME="$work/home"
export TESSEL_REBOOT_LOG="$work/reboot-requests"
unset TESSEL_SYSROOT DOC_PLUGINS_PATH TESSEL_POLICY_LIBRARY TESSEL_REGISTRY_LIBRARY
mkdir -p "$HOME"
tessel-host install
tessel-host set 1096 4 bEnable=1 wszcmd=packaged
tessel-host impose 1096 5 bEnable=1

echo "=== tessel_setup start-up under Xvfb"
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/displayfd" 2>/dev/null &
xvfb_pid=$!
read -r -t 20 number <"$work/displayfd" || fail "Xvfb did not start"
export DISPLAY=:$number
tessel_setup >"$work/setup.out" 2>&1 &
setup_pid=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --classname '^tessel_setup$' 2>/dev/null | head -n 1) || true
  [ -z "$window" ] || break
  kill -0 "$setup_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/setup.out" >&2; fail "the installed tessel_setup mapped no window"; }
echo "window $window: $(xdotool getwindowname "$window")"
kill "$setup_pid"
wait "$setup_pid" 2>/dev/null || true
setup_pid=
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=

echo "=== tessel-host apply"
# A scratch system root, so that the agent's real configuration is not touched.
export TESSEL_SYSROOT="$work/sysroot"
agent="$TESSEL_SYSROOT/etc/ocsinventory-agent/ocsinventory-agent.cfg"
mkdir -p "$(dirname "$agent")"
printf 'server=http://inventory.example/ocsinventory\nTAG=\nPERSIST=0;\n' >"$agent"
tessel-host apply 1096 4 5
cat "$agent"
grep -qx 'TAG=packaged' "$agent" || fail "apply did not write the tag"
grep -q '^PERSIST=1' "$agent" || fail "apply did not write the persistence switch"

echo "=== remove"
dpkg --purge "${packages[@]}"
snapshot >"$work/after"
if ! diff "$work/before" "$work/after"; then
  fail "removing the packages left the files above behind (> ) or took them away (< )"
fi
echo "package-check: installed, ran and removed cleanly"
