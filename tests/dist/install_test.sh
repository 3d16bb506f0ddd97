#!/usr/bin/env bash
# `cmake --install` of a build into a private prefix: exactly the files a desktop install
# needs, the programs stripped and working, the tree as AppStream checks it.
#   install_test.sh BUILD_DIR APPSTREAM_ID
set -euo pipefail
build=$1
id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix=$root/usr
cmake --install "$build" --prefix "$prefix" > "$root/install.log"

expected="bin/vorn
bin/vorn-image
bin/vorn-serve
bin/vorn-target
lib/udev/rules.d/60-vorn-serial.rules
share/applications/$id.desktop
share/bash-completion/completions/vorn
share/bash-completion/completions/vorn-serve
share/bash-completion/completions/vorn-target
share/doc/vorn/LICENSE
share/icons/hicolor/128x128/apps/vorn.png
share/icons/hicolor/16x16/apps/vorn.png
share/icons/hicolor/256x256/apps/vorn.png
share/icons/hicolor/32x32/apps/vorn.png
share/icons/hicolor/48x48/apps/vorn.png
share/icons/hicolor/64x64/apps/vorn.png
share/icons/hicolor/scalable/apps/vorn.svg
share/man/man1/vorn-image.1
share/man/man1/vorn-serve.1
share/man/man1/vorn-target.1
share/man/man1/vorn.1
share/metainfo/$id.metainfo.xml"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
status=0
if [[ $installed != "$expected" ]]; then
  echo "FAIL: the installed files differ from the list (< installed, > expected):"
  diff <(echo "$installed") <(echo "$expected") || true
  status=1
fi

for program in vorn vorn-serve vorn-target vorn-image; do
  if readelf -S --wide "$prefix/bin/$program" | grep -qE ' \.(symtab|debug_[a-z]+) '; then
    echo "FAIL: bin/$program is not stripped"
    status=1
  fi
  version=$("$prefix/bin/$program" --version)
  [[ $version == "$program "[0-9]* ]] || { echo "FAIL: $program --version: $version"; status=1; }
done

# The menu entry starts an installed program and names an installed icon.
entry=$prefix/share/applications/$id.desktop
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x $prefix/bin/$exec_program ]] || { echo "FAIL: Exec=$exec_program is not installed"; status=1; }
for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
  [[ -f $prefix/share/icons/hicolor/$size/apps/$icon.png ]] ||
    { echo "FAIL: no $size icon named $icon"; status=1; }
done
metainfo=$prefix/share/metainfo/$id.metainfo.xml
# The id and the desktop file's name match.
grep -q "<id>$id</id>" "$metainfo" &&
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  { echo "FAIL: the metainfo does not name $id.desktop"; status=1; }
# No address that leads nowhere: the metainfo names none rather than a placeholder.
if grep -q 'example\.org' "$metainfo"; then
  echo "FAIL: the metainfo names a placeholder address"
  status=1
fi

[[ $status -eq 0 ]] && echo "install: $(wc -l <<< "$installed") files as listed, programs stripped"
exit $status
