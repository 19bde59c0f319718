#!/usr/bin/env bash
# The real point-of-sale libraries (escpos 3 with escpos-network, and
# node-thermal-printer 4.6) against spoolhub-service and the private CUPS
# scheduler: their status requests are answered, and the ticket escpos prints
# in its status callback reaches the printer byte-exact. The packages are
# installed into a temporary folder; without npm, or without the registry, the
# test is skipped.
# Usage: pos_libraries_test.sh PATH-TO-spoolhub-service
set -uo pipefail
source "$(dirname "$0")/../checks.sh"
svc_src=$1
unset NOTIFY_SOCKET JOURNAL_STREAM
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  echo "npm or node missing: test skipped" >&2
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-pos-test.XXXXXX")
pid=""
cleanup() { [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

if ! timeout 300 npm install --no-audit --no-fund --prefix "$work/npm" \
    escpos@3.0.0-alpha.6 escpos-network@3.0.0-alpha.5 node-thermal-printer@4.6 \
    >"$work/npm.log" 2>&1; then
  tail -n 5 "$work/npm.log" >&2
  echo "the packages could not be installed: test skipped" >&2
  exit 77
fi

cp "$svc_src" "$work/spoolhub-service"
port=$(free_port)
printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\n' "$port" >"$work/spoolhub.ini"
out=$work/service.out
"$work/spoolhub-service" >"$out" 2>&1 &
pid=$!
check "service listens" wait_until 10 grep -q "Escutando em 1 de 1" "$out"

antes=$(find "$SPOOLHUB_SINK_ROOT/Cozinha" -name '*.bin' 2>/dev/null | wc -l)
NODE_PATH=$work/npm/node_modules timeout 60 node "$(dirname "$0")/pos_clients.js" "$port" "$work" \
  >"$work/node.out" 2>&1
check "libraries got their answers" test $? -eq 0
cat "$work/node.out" >&2
check "escpos: printer online, paper present, no fault" \
  grep -q '^escpos getStatuses 12 12 12 12 ' "$work/node.out"
check "node-thermal-printer: status answered" \
  grep -q '^node-thermal-printer getStatus ' "$work/node.out"
ticket() { find "$SPOOLHUB_SINK_ROOT/Cozinha" -name '*.bin' | sort | sed -n "$((antes + 1))p"; }
check "the ticket reaches the printer" wait_until 20 test -n "$(ticket)"
check "the ticket is byte-exact" cmp "$work/escpos.bin" "$(ticket)"
check "only the ticket was printed" \
  test "$(find "$SPOOLHUB_SINK_ROOT/Cozinha" -name '*.bin' | wc -l)" -eq $((antes + 1))
kill -TERM "$pid"
wait "$pid"; pid=""
report "$out"
