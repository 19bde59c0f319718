#!/usr/bin/env bash
# The manual pages against the programs: both pass `mandoc -T lint` without a
# warning; every option that `spoolhub-service --help` lists appears in
# spoolhub-service(8); every spoolhub.ini key that the sources read appears in
# the pages. The keys are found where the sources read them (calls
# `.Read...(section, "Key"...)`, or through a named constant), so that a key
# added later is caught without a list to keep.
# Usage: man_pages_test.sh SOURCE-DIR PATH-TO-spoolhub-service spoolhub-service.8 [spoolhub.1]
# (spoolhub.1 is built with the window program only)
set -uo pipefail
source "$(dirname "$0")/../tests/checks.sh"
src=$1 svc=$2 service_page=$3
pages=("${@:3}")

command -v mandoc >/dev/null || { echo "FAILED: mandoc is not installed (scripts/deps test)"; exit 1; }
for page in "${pages[@]}"; do
  check "$(basename "$page"): mandoc -T lint finds nothing" \
    bash -c "out=\$(mandoc -T lint -W warning '$page' 2>&1) && [[ -z \$out ]] || { echo \"\$out\"; false; }"
done

options=$("$svc" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
check "--help lists options" test -n "$options"
for option in $options; do
  # roff writes a hyphen as \-.
  check "option $option in spoolhub-service(8)" bash -c "sed 's/\\\\-/-/g' '$service_page' | grep -qF -- '$option'"
done

# Each key read from spoolhub.ini, or a line that says which call could not be
# told apart (and fails the test).
keys=$(find "$src/app" "$src/base" "$src/config" "$src/engine" "$src/service" "$src/shell" "$src/ui" \
  -name '*.cpp' ! -name '*_test*' ! -name '*perftest*' ! -name '*fuzz*' ! -name 'ini_file*.cpp' \
  -print0 | xargs -0 perl -0777 -ne '
    BEGIN { our %constant; }
    $all .= $_;
    END {
      # Named strings anywhere: kChaveX[] = "X", kChaveX = "X".
      while ($all =~ /\b([A-Za-z_]\w*)\s*(?:\[\s*\])?\s*=\s*"([^"]*)"/g) { $constant{$1} = $2; }
      my %keys;
      while ($all =~ /(?:\.|->)Read(?!Sections\b)\w*\s*\(\s*[^,()]+?\s*,\s*("([^"]*)"|[A-Za-z_][\w:]*)/g) {
        my ($arg, $literal) = ($1, $2);
        if (defined $literal) { $keys{$literal} = 1; next; }
        (my $name = $arg) =~ s/.*:://;
        if (exists $constant{$name}) { $keys{$constant{$name}} = 1; }
        else { print "UNKNOWN:$arg\n"; }
      }
      print "$_\n" for sort keys %keys;
    }')
check "keys found in the sources" bash -c "grep -qx Porta <<<'$keys'"
for key in $keys; do
  if [[ $key == UNKNOWN:* ]]; then
    check "a key read through ${key#UNKNOWN:} is told apart" false
    continue
  fi
  check "key $key in spoolhub-service(8)'s configuration format" bash -c \
    "sed -n '/^\\.SH FORMATO DA CONFIGURA/,/^\\.SH [^F]/p' '$service_page' | grep -qw -- '$key'"
done
echo "keys: $(tr '\n' ' ' <<<"$keys")"
echo "options: $(tr '\n' ' ' <<<"$options")"
report
