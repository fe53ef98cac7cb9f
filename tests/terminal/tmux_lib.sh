# Shared by the tmux tests (sourced): a work folder and a tmux server of our
# own ($sock, which a test may change per session), removed on exit; a
# failure helper that shows the screen; the screen as text, and a wait for
# a text on it.

work=$(mktemp -d)
sock="zl-tmux-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  tmux -L "$sock" capture-pane -p -t main 2>/dev/null >&2 || true
  exit 1
}
screen() { tmux -L "$sock" capture-pane -p -t main; }
wait_for_text() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "the screen never showed '$1'"
}
