#!/usr/bin/env bash
# Installs the build into a scratch root (DESTDIR, so /etc is not touched), moves the tree
# elsewhere and checks that its tavso-host loads its own plug-in and runs the demo there.
#   scripts/install-check.sh <build-dir>
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
DESTDIR="$scratch/staged" cmake --install "$1" >/dev/null
mv "$scratch/staged" "$scratch/moved"
host=$(find "$scratch/moved" -path '*/bin/tavso-host')
for unwanted in test_ bench fuzz endurance; do
  if find "$scratch/moved" -name "*$unwanted*" | grep -q .; then
    echo "install-check: a $unwanted program is installed" >&2
    exit 1
  fi
done
version=$("$host" --version)
echo "$version"
grep -q "^plug-in $scratch/moved/.*/tavso/libtavso_huawei.so.1 [0-9]" <<<"$version"
"$host" demo >/dev/null
echo "install-check: ok"
