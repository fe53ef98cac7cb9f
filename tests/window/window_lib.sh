# Shared by the window tests (sourced): a work folder removed on exit along
# with the program under test ($app) and our display server, a failure
# helper, and a private Xvfb display.

work=$(mktemp -d)
cleanup() {
  [[ -n ${app:-} ]] && kill "$app" 2>/dev/null || true
  [[ -n ${xvfb:-} ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# start_display WxH: an Xvfb server of that size on a free display number,
# which it reports through a file descriptor; sets DISPLAY.
start_display() {
  exec 3> "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [[ -s $work/displayfd ]] && break; sleep 0.05; done
  [[ -s $work/displayfd ]] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/displayfd")"
}
