#!/usr/bin/env bash
# What the terminal front end adds around the viewer, in tmux: the first
# start's hint in the title, the F1 help panel (over the picture; the key
# that closes it goes no further; the screen is back exactly), mouse reports
# in SGR form (a click highlights, a double click chooses, a wheel notch
# scrolls three rows), the Tab panel of SAUCE details (the page back
# exactly), and an 80 x 24 terminal (the rows around what matters).
#
# Usage: terminal_desk.sh VIEWER
set -euo pipefail
viewer=$(realpath "$1")
source "$(dirname "$0")/tmux_lib.sh"

mkdir -p "$work/run" "$work/state"
python3 - "$work/run" <<'PY'
import sys
d = sys.argv[1]
def pad(s, n, c=b" "):
    return s + c * (n - len(s))
record = (b"SAUCE00" + pad(b"desk title", 35) + pad(b"desk author", 20) + pad(b"desk group", 20) +
          b"19961024" + (0).to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little") +
          (60).to_bytes(2, "little") + bytes(4) + bytes([0, 0x01]) + pad(b"IBM VGA", 22, b"\0"))
with open(f"{d}/A.ANS", "wb") as f:
    f.write(b"".join(b"line %d of A\r\n" % i for i in range(1, 61)) + b"\x1a" + record)
for n in "BCD":
    with open(f"{d}/{n}.ANS", "wb") as f:
        f.write(b"file %s\r\n" % n.encode())
PY

title() { tmux -L "$sock" display -p -t main '#{pane_title}'; }
wait_title() {
  for _ in $(seq 50); do
    [[ $(title) == *"$1"* ]] && return 0
    sleep 0.1
  done
  fail "the title never said '$1' (it says '$(title)')"
}
settle() { sleep 0.6; }
mouse() { tmux -L "$sock" send-keys -t main -l "$1"; }
key() { tmux -L "$sock" send-keys -t main "$@"; }
start() {  # start COLUMNSxROWS: each size a first start of its own
  tmux -L "$sock" kill-server 2>/dev/null || true
  sock="zl-desk-$$-$1"
  mkdir -p "$work/state/$1"
  tmux -L "$sock" new-session -d -x "${1%x*}" -y "${1#*x}" -s main \
    "cd $work/run && XDG_STATE_HOME=$work/state/$1 '$viewer' --frontend=terminal --mute; exec sleep 600"
  wait_for_text filename
  settle
}

# --- 80 x 25 --------------------------------------------------------------------
start 80x25
wait_title "F1: keys"
before=$(screen) was=$(title)
key F1
wait_for_text "viewer keys"
screen | grep -qF "Tab" || fail "the help panel does not list the list's keys"
screen | grep -qF "Ctrl+Pause, Ctrl+\\" || fail "the help panel does not list the break key"
key Down
settle
[[ $(screen) == "$before" ]] || fail "after the panel closed the screen is not as before"
[[ $(title) == "$was" ]] || fail "the Down that closed the panel reached the program (title '$(title)')"
echo "ok: help panel shown and closed, nothing reached the program"

# A click on C.ANS (row 21) highlights it; the title names it.
mouse $'\e[<0;10;21M\e[<0;10;21m'
wait_title "viewer - C.ANS"
echo "ok: a click highlights"
# A double click on A.ANS (row 19) chooses it.
mouse $'\e[<0;8;19M\e[<0;8;19m\e[<0;8;19M\e[<0;8;19m'
wait_for_text "line 1 of A"
echo "ok: a double click chooses"
# A wheel notch down: three rows.
mouse $'\e[<65;40;10M'
wait_for_text "line 26 of A"
settle
[[ $(screen | head -1) == "line 4 of A"* ]] || fail "a wheel notch did not scroll three rows (top: $(screen | head -1))"
mouse $'\e[<64;40;10M'
settle
[[ $(screen | head -1) == "line 1 of A"* ]] || fail "a wheel notch up did not scroll back"
echo "ok: the wheel scrolls three rows a notch"
# Tab: the SAUCE details over the page, then the page back (the headless
# tests compare the page cell by cell; a terminal keeps no pen for blanks).
before=$(screen)
key Tab
wait_for_text "letter spacing"
screen | grep -qF "desk author" || fail "the SAUCE panel does not show the author"
screen | grep -qF "80 x 60" || fail "the SAUCE panel does not show width and lines"
key x
settle
[[ $(screen) == "$before" ]] || fail "after the SAUCE panel the page is not as before"
echo "ok: the SAUCE panel"
key Escape
wait_for_text filename

# --- 80 x 24 ----------------------------------------------------------------------
start 80x24
wait_title "a terminal of 25 rows shows the whole picture"
[[ $(screen | wc -l) -eq 24 ]] || fail "not 24 rows"
screen | grep -qF "A.ANS" || fail "the list is not on view in 24 rows"
screen | grep -qF "desk title" || fail "the list's SAUCE title is not on view"
key Down
settle
key Enter
wait_for_text "line 1 of A"
key End
wait_for_text "line 60 of A"
[[ $(screen | tail -1) == "line 60 of A"* ]] || fail "at the end of the file its last row is not the bottom row"
key Home
wait_for_text "line 1 of A"
[[ $(screen | head -1) == "line 1 of A"* ]] || fail "at the top of the file its first row is not the top row"
echo "ok: 80 x 24"
echo PASS
