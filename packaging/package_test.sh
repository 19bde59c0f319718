#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine, runs the service as
# its systemd unit would (its user, its command) against a private CUPS
# scheduler, prints a job, then removes and purges the package.
# Changes the system: run only when asked (SPOOLHUB_TEST_PACKAGE=1 scripts/test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
[[ $(id -u) -eq 0 ]] || { echo "package_test: needs root (it installs a package)" >&2; exit 2; }
if dpkg-query -W -f='${Status}' spoolhub 2>/dev/null | grep -q 'ok installed'; then
  echo "package_test: a spoolhub package is installed already; not touching it" >&2
  exit 2
fi

for dir in /opt/spoolhub /var/lib/spoolhub; do
  [[ ! -e $dir ]] || { echo "package_test: $dir exists already; not touching it" >&2; exit 2; }
done

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
(cd build/release && rm -f spoolhub_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$root"/build/release/spoolhub_*.deb)
# What an earlier package left after a remove: a plain file beside the programs.
mkdir -p /opt/spoolhub
printf '[Geral]\nIniciarServicos=1\n[Impressora_0]\nPorta=9123\n' >/opt/spoolhub/spoolhub.ini
echo "== installing $deb"
removed=0
cleanup() {
  [[ $removed -eq 1 ]] || apt-get purge -y -qq spoolhub >/dev/null 2>&1 || true
  [[ -L /opt/spoolhub/spoolhub.ini ]] || rm -f /opt/spoolhub/spoolhub.ini
  rmdir /opt/spoolhub 2>/dev/null || true
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null

failures=0 passes=0
check() {
  local name=$1; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAILED: $name" >&2; failures=$((failures + 1)); fi
}
check "window program installed" test -x /opt/spoolhub/spoolhub
check "service installed" test -x /opt/spoolhub/spoolhub-service
check "unit installed" test -f /lib/systemd/system/spoolhub.service
check "desktop entry installed" test -f /usr/share/applications/spoolhub.desktop
check "icon installed" test -f /usr/share/pixmaps/spoolhub.png
check "service user made" getent passwd spoolhub
check "earlier configuration moved, not lost" grep -q '^Porta=9123$' /var/lib/spoolhub/spoolhub.ini
# Programs in a folder only root may write; the configuration, reached through a
# link beside them, in a folder the group may write.
check "programs' folder only root may write" \
  test "$(stat -c '%U %G %a' /opt/spoolhub)" == "root root 755"
check "programs owned by root" \
  test "$(stat -c '%U %G %a' /opt/spoolhub/spoolhub-service)" == "root root 755"
check "configuration beside the programs is a link" \
  test "$(readlink /opt/spoolhub/spoolhub.ini)" == /var/lib/spoolhub/spoolhub.ini
check "configuration folder writable by the group" \
  test "$(stat -c '%U %G %a' /var/lib/spoolhub)" == "root spoolhub 2775"
check "configuration writable by the group" \
  test "$(stat -c '%G %a' /var/lib/spoolhub/spoolhub.ini)" == "spoolhub 664"
check "group member cannot write the programs' folder" \
  setpriv --reuid spoolhub --regid spoolhub --init-groups -- bash -c '! test -w /opt/spoolhub'
check "group member can replace the configuration" \
  setpriv --reuid spoolhub --regid spoolhub --init-groups -- bash -c \
  'cp /opt/spoolhub/spoolhub.ini /var/lib/spoolhub/.t && mv /var/lib/spoolhub/.t /var/lib/spoolhub/spoolhub.ini'
check "configuration link survives the replacement" test -L /opt/spoolhub/spoolhub.ini
if command -v systemd-analyze >/dev/null; then
  check "unit verifies" systemd-analyze verify --man=no /lib/systemd/system/spoolhub.service
fi
check "window program's libraries resolve" bash -c '! ldd /opt/spoolhub/spoolhub | grep -q "not found"'
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry valid" desktop-file-validate /usr/share/applications/spoolhub.desktop
fi

unit=/lib/systemd/system/spoolhub.service
unit_user=$(sed -n 's/^User=//p' "$unit")
check "unit's user and group are the same" test "$(sed -n 's/^Group=//p' "$unit")" == "$unit_user"
unit_exec=$(sed -n 's/^ExecStart=//p' "$unit")

# The service as its unit starts it, printing through a private scheduler.
run_service() {
  local port out
  port=$("$root/tests/free-port")
  out=$(mktemp)
  printf '[Geral]\nIniciarWindows=0\nIniciarServicos=0\n[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\nDescricao=Teste\nAtivo=1\n' \
    "$port" >/opt/spoolhub/spoolhub.ini
  # setpriv execs the service itself, so the signal below reaches it directly.
  setpriv --reuid "$unit_user" --regid "$unit_user" --init-groups -- \
    env CUPS_SERVER="$CUPS_SERVER" $unit_exec >"$out" 2>&1 &
  local pid=$!
  for _ in $(seq 1 100); do grep -q "Servidor iniciado" "$out" && break; sleep 0.1; done
  head -c 5000 /dev/urandom >"$out.job"
  cat "$out.job" >"/dev/tcp/127.0.0.1/$port"
  local job=$SPOOLHUB_SINK_ROOT/Cozinha/job-000001.bin
  for _ in $(seq 1 100); do [[ -f $job ]] && break; sleep 0.1; done
  cmp -s "$out.job" "$job" || { echo "job not printed"; cat "$out"; kill "$pid"; return 1; }
  kill -TERM "$pid"
  wait "$pid" || { echo "service exit status $?"; cat "$out"; return 1; }
  grep -q "Serviço encerrado" "$out"
}
export -f run_service
export unit_user unit_exec root
check "service prints a job as the unit runs it" \
  "$root/tests/cups/with-private-cups" --sink "$root/build/release/tests/spoolhub_test_sink" \
  --queue Cozinha -- bash -c run_service

echo "== removing"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq spoolhub >/dev/null
check "programs gone after remove" test ! -e /opt/spoolhub/spoolhub-service
check "programs' folder gone after remove" test ! -e /opt/spoolhub
check "configuration kept after remove" test -f /var/lib/spoolhub/spoolhub.ini
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq spoolhub >/dev/null
removed=1
check "configuration gone after purge" test ! -e /var/lib/spoolhub
check "service user gone after purge" bash -c '! getent passwd spoolhub'

echo "package: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
