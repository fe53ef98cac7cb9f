#!/usr/bin/env bash
# The terminal front end in tmux where a newcomer's terminal differs from
# the PC's screen: 80 x 24 (the viewer's PgDn and PgUp page by the 24 rows
# on view and every row of a piece comes on view; apply's 28 rows are shown
# through a view that keeps the menu and the form's fields on it, with
# marks where rows are hidden), the title naming the folder listed and
# ending with the F1 hint, and a machine without sound (said in the
# picture when the music starts).
#
# Usage: terminal_short.sh VIEWER APPLY TUNE
set -euo pipefail
viewer=$(realpath "$1")
apply=$(realpath "$2")
tune=$(realpath "$3")
source "$(dirname "$0")/tmux_lib.sh"

mkdir -p "$work/run" "$work/state/zlpack"
# Not a first start: the title is the plain one from the beginning.
touch "$work/state/zlpack/viewer.started" "$work/state/zlpack/apply.started"
python3 - "$work/run" <<'PY'
import sys
d = sys.argv[1]
with open(f"{d}/A.ANS", "wb") as f:
    f.write(b"".join(b"line %d of A\r\n" % i for i in range(1, 61)))
PY
cp "$tune" "$work/run/TUNE.RAD"

title() { tmux -L "$sock" display -p -t main '#{pane_title}'; }
wait_title() {  # wait_title GLOB
  for _ in $(seq 50); do
    # shellcheck disable=SC2053
    [[ $(title) == $1 ]] && return 0
    sleep 0.1
  done
  fail "the title never matched '$1' (it says '$(title)')"
}
key() { tmux -L "$sock" send-keys -t main "$@"; }
settle() { sleep 0.6; }
start() {  # start COLUMNSxROWS COMMAND...
  local size=$1
  shift
  tmux -L "$sock" kill-server 2>/dev/null || true
  sock="zl-short-$$-$size-$RANDOM"
  tmux -L "$sock" new-session -d -x "${size%x*}" -y "${size#*x}" -s main \
    "cd $work/run && XDG_STATE_HOME=$work/state $*; exec sleep 600"
}
# The numbers of the rows of A on view now.
rows_on_view() { screen | sed -n 's/^line \([0-9]*\) of A.*/\1/p'; }
# Waits until the screen stands still.
steady() {
  local last="" now
  for _ in $(seq 40); do
    sleep 0.25
    now=$(screen)
    [[ $now == "$last" ]] && return 0
    last=$now
  done
  fail "the screen never stood still"
}
# Pages with KEY until it moves no more, noting every row on view.
page_through() {
  local before
  for _ in $(seq 10); do
    before=$(screen)
    key "$1"
    steady
    rows_on_view >>"$work/seen"
    [[ $(screen) == "$before" ]] && return 0
  done
  fail "paging with $1 never came to an end"
}
all_seen() {
  for n in $(seq 60); do grep -qx "$n" "$work/seen" || fail "$1: row $n of A was never on view"; done
}

# --- The viewer in 80 x 24: paging covers every row ----------------------------
start 80x24 "'$viewer' --frontend=terminal --mute"
wait_for_text filename
wait_title "viewer - .. in $work/run - F1: keys"
echo "ok: the title names the folder listed and ends with the hint"
key Down
wait_title "viewer - A.ANS in $work/run - F1: keys"
key Enter
wait_for_text "line 1 of A"
settle
[[ $(rows_on_view | head -1) == 1 && $(rows_on_view | wc -l) == 24 ]] || fail "the view does not start with rows 1 to 24"
screen | tail -1 | grep -qF "more" || fail "no mark that more is below"
rows_on_view >"$work/seen"
page_through NPage
all_seen "PgDn"
[[ $(rows_on_view | tail -1) == 60 ]] || fail "PgDn did not end at the last row"
rows_on_view >"$work/seen"
page_through PPage
all_seen "PgUp"
[[ $(rows_on_view | head -1) == 1 ]] || fail "PgUp did not end at the first row"
echo "ok: PgDn and PgUp in 24 rows bring every row of the piece on view"
key Escape
wait_for_text filename

# --- No sound: said in the picture when the music starts ---------------------------
start 80x25 "SDL_AUDIODRIVER=zl-no-such-driver '$viewer' --frontend=terminal"
wait_for_text filename
settle
! screen | grep -qF "no sound" || fail "'no sound' is on the list before any music"
key Down Down
wait_title "viewer - TUNE.RAD in *"
key Enter
wait_for_text "no sound"
wait_title "*no sound*"
echo "ok: 'no sound' in the picture and the title when the music starts"
key x
wait_for_text filename

# --- apply in 80 x 24 ----------------------------------------------------------------
start 80x24 "'$apply' --frontend=terminal --mute"
wait_for_text "exit app"
steady
screen | grep -qF "bbs site" || fail "the menu is not on view"
screen | head -1 | grep -qF "more" || fail "no mark that more is above the menu"
! screen | grep -qF "needs a terminal" || fail "apply refused 80 x 24"
wait_title "apply - F1: keys"
key Enter
wait_for_text "handle"
screen | grep -qF "node 2" || fail "the form's last field is not on view"
key z l
wait_for_text "[zl...."
echo "ok: apply runs in 80 x 24, the menu and the form on view"
echo PASS
