#!/usr/bin/env bash
# Builds the Debian package, checks its file list, unpacks it into a scratch directory and runs the
# demo from there against the packaged plug-in, so a missing file or a wrong path fails.
#   scripts/package-check.sh [build-dir]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" -j "${JOBS:-2}" --target tavso_huawei tavso-host arraysim tavso_changelog
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/tavso-huawei_*.deb | head -1)
echo "package-check: $deb"

listing=$(dpkg-deb -c "$deb" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}')
fail=0
expect() {
  if ! grep -Eq "$1" <<<"$listing"; then
    echo "package-check: missing $1" >&2
    fail=1
  fi
}
expect '^\./etc/tavso/settings\.conf$'
expect '/bin/tavso-host$'
expect '/bin/arraysim$'
expect '/lib/(.*/)?tavso/libtavso_huawei\.so\.1\.0\.0$'
expect '/lib/(.*/)?tavso/libtavso_huawei\.so\.1 -> libtavso_huawei\.so\.1\.0\.0$'
expect '/share/doc/tavso-huawei/README\.md$'
expect '/share/doc/tavso-huawei/tavso-host\.example\.json$'
expect '/share/doc/tavso-huawei/arraysim\.example\.json$'
expect '/share/doc/tavso-huawei/copyright$'
expect '/share/doc/tavso-huawei/changelog\.gz$'
if grep -Eq '/(test_|bench|fuzz|endurance)' <<<"$listing"; then
  echo "package-check: a test, bench or fuzz program is packaged" >&2
  fail=1
fi
# The changelog's trailer line is signed by the package's maintainer.
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards '*/changelog.gz' | gzip -dc)
if ! grep -Eq '^ -- .+ <.+@.+>  [A-Z][a-z]{2}, ' <<<"$changelog"; then
  echo "package-check: the changelog's trailer names no maintainer" >&2
  fail=1
fi
if ! dpkg-deb -I "$deb" conffiles | grep -qx /etc/tavso/settings.conf; then
  echo "package-check: /etc/tavso/settings.conf is not a conffile" >&2
  fail=1
fi
[ "$fail" = 0 ]

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
host=$(find "$scratch" -path '*/bin/tavso-host')
"$host" --version
"$host" demo
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
echo "package-check: ok"
