#!/usr/bin/env bash
# End to end: spoolhub-service beside a spoolhub.ini, printing through the
# private CUPS scheduler (queues Cozinha and Bar), stopped by SIGTERM.
# Usage: service_test.sh PATH-TO-spoolhub-service
set -uo pipefail
source "$(dirname "$0")/../tests/checks.sh"
svc_src=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-service-test.XXXXXX")
pid=""
cleanup() { [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

last_message_is() { [[ "$(messages "$1" "$port" | tail -n 1)" == "$2" ]]; }
sink() { echo "$SPOOLHUB_SINK_ROOT/$1/job-$(printf %06d "$2").bin"; }

cp "$svc_src" "$work/spoolhub-service"
svc=$work/spoolhub-service
ini=$work/spoolhub.ini
# Separately picked ports may coincide: pick again until they differ.
port=$(free_port)
port_inativa=$port
while [[ $port_inativa == "$port" ]]; do port_inativa=$(free_port); done
port_sumida=$port
while [[ $port_sumida == "$port" || $port_sumida == "$port_inativa" ]]; do port_sumida=$(free_port); done

# No configuration file: one clear line, a failing status.
"$svc" >"$work/none.out" 2>&1; rc=$?
check "no file: non-zero status" test "$rc" -ne 0
check "no file: says so" grep -q "Arquivo de configuração não encontrado: $ini" "$work/none.out"
check "no file: nothing created" test ! -e "$ini"

# A file that exists but cannot be read: says so, and leaves it alone.
mkdir "$ini"
"$svc" >"$work/unreadable.out" 2>&1; rc=$?
check "unreadable: exit status 78" test "$rc" -eq 78
check "unreadable: says so" grep -q "Não foi possível ler o arquivo de configuração $ini" "$work/unreadable.out"
check "unreadable: kept" test -d "$ini"
rmdir "$ini"

# Only an inactive mapping: nothing to serve.
printf '[Geral]\nIniciarServicos=0\n[Impressora_0]\nPorta=%s\nNomeImpressora=Bar\nAtivo=0\n' \
  "$port_inativa" >"$ini"
"$svc" >"$work/inactive.out" 2>&1; rc=$?
check "inactive only: non-zero status" test "$rc" -ne 0
check "inactive only: says so" grep -q "Nenhuma impressora ativa" "$work/inactive.out"

# A real run: one active and one inactive mapping, and one active mapping to a
# printer the scheduler does not know.
printf '[Geral]\nIniciarWindows=0\nIniciarServicos=0\n[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\nDescricao=Cozinha\nAtivo=1\n[Impressora_1]\nPorta=%s\nNomeImpressora=Bar\nAtivo=0\n[Impressora_2]\nPorta=%s\nNomeImpressora=Sumiu\nAtivo=1\n' \
  "$port" "$port_inativa" "$port_sumida" >"$ini"
cp "$ini" "$work/ini.before"
out=$work/run.out
"$svc" >"$out" 2>&1 &
pid=$!
check "listener starts" wait_until 10 grep -q "\[Porta $port\] Servidor iniciado - Redirecionando para: Cozinha" "$out"
check "inactive mapping not served" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port_inativa) 2>/dev/null"
check "start-all line" grep -q " - Todos os servidores iniciados$" "$out"
check "how many listen" wait_until 10 grep -q " - Escutando em 2 de 2 porta(s) ativa(s)$" "$out"
check "unknown printer warned at start" \
  grep -q "\[Porta $port_sumida\] Aviso: a impressora \"Sumiu\" não foi encontrada" "$out"

# A second service whose ports are all taken (by the first) ends with its own
# status, after saying so; a port given twice is reported.
mkdir "$work/segundo"
cp "$svc" "$work/segundo/"
printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\n[Impressora_1]\nPorta=%s\nNomeImpressora=Bar\n' \
  "$port" "$port" >"$work/segundo/spoolhub.ini"
timeout 30 "$work/segundo/spoolhub-service" >"$work/taken.out" 2>&1; rc=$?
check "ports taken: exit status 69" test "$rc" -eq 69
check "ports taken: bind error explained" grep -q "\[Porta $port\] Erro no bind: [0-9]* - " "$work/taken.out"
check "ports taken: none listens" grep -q " - Escutando em 0 de 1 porta(s) ativa(s)$" "$work/taken.out"
check "ports taken: port given twice" \
  grep -q "Porta $port configurada mais de uma vez: o mapeamento para Bar foi ignorado" "$work/taken.out"

# A job of every byte value, sent and closed.
every_byte=$(for i in $(seq 0 255); do printf '\\x%02x' "$i"; done)
for _ in $(seq 1 64); do printf "$every_byte"; done >"$work/job1"
exec 3<>"/dev/tcp/127.0.0.1/$port"
cat "$work/job1" >&3
exec 3>&-
check "job 1 reaches the printer" wait_until 20 test -f "$(sink Cozinha 1)"
check "job 1 byte-identical" cmp -s "$work/job1" "$(sink Cozinha 1)"
check "job 1 finished in the log" wait_until 10 grep -q "\[Porta $port\] Cliente desconectado" "$out"
size=$(stat -c %s "$work/job1")
expected="Cliente conectado
Conexão fechada pelo cliente
Total recebido: $size bytes - Enviando para impressora...
Aguardando fila de impressão...
Enviado $size bytes para impressora Cozinha
Impressão finalizada - liberando fila
Cliente desconectado"
check "job 1 lines in order" test "$(messages "$out" "$port" | grep -v '^Servidor iniciado')" == "$expected"

# SIGTERM while a job is still being received: the job is finished first,
# and an idle connection beside it is closed at once, not waited for.
exec 4<>"/dev/tcp/127.0.0.1/$port"
connected_twice() { [[ $(messages "$out" "$port" | grep -c '^Cliente conectado$') -eq 2 ]]; }
check "idle connection accepted" wait_until 10 connected_twice
head -c 300000 /dev/urandom >"$work/job2"
exec 3<>"/dev/tcp/127.0.0.1/$port"
cat "$work/job2" >&3
check "job 2 being received" wait_until 10 last_message_is "$out" "Cliente conectado"
kill -TERM "$pid"
wait "$pid"; rc=$?; pid=""
exec 3>&-
check "SIGTERM: exit status 0" test "$rc" -eq 0
check "SIGTERM: job 2 handed to the printer before exit" \
  grep -q "\[Porta $port\] Enviado 300000 bytes para impressora Cozinha" "$out"
check "SIGTERM: job 2 reaches the printer" wait_until 20 test -f "$(sink Cozinha 2)"
check "SIGTERM: job 2 byte-identical" cmp -s "$work/job2" "$(sink Cozinha 2)"
check "SIGTERM: servers stopped" grep -q " - Todos os servidores parados$" "$out"
check "SIGTERM: waited for the job" grep -q "Aguardando 1 conexão(ões) em andamento" "$out"
check "SIGTERM: idle connection closed" grep -q "\[Porta $port\] Conexão ociosa fechada pelo servidor" "$out"
exec 4>&-
check "SIGTERM: last line" test "$(tail -n 1 "$out" | sed 's/^.* - //')" == "Serviço encerrado"
check "SIGTERM: listener closed" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null"
check "configuration never written" cmp -s "$ini" "$work/ini.before"

# A second SIGINT while waiting cuts the job off, and says so.
out=$work/cut.out
"$svc" >"$out" 2>&1 &
pid=$!
wait_until 10 grep -q "Servidor iniciado" "$out"
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'incomplete ticket' >&3
wait_until 10 grep -q "\[Porta $port\] Cliente conectado" "$out"
kill -INT "$pid"
wait_until 10 grep -q "Aguardando 1 conexão" "$out"
kill -INT "$pid"
wait "$pid"; rc=$?; pid=""
exec 3>&-
check "cut off: exit status 0" test "$rc" -eq 0
check "cut off: says so" grep -q "1 conexão(ões) interrompida(s)" "$out"
check "cut off: nothing printed" test ! -e "$(sink Cozinha 3)"

report "$work"/*.out
