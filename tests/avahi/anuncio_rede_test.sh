#!/usr/bin/env bash
# End to end: spoolhub-service announces its running mappings as
# _pdl-datastream._tcp through an avahi-daemon of the test's own, on a private
# system bus, and avahi-browse sees them.
# Usage: anuncio_rede_test.sh PATH-TO-spoolhub-service
#
# The daemon runs in network and mount namespaces of its own: its multicast
# stays on a loopback interface nobody else shares, and its pid file and
# socket under /run do not meet a system avahi-daemon's. That takes root (in
# an unprivileged user namespace avahi-daemon cannot give its runtime folder
# to the avahi user and stops). Exit status 77 (a skip) only when no
# avahi-daemon can run here.
set -uo pipefail
source "$(dirname "$0")/../checks.sh"
svc_src=$1
skip() { echo "SKIP: $*"; exit 77; }
for programa in dbus-daemon avahi-daemon avahi-browse unshare; do
  command -v "$programa" >/dev/null || skip "$programa is not installed (scripts/deps test)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-avahi-test.XXXXXX")
bus_pid="" avahi_pid="" svc_pid=""
stop_pid() {  # stop_pid PID: ends one process of this test and reaps it
  [[ -n $1 ]] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}
cleanup() {
  stop_pid "$svc_pid"
  stop_pid "$avahi_pid"
  stop_pid "$bus_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# The private system bus: anyone on it may own and call anything.
cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
cat >"$work/avahi.conf" <<EOF
[server]
host-name=spoolhub-teste
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
[rlimits]
EOF
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/bus
dbus-daemon --config-file="$work/bus.conf" --nofork >"$work/bus.out" 2>&1 &
bus_pid=$!
wait_until 10 test -S "$work/bus" || { cat "$work/bus.out"; echo "FAILED: private bus"; exit 1; }

namespaces=(--mount --net)
[[ $(id -u) -eq 0 ]] || namespaces=(--user --map-root-user --mount --net)
avahi_runs=0
start_avahi() {  # start_avahi [CONFIG [NETWORK-SETUP]]
  local conf=${1:-$work/avahi.conf} setup=${2:-true}
  avahi_runs=$((avahi_runs + 1))
  avahi_out=$work/avahi-$avahi_runs.out
  # unshare and sh exec their successors: the PID is the daemon's.
  unshare "${namespaces[@]}" -- sh -c "ip link set lo up && $setup && \
    mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits \
    --no-proc-title -f '$conf'" >"$avahi_out" 2>&1 &
  avahi_pid=$!
  # Up, or gone for good.
  wait_until 15 eval 'grep -q "Server startup complete" "$avahi_out" || ! kill -0 $avahi_pid'
  if ! grep -q "Server startup complete" "$avahi_out"; then
    cat "$avahi_out"
    stop_pid "$avahi_pid"
    avahi_pid=""
    skip "avahi-daemon cannot run in this environment"
  fi
}
stop_avahi() { stop_pid "$avahi_pid"; avahi_pid=""; }

# avahi-browse's parsable lines of resolved services, "=;lo;IPv4;NAME;...",
# into $work/browse.txt, with the names' \DDD escapes (blanks, "#") decoded.
# Each call takes about a second: Avahi answers "all for now" after that.
browse_in=()  # a command that runs avahi-browse where the interfaces' names are the daemon's
browse() {
  "${browse_in[@]}" avahi-browse -rtp _pdl-datastream._tcp 2>/dev/null | grep '^=' |
    perl -pe 's/\\(\d{3})/chr($1)/ge' >"$work/browse.txt"
  return 0
}
announced() {  # announced PORT NAME...: browses until each PORT shows its NAME
  browse
  while [[ $# -gt 0 ]]; do
    [[ "$(name_on "$1")" == "$2" ]] || return 1
    shift 2
  done
}
# The name announced for PORT in the last browse.
name_on() { awk -F';' -v p="$1" '$9 == p {print $4}' "$work/browse.txt" | head -n 1; }
has_txt() { awk -F';' -v p="$1" '$9 == p' "$work/browse.txt" | grep -qF "\"$2\""; }
# Ports a and d share a description: whichever listener reports first keeps
# the name, the other gets Avahi's alternative.
shared_name_split() {
  local na nd
  na=$(name_on "$a") nd=$(name_on "$d")
  [[ ($na == "Cozinha dos fundos" && $nd == "Cozinha dos fundos #2") ||
     ($nd == "Cozinha dos fundos" && $na == "Cozinha dos fundos #2") ]]
}
nothing_announced() { browse; [[ ! -s "$work/browse.txt" ]]; }

cp "$svc_src" "$work/spoolhub-service"
svc=$work/spoolhub-service
ini=$work/spoolhub.ini
mapfile -t ports < <(for _ in 1 2 3 4 5 6 7 8; do free_port; done | sort -u | head -n 4)
[[ ${#ports[@]} -eq 4 ]] || { echo "FAILED: four free ports"; exit 1; }
a=${ports[0]} inativa=${ports[1]} c=${ports[2]} d=${ports[3]}
# Two mappings share a description, one has none, one is inactive.
write_ini() {  # write_ini GERAL-LINES
  printf '[Geral]\nIniciarServicos=0\n%s[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\nDescricao=Cozinha dos fundos\nAtivo=1\n[Impressora_1]\nPorta=%s\nNomeImpressora=Bar\nDescricao=Bar\nAtivo=0\n[Impressora_2]\nPorta=%s\nNomeImpressora=Caixa\nAtivo=1\n[Impressora_3]\nPorta=%s\nNomeImpressora=Balcao\nDescricao=Cozinha dos fundos\nAtivo=1\n' \
    "$1" "$a" "$inativa" "$c" "$d" >"$ini"
}
start_service() {  # start_service OUTPUT-FILE [PREFIX-COMMAND...]
  out=$1
  shift
  "$@" "$svc" >"$out" 2>&1 &
  svc_pid=$!
  wait_until 10 grep -q " - Escutando em 3 de 3 porta(s) ativa(s)$" "$out"
}
stop_service() { stop_pid "$svc_pid"; svc_pid=""; }
unavailable='Anúncio na rede indisponível: o serviço avahi-daemon não está em execução - as impressoras continuam acessíveis pelo endereço e porta'

# 1. The bus runs, the daemon does not: one line, the ports serve all the same;
#    once the daemon appears, the mappings go out without a restart.
write_ini ""
check "no daemon: service listens" start_service "$work/sem-daemon.out"
check "no daemon: said once" test "$(grep -cF -- "$unavailable" "$out")" -eq 1
check "no daemon: the port serves" listening "$a"
start_avahi
check "daemon appears: mappings announced" wait_until 15 announced "$c" "Caixa"
check "daemon appears: all of them" shared_name_split
check "daemon appears: said so" grep -qF "Anúncio na rede disponível" "$out"
stop_service
check "stopped: withdrawn" wait_until 10 nothing_announced

# 2. The daemon runs from the start: each started mapping with its port and
#    TXT, not the inactive one; the repeated name gets Avahi's alternative.
start_service "$work/com-daemon.out"
# A description for the name, else the printer's; a repeated name gets Avahi's
# alternative.
check "started: announced with their ports" wait_until 10 announced "$c" "Caixa"
check "repeated name: the alternative" shared_name_split
for item in txtvers=1 qtotal=1 pdl=application/octet-stream ty=Cozinha "note=Cozinha dos fundos"; do
  check "TXT $item" has_txt "$a" "$item"
done
check "TXT of a mapping without description" has_txt "$c" "note="
check "TXT of the other printer" has_txt "$d" "ty=Balcao"
check "inactive mapping not announced" bash -c "! awk -F';' '{print \$9}' '$work/browse.txt' | grep -qx '$inativa'"
check "three services, no more" test "$(wc -l <"$work/browse.txt")" -eq 3
check "inactive mapping not served" bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$inativa) 2>/dev/null"
check "logged: announced" grep -qF "[Porta $c] Anunciada na rede como \"Caixa\" (_pdl-datastream._tcp)" "$out"
check "logged: renamed" grep -qE "\[Porta ($a|$d)\] O nome \"Cozinha dos fundos\" já está em uso na rede - anunciada como \"Cozinha dos fundos #2\"" "$out"
check "no unavailable line with a daemon" bash -c "! grep -qF 'Anúncio na rede indisponível' '$out'"
echo "--- avahi-browse -rtp _pdl-datastream._tcp while the service runs"
avahi-browse -rtp _pdl-datastream._tcp
# The daemon restarts under the running service: said once, then announced
# again.
stop_avahi
check "daemon ends: said so" wait_until 10 grep -qF -- "$unavailable" "$out"
start_avahi
check "daemon back: announced again" wait_until 15 announced "$c" "Caixa" "$a" "$(name_on "$a")"
check "daemon back: all of them" shared_name_split
check "daemon back: said so" grep -qF "Anúncio na rede disponível" "$out"
# 3. Stopped: withdrawn.
stop_service
check "stopped again: withdrawn" wait_until 10 nothing_announced

# 4. AnunciarRede=0: serves, announces nothing, says nothing about it.
write_ini "AnunciarRede=0
"
check "off: service listens" start_service "$work/desligado.out"
sleep 2  # an announcement, had one been made, is resolved within this
check "off: nothing announced" nothing_announced
check "off: no announcement lines" bash -c "! grep -q 'Anúncio na rede\|Anunciada na rede' '$out'"
stop_service

# 5. Where a mapping listens: the service runs in the daemon's network, which
#    has a second interface (v0, 10.77.0.1, one end of a veth pair) besides
#    lo. A mapping bound to 10.77.0.1 is announced on v0 alone, one bound to
#    127.0.0.1 nowhere, one without an address on both. Reloads then change a
#    description and turn the announcement off and on, and no listener stops.
stop_avahi
sed 's/^allow-interfaces=lo$/allow-interfaces=lo,v0/' "$work/avahi.conf" >"$work/avahi-v0.conf"
start_avahi "$work/avahi-v0.conf" \
  "ip link add v0 type veth peer name v1 && ip link set v1 up && ip link set v0 up && ip addr add 10.77.0.1/24 dev v0"
# nsenter execs the command: started in the background, its PID is the service's.
daemon_net=(nsenter -t "$avahi_pid" --net --)
[[ $(id -u) -eq 0 ]] || daemon_net=(nsenter -t "$avahi_pid" --user --net --preserve-credentials --)
in_daemon_net() { "${daemon_net[@]}" "$@"; }  # in_daemon_net COMMAND...
browse_in=("${daemon_net[@]}")
write_where() {  # write_where GERAL-LINES DESCRIPTION-OF-THE-BOUND-MAPPING
  printf '[Geral]\nIniciarServicos=0\n%s[Impressora_0]\nPorta=%s\nNomeImpressora=Cozinha\nDescricao=%s\nAtivo=1\nEnderecoEscuta=10.77.0.1\n[Impressora_1]\nPorta=%s\nNomeImpressora=Bar\nDescricao=Somente local\nAtivo=1\nEnderecoEscuta=127.0.0.1\n[Impressora_2]\nPorta=%s\nNomeImpressora=Caixa\nDescricao=Em todas\nAtivo=1\n' \
    "$1" "$a" "$2" "$c" "$d" >"$ini.new"
  mv "$ini.new" "$ini"
}
interfaces_of() {  # interfaces_of PORT: the interfaces its service was seen on, sorted, one line
  awk -F';' -v p="$1" '$9 == p {print $2}' "$work/browse.txt" | sort -u | tr '\n' ' '
}
reloaded() {  # reloaded N: the log holds N reload summaries
  [[ $(grep -c ' - Configuração recarregada: ' "$out") -eq $1 ]]
}
serves_on_v0() { in_daemon_net bash -c "(exec 3<>/dev/tcp/10.77.0.1/$a) 2>/dev/null"; }
write_where "" "Na interface"
check "where: service listens" start_service "$work/onde.out" "${daemon_net[@]}"
check "where: announced" wait_until 15 announced "$a" "Na interface" "$d" "Em todas"
check "where: bound mapping on its interface only" test "$(interfaces_of "$a")" == "v0 "
check "where: unbound mapping on every interface" test "$(interfaces_of "$d")" == "lo v0 "
check "where: loopback-only mapping not announced" test -z "$(interfaces_of "$c")"
check "where: loopback-only mapping serves" in_daemon_net bash -c "(exec 3<>/dev/tcp/127.0.0.1/$c) 2>/dev/null"
check "where: loopback-only mapping, no announcement line" \
  bash -c "! grep -qF '[Porta $c] Anunciada' '$out'"
echo "--- avahi-browse -rtp _pdl-datastream._tcp with a bound and a loopback-only mapping"
cat "$work/browse.txt"

write_where "" "Nova descrição"
kill -HUP "$svc_pid"
check "new description: reload says so" wait_until 10 grep -q \
  " - Configuração recarregada: 0 portas iniciadas, 0 paradas, 1 descrição atualizada, 2 sem mudança$" "$out"
check "new description: announced under it" wait_until 15 announced "$a" "Nova descrição"
check "new description: old name gone" bash -c "! grep -q ';Na interface;' '$work/browse.txt'"
check "new description: note= follows" has_txt "$a" "note=Nova descrição"
check "new description: still on its interface only" test "$(interfaces_of "$a")" == "v0 "
check "new description: the listener never stopped" bash -c "! grep -q 'parado' '$out'"

write_where "AnunciarRede=0
" "Nova descrição"
kill -HUP "$svc_pid"
check "off at reload: says so" wait_until 10 grep -qF \
  "Anúncio na rede desligado (AnunciarRede=0): as portas deixaram de ser anunciadas" "$out"
check "off at reload: summary" wait_until 10 reloaded 2
check "off at reload: withdrawn" wait_until 10 nothing_announced
check "off at reload: the ports still serve" serves_on_v0
write_where "AnunciarRede=1
" "Nova descrição"
kill -HUP "$svc_pid"
check "on at reload: says so" wait_until 10 grep -qF "Anúncio na rede ligado (AnunciarRede=1)" "$out"
check "on at reload: announced again" wait_until 15 announced "$a" "Nova descrição" "$d" "Em todas"
check "on at reload: still where they listen" \
  bash -c "[[ '$(interfaces_of "$a")' == 'v0 ' ]] && ! awk -F';' '{print \$9}' '$work/browse.txt' | grep -qx '$c'"
check "reloads: no listener stopped" bash -c "! grep -q 'parado' '$out'"
stop_service

report "$work"/*.out
