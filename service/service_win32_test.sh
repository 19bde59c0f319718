#!/usr/bin/env bash
# End to end on Windows, under Wine: spoolhub-service.exe beside a spoolhub.ini,
# printing through Wine's winspool to the private CUPS scheduler (queue
# Cozinha). Its command line; then in a console, ended by Ctrl+C; then as a
# service under Wine's service manager: --install refused from a folder others
# may write, registered with --config, started, printing, stopped, removed.
# Usage (inside tests/wine/with-wine, beside tests/cups/with-private-cups):
#   service_win32_test.sh PATH-TO-spoolhub-service.exe PATH-TO-keepalive.exe VERSION
set -uo pipefail
source "$(dirname "$0")/../tests/checks.sh"
svc_src=$1 keepalive=$2 version=$3
wine=${SPOOLHUB_WINE64:?run inside tests/wine/with-wine}
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-service-win32-test.XXXXXX")
pid="" keeper=""
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null
  [[ -n $keeper ]] && kill "$keeper" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

jobs_printed=0
sink() { echo "$SPOOLHUB_SINK_ROOT/Cozinha/job-$(printf %06d "$1").bin"; }
# Every Wine program's output goes to a file: a Wine process left running
# with this script's pipe would keep its reader waiting.
run_wine() { "$wine" "$@" </dev/null 2>&1; }
# The Windows path of a file of this machine (drive Z: is the root).
winepath_of() { echo "Z:${1//\//\\}"; }

# Port numbers picked separately may coincide: pick again until they differ.
port=$(free_port)
port_sumida=$port
while [[ $port_sumida == "$port" ]]; do port_sumida=$(free_port); done
port_servico=$port
while [[ $port_servico == "$port" || $port_servico == "$port_sumida" ]]; do port_servico=$(free_port); done

mkdir "$work/console" "$work/servico"
cp "$svc_src" "$work/console/spoolhub-service.exe"
cp "$svc_src" "$work/servico/spoolhub-service.exe"
printf '[Geral]\r\nIniciarWindows=0\r\nIniciarServicos=0\r\n[Impressora_0]\r\nPorta=%s\r\nNomeImpressora=Cozinha\r\nAtivo=1\r\n[Impressora_1]\r\nPorta=%s\r\nNomeImpressora=Sumiu\r\nAtivo=1\r\n' \
  "$port" "$port_sumida" >"$work/console/spoolhub.ini"

# ------------------------------------------------------------ command line
# Each row ("|" between fields, so none in the patterns): exit status, what
# standard output's first line must match, what the one line on standard error
# must match, the arguments. None of them
# serves the configuration beside the program.
while IFS='|' read -r want_rc want_out want_err args; do
  read -ra argv <<<"$args"
  name="options '$args'"
  "$wine" "$work/console/spoolhub-service.exe" "${argv[@]}" </dev/null \
    >"$work/opt.stdout" 2>"$work/opt.stderr"; rc=$?
  check "$name: exit status $want_rc" test "$rc" -eq "$want_rc"
  if [[ -n $want_out ]]; then
    check "$name: standard output" grep -qE -- "$want_out" <(head -n 1 "$work/opt.stdout" | tr -d '\r')
  else
    check "$name: nothing on standard output" test ! -s "$work/opt.stdout"
  fi
  if [[ -n $want_err ]]; then
    check "$name: one line on standard error" test "$(wc -l <"$work/opt.stderr")" -eq 1
    check "$name: the hint" grep -qE -- "$want_err" <(tr -d '\r' <"$work/opt.stderr")
  fi
  check "$name: served nothing" bash -c "! grep -q 'Servidor iniciado' '$work/opt.stdout'"
done <<EOF
0|^Uso: spoolhub-service \\[--config ARQUIVO\\] \\[--log-dir PASTA\\]$||--help
0|^spoolhub-service $version$||--version
64||^spoolhub-service: opção desconhecida: --bogus \\(veja spoolhub-service --help\\)$|--bogus
64||^spoolhub-service: a opção --config exige o caminho de um arquivo |--config
64||^spoolhub-service: as opções --install e --service não podem ser usadas juntas |--install --service
64||^spoolhub-service: a opção --config não se aplica a --uninstall |--uninstall --config x.ini
64||^spoolhub-service: a opção --log-dir só se aplica a --service, --install e --protect-data |--log-dir logs
64||^spoolhub-service: a opção --protect-data exige --config e --log-dir |--protect-data --config x.ini
78|Arquivo de configuração não encontrado: .*outro.ini$||--config $(winepath_of "$work/outro.ini")
EOF

# ------------------------------------------------------------ console mode
out=$work/console.out
"$wine" "$work/console/spoolhub-service.exe" </dev/null >"$out" 2>&1 &
pid=$!
check "console: listener starts" \
  wait_until 120 grep -q "\[Porta $port\] Servidor iniciado - Redirecionando para: Cozinha" "$out"
check "console: both listen" wait_until 30 grep -q " - Escutando em 2 de 2 porta(s) ativa(s)" "$out"

# Jobs of every byte value and of 1 MiB arrive byte-identical.
every_byte=$(for i in $(seq 0 255); do printf '\\x%02x' "$i"; done)
for _ in $(seq 1 64); do printf "$every_byte"; done >"$work/job-bytes"
head -c 1048576 /dev/urandom >"$work/job-mib"
for job in job-bytes job-mib; do
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  cat "$work/$job" >&3
  exec 3>&-
  jobs_printed=$((jobs_printed + 1))
  check "console: $job reaches the printer" wait_until 60 test -f "$(sink $jobs_printed)"
  check "console: $job byte-identical" wait_until 10 cmp -s "$work/$job" "$(sink $jobs_printed)"
done
size=$(stat -c %s "$work/job-bytes")
# The hand-over names the spooler's job (its number is the spooler's own).
check "console: job lines in order" test "$(messages "$out" "$port" | sed -n '2,8p' |
  sed -E 's/ - Trabalho [0-9]+ na fila Cozinha$/ - Trabalho N na fila Cozinha/')" == "Cliente conectado (127.0.0.1)
Conexão fechada pelo cliente
Total recebido: $size bytes - Enviando para impressora...
Aguardando fila de impressão...
Enviado $size bytes para impressora Cozinha - Trabalho N na fila Cozinha
Impressão finalizada - liberando fila
Cliente desconectado"

# Two clients of one printer: both jobs arrive whole, one after the other.
head -c 400000 /dev/urandom >"$work/job-a"
head -c 400000 /dev/urandom >"$work/job-b"
exec 3<>"/dev/tcp/127.0.0.1/$port" 4<>"/dev/tcp/127.0.0.1/$port"
cat "$work/job-a" >&3
cat "$work/job-b" >&4
exec 3>&- 4>&-
first=$((jobs_printed + 1)) second=$((jobs_printed + 2))
jobs_printed=$second
check "two clients: both reach the printer" wait_until 60 test -f "$(sink $second)"
sleep 1
both_whole() {
  { cmp -s "$work/job-a" "$(sink $first)" && cmp -s "$work/job-b" "$(sink $second)"; } ||
    { cmp -s "$work/job-b" "$(sink $first)" && cmp -s "$work/job-a" "$(sink $second)"; }
}
check "two clients: each job whole" both_whole
# Each job is handed over and finished before the other starts.
check "two clients: one after the other" test "$(messages "$out" "$port" |
  grep -E '^(Enviado 400000 bytes|Impressão finalizada)' | tail -n 4 | cut -c1-7 | tr '\n' ' ')" == \
  "Enviado Impress Enviado Impress "

# Over IPv6 ([::1]) as over IPv4: the listener is one dual-stack socket.
if grep -q '^00000000000000000000000000000001 ' /proc/net/if_inet6 2>/dev/null; then
  printf 'ticket pelo [::1]\r\n' >"$work/job-v6"
  exec 3<>"/dev/tcp/::1/$port"
  cat "$work/job-v6" >&3
  exec 3>&-
  jobs_printed=$((jobs_printed + 1))
  check "IPv6: a job over [::1] reaches the printer" wait_until 60 test -f "$(sink $jobs_printed)"
  check "IPv6: byte-identical" wait_until 10 cmp -s "$work/job-v6" "$(sink $jobs_printed)"
else
  echo "IPv6 check skipped: this machine has no ::1 on loopback" >&2
fi

# A printer the spooler does not know: the system's error number in the log.
exec 3<>"/dev/tcp/127.0.0.1/$port_sumida"
printf 'ticket' >&3
exec 3>&-
check "unknown printer: error 1801" wait_until 60 grep -q \
  "\[Porta $port_sumida\] Erro ao abrir impressora: Sumiu - Erro: 1801" "$out"

# Ctrl+C while a job is being received: the job is finished first. Wine turns
# SIGINT to the program into the console's Ctrl+C event. The job trickles in
# for some seconds, never pausing as long as the service's idle limit.
head -c 300000 /dev/urandom >"$work/job-ctrl-c"
connected() { messages "$out" "$port" | grep -c '^Cliente conectado (.*)$'; }
before=$(connected)
# The first piece is sent before Ctrl+C: a connection that has sent nothing yet
# is idle, and an idle one is closed at once by design.
exec 3<>"/dev/tcp/127.0.0.1/$port"
dd if="$work/job-ctrl-c" bs=10000 count=1 status=none >&3
(
  for i in $(seq 1 29); do
    sleep 0.2
    dd if="$work/job-ctrl-c" bs=10000 skip="$i" count=1 status=none >&3
  done
) &
writer=$!
exec 3>&-
accepted() { [[ $(connected) -gt $before ]]; }
check "Ctrl+C: job being received" wait_until 20 accepted
kill -INT "$pid"
check "Ctrl+C: waits for the job" wait_until 20 grep -q "Aguardando 1 conexão(ões) em andamento" "$out"
wait "$writer"
wait "$pid"; rc=$?; pid=""
jobs_printed=$((jobs_printed + 1))
check "Ctrl+C: exit status 0" test "$rc" -eq 0
check "Ctrl+C: job handed to the printer before exit" \
  grep -q "\[Porta $port\] Enviado 300000 bytes para impressora Cozinha" "$out"
check "Ctrl+C: job byte-identical" wait_until 60 cmp -s "$work/job-ctrl-c" "$(sink $jobs_printed)"
check "Ctrl+C: last line" test "$(tr -d '\r' <"$out" | tail -n 1 | sed 's/^.* - //')" == "Serviço encerrado"
check "Ctrl+C: listener closed" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null"

# ------------------------------------------------------------ service mode
svc=$work/servico/spoolhub-service.exe
log=$work/servico/spoolhub-service.log
# The service serves the file given with --config, in a folder of its own
# whose name has a space; nothing lies beside the exe.
mkdir "$work/config dir"
printf '[Impressora_0]\r\nPorta=%s\r\nNomeImpressora=Cozinha\r\nAtivo=1\r\n' "$port_servico" \
  >"$work/config dir/spoolhub.ini"
# A registration left by an interrupted run would hold the name.
run_wine "$svc" --uninstall >"$work/leftover.out"
# Wine ends its services when its last user process exits.
"$wine" "$keepalive" </dev/null >"$work/keepalive.out" 2>&1 &
keeper=$!

# From a folder users may change (here /tmp, writable by all), --install
# refuses and points to the MSI.
(cd "$work" && run_wine "$svc" --install --config "config dir/spoolhub.ini" >"$work/install.out"); rc=$?
check "install: refused, status 1" test "$rc" -eq 1
check "install: says where and what to use instead" grep -qE \
  "^Não foi possível instalar o serviço Spoolhub: Z:.*pode ser alterado por .*pacote spoolhub-$version-x64\.msi" \
  "$work/install.out"
gone() { ! run_wine reg query 'HKLM\System\CurrentControlSet\Services\Spoolhub' >"$work/query.out"; }
check "install: nothing registered" gone
# Registered as --install would register it where it may (the MSI's own test
# covers that route), to run the service mode.
run_wine sc create Spoolhub start= auto \
  binpath= "\"$(winepath_of "$svc")\" --service --config \"$(winepath_of "$work/config dir/spoolhub.ini")\"" \
  >"$work/create.out"; rc=$?
check "register: status 0" test "$rc" -eq 0
run_wine net start Spoolhub >"$work/start.out"; rc=$?
check "start: status 0" test "$rc" -eq 0
check "service: listens" wait_until 120 listening "$port_servico"
check "service: logs beside the exe" \
  wait_until 30 grep -q "\[Porta $port_servico\] Servidor iniciado - Redirecionando para: Cozinha" "$log"
exec 3<>"/dev/tcp/127.0.0.1/$port_servico"
cat "$work/job-bytes" >&3
exec 3>&-
jobs_printed=$((jobs_printed + 1))
check "service: job byte-identical" wait_until 60 cmp -s "$work/job-bytes" "$(sink $jobs_printed)"
run_wine net stop Spoolhub >"$work/stop.out"; rc=$?
check "stop: status 0" test "$rc" -eq 0
check "stop: service ended in its log" wait_until 60 grep -q " - Serviço encerrado" "$log"
check "stop: listener closed" wait_until 30 bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port_servico) 2>/dev/null"
run_wine "$svc" --uninstall >"$work/uninstall.out"; rc=$?
check "uninstall: status 0" test "$rc" -eq 0
check "uninstall: says so" grep -q "Serviço Spoolhub removido" "$work/uninstall.out"
check "uninstall: gone from the service manager" wait_until 20 gone

report "$work"/*.out "$log"
