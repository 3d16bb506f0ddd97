#!/usr/bin/env bash
# The bash completion of vorn, vorn-serve and vorn-target against the programs themselves:
# every option their --help lists is offered and nothing else, the options that take a
# value complete values, and --device completes the COMn names, serial devices and paths,
# each once. Each --help fits 80 columns.
#   completion_test.sh COMPLETION VORN_SERVE VORN_TARGET VORN
set -uo pipefail
completion=$1
serve=$2
target=$3
app=$4
failures=0

# shellcheck source=/dev/null
source "$completion"

# Completes the last of the words as bash would, one candidate a line, sorted.
complete_words() {
  local command=$1 function
  function=$(complete -p "$command" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$function"
  if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | sort; fi
}

expect() {  # what got wanted
  if [[ $2 != "$3" ]]; then
    echo "FAIL: $1"
    echo "  got:    $(echo $2)"
    echo "  wanted: $(echo $3)"
    failures=$((failures + 1))
  fi
}

for tool in "$serve" "$target" "$app"; do
  name=$(basename "$tool")
  help=$("$tool" --help)
  wide=$(awk 'length > 80' <<< "$help")
  expect "$name --help fits 80 columns" "$wide" ""
  options=$(grep -o -- '--[a-z][a-z-]*' <<< "$help" | sort -u)
  expect "$name: the options offered for --" "$(complete_words "$name" --)" "$options"
  # An option followed by a placeholder (--device PATH) takes a value: after it, no option
  # is offered; after any other option the options are.
  while read -r option placeholder; do
    offered=$(complete_words "$name" "$option" --)
    if [[ $placeholder =~ ^[A-Z]+$ ]]; then
      expect "$name $option takes a value" "$offered" ""
    else
      expect "$name $option takes none" "$offered" "$options"
    fi
  done < <(sed -n 's/^  \(-[a-zA-Z], \)\{0,1\}\(--[a-z-]*\)\( [A-Z]*\)\{0,1\}.*/\2\3/p' <<< "$help")
done

lines() { printf '%s\n' "$@" | sort -u; }
expect "--parity" "$(complete_words vorn-serve --parity '')" "$(lines none odd even mark space)"
expect "--parity=e" "$(complete_words vorn-serve --parity = e)" "even"
expect "--flow" "$(complete_words vorn-serve --flow '')" "$(lines none xonxoff rts xonrts)"
expect "--stop-bits" "$(complete_words vorn-serve --stop-bits '')" "$(lines 1 1.5 2)"
expect "--data-bits" "$(complete_words vorn-serve --data-bits '')" "$(lines 5 6 7 8)"
expect "--speed 9" "$(complete_words vorn-serve --speed 9)" "$(lines 9600 921600)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
ln -s /nonexistent/device COM1  # never opened: completion only looks at names
touch firmware.bin
for tool in vorn-serve vorn-target; do
  devices=$(complete_words $tool --device '')
  for name in COM1 COM2 COM3 COM4 /dev/ttyS0 /dev/ttyUSB0; do  # only completed, never opened
    if [[ $name == COM* || -e $name ]]; then
      grep -qxF -- "$name" <<< "$devices" || expect "$tool --device offers $name" "$devices" "$name"
    fi
  done
  expect "$tool --device ./C" "$(complete_words $tool --device ./C)" "./COM1"
  # COM1 is a name offered and a file here too: offered once.
  expect "$tool --device offers each once" "$(uniq -d <<< "$devices")" ""
  expect "$tool -d is --device" "$(complete_words $tool -d ./C)" "./COM1"
  # Only serial devices and folders under /dev: no virtual console, nor /dev/tty itself.
  consoles=$(complete_words $tool --device /dev/tt | grep -xE '/dev/tty[0-9]*')
  expect "$tool --device /dev/tt offers no console" "$consoles" ""
done
# A serial port of the machine, where it has one, is offered by name (only named, never
# opened: completion lists paths).
first_port=$(compgen -G '/dev/ttyS*' | sort | head -1 || true)
if [[ -n $first_port ]]; then
  expect "--device /dev/ttyS offers serial ports" \
    "$(complete_words vorn-serve --device "$first_port" | head -1)" "$first_port"
fi
expect "the file to serve" "$(complete_words vorn-serve --quiet fi)" "firmware.bin"
expect "--expect" "$(complete_words vorn-target --expect fi)" "firmware.bin"

if ((failures)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "completion: every check passed"
