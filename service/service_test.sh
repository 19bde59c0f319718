#!/usr/bin/env bash
# End to end: spoolhub-service beside a spoolhub.ini, printing through the
# private CUPS scheduler (queues Cozinha and Bar), stopped by SIGTERM; its
# command line; its lines for the journal.
# Usage: service_test.sh PATH-TO-spoolhub-service VERSION
set -uo pipefail
source "$(dirname "$0")/../tests/checks.sh"
svc_src=$1 version=$2
# A test run under a service manager must not tell it anything, nor take its
# journal for the service's output.
unset NOTIFY_SOCKET JOURNAL_STREAM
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

# The command line. Beside the program a configuration whose port must stay
# closed: none of these serves anything. Each row: exit status, what standard
# output must match (its first line), what the one line on standard error must
# match, the arguments.
printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\n' "$port" >"$ini"
while IFS='|' read -r want_rc want_out want_err args; do
  read -ra argv <<<"$args"
  name="options '$args'"
  timeout 10 "$svc" "${argv[@]}" </dev/null >"$work/opt.stdout" 2>"$work/opt.stderr"; rc=$?
  check "$name: exit status $want_rc" test "$rc" -eq "$want_rc"
  if [[ -n $want_out ]]; then
    check "$name: standard output" grep -qE -- "$want_out" <(head -n 1 "$work/opt.stdout")
  else
    check "$name: nothing on standard output" test ! -s "$work/opt.stdout"
  fi
  if [[ -n $want_err ]]; then
    check "$name: one line on standard error" test "$(wc -l <"$work/opt.stderr")" -eq 1
    check "$name: the hint" grep -qE -- "$want_err" "$work/opt.stderr"
  else
    check "$name: nothing on standard error" test ! -s "$work/opt.stderr"
  fi
  check "$name: served nothing" bash -c "! grep -q 'Servidor iniciado' '$work/opt.stdout'"
done <<EOF
0|^Uso: spoolhub-service \\[--config ARQUIVO\\]$||--help
0|^Uso: spoolhub-service ||-h
0|^spoolhub-service $version$||--version
0|^Uso: spoolhub-service ||--version --help
64||^spoolhub-service: opção desconhecida: --bogus \\(veja spoolhub-service --help\\)$|--bogus
64||^spoolhub-service: opção desconhecida: --bogus |--help --bogus
64||^spoolhub-service: a opção --config exige o caminho de um arquivo \\(veja|--config
64||a opção --config exige o caminho de um arquivo|--config --help
64||a opção --config foi dada mais de uma vez|--config a.ini --config=b.ini
64||^spoolhub-service: opção desconhecida: --service |--service
64||^spoolhub-service: argumento inesperado: spoolhub.ini |spoolhub.ini
78| - Arquivo de configuração não encontrado: $work/outro.ini$||--config $work/outro.ini
EOF
check "options: the help names every option and SIGHUP" \
  bash -c "'$svc' --help | grep -q -- '--config ARQUIVO' && '$svc' --help | grep -q 'SIGHUP'"
rm "$ini"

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

# Larger than any configuration (sparse: no disk used, and none of it read):
# one line, status 78, the file left alone.
truncate -s 20G "$ini"
"$svc" >"$work/huge.out" 2>&1; rc=$?
check "too large: exit status 78" test "$rc" -eq 78
check "too large: one line that says why" \
  test "$(grep -c "Não foi possível ler o arquivo de configuração $ini: Arquivo grande demais" "$work/huge.out")/$(wc -l <"$work/huge.out")" == "1/1"
check "too large: kept" test "$(stat -c %s "$ini")" -eq $((20 << 30))
rm "$ini"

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
# A JOURNAL_STREAM inherited by an output that is not the journal (another
# file's device and inode) changes nothing: the lines keep their time.
JOURNAL_STREAM=$(stat -c %d:%i "$work/ini.before") "$svc" >"$out" 2>&1 &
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
expected="Cliente conectado (127.0.0.1)
Conexão fechada pelo cliente
Total recebido: $size bytes - Enviando para impressora...
Aguardando fila de impressão...
Enviado $size bytes para impressora Cozinha - Trabalho N na fila Cozinha
Impressão finalizada - liberando fila
Cliente desconectado"
check "job 1 lines in order" test "$(messages "$out" "$port" | grep -v '^Servidor iniciado' |
  sed 's/ - Trabalho [0-9]* na fila / - Trabalho N na fila /')" == "$expected"

# SIGTERM while a job is still being received: the job is finished first,
# and an idle connection beside it is closed at once, not waited for.
exec 4<>"/dev/tcp/127.0.0.1/$port"
connected_twice() { [[ $(messages "$out" "$port" | grep -c '^Cliente conectado (.*)$') -eq 2 ]]; }
check "idle connection accepted" wait_until 10 connected_twice
head -c 300000 /dev/urandom >"$work/job2"
exec 3<>"/dev/tcp/127.0.0.1/$port"
cat "$work/job2" >&3
check "job 2 being received" wait_until 10 last_message_is "$out" "Cliente conectado (127.0.0.1)"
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

# Standard output is the journal (JOURNAL_STREAM names its device and inode):
# each line carries its syslog priority and no time of its own. The file given
# with --config is served, not the one beside the program.
mkdir "$work/journal"
port_journal=$port_inativa
printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\n' "$port" >"$ini"
{ printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\n' "$port_journal"
  printf '[Impressora_1]\nPorta=%s\nNomeImpressora=Sumiu\n' "$port_sumida"
  printf '[Impressora_2]\nPorta=70000\nNomeImpressora=Bar\n'
  printf '[Impressora_3]\nPorta=%s\nNomeImpressora=Bar\n' "$port_journal"
} >"$work/journal/outro.ini"
out=$work/journal.out
: >"$out"
JOURNAL_STREAM=$(stat -c %d:%i "$out") "$svc" --config "$work/journal/outro.ini" >>"$out" 2>&1 &
pid=$!
check "journal: started" wait_until 10 grep -q "Escutando em" "$out"
# The printer is looked up after the port listens.
check "journal: unknown printer looked up" wait_until 10 grep -q "Aviso: a impressora" "$out"
check "journal: the file given is served" listening "$port_journal"
check "journal: the file beside it is not" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null"
kill -TERM "$pid"
wait "$pid"; rc=$?; pid=""
check "journal: exit status 0" test "$rc" -eq 0
while IFS= read -r line; do
  check "journal: '$line'" grep -qxF -- "$line" "$out"
done <<EOF
<6>Todos os servidores iniciados
<6>[Porta $port_journal] Servidor iniciado - Redirecionando para: Cozinha
<4>Porta $port_journal configurada mais de uma vez: o mapeamento para Bar foi ignorado
<4>[Porta $port_sumida] Aviso: a impressora "Sumiu" não foi encontrada no spooler - os trabalhos falharão até que ela exista
<3>[Porta 70000] Porta inválida - use um valor entre 1 e 65535
<4>Escutando em 2 de 3 porta(s) ativa(s)
<6>Serviço encerrado
EOF
check "journal: every line has a priority and no time" bash -c "! grep -qvE '^<[346]>' '$out'"
: >"$work/journal/none.out"
JOURNAL_STREAM=$(stat -c %d:%i "$work/journal/none.out") \
  "$svc" --config "$work/x.ini" >>"$work/journal/none.out" 2>&1; rc=$?
check "journal, no file: exit status 78" test "$rc" -eq 78
check "journal, no file: an error" \
  grep -qxF "<3>Arquivo de configuração não encontrado: $work/x.ini" "$work/journal/none.out"

send() { exec 3<>"/dev/tcp/$1/$2"; cat "$3" >&3; exec 3>&-; }

# What goes wrong reaches the journal at its weight: a setting that keeps a
# mapping from starting or from accepting is an error; a printer gone from the
# spooler for a moment, and descriptors running short, are warnings. Queue
# Volta sends to Bar's printer; the service may hold few descriptors.
mkdir "$work/pesos"
out=$work/journal/pesos.out
: >"$out"
volta() {
  lpadmin -p Volta -E -v "socket://127.0.0.1:$(<"$SPOOLHUB_SINK_ROOT/Bar.port")/?waiteof=false" \
    -m raw -o cupsSNMPSupplies=false 2>/dev/null
}
volta
{ printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\nEnderecoEscuta=localhost\n' "$port"
  printf '[Impressora_1]\nPorta=%s\nNomeImpressora=Cozinha\nPermitirDe=10.0.0.0/33\n' "$port_inativa"
  printf '[Impressora_2]\nPorta=%s\nNomeImpressora=Volta\n' "$port_sumida"
} >"$work/pesos/spoolhub.ini"
(ulimit -n 40 && JOURNAL_STREAM=$(stat -c %d:%i "$out") exec "$svc" --config "$work/pesos/spoolhub.ini") \
  >>"$out" 2>&1 &
pid=$!
check "weights: started" wait_until 10 grep -q "Escutando em 2 de 3" "$out"
printf 'primeiro\n' >"$work/pesos/primeiro"
send 127.0.0.1 "$port_sumida" "$work/pesos/primeiro"
check "weights: Volta known" wait_until 20 grep -q "^<6>\[Porta $port_sumida\] Impressão finalizada" "$out"
lpadmin -x Volta
printf 'segundo\n' >"$work/pesos/segundo"
send 127.0.0.1 "$port_sumida" "$work/pesos/segundo"
check "weights: Volta missing" wait_until 20 grep -q "\] A impressora Volta sumiu do spooler" "$out"
volta
check "weights: Volta back" wait_until 60 grep -q "\] Spooler disponível novamente" "$out"
# Idle connections past the descriptors the service may hold.
ociosas=()
for _ in $(seq 40); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$port_sumida" && ociosas+=("$fd")
done
check "weights: short of descriptors" wait_until 20 grep -q "\] Faltam recursos para novas" "$out"
for fd in "${ociosas[@]}"; do exec {fd}>&-; done
kill -TERM "$pid"
wait "$pid"; rc=$?; pid=""
lpadmin -x Volta
check "weights: exit status 0" test "$rc" -eq 0
while IFS='|' read -r priority text; do
  check "weights: <$priority>$text" grep -qE -- "^<$priority>\[Porta [0-9]+\] $text" "$out"
done <<EOF
3|EnderecoEscuta inválido: "localhost" - .*; o servidor não foi iniciado$
3|PermitirDe inválido: "10.0.0.0/33" não é .* - nenhuma conexão será aceita até que a lista seja corrigida$
4|A impressora Volta sumiu do spooler \(ele pode estar reiniciando\) - aguardando que ela volte
6|Spooler disponível novamente - imprimindo$
4|Faltam recursos para novas conexões: 
EOF

# Both address families, EnderecoEscuta and PermitirDe. IPv6 is tried only
# where loopback has it (/proc/net/if_inet6 lists ::1).
mkdir "$work/rede"
out=$work/rede.out
ipv6=0
grep -q '^00000000000000000000000000000001 ' /proc/net/if_inet6 2>/dev/null && ipv6=1
{ printf '[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\n' "$port"
  printf '[Impressora_1]\nPorta=%s\nNomeImpressora=Cozinha\nPermitirDe=127.0.0.1/32\n' "$port_inativa"
  printf '[Impressora_2]\nPorta=%s\nNomeImpressora=Cozinha\nEnderecoEscuta=impressora.local\n' "$port_sumida"
} >"$work/rede/spoolhub.ini"
"$svc" --config "$work/rede/spoolhub.ini" >"$out" 2>&1 &
pid=$!
check "addresses: started" wait_until 10 grep -q " - Escutando em 2 de 3 porta(s) ativa(s)$" "$out"
check "addresses: an EnderecoEscuta that is no address is told" grep -q \
  "\[Porta $port_sumida\] EnderecoEscuta inválido: \"impressora.local\" - " "$out"
check "addresses: and that mapping does not listen" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port_sumida) 2>/dev/null"
check "addresses: the allowed networks are told" \
  grep -q "\[Porta $port_inativa\] Conexões aceitas somente de: 127.0.0.1/32$" "$out"
printf 'ticket pelo IPv4 permitido\n' >"$work/rede/v4"
send 127.0.0.1 "$port_inativa" "$work/rede/v4"
check "addresses: an allowed IPv4 client prints" wait_until 20 printed_on "$work/rede/v4" Cozinha
if [[ $ipv6 == 1 ]]; then
  printf 'ticket pelo [::1]\n' >"$work/rede/v6"
  send ::1 "$port" "$work/rede/v6"
  check "IPv6: a job over [::1] prints" wait_until 20 printed_on "$work/rede/v6" Cozinha
  printf 'recusado\n' >"$work/rede/recusado"
  exec 3<>"/dev/tcp/::1/$port_inativa"
  cat "$work/rede/recusado" >&3 2>/dev/null
  # Ended by the service within moments, orderly or by a reset.
  ended_soon() { timeout 5 cat <&3 >/dev/null 2>&1; [[ $? != 124 ]]; }
  check "IPv6: a client outside PermitirDe is closed at once" ended_soon
  exec 3>&-
  check "IPv6: its refusal is told with its address" wait_until 10 grep -q \
    "\[Porta $port_inativa\] Conexão recusada de ::1: endereço fora de PermitirDe$" "$out"
  check "IPv6: and nothing of it printed" bash -c "! grep -rqF recusado '$SPOOLHUB_SINK_ROOT/Cozinha'"
else
  echo "IPv6 checks skipped: this machine has no ::1 on loopback" >&2
fi
kill -TERM "$pid"
wait "$pid"; rc=$?; pid=""
check "addresses: exit status 0" test "$rc" -eq 0
check "addresses: one connection served" test "$(messages "$out" "$port_inativa" | grep -c '^Cliente conectado (.*)$')" -eq 1

report "$work"/*.out "$work"/journal/*.out
