#!/usr/bin/env bash
# scripts/render-archive.sh over a generated 10,000-file tree on two "hosts"
# of this machine (an ssh stand-in that runs the command here): a run killed
# half-way and run again gives every output once, merges the manifests, and
# does not do again the chunks that had finished.
#
# Usage: render_archive_test.sh VIEWER
set -euo pipefail
viewer="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
t="$(mktemp -d)"
trap 'rm -rf "$t"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The ssh stand-in: the options up to the host are ssh's, the rest the
# command line, run here with the login's shell set, as ssh sets it.
cat > "$t/ssh" <<'EOF'
#!/bin/sh
export SHELL=/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in
    -o|-l|-p|-i|-F) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
shift
[ "${1:-}" = "--" ] && shift
exec sh -c "$*"
EOF
chmod +x "$t/ssh"

python3 - "$t/in" <<'EOF'
import os, sys
root = sys.argv[1]
for i in range(10000):
    d = os.path.join(root, "group%02d" % (i % 40), "year%d" % (i % 7))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "P%05d.ANS" % i), "wb") as f:
        f.write(b"\x1b[1;3%dmpiece %d\r\n" % (i % 8, i))
EOF
find "$t/in" -name 'P?????.ANS' -print0 > "$t/list"

args=(--ssh "$t/ssh" -S hostA,hostB --chunk 500 --viewer "$viewer" "$t/list" "$t/out" -- --format txt -j 4)

# The first run, stopped once a few chunks are done.
setsid "$root/scripts/render-archive.sh" "${args[@]}" > "$t/first.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  done_jobs=$( (tail -n +2 "$t/out/.render/joblog" 2>/dev/null || true) | wc -l)
  [ "$done_jobs" -ge 4 ] && break
  sleep 0.1
done
kill -TERM -- "-$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
# parallel may leave its jobs to end by themselves: the run is over only when
# no job of it is left (a resumed run beside them would write the same files).
for _ in $(seq 600); do
  pgrep -f "$t/out/.render/chunks" >/dev/null || break
  sleep 0.1
done
pgrep -f "$t/out/.render/chunks" >/dev/null && fail "jobs of the stopped run still run"
cp "$t/out/.render/joblog" "$t/first.joblog"
first=$(awk -F'\t' 'NR > 1 && $7 == 0' "$t/first.joblog" | wc -l)
[ "$first" -ge 1 ] || fail "the first run finished no chunk"
[ "$first" -lt 20 ] || fail "the first run was not stopped before its end"

"$root/scripts/render-archive.sh" "${args[@]}" > "$t/second.log" 2>&1 || fail "the resumed run failed: $(cat "$t/second.log")"

# Every output once, nothing but whole outputs.
outputs=$(find "$t/out" -path "$t/out/.render" -prune -o -type f -name '*.txt' -print | wc -l)
[ "$outputs" -eq 10000 ] || fail "$outputs outputs, not 10000"
# A job killed outright (parallel ends with SIGKILL what does not stop) may
# leave its temporary files, hidden names that no output ever has; anything
# else is an output, and each is whole.
stray=$(find "$t/out" -path "$t/out/.render" -prune -o -type f ! -name '*.txt' ! -name '.*' ! -name manifest.jsonl -print | wc -l)
[ "$stray" -eq 0 ] || fail "$stray files besides the outputs"
python3 -c '
import os, re, sys
bad = 0
for folder, _, names in os.walk(sys.argv[1]):
    for n in names:
        m = re.fullmatch(r"P(\d{5})\.txt", n)
        if m and open(os.path.join(folder, n)).read() != "piece %d\n" % int(m.group(1)):
            bad += 1
sys.exit(1 if bad else 0)
' "$t/out$t/in" || fail "an output is not whole"

# The manifests merged: a line per input, each input once.
[ "$(wc -l < "$t/out/manifest.jsonl")" -eq 10000 ] || fail "the manifest has $(wc -l < "$t/out/manifest.jsonl") lines"
unique=$(sed 's/,"output":.*//' "$t/out/manifest.jsonl" | sort -u | wc -l)
[ "$unique" -eq 10000 ] || fail "the manifest names $unique inputs"

# A chunk that finished in the first run was not run again.
again=$(awk -F'\t' 'NR > 1 && $7 == 0 { n[$1]++ } END { for (s in n) if (n[s] > 1) c++; print c + 0 }' \
  "$t/out/.render/joblog")
[ "$again" -eq 0 ] || fail "$again chunks were done twice"
chunks=$(awk -F'\t' 'NR > 1 && $7 == 0 { n[$1] = 1 } END { print length(n) }' "$t/out/.render/joblog")
[ "$chunks" -eq 20 ] || fail "$chunks chunks finished, not 20"
hosts=$(awk -F'\t' 'NR > 1 { print $2 }' "$t/out/.render/joblog" | sort -u | wc -l)
[ "$hosts" -eq 2 ] || fail "the jobs ran on $hosts hosts"
# A host whose login has no shell set: parallel's worker there runs nothing
# and reports success. The run says which chunks did no work and fails; the
# next run, on a host that works, does them.
sed 's|^export SHELL=/bin/sh$|unset SHELL|' "$t/ssh" > "$t/ssh-noshell"
chmod +x "$t/ssh-noshell"
mkdir -p "$t/few"
for i in 1 2 3; do printf 'few %d\r\n' "$i" > "$t/few/F$i.ANS"; done
find "$t/few" -name '*.ANS' -print0 > "$t/few.list"
few=(-S hostA --chunk 2 --viewer "$viewer" "$t/few.list" "$t/fewout" -- --format txt)
set +e
env -u SHELL "$root/scripts/render-archive.sh" --ssh "$t/ssh-noshell" "${few[@]}" > "$t/noshell.log" 2>&1
code=$?
set -e
[ "$code" -eq 3 ] || fail "a run whose jobs did nothing ended with $code: $(cat "$t/noshell.log")"
grep -q 'chunk.000000: 0 of its 2 inputs' "$t/noshell.log" || fail "the chunk that did nothing is not named: $(cat "$t/noshell.log")"
"$root/scripts/render-archive.sh" --ssh "$t/ssh" "${few[@]}" > "$t/fewagain.log" 2>&1 || fail "the run after it failed: $(cat "$t/fewagain.log")"
[ "$(find "$t/fewout" -name 'F?.txt' | wc -l)" -eq 3 ] || fail "the run after it did not write every output"

echo "render-archive: $first chunks before the stop, 20 in all, 10000 outputs"
