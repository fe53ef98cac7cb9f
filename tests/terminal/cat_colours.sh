#!/usr/bin/env bash
# viewer --cat in a real terminal (tmux): the piece's glyphs and exact
# colours on screen (capture-pane -e), each row ended with the colours
# reset and no row wrapped; a terminal narrower than the piece is told so
# and shown nothing of it.
# Usage: cat_colours.sh VIEWER
set -euo pipefail
program=$(realpath "$1")
# tmux keeps a pane's characters past ASCII only in a UTF-8 locale, and a
# bare environment (no LANG) has none.
export LC_ALL=C.UTF-8
source "$(dirname "$0")/tmux_lib.sh"

# Bright red on black, then on blue; a 24-bit orange; CP437 blocks; a
# second row that fills its 80 columns (the third starts where it wraps).
printf '\x1b[1;31mHello \x1b[44mworld\x1b[0m \xdb\xdb\xb0\r\n\x1b[38;2;255;128;0m%send\r\n' \
  "$(printf 'x%.0s' $(seq 80))" > "$work/piece.ans"

run() {  # COLUMNS: --cat in a pane that wide, its exit code kept
  tmux -L "$sock" new-session -d -s main -x "$1" -y 12 \
    "'$program' --cat '$work/piece.ans'; echo \"code \$?\"; sleep 30"
  wait_for_text "code "
}

# Exactly as wide as the piece: a row's end must not wrap on the terminal.
run 80
colours=$(tmux -L "$sock" capture-pane -e -p -t main)
grep -qF $'\e[38;2;255;85;85m\e[48;2;0;0;0mHello \e[48;2;0;0;170mworld' <<<"$colours" \
  || fail "bright red on black, then on blue, as exact VGA colours"
grep -qF $'\e[38;2;170;170;170m\e[48;2;0;0;0m \u2588\u2588\u2591' <<<"$colours" \
  || fail "the blocks in light grey on black"
grep -qF $'\e[38;2;255;128;0m'"$(printf 'x%.0s' $(seq 80))" <<<"$colours" || fail "the 24-bit row"
text=$(screen)
[[ $(sed -n 3p <<<"$text") == end ]] || fail "a full row wrapped into the next"
grep -q "code 0" <<<"$text" || fail "--cat did not end with 0"
tmux -L "$sock" kill-server
sock="$sock-narrow"

run 60
text=$(screen)
# The message wraps on the narrow terminal: read it as one line.
tr -d '\n' <<<"$text" | grep -q "is 80 columns wide and the terminal 60" || fail "no word of the narrow terminal"
grep -q "code 1" <<<"$text" || fail "a narrow terminal did not give 1"
! grep -q Hello <<<"$text" || fail "the piece was written to a narrow terminal"
echo "cat_colours: ok"
