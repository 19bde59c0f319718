#!/usr/bin/env bash
# The Windows programs as built with SPOOLHUB_HARDENING: each PE image asks
# for ASLR with 64-bit entropy and a non-executable data segment
# (DllCharacteristics), and its code calls the stack protector's check.
# Usage: hardening_pe_test.sh PROGRAM.exe...
set -uo pipefail
source "$(dirname "$0")/checks.sh"
objdump=x86_64-w64-mingw32-objdump nm=x86_64-w64-mingw32-nm
for tool in "$objdump" "$nm"; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/deps windows)"; exit 1; }
done
for exe in "$@"; do
  name=$(basename "$exe")
  headers=$("$objdump" -p "$exe")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    check "$name: $flag" grep -qw "$flag" <<<"$headers"
  done
  check "$name: stack protector" bash -c "'$nm' '$exe' | grep -qw __stack_chk_fail"
  check "$name: no libssp DLL to ship" bash -c "! '$objdump' -p '$exe' | grep -qi 'DLL Name: libssp'"
  echo "$name: $(grep -A12 'DllCharacteristics' <<<"$headers" | grep -oE 'HIGH_ENTROPY_VA|DYNAMIC_BASE|NX_COMPAT' | tr '\n' ' ')"
done
report
