#!/usr/bin/env bash
# End to end: spoolhub-service reloading its configuration on SIGHUP while
# jobs trickle in, and telling a notification socket of the test's own (as
# systemd's) when it is ready, reloading and stopping. Prints through the
# private CUPS scheduler (queues Cozinha and Bar).
# Usage: service_reload_test.sh PATH-TO-spoolhub-service PATH-TO-notify-helper
set -uo pipefail
source "$(dirname "$0")/../tests/checks.sh"
svc=$1 helper=$2
# A test run under a service manager must not tell it anything, nor take its
# journal for the service's output.
unset NOTIFY_SOCKET JOURNAL_STREAM
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-service-reload-test.XXXXXX")
pid="" notifier="" writers=() prober=""
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  [[ -n $notifier ]] && kill "$notifier" 2>/dev/null
  [[ -n $prober ]] && kill "$prober" 2>/dev/null
  for w in "${writers[@]}"; do kill "$w" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

ini=$work/spoolhub.ini
out=$work/service.out
notices=$work/notify.out

# Four ports that differ: kept (Cozinha throughout), removed (Bar), changed
# (Bar, then Cozinha) and added (Cozinha).
ports=()
while [[ ${#ports[@]} -lt 4 ]]; do
  p=$(free_port)
  [[ " ${ports[*]} " == *" $p "* ]] || ports+=("$p")
done
kept=${ports[0]} removed=${ports[1]} changed=${ports[2]} added=${ports[3]}

mapping() {  # mapping INDEX PORT PRINTER [DESCRIPTION]
  printf '[Impressora_%s]\nPorta=%s\nNomeImpressora=%s\nDescricao=%s\nAtivo=1\n' "$1" "$2" "$3" "${4:-}"
}
# The inode of the socket that listens on a port: the same inode after a
# reload means the same socket, never closed in between.
listen_inode() {
  local hex
  hex=$(printf '%04X' "$1")
  awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { print $10 }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null | head -n 1
}
# Sends FILE to PORT in 30 pieces 0.2 s apart: a job that takes 6 s to
# arrive, never pausing as long as the service's idle limit.
trickle() {
  local fd i
  exec {fd}<>"/dev/tcp/127.0.0.1/$1"
  for i in $(seq 0 29); do
    dd if="$2" bs=10000 skip="$i" count=1 status=none >&"$fd"
    sleep 0.2
  done
  exec {fd}>&-
}
connections() { messages "$out" "$1" | grep -c '^Cliente conectado (.*)$'; }
log_has() { grep -q -- "$1" "$out"; }

{ printf '[Geral]\nIniciarServicos=1\n'
  mapping 0 "$kept" Cozinha Cozinha
  mapping 1 "$removed" Bar Bar
  mapping 2 "$changed" Bar Caixa
} >"$ini"

# The stand-in for systemd's socket tries the kept port when told READY=1.
"$helper" "$work/notify.sock" "$notices" 120 "$kept" &
notifier=$!
wait_until 10 test -S "$work/notify.sock"
NOTIFY_SOCKET=$work/notify.sock "$svc" --config "$ini" >"$out" 2>&1 &
pid=$!
check "ready: READY=1 with the status line" \
  wait_until 20 grep -qx 'READY=1;STATUS=Escutando em 3 de 3 porta(s) ativa(s)' "$notices"
check "ready: the ports listened when READY=1 came" grep -qx 'ready-probe: listening' "$notices"
check "ready: the log says the same" grep -q " - Escutando em 3 de 3 porta(s) ativa(s)$" "$out"
inode_before=$(listen_inode "$kept")
check "kept port's socket found" test -n "$inode_before"

# Jobs in flight on the kept, the removed and the changed port.
for name in kept removed changed; do head -c 300000 /dev/urandom >"$work/job-$name"; done
trickle "$kept" "$work/job-kept" & writers+=($!)
trickle "$removed" "$work/job-removed" & writers+=($!)
trickle "$changed" "$work/job-changed" & writers+=($!)
all_connected() {
  [[ $(connections "$kept") -ge 1 && $(connections "$removed") -ge 1 && $(connections "$changed") -ge 1 ]]
}
check "three jobs being received" wait_until 10 all_connected

# While the reload runs, a new connection to the kept port every 50 ms must
# be accepted; each refusal is counted. Bounded: 200 tries at most.
(
  for _ in $(seq 1 200); do
    [[ -e $work/probe.stop ]] && break
    if (exec 5<>"/dev/tcp/127.0.0.1/$kept") 2>/dev/null; then echo ok; else echo refused; fi
    sleep 0.05
  done >"$work/probe.out"
) &
prober=$!
sleep 0.5

{ printf '[Geral]\nIniciarServicos=1\n'
  mapping 0 "$kept" Cozinha "Cozinha nova"
  mapping 1 "$changed" Cozinha Caixa
  mapping 2 "$added" Cozinha Balcão
} >"$ini.new"
mv "$ini.new" "$ini"
kill -HUP "$pid"
check "reload: summary line" \
  wait_until 15 grep -q \
  " - Configuração recarregada: 2 portas iniciadas, 1 parada, 1 descrição atualizada, 0 sem mudança$" "$out"
sleep 0.5
touch "$work/probe.stop"
wait "$prober"; prober=""
check "reload: the process lives on" kill -0 "$pid"
check "reload: added port listens" listening "$added"
check "reload: removed port closed" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$removed) 2>/dev/null"
check "reload: changed port listens" listening "$changed"
check "reload: kept port keeps its socket" test "$(listen_inode "$kept")" == "$inode_before"
check "reload: kept port accepted throughout" \
  bash -c "[[ \$(grep -c '^ok$' '$work/probe.out') -ge 5 ]] && ! grep -q refused '$work/probe.out'"
check "reload: kept port not restarted" test "$(messages "$out" "$kept" | grep -c '^Servidor iniciado')" -eq 1
check "reload: removed port's stop logged" log_has " - Servidor na porta $removed parado$"
check "reload: changed port restarted to its new printer" \
  log_has "\[Porta $changed\] Servidor iniciado - Redirecionando para: Cozinha"
check "reload: added port started" log_has "\[Porta $added\] Servidor iniciado - Redirecionando para: Cozinha"
check "reload: RELOADING=1 with the monotonic time" grep -qE '^RELOADING=1;MONOTONIC_USEC=[0-9]+$' "$notices"
check "reload: READY=1 again after it" \
  test "$(grep -E '^(RELOADING|READY)=1' "$notices" | tail -n 2 | cut -c1-9 | tr '\n' ' ')" == "RELOADING READY=1;S "
check "reload: status after it" test "$(grep '^READY=1' "$notices" | tail -n 1)" == \
  'READY=1;STATUS=Escutando em 3 de 3 porta(s) ativa(s)'

# The jobs that were in flight end as they began: nothing lost, each on the
# printer its mapping named when it arrived.
for w in "${writers[@]}"; do wait "$w"; done
writers=()
during_reload() {  # the reload came before the job had all arrived
  local reload total
  reload=$(grep -n ' - Configuração recarregada' "$out" | head -n 1 | cut -d: -f1)
  total=$(grep -n "\[Porta $1\] Total recebido: 300000 bytes" "$out" | head -n 1 | cut -d: -f1)
  [[ -n $reload && -n $total && $reload -lt $total ]]
}
for name in kept removed changed; do
  port_var=${!name}
  check "in flight on the $name port: still arriving at the reload" during_reload "$port_var"
done
check "in flight on the kept port: printed whole" wait_until 30 printed_on "$work/job-kept" Cozinha
check "in flight on the removed port: printed whole" wait_until 30 printed_on "$work/job-removed" Bar
check "in flight on the changed port: printed whole on its old printer" \
  wait_until 30 printed_on "$work/job-changed" Bar

# New jobs go where the new mappings say.
for name in added changed; do
  printf 'ticket through the %s port\n' "$name" >"$work/ticket-$name"
  exec 3<>"/dev/tcp/127.0.0.1/${!name}"
  cat "$work/ticket-$name" >&3
  exec 3>&-
  check "after the reload: job through the $name port printed on Cozinha" \
    wait_until 30 printed_on "$work/ticket-$name" Cozinha
done

# A burst of reload requests: each is taken (some together), none ends the
# service or restarts an unchanged port.
for _ in $(seq 1 20); do kill -HUP "$pid"; done
burst_done() { [[ $(grep -c ' - Configuração recarregada: 0 portas iniciadas, 0 paradas, 3 sem mudança$' "$out") -ge 1 ]]; }
check "burst: reloads done" wait_until 10 burst_done
last_notice_ready() { [[ $(grep -E '^(RELOADING|READY)=1' "$notices" | tail -n 1 | cut -c1-7) == "READY=1" ]]; }
sleep 0.5
check "burst: ended ready" wait_until 10 last_notice_ready
check "burst: the process lives on" kill -0 "$pid"
check "burst: kept port keeps its socket" test "$(listen_inode "$kept")" == "$inode_before"

# A file that cannot be read, then none at all: the running set stays.
reloads() { grep -c '^RELOADING=1' "$notices"; }
# COUNT_COMMAND... is counted anew each time wait_until tries: true once it gives N.
count_is() { local n=$1; shift; [[ $("$@") -eq $n ]]; }
mv "$ini" "$ini.kept"
mkdir "$ini"
before=$(reloads)
kill -HUP "$pid"
check "unreadable: says so and keeps the set" wait_until 10 grep -q \
  " - Não foi possível ler o arquivo de configuração $ini: .* - a configuração em uso foi mantida$" "$out"
rmdir "$ini"
kill -HUP "$pid"
check "missing: says so and keeps the set" wait_until 10 grep -q \
  " - Arquivo de configuração não encontrado: $ini - a configuração em uso foi mantida$" "$out"
check "unreadable, missing: reloading announced and ended each time" \
  wait_until 10 count_is $((before + 2)) reloads
check "unreadable, missing: READY=1 after each" wait_until 10 last_notice_ready
for name in kept changed added; do
  check "unreadable, missing: $name port still listens" listening "${!name}"
done
check "unreadable, missing: kept port keeps its socket" test "$(listen_inode "$kept")" == "$inode_before"
check "unreadable, missing: nothing stopped" \
  test "$(grep -c ' - Servidor na porta .* parado$' "$out")" -eq 2
mv "$ini.kept" "$ini"

# Larger than any configuration: the running set stays. Then a value that
# falls back to its default: said once, not again at the next reload.
cp "$ini" "$ini.kept"
truncate -s 20G "$ini"
kill -HUP "$pid"
check "too large: says so and keeps the set" wait_until 10 grep -q \
  " - Não foi possível ler o arquivo de configuração $ini: Arquivo grande demais .* - a configuração em uso foi mantida$" "$out"
for name in kept changed added; do
  check "too large: $name port still listens" listening "${!name}"
done
{ cat "$ini.kept"; printf '[Impressora_9]\nPorta=%sO\nNomeImpressora=Bar\nAtivo=0\n' "$removed"; } >"$ini"
notice=" - Configuração, seção \\[Impressora_9\\]: Porta=\"${removed}O\" não é um número inteiro em decimal - usado o valor padrão 9100$"
for n in 1 2; do
  before=$(reloads)
  kill -HUP "$pid"
  check "fallback: reload $n done" wait_until 10 count_is $((before + 1)) reloads
  check "fallback: reload $n ready" wait_until 10 last_notice_ready
done
check "fallback: said once" test "$(grep -c "$notice" "$out")" -eq 1
check "fallback: kept port keeps its socket" test "$(listen_inode "$kept")" == "$inode_before"
mv "$ini.kept" "$ini"
before=$(reloads)
kill -HUP "$pid"
check "restored: reload done" wait_until 10 count_is $((before + 1)) reloads
check "restored: ready" wait_until 10 last_notice_ready

# No active mapping left: every port stops, yet the service stays to take the
# next reload (only at start-up does nothing to serve end it).
cp "$ini" "$ini.kept"
sed -i 's/^Ativo=1/Ativo=0/' "$ini"
kill -HUP "$pid"
check "none active: all stop" wait_until 10 grep -q \
  " - Configuração recarregada: 0 portas iniciadas, 3 paradas, 0 sem mudança$" "$out"
check "none active: says so" grep -q " - Nenhuma impressora ativa em $ini: nada a servir$" "$out"
check "none active: status" wait_until 10 grep -qx 'READY=1;STATUS=Escutando em 0 de 0 porta(s) ativa(s)' "$notices"
check "none active: the process lives on" kill -0 "$pid"
for name in kept changed added; do
  check "none active: $name port closed" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/${!name}) 2>/dev/null"
done
mv "$ini.kept" "$ini"
kill -HUP "$pid"
check "active again: all start" wait_until 10 grep -q \
  " - Configuração recarregada: 3 portas iniciadas, 0 paradas, 0 sem mudança$" "$out"
for name in kept changed added; do
  check "active again: $name port listens" listening "${!name}"
done

# Where a mapping listens and whom it serves are part of it: a change
# restarts that mapping alone, and a reload without change restarts nothing.
sed -i "/^Porta=$added$/a PermitirDe=127.0.0.1/32" "$ini"
sed -i "/^Porta=$changed$/a EnderecoEscuta=127.0.0.1" "$ini"
inode_before=$(listen_inode "$kept")
kill -HUP "$pid"
check "addresses: the two changed mappings restart" wait_until 10 grep -q \
  " - Configuração recarregada: 2 portas iniciadas, 0 paradas, 1 sem mudança$" "$out"
check "addresses: PermitirDe taken" wait_until 10 grep -q \
  "\[Porta $added\] Conexões aceitas somente de: 127.0.0.1/32$" "$out"
check "addresses: EnderecoEscuta taken" wait_until 10 grep -q \
  "\[Porta $changed\] Escutando somente no endereço 127.0.0.1$" "$out"
check "addresses: kept port keeps its socket" test "$(listen_inode "$kept")" == "$inode_before"
reloads_unchanged() { grep -c ' - Configuração recarregada: 0 portas iniciadas, 0 paradas, 3 sem mudança$' "$out"; }
unchanged=$(reloads_unchanged)
kill -HUP "$pid"
check "addresses: the same again restarts nothing" \
  wait_until 10 count_is $((unchanged + 1)) reloads_unchanged
printf 'ticket after the address change\n' >"$work/ticket-restricted"
exec 3<>"/dev/tcp/127.0.0.1/$added"
cat "$work/ticket-restricted" >&3
exec 3>&-
check "addresses: an allowed client still prints" \
  wait_until 30 printed_on "$work/ticket-restricted" Cozinha

# A queue stopped under the service (cupsdisable): a warning in the log and in
# the status line; and when it is started again, both say so.
cupsdisable Cozinha
check "stopped queue: warning in the log" \
  wait_until 30 grep -q " - Aviso: a impressora Cozinha não está imprimindo: parada" "$out"
check "stopped queue: in the status line" \
  wait_until 10 grep -q '^STATUS=Escutando em [0-9]* de [0-9]* porta(s) ativa(s); impressora Cozinha parada' "$notices"
cupsenable Cozinha
check "started again: told in the log" \
  wait_until 30 grep -q " - A impressora Cozinha voltou a imprimir$" "$out"
check "started again: the status line is plain again" \
  wait_until 10 bash -c "tail -n 1 '$notices' | grep -qx 'STATUS=Escutando em [0-9]* de [0-9]* porta(s) ativa(s)'"

# A restart that cannot listen (an address of no interface here) is counted
# as failed, not as started; so is the retry of the next reload.
sed -i "s/^EnderecoEscuta=127.0.0.1$/EnderecoEscuta=192.0.2.7/" "$ini"
failed_reloads() { grep -c ' - Configuração recarregada: 0 portas iniciadas, 1 com falha, 0 paradas, 2 sem mudança$' "$out"; }
kill -HUP "$pid"
check "failed restart: counted as failed" wait_until 10 count_is 1 failed_reloads
kill -HUP "$pid"
check "failed retry: counted as failed again" wait_until 10 count_is 2 failed_reloads
check "failed restart: status counts it out" \
  wait_until 10 grep -qx 'READY=1;STATUS=Escutando em 2 de 3 porta(s) ativa(s)' "$notices"
sed -i "s/^EnderecoEscuta=192.0.2.7$/EnderecoEscuta=127.0.0.1/" "$ini"

kill -TERM "$pid"
wait "$pid"; rc=$?; pid=""
check "stop: exit status 0" test "$rc" -eq 0
check "stop: STOPPING=1" wait_until 10 grep -qx 'STOPPING=1' "$notices"
wait "$notifier"; notifier=""

# Without NOTIFY_SOCKET nothing is sent anywhere and the service runs as
# before (the helper's socket is gone).
"$svc" --config "$ini" >"$work/plain.out" 2>&1 &
pid=$!
check "no NOTIFY_SOCKET: starts as usual" \
  wait_until 20 grep -q " - Escutando em 3 de 3 porta(s) ativa(s)$" "$work/plain.out"
kill -TERM "$pid"
wait "$pid"; rc=$?; pid=""
check "no NOTIFY_SOCKET: exit status 0" test "$rc" -eq 0

report "$out" "$notices" "$work"/*.out
