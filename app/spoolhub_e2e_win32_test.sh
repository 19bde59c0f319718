#!/usr/bin/env bash
# The Windows program end to end under Wine, beside a private CUPS scheduler
# (queue "e2e", which Wine's winspool sees), on a private Xvfb with a tray
# host. spoolhub.exe runs from a folder whose name has non-ASCII letters and a
# blank, with a spoolhub.ini beside it that starts the servers: a job sent by
# TCP from this machine reaches the queue's sink byte-identical and shows in
# the window's log; the window is hidden at start; a double click on the tray
# icon shows it; Ctrl+F answered with Enter ("Sim" is the default) ends the
# program; its port no longer listens and the configuration has been saved.
# The program is seen from outside only: its log is read from the window's
# controls by spoolhub_test_janela.exe.
#
# Usage: spoolhub_e2e_win32_test.sh <spoolhub.exe> <spoolhub_test_janela.exe> <wine dir>
# Runs through with-private-cups; starts its own display and Wine world unless
# it runs inside a Wine world (tests/wine/with-wine) that has a display.
# Exit status 77 (skipped) while the build has no spoolhub.exe.
set -euo pipefail
source "$(dirname "$0")/../tests/checks.sh"
aqui=$(cd "$(dirname "$0")" && pwd)
programa=$1 consulta=$2 wine_dir=$3
: "${SPOOLHUB_SINK_ROOT:?run through with-private-cups}"

if [[ ! -f $programa ]]; then
  echo "SKIPPED: $programa is not built yet"
  exit 77
fi
if [[ -z ${SPOOLHUB_WINE_ACTIVE:-} ]]; then
  # A display first, then the Wine world on it (Wine's tray docks into the
  # tray host only if that is there first).
  exec "$aqui/../tests/wine/with-xvfb" -- "$aqui/../tests/wine/with-wine" --dir "$wine_dir" -- "$0" "$@"
fi
if [[ -z ${DISPLAY:-} ]]; then
  echo "SKIPPED: this Wine world has no display (run it through tests/wine/with-xvfb, as scripts/test-windows does)"
  exit 77
fi
wine=$SPOOLHUB_WINE64

dir=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-e2e-win32.XXXXXX")
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
falha() {
  echo "FALHA: $*" >&2
  [[ -f $dir/janela.txt ]] && { echo "--- window's text" >&2; tail -n 30 "$dir/janela.txt" >&2; }
  [[ -s $dir/stderr ]] && { echo "--- program's error output" >&2; tail -n 30 "$dir/stderr" >&2; }
  exit 1
}
# Wine's output goes to files, never through a pipe (its server outlives us).
texto_janela() { "$wine" "$consulta" texto Spoolhub >"$dir/janela.txt" 2>"$dir/consulta.err" </dev/null; }
no_log() { texto_janela && grep -qE -- "$1" "$dir/janela.txt"; }
visivel() { "$wine" "$consulta" visivel "$1" >/dev/null 2>&1 </dev/null; }
escutando() { (exec 3<>"/dev/tcp/127.0.0.1/$porta") 2>/dev/null; }

porta=$("$aqui/../tests/free-port")
pasta="$dir/Impressão Cozinha"
mkdir -p "$pasta"
cp "$programa" "$pasta/spoolhub.exe"
ini="$pasta/spoolhub.ini"
printf '[Geral]\r\nIniciarWindows=0\r\nIniciarServicos=1\r\n[Impressora_0]\r\nPorta=%s\r\nNomeImpressora=e2e\r\nDescricao=Teste\r\nAtivo=1\r\n' \
  "$porta" >"$ini"

"$wine" "$pasta/spoolhub.exe" >"$dir/stdout" 2>"$dir/stderr" </dev/null &
app_pid=$!
wait_until 60 no_log " - \[Porta $porta\] Servidor iniciado - Redirecionando para: e2e" ||
  falha "the server did not start"
grep -q " - Todos os servidores iniciados" "$dir/janela.txt" || falha "start-up did not start all"
# A mark that only a fresh save removes.
printf '[Marca]\r\nX=1\r\n' >>"$ini"
estado=0
visivel Spoolhub || estado=$?
[[ $estado -eq 1 ]] || falha "window not hidden at start-up (spoolhub_test_janela visivel: $estado)"
echo "ok: started hidden from \"$pasta\", server started"

head -c 300000 /dev/urandom >"$dir/trabalho.bin"
bash -c "cat '$dir/trabalho.bin' >/dev/tcp/127.0.0.1/$porta" || falha "could not send the job"
wait_until 60 bash -c "ls '$SPOOLHUB_SINK_ROOT/e2e/'job-*.bin >/dev/null 2>&1" || falha "no job reached the sink"
wait_until 10 bash -c "cmp -s '$dir/trabalho.bin' '$SPOOLHUB_SINK_ROOT'/e2e/job-*.bin" ||
  falha "the job differs from what was sent"
wait_until 20 no_log " - \[Porta $porta\] Cliente desconectado" || falha "job not in the log"
grep -q " - \[Porta $porta\] Total recebido: 300000 bytes" "$dir/janela.txt" || falha "byte count not in the log"
echo "ok: job byte-identical at the sink, in the log"

# Wine's tray icon is an X window of explorer.exe docked in trayer's panel.
icone_na_bandeja() {
  icone=$(xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {p = 1; next}
    p && /\("explorer.exe" "explorer.exe"\)/ {print $1; exit}')
  [[ -n $icone ]]
}
wait_until 20 icone_na_bandeja || { xwininfo -root -tree >&2; falha "no tray icon"; }
xdotool mousemove --window "$icone" 10 15 click --repeat 2 --delay 80 1
wait_until 10 visivel Spoolhub || falha "double click did not show the window"
janela=$(timeout 10 xdotool search --sync --onlyvisible --name '^Spoolhub$' | head -n1) ||
  falha "no X window for the shown window"
xdotool windowfocus --sync "$janela" 2>/dev/null || true
echo "ok: tray double click shows the window"

xdotool key --clearmodifiers ctrl+f
wait_until 10 visivel Confirmação || falha "Ctrl+F asked no question"
pergunta=$(timeout 10 xdotool search --sync --onlyvisible --name '^Confirmação$' | head -n1) || true
[[ -n $pergunta ]] && xdotool windowfocus --sync "$pergunta" 2>/dev/null || true
xdotool key Return
status=0
wait_until 30 bash -c "! kill -0 $app_pid 2>/dev/null" || falha "the program did not end"
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || falha "exit status $status"
escutando && falha "port $porta still listening"
grep -q '^\[Marca\]' "$ini" && falha "configuration not saved at the end"
grep -q "^Porta=$porta" "$ini" || falha "mapping lost from the configuration"
grep -q '^IniciarServicos=1' "$ini" || falha "flag lost from the configuration"
echo "ok: Fechar ends it, port closed, configuration saved"
