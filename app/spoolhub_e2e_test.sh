#!/usr/bin/env bash
# The program end to end, beside a private CUPS scheduler (queue "e2e"), under
# its own Xvfb with a tray host: a prepared spoolhub.ini with IniciarServicos on
# starts the server at start-up; a job sent by TCP reaches the queue's sink
# byte-identical and shows in the log; a double click on the tray icon shows the
# window; Ctrl+F answered with Enter ("Sim" is the default) ends the program,
# and so do SIGTERM and the display going away: each time the server is
# stopped and the configuration saved. A second start of the same program
# shows the running copy's window and ends at once, also after a copy was
# killed; a job still arriving when the program ends is printed before it exits.
# Usage: spoolhub_e2e_test.sh <spoolhub_e2e executable>
set -euo pipefail
source "$(dirname "$0")/../tests/checks.sh"
programa=$1
: "${SPOOLHUB_SINK_ROOT:?run through with-private-cups}"

dir=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-e2e.XXXXXX")
xvfb_pid="" trayer_pid="" app_pid=""
cleanup() {
  for pid in $app_pid $trayer_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
falha() { echo "FALHA: $*" >&2; [[ -f $dir/stderr ]] && tail -n 30 "$dir/stderr" >&2; exit 1; }

porta=$("$(dirname "$0")/../tests/free-port")
escutando() { (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; }

mkdir -p "$dir/bin" "$dir/xdg"
mkdir -m 700 "$dir/run"
cp "$programa" "$dir/bin/spoolhub"
ini="$dir/bin/spoolhub.ini"
export XDG_CONFIG_HOME="$dir/xdg" XDG_RUNTIME_DIR="$dir/run" XDG_CACHE_HOME="$dir/cache"
export QT_QPA_PLATFORM=xcb

iniciar_x() {
  exec {fd}< <(Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r -u "$fd" linha && xvfb_pid=${linha#pid }
  read -r -u "$fd" numero
  export DISPLAY=":$numero"
  trayer --edge top --align right --widthtype pixel --width 100 --height 32 >/dev/null 2>&1 &
  trayer_pid=$!
  # A tray program started before the tray host is ready can fail.
  wait_until 60 bash -c 'xwininfo -root -tree | grep -q "\"panel\""' || falha "trayer did not start"
}

iniciar_programa() {
  printf '[Geral]\nIniciarWindows=0\nIniciarServicos=1\n[Impressora_0]\nPorta=%s\nNomeImpressora=e2e\nDescricao=Teste\nAtivo=1\n' \
    "$porta" >"$ini"
  : >"$dir/stderr"
  "$dir/bin/spoolhub" 2>"$dir/stderr" &
  app_pid=$!
  wait_until 20 grep -q "LOG .* - \[Porta $porta\] Servidor iniciado - Redirecionando para: e2e" "$dir/stderr" ||
    falha "the server did not start"
  grep -q "LOG .* - Todos os servidores iniciados" "$dir/stderr" || falha "start-up did not start all"
  # A mark that only a fresh save removes.
  printf '[Marca]\nX=1\n' >>"$ini"
}

# The newest job of the queue, once there are $1.
ultimo_trabalho() {
  wait_until 30 bash -c "[[ \$(ls '$SPOOLHUB_SINK_ROOT/e2e/' | grep -c '^job-.*\.bin\$') -ge $1 ]]" ||
    falha "job $1 did not reach the sink"
  ls -d "$SPOOLHUB_SINK_ROOT"/e2e/job-*.bin | sort | tail -n 1
}

# A second start of the same program: it must end at once with 0, serve
# nothing, and the running copy must show its window.
segunda_partida() {
  local status=0
  timeout 15 "$dir/bin/spoolhub" 2>"$dir/stderr2" || status=$?
  [[ $status -eq 0 ]] || { cat "$dir/stderr2" >&2; falha "second start ended with $status"; }
  grep -q "LOG" "$dir/stderr2" && { cat "$dir/stderr2" >&2; falha "the second start ran a copy of its own"; }
  kill -0 "$app_pid" 2>/dev/null || falha "the first copy ended"
  timeout 10 xdotool search --sync --onlyvisible --name '^Spoolhub$' >/dev/null ||
    falha "the second start did not show the first copy's window"
}

conferir_fim() {  # conferir_fim <expected exit status>
  local status=0
  wait_until 20 bash -c "! kill -0 $app_pid 2>/dev/null" || falha "the program did not end"
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq $1 ]] || falha "exit status $status, expected $1"
  escutando && falha "port $porta still listening"
  grep -q '^\[Marca\]' "$ini" && falha "configuration not saved at the end"
  grep -q "^Porta=$porta" "$ini" || falha "mapping lost from the configuration"
  grep -q '^IniciarServicos=1' "$ini" || falha "flag lost from the configuration"
}

iniciar_x

# 1. A job, the tray icon, then "Fechar".
iniciar_programa
# Past 4 MiB a job goes on in a file, in the user's own cache folder.
head -c 5000000 /dev/urandom >"$dir/trabalho.bin"
bash -c "cat '$dir/trabalho.bin' >/dev/tcp/127.0.0.1/$porta" || falha "could not send the job"
wait_until 30 bash -c "ls '$SPOOLHUB_SINK_ROOT/e2e/'job-*.bin >/dev/null 2>&1" || falha "no job reached the sink"
cmp "$dir/trabalho.bin" "$SPOOLHUB_SINK_ROOT"/e2e/job-*.bin || falha "the job differs from what was sent"
wait_until 10 grep -q "LOG .* - \[Porta $porta\] Cliente desconectado" "$dir/stderr" || falha "job not in the log"
grep -q "LOG .* - \[Porta $porta\] Total recebido: 5000000 bytes" "$dir/stderr" || falha "byte count not in the log"
[[ $(stat -c %a "$dir/cache/spoolhub" 2>/dev/null) == 700 ]] ||
  falha "the large job's file was not made in the user's own cache folder"

xdotool search --onlyvisible --name '^Spoolhub$' >/dev/null && falha "window visible at start-up"
icone=$(xwininfo -root -tree | awk '/\("spoolhub" "Spoolhub"\) +22x30/ {print $1; exit}')
[[ -n $icone ]] || { xwininfo -root -tree >&2; falha "no tray icon"; }
xdotool mousemove --window "$icone" 11 15 click --repeat 2 --delay 60 1
janela=$(timeout 10 xdotool search --sync --onlyvisible --name '^Spoolhub$' | head -n1) || falha "double click did not show the window"
xdotool windowfocus --sync "$janela"
xdotool key --clearmodifiers ctrl+f
timeout 10 xdotool search --sync --onlyvisible --name '^Confirmação$' >/dev/null || falha "no question"
xdotool key Return
conferir_fim 0
echo "ok: job, log, tray double click, Fechar"

# 2. A second start shows the hidden window of the first and ends. Then
# SIGTERM while a job is still arriving: the server stops at once, the job is
# received to its end and printed before the program exits.
iniciar_programa
xdotool search --onlyvisible --name '^Spoolhub$' >/dev/null && falha "window visible at start-up"
segunda_partida
bash -c "cat '$dir/trabalho.bin' >/dev/tcp/127.0.0.1/$porta" || falha "could not send the job"
cmp "$dir/trabalho.bin" "$(ultimo_trabalho 2)" || falha "the first copy did not serve after a second start"
head -c 50000 /dev/urandom >"$dir/parte1.bin"
head -c 70000 /dev/urandom >"$dir/parte2.bin"
conectados=$(grep -c "LOG .* - \[Porta $porta\] Cliente conectado" "$dir/stderr")
exec {cliente}<>"/dev/tcp/127.0.0.1/$porta"
cat "$dir/parte1.bin" >&"$cliente"
wait_until 10 bash -c "[[ \$(grep -c 'LOG .* - \[Porta $porta\] Cliente conectado' '$dir/stderr') -gt $conectados ]]" ||
  falha "the job's connection was not accepted"
sleep 0.5
kill -TERM "$app_pid"
wait_until 10 grep -q "LOG .* - Aguardando 1 conexão(ões) em andamento" "$dir/stderr" ||
  falha "the end did not wait for the job"
escutando && falha "port $porta still listening while the job finishes"
kill -0 "$app_pid" 2>/dev/null || falha "the program ended with a job in flight"
cat "$dir/parte2.bin" >&"$cliente"
exec {cliente}>&-
conferir_fim 0
cmp <(cat "$dir/parte1.bin" "$dir/parte2.bin") "$(ultimo_trabalho 3)" ||
  falha "the job in flight at the end differs from what was sent"
echo "ok: second start, SIGTERM with a job in flight"

# 3. A copy that was killed leaves nothing that keeps the next start out.
iniciar_programa
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
ls "$dir/run"/spoolhub-*.sock >/dev/null 2>&1 || falha "no socket in the runtime folder"
iniciar_programa
segunda_partida
kill -TERM "$app_pid"
conferir_fim 0
echo "ok: start after a killed copy"

# 4. The display going away.
iniciar_programa
kill "$trayer_pid" "$xvfb_pid"
trayer_pid="" xvfb_pid=""
conferir_fim 1
echo "ok: display gone"
