#!/usr/bin/env bash
# Builds the Debian package (scripts/package, with lintian), then installs it,
# checks it and removes it again (packaging/package_checks.sh): on this machine,
# or, with SPOOLHUB_SYSTEMD_RIG set to a program that boots a throwaway
# container whose PID 1 is systemd (its interface: RIG run --dir DIR --deb
# FILE.deb -- CMD, with DIR at /rig/dir and the package at /rig/package.deb),
# there, so that the unit runs under a real systemd.
# Changes the system it runs on: run only when asked (SPOOLHUB_TEST_PACKAGE=1
# scripts/test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[[ $(id -u) -eq 0 ]] || { echo "package_test: needs root (it installs a package)" >&2; exit 2; }

# Its output goes to standard error; its last line is the package's path.
deb=$(scripts/package --lintian 2>&1 | tee >(cat >&2) | tail -1)

# What a Debian admin runs on the package itself: lintian with every tag,
# pedantic ones included, and hardening-check on the programs as shipped.
failed=0
echo "== lintian -EvIL +pedantic"
lintian -EvIL +pedantic "$deb" 2>&1 | tee /dev/stderr | grep -E '^[EWIP]: ' >"${TMPDIR:-/tmp}/spoolhub-lintian.$$" || true
if grep -E 'hardening|manpage|manual-page' "${TMPDIR:-/tmp}/spoolhub-lintian.$$" >&2; then
  echo "FAILED: lintian names hardening or manual pages" >&2
  failed=1
fi
rm -f "${TMPDIR:-/tmp}/spoolhub-lintian.$$"
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
echo "== hardening-check"
for program in opt/spoolhub/spoolhub opt/spoolhub/spoolhub-service; do
  # Control flow protection needs C start files with the CET note, which
  # Debian 12 does not have (its own programs fail that line too).
  hardening-check --nocfprotection "$unpacked/$program" >&2 || { echo "FAILED: hardening-check $program" >&2; failed=1; }
done
rm -rf "$unpacked"
rc=0
if [[ -n ${SPOOLHUB_SYSTEMD_RIG:-} ]]; then
  "$SPOOLHUB_SYSTEMD_RIG" run --dir "$root" --deb "$deb" -- \
    /rig/dir/packaging/package_checks.sh /rig/package.deb || rc=$?
else
  # The private scheduler of the checks without systemd.
  scripts/deps run
  packaging/package_checks.sh "$deb" || rc=$?
fi
[[ $failed -eq 0 && $rc -eq 0 ]]
