#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo and every man page through the validators
# Debian's tools use: any complaint fails.  validate_test.sh SOURCE_DIR METAINFO
set -euo pipefail
top=$1
metainfo=$2
status=0

out=$(desktop-file-validate "$top/dist/vorn.desktop" 2>&1) || status=1
[[ -z $out ]] || { echo "desktop-file-validate: $out"; status=1; }

appstreamcli validate --no-net --pedantic --explain "$metainfo" || status=1

for page in "$top"/docs/man/*.1; do
  # As lintian checks them: warnings from man at the width of a terminal.
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null)
  [[ -z $out ]] || { echo "$(basename "$page"): $out"; status=1; }
done
[[ $status -eq 0 ]] && echo "desktop entry, metainfo and man pages: no complaint"
exit $status
