#!/usr/bin/env bash
# Runs a program in the terminal front end inside tmux and checks what the
# terminal shows and how it is left: after a normal end, Ctrl-Break and each
# of SIGINT, SIGTERM and SIGHUP, the exit code is right, the terminal modes
# (stty -g) are what they were, and the screen from before is back. A crash
# (SIGSEGV, SIGABRT) must leave the terminal as well restored. The mouse
# reports the program asks for are off again on each of those ways out.
#
# Usage: terminal_e2e.sh PROGRAM EXPECTED-TEXT EXIT-KEYS... [-- MORE-EXPECTED-TEXT...]
# EXIT-KEYS are tmux key names that end the program normally.
set -euo pipefail
program=$(realpath "$1") expect=$2
shift 2
exitkeys=() more=()
while [[ $# -gt 0 && $1 != -- ]]; do exitkeys+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
more=("$@")

source "$(dirname "$0")/tmux_lib.sh"

mkdir -p "$work/run"
printf '\x1b[1;31mhello \x1b[33mworld\r\n' > "$work/run/HELLO.ANS"
printf 'plain text\r\n' > "$work/run/README.NFO"
cat > "$work/wrap.sh" <<WRAP
cd "$work/run"
stty -g > "$work/before"
echo MARKER-BEFORE
ulimit -c 0
"$program" --frontend=terminal --mute
echo \$? > "$work/code"
stty -g > "$work/after"
echo MARKER-AFTER
exec sleep 600
WRAP

# The pane's mouse modes: button reports and their SGR form.
mouse_modes() { tmux -L "$sock" display -p -t main '#{mouse_standard_flag}#{mouse_sgr_flag}'; }

run_case() {
  local how=$1 want=$2
  rm -f "$work/code" "$work/before" "$work/after"
  tmux -L "$sock" kill-server 2>/dev/null || true
  sock="zl-e2e-$$-$how"
  tmux -L "$sock" new-session -d -x 100 -y 32 -s main "sh $work/wrap.sh"
  wait_for_text "$expect"
  for t in "${more[@]}"; do wait_for_text "$t"; done
  [[ $(mouse_modes) == 11 ]] || fail "$how: the mouse reports are not on while the program runs"
  local pane pid
  pane=$(tmux -L "$sock" display -p -t main '#{pane_pid}')
  pid=$(pgrep -P "$pane" | head -1)
  [[ -n $pid ]] || fail "$how: no program process"
  case $how in
    keys)
      # One at a time: a lone Esc is told from a sequence by the pause after it.
      for k in "${exitkeys[@]}"; do
        tmux -L "$sock" send-keys -t main "$k"
        sleep 0.3
      done
      ;;
    break) tmux -L "$sock" send-keys -t main 'C-\' ;;
    *) kill -s "$how" "$pid" ;;
  esac
  for _ in $(seq 100); do [[ -s $work/code ]] && break; sleep 0.1; done
  [[ -s $work/code ]] || fail "$how: the program did not end"
  local code
  code=$(cat "$work/code")
  [[ $code == "$want" ]] || fail "$how: exit code $code, not $want"
  for _ in $(seq 50); do [[ -s $work/after ]] && break; sleep 0.1; done
  cmp -s "$work/before" "$work/after" || fail "$how: terminal modes changed: $(cat "$work/before") -> $(cat "$work/after")"
  wait_for_text MARKER-AFTER
  [[ $(mouse_modes) == 00 ]] || fail "$how: the mouse reports are still on after the end"
  screen | grep -qF MARKER-BEFORE || fail "$how: the screen from before is not back"
  ! screen | grep -qF -- "$expect" || fail "$how: the program's screen is still showing"
  echo "ok: $how -> $code"
}

run_case keys 0
run_case break 255
run_case INT 130
run_case TERM 143
run_case HUP 129
# A crash: the handler puts the terminal back and the signal takes its course.
run_case SEGV 139
run_case ABRT 134
echo "PASS"
