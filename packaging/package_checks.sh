#!/usr/bin/env bash
# Installs the Debian package given and checks it as an admin and an attacker
# would, then removes and purges it. Changes the system it runs on: run it
# through packaging/package_test.sh, which runs it on this machine or in a
# throwaway container whose PID 1 is systemd.
#
#   package_checks.sh PACKAGE.deb
#
# Where systemd runs (PID 1), the service is checked as its unit runs it,
# against the system's CUPS scheduler; elsewhere it is started as the unit
# would start it (its user, its command) against a private scheduler.
# The test sink program comes from build/release/tests/ beside this script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../tests/checks.sh
source "$root/tests/checks.sh"
deb=$(readlink -f "${1:?usage: package_checks.sh PACKAGE.deb}")
sink=$root/build/release/tests/spoolhub_test_sink

[[ $(id -u) -eq 0 ]] || { echo "package_checks: needs root (it installs a package)" >&2; exit 2; }
[[ -x $sink ]] || { echo "package_checks: no $sink (build the release preset)" >&2; exit 2; }
if dpkg-query -W -f='${Status}' spoolhub 2>/dev/null | grep -q 'ok installed'; then
  echo "package_checks: a spoolhub package is installed already; not touching it" >&2
  exit 2
fi
for dir in /opt/spoolhub /var/lib/spoolhub; do
  [[ ! -e $dir ]] || { echo "package_checks: $dir exists already; not touching it" >&2; exit 2; }
done
systemd=0
[[ $(cat /proc/1/comm 2>/dev/null) == systemd && -d /run/systemd/system ]] && systemd=1
version=$(dpkg-deb -f "$deb" Version)
state=/var/lib/spoolhub
ini=$state/spoolhub.ini
unit=/lib/systemd/system/spoolhub.service
work=$(mktemp -d /var/tmp/spoolhub-package-checks.XXXXXX)
chmod 0755 "$work"
export DEBIAN_FRONTEND=noninteractive

as_member() {  # as_member COMMAND...: as the service's user, a member of the group
  setpriv --reuid spoolhub --regid spoolhub --init-groups -- "$@"
}
removed=0 sink_pid= planted_pid=
cleanup() {
  [[ -z $sink_pid ]] || kill "$sink_pid" 2>/dev/null || true
  [[ -z $planted_pid ]] || kill "$planted_pid" 2>/dev/null || true
  if [[ $removed -eq 0 ]]; then
    [[ $systemd -eq 0 ]] || systemctl stop spoolhub 2>/dev/null || true
    dpkg --purge spoolhub >/dev/null 2>&1 || true
  fi
  [[ -L /opt/spoolhub/spoolhub.ini ]] || rm -f /opt/spoolhub/spoolhub.ini
  rmdir /opt/spoolhub 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# What an earlier package left after a remove: a plain file beside the programs.
mkdir -p /opt/spoolhub
printf '[Geral]\nIniciarServicos=1\n[Impressora_0]\nPorta=9123\n' >/opt/spoolhub/spoolhub.ini
echo "== installing $deb ($( ((systemd)) && echo "under systemd" || echo "without systemd"))"
dpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

# ---------------------------------------------------------------- what is installed
check "window program installed" test -x /opt/spoolhub/spoolhub
check "service installed" test -x /opt/spoolhub/spoolhub-service
check "unit installed" test -f "$unit"
check "desktop entry installed" test -f /usr/share/applications/spoolhub.desktop
for size in 16 22 24 32 48 64 128 256; do
  check "icon of ${size}x$size in the hicolor theme" \
    bash -c "file -b /usr/share/icons/hicolor/${size}x$size/apps/spoolhub.png 2>/dev/null |
             grep -q 'PNG image data, $size x $size' ||
             { ! command -v file >/dev/null && test -s /usr/share/icons/hicolor/${size}x$size/apps/spoolhub.png; }"
done
check "manual page spoolhub(1)" test -f /usr/share/man/man1/spoolhub.1.gz
check "manual page spoolhub-service(8)" test -f /usr/share/man/man8/spoolhub-service.8.gz
check "manual pages name the options, signals and exit statuses" bash -c \
  'zcat /usr/share/man/man8/spoolhub-service.8.gz | grep -qF "\-\-config" &&
   zcat /usr/share/man/man8/spoolhub-service.8.gz | grep -q SIGHUP &&
   zcat /usr/share/man/man8/spoolhub-service.8.gz | grep -qx ".B 78"'
check "copyright file in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  /usr/share/doc/spoolhub/copyright
check "changelog names the package's version" \
  bash -c "zcat /usr/share/doc/spoolhub/changelog.Debian.gz | head -1 | grep -qF 'spoolhub ($version)'"
check "unit names its manual" grep -qx 'Documentation=man:spoolhub-service(8)' "$unit"
check "window program on the PATH" test "$(readlink /usr/bin/spoolhub)" == /opt/spoolhub/spoolhub
check "service on the PATH of admins" \
  test "$(readlink /usr/sbin/spoolhub-service)" == /opt/spoolhub/spoolhub-service
check "the service runs through its link" bash -c \
  "PATH=/usr/sbin:/usr/bin spoolhub-service --version | grep -qx 'spoolhub-service $(dpkg-deb -f "$deb" Version | cut -d- -f1)'"
check "the service's page names its unit" bash -c \
  "zcat /usr/share/man/man8/spoolhub-service.8.gz | grep -q 'unidade do systemd spoolhub.service'"
# libcups reads ~/.cups/client.conf: the service's user must have no home that
# the group may write.
check "service user has no home" test "$(getent passwd spoolhub | cut -d: -f6)" == /nonexistent
check "unit gives the service no home" grep -qx 'Environment=HOME=/nonexistent' "$unit"
check "unit reads the configuration's folder only" \
  bash -c "grep -qx 'ReadOnlyPaths=/var/lib/spoolhub' '$unit' && ! grep -q '^ReadWritePaths=' '$unit'"
check "unit's threads stay above its descriptors" bash -c \
  "test \$(sed -n 's/^TasksMax=//p' '$unit') -gt \$(sed -n 's/^LimitNOFILE=//p' '$unit')"
check "service user made" bash -c "getent passwd spoolhub >/dev/null"
check "earlier configuration copied, not lost" grep -q '^Porta=9123$' "$ini"
# Programs in a folder only root may write; the configuration, reached through a
# link beside them, in a folder the group may write.
check "programs' folder only root may write" \
  test "$(stat -c '%U %G %a' /opt/spoolhub)" == "root root 755"
check "programs owned by root" \
  test "$(stat -c '%U %G %a' /opt/spoolhub/spoolhub-service)" == "root root 755"
check "configuration beside the programs is a link" \
  test "$(readlink /opt/spoolhub/spoolhub.ini)" == "$ini"
check "configuration folder writable by the group" \
  test "$(stat -c '%U %G %a' "$state")" == "root spoolhub 2775"
check "configuration writable by the group" test "$(stat -c '%G %a' "$ini")" == "spoolhub 664"
check "group member cannot write the programs' folder" as_member bash -c '! test -w /opt/spoolhub'
check "group member can replace the configuration" as_member bash -c \
  "cp $ini $state/.t && mv $state/.t $ini"
check "configuration link survives the replacement" test -L /opt/spoolhub/spoolhub.ini
if command -v systemd-analyze >/dev/null; then
  check "unit verifies" systemd-analyze verify --man=no "$unit"
fi
check "window program's libraries resolve" bash -c '! ldd /opt/spoolhub/spoolhub | grep -q "not found"'
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry valid" desktop-file-validate /usr/share/applications/spoolhub.desktop
fi

# ---------------------------------------------------------------- planted links
# A member of the group puts something of its own where the configuration
# belongs, then root configures the package again: nothing outside the folder
# may change, and the plant is left as it is.
shadow_state() { stat -c '%u:%g %a %s %Y %i' /etc/shadow; sha256sum </etc/shadow; }
shadow_before=$(shadow_state)
plant_cases=(
  "link to /etc/shadow|ln -s /etc/shadow $ini"
  "dangling link out of the folder|ln -s /etc/spoolhub-plantado $ini"
  "pipe (must not hang)|mkfifo $ini"
  "folder|mkdir $ini"
)
for entry in "${plant_cases[@]}"; do
  name=${entry%%|*} plant=${entry#*|}
  as_member bash -c "rm -f $ini && $plant" || { check "planting a $name" false; continue; }
  before=$(stat -c '%F %u %a' "$ini")$(readlink "$ini" || true)
  # dpkg-reconfigure for the first case, postinst as an upgrade runs it for the others.
  rc=0
  if [[ $name == "link to /etc/shadow" ]]; then
    timeout 60 dpkg-reconfigure -f noninteractive spoolhub >"$work/reconfigure.log" 2>&1 || rc=$?
  else
    timeout 60 /var/lib/dpkg/info/spoolhub.postinst configure "$version" \
      >"$work/reconfigure.log" 2>&1 || rc=$?
  fi
  check "configure again over a $name: succeeds" test $rc -eq 0
  check "configure again over a $name: /etc/shadow unchanged" test "$(shadow_state)" == "$shadow_before"
  check "configure again over a $name: nothing made outside the folder" test ! -e /etc/spoolhub-plantado
  check "configure again over a $name: the plant left alone" \
    test "$(stat -c '%F %u %a' "$ini")$(readlink "$ini" || true)" == "$before"
  check "configure again over a $name: warns" grep -q "não é um arquivo comum" "$work/reconfigure.log"
  check "configure again over a $name: folder given back to the group" \
    test "$(stat -c '%U %G %a' "$state")" == "root spoolhub 2775"
  as_member bash -c "rm -rf $ini"
done
/var/lib/dpkg/info/spoolhub.postinst configure "$version" >/dev/null 2>&1
check "configure makes a new configuration once the plant is gone" \
  test "$(stat -c '%F %U %G %a' "$ini")" == "regular file root spoolhub 664"
# The layout of earlier packages let the group write /opt/spoolhub: a member's
# link there must not be followed when the package is installed again.
chgrp spoolhub /opt/spoolhub && chmod 2775 /opt/spoolhub
as_member bash -c 'rm -f /opt/spoolhub/spoolhub.ini && ln -s /etc/shadow /opt/spoolhub/spoolhub.ini'
rc=0
dpkg -i "$deb" >"$work/reinstall.log" 2>&1 || rc=$?
check "reinstall over a planted link in the programs' folder: succeeds" test $rc -eq 0
check "reinstall over a planted link in the programs' folder: /etc/shadow unchanged" \
  test "$(shadow_state)" == "$shadow_before"
check "reinstall over a planted link in the programs' folder: shadow not copied" \
  bash -c "! grep -rqs '^root:' $state"
check "reinstall over a planted link in the programs' folder: the package's link back" \
  test "$(readlink /opt/spoolhub/spoolhub.ini)" == "$ini"
check "reinstall: programs' folder only root may write again" \
  test "$(stat -c '%U %G %a' /opt/spoolhub)" == "root root 755"

# ---------------------------------------------------------------- the service
write_config() {  # write_config PORT...: one active mapping to the queue Cozinha per port
  local text='[Geral]\nIniciarWindows=0\nIniciarServicos=0\n' i=0 port
  for port in "$@"; do
    text+="[Impressora_$i]\nPorta=$port\nNomeImpressora=Cozinha\nDescricao=Teste\nAtivo=1\n"
    i=$((i + 1))
  done
  printf "$text" >"$state/.spoolhub.ini.teste"
  chgrp spoolhub "$state/.spoolhub.ini.teste" && chmod 0664 "$state/.spoolhub.ini.teste"
  mv -T "$state/.spoolhub.ini.teste" "$ini"
}
# send_and_compare PORT BYTES JOB_NUMBER: sends that many random bytes as one job
# and waits until the sink holds exactly them as its job of that number.
send_and_compare() {
  local port=$1 bytes=$2 job
  job=$SPOOLHUB_SINK_ROOT/Cozinha/$(printf 'job-%06d.bin' "$3")
  head -c "$bytes" /dev/urandom >"$work/job"
  cat "$work/job" >"/dev/tcp/127.0.0.1/$port" || return 1
  wait_until 60 test -f "$job" || { echo "no $job" >&2; return 1; }
  cmp -s "$work/job" "$job"
}
free_port() { "$root/tests/free-port"; }
export -f send_and_compare wait_until write_config listening free_port
export work state ini

if ((systemd)); then
  # The system's scheduler, with a raw queue whose jobs the sink keeps.
  export SPOOLHUB_SINK_ROOT=$work/sink
  mkdir -p "$SPOOLHUB_SINK_ROOT/Cozinha" && chgrp lp "$SPOOLHUB_SINK_ROOT/Cozinha"
  "$sink" "$SPOOLHUB_SINK_ROOT/Cozinha" "$work/sink.port" >"$work/sink.log" 2>&1 &
  sink_pid=$!
  wait_until 10 test -s "$work/sink.port"
  lpadmin -p Cozinha -E -v "socket://127.0.0.1:$(<"$work/sink.port")/?waiteof=false" -m raw \
    -o cupsSNMPSupplies=false 2>&1 | { grep -vi deprecated || true; }
  port=$(free_port)
  write_config "$port"
  journal_lines() { journalctl -u spoolhub -o cat --no-pager 2>/dev/null; }
  main_pid() { systemctl show -p MainPID --value spoolhub; }
  check "installing does not enable the unit" test "$(systemctl is-enabled spoolhub)" == disabled
  systemctl enable spoolhub 2>/dev/null
  check "the admin enables it" test "$(systemctl is-enabled spoolhub)" == enabled

  # A member of the group plants a CUPS client configuration where the
  # service's home once was, naming a server of their own (a sink that keeps
  # whatever reaches it): jobs must still go to the system's scheduler.
  mkdir -p "$work/planted" && chown spoolhub "$work/planted"
  # setpriv execs the sink: its PID is the sink's.
  setpriv --reuid spoolhub --regid spoolhub --init-groups -- \
    "$sink" "$work/planted" "$work/planted/port" >"$work/planted.log" 2>&1 &
  planted_pid=$!
  check "planted: the member's server listens" wait_until 10 test -s "$work/planted/port"
  as_member bash -c "mkdir -p $state/.cups &&
    printf 'ServerName 127.0.0.1:%s\n' \$(<'$work/planted/port') >$state/.cups/client.conf"
  check "planted: the member could write the client configuration" test -s "$state/.cups/client.conf"
  systemctl start spoolhub
  check "unit reaches active" wait_until 30 bash -c '[[ $(systemctl is-active spoolhub) == active ]]'
  check "service listens" wait_until 30 listening "$port"
  check "a job printed through the unit" send_and_compare "$port" 5000 1
  check "a 10 MiB job gets through the hardening byte-identical" \
    send_and_compare "$port" $((10 * 1024 * 1024)) 2
  pid=$(main_pid)
  check "planted: the service's HOME is nowhere" \
    bash -c "tr '\\0' '\\n' </proc/$pid/environ | grep -qx HOME=/nonexistent"
  check "planted: nothing reached the member's server" \
    bash -c "! compgen -G '$work/planted/job-*' >/dev/null"
  kill "$planted_pid" && wait "$planted_pid" 2>/dev/null || true
  planted_pid=
  check "the service cannot write the configuration's folder" bash -c \
    "nsenter -t $pid -m -- setpriv --reuid spoolhub --regid spoolhub --init-groups \
       touch $state/.escrita 2>&1 | grep -q 'Read-only file system'"
  # The unit's limit, unless the container's own is lower.
  hard_nofile() { awk '/^Max open files/ { print $5 }' "/proc/$1/limits"; }
  nofile=$(hard_nofile 1)
  ((nofile < 16384)) || nofile=16384
  check "the service's descriptor limit is the unit's" test "$(hard_nofile "$pid")" -eq "$nofile"

  # --- Readiness (Type=notify), reload and SIGHUP. (--version runs as the
  # service's user; one that ignored its arguments would serve for 5 s.)
  version_text=$(as_member timeout 5 /opt/spoolhub/spoolhub-service --version 2>/dev/null || true)
  check "the service answers --version" test -n "$version_text"
  check "Type=notify" test "$(systemctl show -p Type --value spoolhub)" == notify
  check "status line while active" bash -c \
    "systemctl show -p StatusText --value spoolhub | grep -qF 'Escutando em 1 de 1 porta(s) ativa(s)'"
  port2=$(free_port)
  write_config "$port" "$port2"
  systemctl reload spoolhub || echo "systemctl reload failed" >&2
  check "reload adds a mapping in the same process" \
    bash -c "wait_until 30 listening $port2 && test \$(systemctl show -p MainPID --value spoolhub) == $pid"
  check "status line after the reload" bash -c \
    "systemctl show -p StatusText --value spoolhub | grep -qF 'Escutando em 2 de 2 porta(s) ativa(s)'"
  check "a job printed through the added mapping" send_and_compare "$port2" 5000 3
  systemctl kill --kill-whom=main -s HUP spoolhub
  sleep 2
  check "SIGHUP keeps the service up" bash -c \
    "[[ \$(systemctl is-active spoolhub) == active && \$(systemctl show -p MainPID --value spoolhub) == $pid ]]"

  # An upgrade restarts a running service, so that it runs the new binary.
  rc=0
  dpkg -i "$deb" >"$work/upgrade.log" 2>&1 || rc=$?
  check "upgrade succeeds" test $rc -eq 0
  check "upgrade restarts the running service" bash -c \
    "wait_until 30 bash -c '[[ \$(systemctl is-active spoolhub) == active ]]' &&
     test \$(systemctl show -p MainPID --value spoolhub) != $pid"
  check "a job printed after the upgrade" \
    bash -c "wait_until 30 listening $port && send_and_compare $port 5000 4"
  systemctl stop spoolhub
  check "the service ended as asked" bash -c "journalctl -u spoolhub -o cat --no-pager | grep -q 'Serviço encerrado'"
  if [[ $failures -gt 0 ]]; then journal_lines | tail -40 >&2; fi
else
  # The service as its unit starts it, printing through a private scheduler.
  unit_user=$(sed -n 's/^User=//p' "$unit")
  unit_exec=$(sed -n 's/^ExecStart=//p' "$unit")
  check "unit's user and group are the same" test "$(sed -n 's/^Group=//p' "$unit")" == "$unit_user"
  run_service() {
    local port out pid
    port=$(free_port)
    out=$work/service.log
    write_config "$port"
    # setpriv execs the service itself, so the signal below reaches it directly.
    setpriv --reuid "$unit_user" --regid "$unit_user" --init-groups -- \
      env CUPS_SERVER="$CUPS_SERVER" $unit_exec >"$out" 2>&1 &
    pid=$!
    wait_until 10 listening "$port" || { echo "not listening"; cat "$out"; kill "$pid"; return 1; }
    send_and_compare "$port" 5000 1 || { echo "job not printed"; cat "$out"; kill "$pid"; return 1; }
    send_and_compare "$port" $((10 * 1024 * 1024)) 2 ||
      { echo "10 MiB job not printed intact"; cat "$out"; kill "$pid"; return 1; }
    kill -TERM "$pid"
    wait "$pid" || { echo "service exit status $?"; cat "$out"; return 1; }
    grep -q "Serviço encerrado" "$out"
  }
  export -f run_service
  export unit_user unit_exec root
  check "service prints a small and a 10 MiB job as the unit runs it" \
    "$root/tests/cups/with-private-cups" --sink "$sink" --queue Cozinha -- bash -c run_service
fi

check "/etc/shadow unchanged by all of the above" test "$(shadow_state)" == "$shadow_before"

echo "== removing"
dpkg --remove spoolhub >/dev/null
check "programs gone after remove" test ! -e /opt/spoolhub/spoolhub-service
check "programs' folder gone after remove" test ! -e /opt/spoolhub
check "links on the PATH gone after remove" \
  bash -c '! test -L /usr/bin/spoolhub && ! test -L /usr/sbin/spoolhub-service'
check "configuration kept after remove" test -f "$ini"
wants=/etc/systemd/system/multi-user.target.wants/spoolhub.service
if ((systemd)); then
  check "remove: the unit is no longer enabled" test ! -L "$wants"
  # Installed again after a remove: disabled until the admin enables it.
  rc=0
  dpkg -i "$deb" >"$work/reinstall-after-remove.log" 2>&1 || rc=$?
  check "reinstall after remove succeeds" test $rc -eq 0
  check "reinstall after remove: disabled" test "$(systemctl is-enabled spoolhub)" == disabled
  check "reinstall after remove: not running" bash -c '! systemctl -q is-active spoolhub'
  check "reinstall after remove: the configuration kept" grep -q "^Porta=$port\$" "$ini"
  # Enabled and running, then purged at once.
  systemctl enable --now spoolhub 2>/dev/null
  check "enabled again" test "$(systemctl is-enabled spoolhub)" == enabled
  check "running again" wait_until 30 listening "$port"
fi
# A member's own things in the folder, links out of it among them: purge
# removes them all and follows none.
mkdir -p "$work/keep/inner" && echo kept >"$work/keep/inner/file"
as_member bash -c "mkdir -p $state/sub/deeper && ln -s $work/keep $state/sub/deeper/link &&
  ln -s $work/keep/inner/file $state/file-link && ln -s /etc/shadow $state/shadow-link"
service_uid=$(id -u spoolhub)
# userdel rewrites /etc/shadow on purge; its owner, mode and root's entry stay.
shadow_access=$(stat -c '%u:%g %a' /etc/shadow)
dpkg --purge spoolhub >/dev/null
removed=1
check "configuration gone after purge" test ! -e "$state"
check "purge followed no link" bash -c "[[ \$(cat '$work/keep/inner/file') == kept ]]"
check "purge left /etc/shadow alone" bash -c \
  "[[ \$(stat -c '%u:%g %a' /etc/shadow) == '$shadow_access' ]] && grep -q '^root:' /etc/shadow"
check "service user gone after purge" bash -c '! getent passwd spoolhub'
check "service group gone after purge" bash -c '! getent group spoolhub'
check "service's folder of large jobs gone after purge" test ! -e "/var/tmp/spoolhub-$service_uid"
if ((systemd)); then
  check "purge: no enable link left" bash -c "! test -L '$wants'"
  check "purge: the service stopped" bash -c '! systemctl -q is-active spoolhub'
  # Whatever carries the name, outside this check's own folder and the rig's.
  find / \( -path /proc -o -path /sys -o -path /dev -o -path /rig -o -path "$work" \) -prune -o \
    -name '*spoolhub*' -print >"$work/left.txt" 2>/dev/null
  check "purge: nothing named spoolhub left anywhere" test ! -s "$work/left.txt"
  [[ ! -s $work/left.txt ]] || sed 's/^/left: /' "$work/left.txt" >&2
fi

echo -n "package: "
report "$work/install.log"
