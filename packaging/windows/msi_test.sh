#!/usr/bin/env bash
# The machine-wide MSI under Wine, as an administrator deploys it: a silent
# install puts both programs in Program Files and registers the service
# (automatic start, NT AUTHORITY\LocalService, reading and logging under
# ProgramData), which starts with no configuration and waits; configured and
# restarted, it prints through Wine's winspool to the private scheduler (queue
# Cozinha); a silent repair (REINSTALL=ALL) and a silent upgrade to a rebuilt MSI of a higher
# version stop it, replace its files and start it again, and it still prints;
# a silent removal takes the service and the programs away and keeps the
# configuration and the logs.
# Usage (inside tests/wine/with-wine, beside tests/cups/with-private-cups):
#   msi_test.sh BIN_DIR VERSION PATH-TO-keepalive.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/checks.sh"
bin_dir=$1 version=$2 keepalive=$3
wine=${SPOOLHUB_WINE64:?run inside tests/wine/with-wine}
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-msi-test.XXXXXX")
keeper=""
cleanup() {
  [[ -n $keeper ]] && kill "$keeper" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Every Wine program's output goes to a file: a Wine process left running
# with this script's pipe would keep its reader waiting.
run_wine() { "$wine" "$@" </dev/null >>"$work/wine.out" 2>&1; }
winepath_of() { echo "Z:${1//\//\\}"; }

# The package as package-windows makes it, and one of a higher version.
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
"$here/build-packages" "$bin_dir" "$work/v1" "$version" >/dev/null || { echo "build failed" >&2; exit 1; }
"$here/build-packages" "$bin_dir" "$work/v2" "$newer" >/dev/null || { echo "build failed" >&2; exit 1; }
msi1=$(winepath_of "$work/v1/spoolhub-$version-x64.msi")
msi2=$(winepath_of "$work/v2/spoolhub-$newer-x64.msi")

programas="$WINEPREFIX/drive_c/Program Files/Spoolhub"
dados="$WINEPREFIX/drive_c/ProgramData/Spoolhub"
log=$dados/Logs/spoolhub-service.log
port=$(free_port)
jobs_printed=0

# A world of an earlier, interrupted run: no service, no product.
run_wine sc stop Spoolhub
run_wine sc delete Spoolhub
run_wine msiexec /x "$msi1" /qn
run_wine msiexec /x "$msi2" /qn
rm -rf "$dados"
# Wine ends its services when its last user process exits.
"$wine" "$keepalive" </dev/null >"$work/keepalive.out" 2>&1 &
keeper=$!

msiexec() {  # msiexec NAME ARGS...: one silent msiexec, its status checked
  local name=$1 rc
  shift
  timeout 300 "$wine" msiexec "$@" /qn /l*v "$(winepath_of "$work/$name.msilog")" </dev/null \
    >"$work/$name.out" 2>&1
  rc=$?
  check "$name: msiexec status 0" test "$rc" -eq 0
}
# The service's key as UTF-8 text in $work/servico.txt; fails when it does not exist.
servico() {
  rm -f "$work/servico.reg"
  "$wine" reg export 'HKLM\System\CurrentControlSet\Services\Spoolhub' \
    "$(winepath_of "$work/servico.reg")" /y </dev/null >"$work/reg.out" 2>&1 &&
    iconv -f UTF-16 -t UTF-8 "$work/servico.reg" | tr -d '\r' >"$work/servico.txt"
}
local_service() { servico && grep -qx '"ObjectName"="NT AUTHORITY\\\\LocalService"' "$work/servico.txt"; }
sem_servico() { ! servico; }
running() {
  "$wine" sc query Spoolhub </dev/null >"$work/query.out" 2>&1 && grep -q "RUNNING" "$work/query.out"
}
imprime() {  # imprime NAME: a job through the service arrives byte-identical
  head -c 200000 /dev/urandom >"$work/job-$1"
  check "$1: listens" wait_until 60 listening "$port"
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  cat "$work/job-$1" >&3
  exec 3>&-
  check "$1: job byte-identical at the printer" wait_until 60 printed_on "$work/job-$1" Cozinha
}
paradas() { grep -c " - Serviço encerrado" "$log" 2>/dev/null; }
inicios() { grep -c "aguardando a configuração\|Todos os servidores iniciados" "$log" 2>/dev/null; }

# 1. Installed silently, before any configuration: the service runs and waits.
msiexec install /i "$msi1"
for exe in spoolhub.exe spoolhub-service.exe; do
  check "install: $exe in Program Files" cmp -s "$work/v1/stage/Spoolhub/$exe" "$programas/$exe"
done
check "install: service registered" servico
check "install: automatic start" grep -qx '"Start"=dword:00000002' "$work/servico.txt"
check "install: runs as LocalService" local_service
# Wine's msiexec writes the exe's path unquoted; Windows quotes it.
check "install: the installed exe, configuration and logs under ProgramData" grep -qxF \
  '"ImagePath"="C:\\Program Files\\Spoolhub\\spoolhub-service.exe --service --config \"C:\\ProgramData\\Spoolhub\\spoolhub.ini\" --log-dir \"C:\\ProgramData\\Spoolhub\\Logs\""' \
  "$work/servico.txt"
check "install: service running" wait_until 30 running
check "install: waits for its configuration" wait_until 30 grep -q \
  "Arquivo de configuração não encontrado: C:\\\\ProgramData\\\\Spoolhub\\\\spoolhub.ini - aguardando a configuração" "$log"

# 2. Configured by the administrator and restarted (Wine's sc has no
# "control ... paramchange", which reloads on Windows), it prints.
printf '[Impressora_0]\r\nPorta=%s\r\nNomeImpressora=Cozinha\r\nAtivo=1\r\n' "$port" >"$dados/spoolhub.ini"
cp "$dados/spoolhub.ini" "$work/spoolhub.ini"
run_wine net stop Spoolhub
run_wine net start Spoolhub
check "configured: serves the printer" wait_until 30 grep -q \
  "\[Porta $port\] Servidor iniciado - Redirecionando para: Cozinha" "$log"
imprime configured

# 3. Repair and upgrade: each stops the service, puts the files back and
# starts it again, which then prints. For the repair the exe is lost; for the
# upgrade it is marked old to see it replaced.
antes=$(inicios)
rm "$programas/spoolhub-service.exe"
# Wine's msiexec has no /fa; this is the same repair in properties.
msiexec repair /i "$msi1" REINSTALL=ALL REINSTALLMODE=vamus
check "repair: exe back" cmp -s "$work/v1/stage/Spoolhub/spoolhub-service.exe" "$programas/spoolhub-service.exe"
check "repair: service restarted" wait_until 30 test "$(inicios)" -gt "$antes"
check "repair: running" wait_until 30 running
imprime repair

antes=$(inicios) paradas_antes=$(paradas)
touch -d 2000-01-01 "$programas/spoolhub-service.exe"
msiexec upgrade /i "$msi2"
check "upgrade: exe replaced" test "$(stat -c %Y "$programas/spoolhub-service.exe")" -ne "$(date -d 2000-01-01 +%s)"
check "upgrade: the old service stopped in order" test "$(paradas)" -gt "$paradas_antes"
check "upgrade: service restarted" wait_until 30 test "$(inicios)" -gt "$antes"
check "upgrade: running" wait_until 30 running
check "upgrade: still LocalService" local_service
check "upgrade: configuration kept" cmp -s "$work/spoolhub.ini" "$dados/spoolhub.ini"
imprime upgrade
# The older product is gone: msiexec knows it no more.
timeout 120 "$wine" msiexec /x "$msi1" /qn </dev/null >"$work/old.out" 2>&1
check "upgrade: older product no longer installed" test $? -ne 0
check "upgrade: service untouched by that" running

# 4. Removal: the service and the programs go, configuration and logs stay.
msiexec remove /x "$msi2"
check "remove: service gone" wait_until 20 sem_servico
check "remove: programs gone" test ! -e "$programas/spoolhub-service.exe" -a ! -e "$programas/spoolhub.exe"
check "remove: port closed" wait_until 30 bash -c "! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null"
check "remove: configuration kept" cmp -s "$work/spoolhub.ini" "$dados/spoolhub.ini"
check "remove: log kept" test -s "$log"

report "$work"/*.out "$log"
