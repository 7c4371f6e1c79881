#!/usr/bin/env bash
# Builds the two Debian packages (the plug-in, and the host stand-in) for the host's 32-bit x86
# and checks them with lintian. Pass --native to build them for this machine instead.
# The .deb files are left in build-package[-native]/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
options=(-DTESSEL_TESTS=OFF -DTESSEL_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=RelWithDebInfo)
dir="$top/build-package"
if [ "${1:-}" = --native ]; then
  dir="$top/build-package-native"
else
  options+=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/i386-linux-gnu.cmake")
fi

cmake -S "$top" -B "$dir" "${options[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB)
status=0
for deb in "$dir"/*.deb; do
  echo "=== $(basename "$deb")"
  dpkg-deb --field "$deb"
  dpkg-deb --contents "$deb"
  # Errors fail the build; warnings are shown.
  lintian --fail-on error --tag-display-limit 0 "$deb" || status=1
done
exit "$status"
