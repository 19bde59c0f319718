#!/usr/bin/env bash
# The Windows program end to end under Wine, beside a private CUPS scheduler
# (queue "e2e", which Wine's winspool sees), on a private Xvfb with a tray
# host. spoolhub.exe runs from a folder whose name has non-ASCII letters and a
# blank, with a Windows-1252 spoolhub.ini beside it (accented names) that
# starts the servers: a job sent by TCP from this machine reaches the queue's
# sink byte-identical and shows in the window's log; the window is hidden at
# start; a second start of the program ends at once with status 0 and shows
# the first one's window, with still one tray icon; a double click on the tray
# icon shows the window again once closed; Ctrl+F answered with Enter ("Sim" is
# the default) ends the program; its port no longer listens, and the
# configuration has been saved in Windows-1252 with CR LF, where the profile
# functions read the accented names.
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
porta_parada=$("$aqui/../tests/free-port")
pasta="$dir/Impressão Cozinha"
mkdir -p "$pasta"
cp "$programa" "$pasta/spoolhub.exe"
ini="$pasta/spoolhub.ini"
# As Windows tools write it: Windows-1252, CR LF. The second mapping is not
# started (its printer does not exist); it carries accented names.
ini_1252() {
  printf '[Geral]\r\nIniciarWindows=0\r\nIniciarServicos=1\r\nAnunciarRede=1\r\n%s[Impressora_0]\r\nPorta=%s\r\nNomeImpressora=e2e\r\nDescricao=P\xe3o de A\xe7\xfacar\r\nAtivo=1\r\n%s[Impressora_1]\r\nPorta=%s\r\nNomeImpressora=Impress\xe3o Balc\xe3o\r\nDescricao=Caf\xe9 \x96 Bar\r\nAtivo=0\r\n' \
    "$1" "$porta" "$1" "$porta_parada"
}
ini_1252 "" >"$ini"
# What a save must leave: the same bytes, as the file was written (a save
# edits what it loaded, and nothing changed).
ini_1252 "" >"$dir/esperado.ini"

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

# A second start for the same configuration: no second server or tray icon,
# the first one's window comes forward instead.
bandeja() {
  xwininfo -root -tree | awk '
    /"panel": \("panel" "trayer"\)/ { match($0, /^ */); recuo = RLENGTH; p = 1; next }
    p { match($0, /^ */); if (RLENGTH <= recuo) exit }
    p && /\("explorer.exe" "explorer.exe"\)/ { n++ }
    END { print n + 0 }'
}
com_icone() { [[ $(bandeja) -ge 1 ]]; }
wait_until 20 com_icone || { xwininfo -root -tree >&2; falha "no tray icon"; }
"$wine" "$pasta/spoolhub.exe" >"$dir/stdout2" 2>"$dir/stderr2" </dev/null &
segundo=$!
wait_until 30 bash -c "! kill -0 $segundo 2>/dev/null" || falha "the second start did not end"
status=0
wait "$segundo" || status=$?
[[ $status -eq 0 ]] || falha "the second start ended with status $status"
wait_until 10 visivel Spoolhub || falha "the second start did not show the first one's window"
kill -0 "$app_pid" 2>/dev/null || falha "the first program ended"
sleep 1
icones=$(bandeja)
[[ $icones -eq 1 ]] || { xwininfo -root -tree >&2; falha "$icones tray icons after a second start"; }
texto_janela
grep -q "em uso por outro programa" "$dir/janela.txt" && falha "a second server tried the ports"
"$wine" "$consulta" fechar Spoolhub >/dev/null 2>&1 </dev/null || falha "could not close the window"
escondida() { local e=0; visivel Spoolhub || e=$?; [[ $e -eq 1 ]]; }
wait_until 10 escondida || falha "closing did not hide the window"
echo "ok: a second start ends with status 0 and shows the first one's window; one tray icon"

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
cmp "$dir/esperado.ini" "$ini" >&2 ||
  { od -c "$ini" | head -n 20 >&2; falha "the saved configuration is not the Windows-1252 file with CR LF"; }
perfil() { "$wine" "$consulta" perfil "Z:${ini//\//\\}" "$1" "$2" >"$dir/perfil.txt" 2>/dev/null </dev/null; }
perfil Impressora_1 NomeImpressora
[[ $(cat "$dir/perfil.txt") == "Impressão Balcão" ]] || falha "the profile functions read '$(cat "$dir/perfil.txt")'"
perfil Impressora_1 Descricao
[[ $(cat "$dir/perfil.txt") == "Café – Bar" ]] || falha "the profile functions read '$(cat "$dir/perfil.txt")'"
echo "ok: Fechar ends it, port closed, configuration saved in Windows-1252 with CR LF, read alike by the profile functions"
