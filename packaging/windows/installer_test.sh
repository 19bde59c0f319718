#!/usr/bin/env bash
# The per-user installer under Wine: a silent install puts both programs into
# the user's own Programs folder, with a Start menu entry and an entry in the
# user's Add/Remove Programs; installing again over a configured installation
# keeps spoolhub.ini; neither install nor uninstall touches the files of a
# service registered from the folder; a silent uninstall removes the
# programs, the shortcuts and the entry, and keeps spoolhub.ini. The zip holds
# the same two exes.
# Runs inside tests/wine/with-wine.
# With the window query tool (spoolhub_test_janela.exe) and a display, also:
# while the installed spoolhub.exe runs, the installer refuses to replace it.
# Usage: installer_test.sh <folder with spoolhub.exe and spoolhub-service.exe> <version>
#                          [spoolhub_test_janela.exe]
set -euo pipefail
source "$(dirname "$0")/../../tests/checks.sh"
bin_dir=$1 version=$2 consulta=${3:-}
: "${SPOOLHUB_WINE_ACTIVE:?run through tests/wine/with-wine}"
wine=$SPOOLHUB_WINE64

work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-installer.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The packages of the exes as they are now, as package-windows makes them.
"$(dirname "$0")/build-packages" "$bin_dir" "$work/out" "$version" >/dev/null
setup=$work/out/spoolhub-$version-setup.exe
zip=$work/out/spoolhub-$version-win64.zip
stage=$work/out/stage/Spoolhub
falha() { echo "FALHA: $*" >&2; exit 1; }
# Wine's output goes to files, never through a pipe (its server outlives us).
chave='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Spoolhub'
# What the per-user installer does to a service registered from its folder
# (as spoolhub-service --install of an older version left it).
servico_chave='HKLM\System\CurrentControlSet\Services\Spoolhub'
# The key as UTF-8 text in $work/reg.txt (reg query would print the console's
# code page); fails when the key does not exist.
registro() {
  rm -f "$work/reg.utf16"
  "$wine" reg export "$chave" "Z:${work//\//\\}\\reg.utf16" /y >"$work/reg.log" 2>&1 </dev/null &&
    iconv -f UTF-16 -t UTF-8 "$work/reg.utf16" | tr -d '\r' >"$work/reg.txt"
}

usuario=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
[[ -n $usuario ]] || falha "no user folder in the Wine prefix"
destino="$usuario/AppData/Local/Programs/Spoolhub"
menu="$usuario/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Spoolhub.lnk"
# Wine spells the user's start-up folder "StartUp".
inicio=$(find "$(dirname "$menu")" -maxdepth 1 -type d -iname startup | head -n1)
[[ -n $inicio ]] || falha "no start-up folder in the Wine prefix"
inicio=$inicio/Spoolhub.lnk
rm -rf "$destino" "$menu"
"$wine" reg delete "$chave" /f >/dev/null 2>&1 </dev/null || true

instalar() {
  timeout 120 "$wine" "$setup" /S >"$work/setup.log" 2>&1 </dev/null || falha "setup.exe /S failed"
}

# 1. A fresh silent install, into the user's own folder.
instalar
for exe in spoolhub.exe spoolhub-service.exe; do
  cmp "$stage/$exe" "$destino/$exe" || falha "$exe not installed in $destino"
done
[[ -f $destino/Uninstall.exe ]] || falha "no uninstaller"
[[ -f $menu ]] || falha "no Start menu entry"
registro || falha "no Add/Remove Programs entry"
grep -qx '"DisplayName"="Spoolhub - Servidor de Impressão"' "$work/reg.txt" ||
  falha "entry's name: $(cat "$work/reg.txt")"
grep -qix '"QuietUninstallString"="\\"C:\\\\users\\\\[^"]*\\\\AppData\\\\Local\\\\Programs\\\\Spoolhub\\\\Uninstall.exe\\" /S"' "$work/reg.txt" ||
  falha "quiet uninstall command: $(cat "$work/reg.txt")"
echo "ok: install"

# 2. Configured, then installed again: the configuration stays as it was.
# Both flags off and the mapping inactive: starting the program below then
# neither writes the file nor opens a port.
printf '[Geral]\r\nIniciarWindows=0\r\nIniciarServicos=0\r\n[Impressora_0]\r\nPorta=9100\r\nNomeImpressora=Cozinha\r\nDescricao=Cozinha\r\nAtivo=0\r\n' \
  >"$destino/spoolhub.ini"
cp "$destino/spoolhub.ini" "$work/spoolhub.ini"
printf 'x' >"$destino/spoolhub-service.log"
cp "$menu" "$inicio"  # as "Iniciar com Windows" leaves it
instalar
cmp "$work/spoolhub.ini" "$destino/spoolhub.ini" || falha "a second install changed spoolhub.ini"
cmp "$stage/spoolhub.exe" "$destino/spoolhub.exe" || falha "a second install lost spoolhub.exe"
echo "ok: install over a configured installation"

# 3. A service registered to run the installed spoolhub-service.exe: neither
# the installer nor the uninstaller replaces or removes its files (they could
# not stop it, and must not leave it pointing at a missing file); both say so
# and end with a non-zero status. The upper-case path is still that folder.
"$wine" sc delete Spoolhub >/dev/null 2>&1 </dev/null || true  # left by an interrupted run
destino_win="C:\\users\\$(basename "$usuario")\\AppData\\Local\\Programs\\Spoolhub"
"$wine" sc create Spoolhub binpath= "\"${destino_win^^}\\SPOOLHUB-SERVICE.EXE\" --service" \
  >"$work/sc.log" 2>&1 </dev/null || falha "sc create failed: $(cat "$work/sc.log")"
touch -d '2000-01-01' "$destino/spoolhub-service.exe"
status=0
timeout 120 "$wine" "$setup" /S >"$work/setup.log" 2>&1 </dev/null || status=$?
[[ $status -eq 2 ]] || falha "setup.exe over a registered service: status $status, not 2"
[[ $(stat -c %Y "$destino/spoolhub-service.exe") -eq $(date -d 2000-01-01 +%s) ]] ||
  falha "setup.exe replaced the service's exe"
# Run in place (_?=), so that its status is the uninstaller's own.
status=0
timeout 60 "$wine" "$destino/Uninstall.exe" /S "_?=$destino_win" >"$work/uninstall.log" 2>&1 </dev/null ||
  status=$?
[[ $status -eq 2 ]] || falha "Uninstall.exe with a registered service: status $status, not 2"
[[ -f $destino/spoolhub-service.exe ]] || falha "Uninstall.exe removed the service's exe"
"$wine" sc delete Spoolhub >"$work/sc.log" 2>&1 </dev/null || falha "sc delete failed"
# A service elsewhere (the MSI's) is none of this installer's business.
"$wine" sc create Spoolhub binpath= "\"C:\\Program Files\\Spoolhub\\spoolhub-service.exe\" --service" \
  >"$work/sc.log" 2>&1 </dev/null || falha "sc create failed: $(cat "$work/sc.log")"
instalar
"$wine" sc delete Spoolhub >"$work/sc.log" 2>&1 </dev/null || falha "sc delete failed"
cmp "$stage/spoolhub-service.exe" "$destino/spoolhub-service.exe" || falha "spoolhub-service.exe not updated"
echo "ok: a service run from the folder blocks install and uninstall, one elsewhere does not"

# 4. A running copy is not replaced under its feet.
if [[ -n $consulta && -n ${DISPLAY:-} ]]; then
  "$wine" "$destino/spoolhub.exe" >"$work/app.log" 2>&1 </dev/null &
  app_pid=$!
  trap 'kill "$app_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
  existe() { "$wine" "$consulta" visivel Spoolhub >/dev/null 2>&1 </dev/null; [[ $? -ne 2 ]]; }
  wait_until 30 existe || falha "the installed spoolhub.exe did not start"
  status=0
  timeout 120 "$wine" "$setup" /S >"$work/setup.log" 2>&1 </dev/null || status=$?
  [[ $status -ne 0 ]] || falha "setup.exe installed over a running spoolhub.exe"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  cmp "$work/spoolhub.ini" "$destino/spoolhub.ini" || falha "spoolhub.ini changed"
  echo "ok: no install over a running program"
else
  echo "skipped: install over a running program (needs the real spoolhub.exe and a display)"
fi

# 5. Silent uninstall. The uninstaller runs from a copy in the temporary
# folder and returns at once; its work is done when its own exe is gone.
timeout 60 "$wine" "$destino/Uninstall.exe" /S >"$work/uninstall.log" 2>&1 </dev/null ||
  falha "Uninstall.exe /S failed"
wait_until 60 bash -c '[[ ! -e $1/Uninstall.exe && ! -e $2 ]]' _ "$destino" "$menu" ||
  falha "uninstall did not finish: $(ls "$destino")"
for f in spoolhub.exe spoolhub-service.exe; do
  [[ ! -e $destino/$f ]] || falha "$f left behind"
done
[[ ! -e $inicio ]] || falha "the start-up shortcut left behind"
registro && falha "Add/Remove Programs entry left behind"
cmp "$work/spoolhub.ini" "$destino/spoolhub.ini" || falha "spoolhub.ini not kept"
[[ -f $destino/spoolhub-service.log ]] || falha "the service's log not kept"
echo "ok: uninstall keeps spoolhub.ini"

# 6. The zip: the same two exes in a folder Spoolhub.
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
for exe in spoolhub.exe spoolhub-service.exe; do
  cmp "$stage/$exe" "$work/zip/Spoolhub/$exe" || falha "$exe not in the zip"
done
[[ $(find "$work/zip" -type f | wc -l) -eq 2 ]] || falha "the zip holds more than the two exes"
echo "ok: zip"
