#!/usr/bin/env bash
# Debian packages the build needs ("tools/deps.sh run") or the build and the tests need (no argument).
# As root, installs what is missing; otherwise names it.
PACKAGES="g++ cmake make libpugixml-dev python3"
if [ "${1:-}" != "run" ]; then
  PACKAGES="$PACKAGES ninja-build mold googletest libgtest-dev libgmock-dev libbenchmark-dev curl telnet socat tnftp tftpd-hpa chromium clang libclang-rt-14-dev stress-ng"
fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq $missing
else
  echo "Missing Debian packages:$missing"
  echo "Install them with: sudo apt-get install$missing"
  exit 1
fi
