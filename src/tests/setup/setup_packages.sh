#!/usr/bin/env bash
# scripts/setup against a stand-in system: an os-release file under
# VORN_SETUP_ROOT and stand-in dpkg-query, apt-get and apt-cache on a PATH
# that holds nothing else, so nothing is ever installed.
set -euo pipefail
src="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/root/etc" "$work/root/usr/include/boost"
ln -s "$(command -v mktemp)" "$work/bin/mktemp"
ln -s "$(command -v rm)" "$work/bin/rm"
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/bash
for p in $FAKE_INSTALLED; do
  if [ "$p" = "${!#}" ]; then printf 'install ok installed'; exit 0; fi
done
exit 1
SH
cat >"$work/bin/id" <<'SH'
#!/bin/bash
echo 0
SH
cat >"$work/bin/apt-get" <<'SH'
#!/bin/bash
echo "apt-get $*" >>"$FAKE_LOG"
if [ "$1" = install ]; then echo "E: Unable to fetch some archives" >&2; exit 100; fi
exit 0
SH
cat >"$work/bin/apt-cache" <<'SH'
#!/bin/bash
case " $FAKE_UNAVAILABLE " in
  *" $2 "*) printf '%s:\n  Installed: (none)\n  Candidate: (none)\n' "$2" ;;
  *) printf '%s:\n  Installed: (none)\n  Candidate: 1.0\n' "$2" ;;
esac
SH
chmod +x "$work/bin/"*

release_set="g++ cmake ninja-build make pkg-config libsqlite3-dev nlohmann-json3-dev libsodium-dev libexpat1-dev libfmt-dev"
test_set="ccache lld libgtest-dev libgmock-dev libbenchmark-dev sqlite3 python3 curl socat nodejs npm duktape"
failures=0

os() {  # ID VERSION_ID
  printf 'PRETTY_NAME="%s %s"\nID=%s\nVERSION_ID="%s"\n' "$1" "$2" "$1" "$2" >"$work/root/etc/os-release"
}
setup() {  # installed-packages args...
  local installed="$1"
  shift
  env -i PATH="$work/bin" VORN_SETUP_ROOT="$work/root" FAKE_INSTALLED="$installed" FAKE_LOG="$work/log" \
    FAKE_UNAVAILABLE="${FAKE_UNAVAILABLE:-}" /bin/bash "$src/scripts/setup" "$@"
}
expect() {  # label expected actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}
lines() { tr '\n' ' ' | sed 's/ $//'; }

# The release path with every test package absent lists only what the
# release build lacks, and the Boost package of the release.
os debian 12
expect "debian 12 release, nothing installed" "$release_set libboost1.81-dev" "$(setup "" --dry-run release | lines)"
expect "debian 12 release, libfmt-dev missing" "libfmt-dev" \
  "$(setup "${release_set/libfmt-dev/} libboost1.81-dev" --dry-run release | lines)"
expect "debian 12 release, all present" "" "$(setup "$release_set libboost1.81-dev" --dry-run release | lines)"
expect "debian 12 release installs nothing when all is present" "0" \
  "$(setup "$release_set libboost1.81-dev" release; echo $?)"
expect "debian 12 test adds the test packages" "$test_set" \
  "$(setup "$release_set libboost1.81-dev" --dry-run test | lines)"
os debian 13
expect "debian 13 boost" "libboost-dev" "$(setup "$release_set" --dry-run release | lines)"
os ubuntu 24.04
expect "ubuntu 24.04 boost" "libboost-dev" "$(setup "$release_set" --dry-run release | lines)"

# A release the table does not know: Boost headers already there will do,
# otherwise setup names the package it cannot choose and stops.
os ubuntu 22.04
out=$(setup "" --dry-run release 2>&1) && status=0 || status=$?
expect "unknown release without boost: status" "1" "$status"
expect "unknown release without boost: message" \
  "scripts/setup: cannot choose the Boost package: ubuntu 22.04 (ID=ubuntu, VERSION_ID=22.04) is not Debian 12, Debian 13 or Ubuntu 24.04; install Boost 1.81 or later (the headers are enough) and run make again" \
  "$out"
printf '#define BOOST_VERSION 107400\n' >"$work/root/usr/include/boost/version.hpp"
out=$(setup "" --dry-run release 2>&1) && status=0 || status=$?
expect "unknown release with boost 1.74" "1" "$status"
printf '//  comment\n#define BOOST_VERSION 108300\n#define BOOST_LIB_VERSION "1_83"\n' >"$work/root/usr/include/boost/version.hpp"
expect "unknown release with boost 1.83" "$release_set" "$(setup "" --dry-run release | lines)"

# A package the sources do not offer is named before anything is installed;
# a failed install is reported with apt-get's own words.
os debian 12
rm -f "$work/log"
out=$(FAKE_UNAVAILABLE="libfmt-dev" setup "${release_set/libfmt-dev/}" release 2>&1) && status=0 || status=$?
expect "unavailable package: status" "1" "$status"
expect "unavailable package: message" \
  "scripts/setup: installing libfmt-dev libboost1.81-dev
scripts/setup: cannot install libfmt-dev: the apt sources of debian 12 offer no such package" "$out"
expect "unavailable package: nothing installed" "apt-get update -qq" "$(cat "$work/log")"
out=$(setup "$release_set" release 2>&1) && status=0 || status=$?
expect "failed install: status" "1" "$status"
expect "failed install: message" \
  "scripts/setup: installing libboost1.81-dev
scripts/setup: cannot install libboost1.81-dev: apt-get install failed: E: Unable to fetch some archives" "$out"

out=$(setup "" --dry-run 2>&1) && status=0 || status=$?
expect "no set named" "2" "$status"

[ "$failures" = 0 ] && echo "setup: all cases pass"
exit "$((failures > 0))"
