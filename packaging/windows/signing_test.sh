#!/usr/bin/env bash
# Signing the Windows packages: with a certificate given, both exes (in the
# zip as well) and the installer carry a valid Authenticode signature of it;
# without one, nothing is signed. A throwaway self-signed certificate stands
# in for a real one. (The uninstaller, signed inside makensis, is only
# reachable by installing; the installer test covers installing.)
# Usage: signing_test.sh <folder with spoolhub.exe and spoolhub-service.exe>
set -euo pipefail
bin_dir=$1
aqui=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/spoolhub-signing.XXXXXX")
trap 'rm -rf "$work"' EXIT
falha() { echo "FALHA: $*" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/chave.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Spoolhub Teste" 2>/dev/null
openssl pkcs12 -export -inkey "$work/chave.pem" -in "$work/cert.pem" -out "$work/cert.pfx" -passout pass:teste
assinado() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }

SPOOLHUB_SIGN_PFX=$work/cert.pfx SPOOLHUB_SIGN_PASSWORD=teste \
  "$aqui/build-packages" "$bin_dir" "$work/com" 0.0.1 >/dev/null
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$work/com/spoolhub-0.0.1-win64.zip")
for f in com/spoolhub-0.0.1-setup.exe zip/Spoolhub/spoolhub.exe zip/Spoolhub/spoolhub-service.exe; do
  assinado "$work/$f" || { cat "$work/verify.log" >&2; falha "$f not signed"; }
done
echo "ok: signed with a certificate"

env -u SPOOLHUB_SIGN_PFX "$aqui/build-packages" "$bin_dir" "$work/sem" 0.0.1 >/dev/null
for f in sem/spoolhub-0.0.1-setup.exe sem/stage/Spoolhub/spoolhub.exe; do
  assinado "$work/$f" && falha "$f signed without a certificate"
done
echo "ok: unsigned without one"
