# bash completion for vorn, vorn-serve and vorn-target: their options, the values of the
# options that take one, and serial devices after --device. Installed under each name, so
# that bash-completion finds it for any of the commands.

# Serial devices, the COM1 to COM4 names, and paths as typed (a ./COMn link, a pty), each
# once. Under /dev only serial devices and folders are offered: not the virtual consoles
# (/dev/tty1 to /dev/tty63), /dev/tty or the rest of /dev.
_vorn_devices() {
  local cur=$1 device
  local -a devices=(COM1 COM2 COM3 COM4)
  for device in /dev/serial/by-id/* /dev/serial/by-path/* /dev/ttyUSB* /dev/ttyACM* \
      /dev/ttyAMA* /dev/rfcomm* /dev/ttyS* /dev/pts/[0-9]*; do
    [[ -e $device ]] && devices+=("$device")
  done
  local -A seen=()
  local -a found=()
  mapfile -t found < <(compgen -W "${devices[*]}" -- "$cur")
  if [[ $cur == /dev/* ]]; then
    mapfile -t -O "${#found[@]}" found < <(compgen -d -- "$cur")
  else
    mapfile -t -O "${#found[@]}" found < <(compgen -f -- "$cur")
  fi
  compopt -o filenames 2> /dev/null  # only inside a completion
  for device in "${found[@]}"; do
    [[ -n ${seen[$device]:-} ]] && continue
    seen[$device]=1
    COMPREPLY+=("$device")
  done
}

_vorn_files() {
  compopt -o filenames 2> /dev/null  # only inside a completion
  mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$1")
}

_vorn_words() {  # current-word words...
  local cur=$1
  shift
  mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -W "$*" -- "$cur")
}

# Sets cur and prev, with --name=value read as --name value.
_vorn_cur_prev() {
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    prev=${cur%%=*}
    cur=${cur#*=}
  fi
}

_vorn_speeds="110 300 600 1200 2400 4800 9600 14400 19200 28800 38400 56000 57600 115200
  128000 230400 256000 460800 500000 576000 921600 1000000 1500000 2000000 3000000"

_vorn_serve() {
  local cur prev
  COMPREPLY=()
  _vorn_cur_prev
  case $prev in
    --device | -d)
      # After a comma, a port's own line settings: PATH,speed=921600,parity=even.
      if [[ $cur == *,* ]]; then
        local path=${cur%,*}
        _vorn_words "$cur" "$path,speed=" "$path,data-bits=" "$path,parity=" \
          "$path,stop-bits=" "$path,flow="
        compopt -o nospace 2>/dev/null
      else
        _vorn_devices "$cur"
      fi
      return ;;
    --speed | -b) _vorn_words "$cur" $_vorn_speeds; return ;;
    --data-bits) _vorn_words "$cur" 5 6 7 8; return ;;
    --parity) _vorn_words "$cur" none odd even mark space; return ;;
    --stop-bits) _vorn_words "$cur" 1 1.5 2; return ;;
    --flow) _vorn_words "$cur" none xonxoff rts xonrts; return ;;
    --config | --device-list | --log) _vorn_files "$cur"; return ;;
    --idle-timeout) return ;;
  esac
  if [[ $cur == -* ]]; then
    _vorn_words "$cur" --device --device-list --station --speed --data-bits --parity \
      --stop-bits --flow --config --idle-timeout --no-low-latency --wait --log \
      --require-complete --image --list --json --quiet \
      --verbose --help --version
  else
    _vorn_files "$cur"  # the file to serve
  fi
}

_vorn_target() {
  local cur prev
  COMPREPLY=()
  _vorn_cur_prev
  case $prev in
    --device | -d) _vorn_devices "$cur"; return ;;
    --pty-link) _vorn_words "$cur" ./COM1 ./COM2 ./COM3 ./COM4; _vorn_files "$cur"; return ;;
    --out | --expect) _vorn_files "$cur"; return ;;
    --speed | -b | --pace) _vorn_words "$cur" $_vorn_speeds; return ;;
    --pace-format) _vorn_words "$cur" 8N1 8E1 8O1 8N2 7E1 7O1 7N2 5N1.5; return ;;
    --block) _vorn_words "$cur" 256 1024 4096 65535; return ;;
    --request-latency | --reply-latency) _vorn_words "$cur" 0 1 16; return ;;
    --size | --timeout | --retries | --boards | --board-gap | --replug-after | --replug-gap | \
      --hang-up-at | --skip) return ;;
  esac
  _vorn_words "$cur" --device --pty-link --size --block --probe-once --probe-until-answered \
    --out --expect --json --timeout --retries --speed --pace --pace-format --request-latency \
    --reply-latency --boards --board-gap --replug-after --replug-gap --hang-up-at --skip \
    --help --version
}

# The application: its own options; Qt's are left out, as its --help does.
_vorn_app() {
  local cur prev
  COMPREPLY=()
  _vorn_cur_prev
  _vorn_words "$cur" --desktop --help --version
}

complete -F _vorn_app vorn
complete -F _vorn_serve vorn-serve
complete -F _vorn_target vorn-target
