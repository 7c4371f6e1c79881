#!/usr/bin/env bash
# Installs every Debian package that building, running and testing tessel needs.
# Idempotent: packages already present are left alone and apt-get update runs at most once.
set -euo pipefail

packages=(
  build-essential g++-multilib cmake pkg-config clang libclang-rt-14-dev
  libglib2.0-dev libgtk2.0-dev libgail-common libglade2-dev libx11-dev zlib1g-dev libxxhash-dev libcups2-dev
  libgtest-dev libgmock-dev googletest
  xvfb xauth xdotool x11-utils imagemagick gettext locales valgrind
  fonts-dejavu-core xfonts-base
  # Packages: building (dpkg-shlibdeps) and checking them, and their man pages.
  dpkg-dev lintian man-db file
  # Benchmarks.
  libbenchmark-dev python3
  # The host's 32-bit x86: the same libraries for i386 (multiarch), and glibc's symbols so that
  # valgrind can run 32-bit programs.
  libglib2.0-dev:i386 libgtk2.0-dev:i386 libglade2-dev:i386 libx11-dev:i386 zlib1g-dev:i386
  libxxhash-dev:i386 libcups2-dev:i386 libgtest-dev:i386 libgmock-dev:i386 libc6-dbg:i386
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

dpkg --print-foreign-architectures | grep -qx i386 || "${sudo_cmd[@]}" dpkg --add-architecture i386

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The catalogue test needs a German UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi

# The credential rule's tests run it in a double-byte locale as well.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.gbk$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *zh_CN.GBK GBK/zh_CN.GBK GBK/' /etc/locale.gen
  grep -q '^zh_CN.GBK GBK' /etc/locale.gen || echo 'zh_CN.GBK GBK' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
