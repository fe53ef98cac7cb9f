#!/usr/bin/env bash
# Renders an art archive's files on many machines with GNU parallel: the list
# of inputs is split into chunks, each chunk is one
#   viewer --export --from CHUNK -0 --resume --manifest CHUNK.jsonl -o OUTDIR
# on a host from --sshloginfile (or -S), and the chunks' manifests are merged
# into OUTDIR/manifest.jsonl at the end.
#
# Usage: scripts/render-archive.sh [options] LIST OUTDIR [-- VIEWER-OPTIONS...]
#   LIST                 the inputs, NUL-separated (find ... -print0 > LIST)
#   OUTDIR               the output folder, at the same path on every host
#   --sshloginfile FILE  the hosts, as GNU parallel reads them (":" is this one)
#   -S LOGINS            the same, comma-separated
#   --ssh COMMAND        the ssh command parallel uses (default: ssh)
#   --chunk N            inputs a job (default 1000)
#   --jobs N             jobs at once on each host (default 1; each job uses
#                        the host's cores with its own -j)
#   --viewer PATH        the viewer on the hosts (default: zlpack-viewer, or
#                        the build tree's viewer when run from a checkout)
#   -- VIEWER-OPTIONS    passed on, e.g. --format png --full --scale 2
#
# The hosts share the file system: the inputs, OUTDIR and OUTDIR/.render/ (the
# chunks, the manifests and parallel's job log) are at the same paths on all
# of them. Run the same command again to resume: the chunks are kept, the job
# log skips the chunks that finished, and a chunk that was cut short skips
# the files it had written (--resume) and adds to its manifest.
#
# Exit status: 0 when every file was written; 1 when some input could not be
# exported (the manifest's lines with an error name them); 2 for a usage
# problem; 3 when a chunk's job ended without a manifest line for each of its
# inputs (it did not run, or the viewer could not start its work: its output
# says why); otherwise parallel's own status (jobs that did not finish).
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
}

logins=() ssh=ssh chunk=1000 jobs=1 viewer=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sshloginfile) logins+=(--sshloginfile "$2"); shift 2 ;;
    -S) logins+=(-S "$2"); shift 2 ;;
    --ssh) ssh="$2"; shift 2 ;;
    --chunk) chunk="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --viewer) viewer="$2"; shift 2 ;;
    -h|--help) usage ;;
    --) break ;;
    -*) echo "render-archive: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
list="$1" out="$2"
shift 2
[ "${1:-}" = "--" ] && shift
extra=("$@")

case "$chunk" in ''|*[!0-9]*|0) echo "render-archive: --chunk takes a whole number from 1" >&2; exit 2 ;; esac
case "$jobs" in ''|*[!0-9]*|0) echo "render-archive: --jobs takes a whole number from 1" >&2; exit 2 ;; esac
[ -r "$list" ] || { echo "render-archive: cannot read the list $list" >&2; exit 2; }
command -v parallel >/dev/null || { echo "render-archive: GNU parallel is not installed (Debian: parallel)" >&2; exit 2; }
if [ -z "$viewer" ]; then
  here="$(cd "$(dirname "$0")/.." && pwd)"
  if [ -x "$here/build/bin/viewer" ]; then viewer="$here/build/bin/viewer"; else viewer=zlpack-viewer; fi
fi
[ ${#logins[@]} -gt 0 ] || logins=(-S :)

mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$out/.render"
mkdir -p "$work/manifests"

# The chunks are made once; a run that finds them resumes over the same ones.
if [ ! -e "$work/chunks.done" ]; then
  rm -rf "$work/chunks"
  mkdir -p "$work/chunks"
  split -t '\0' -l "$chunk" -d -a 6 "$list" "$work/chunks/chunk."
  touch "$work/chunks.done"
fi

# A job's own failures (files that are no art) are in its manifest; only a
# job that did not finish (a signal, a crash, a host that went away) fails
# in parallel's log, so that the next run does it again.
job='"$1" --export --from "$2" -0 --resume --manifest "$3" -o "$4" "${@:5}"; code=$?; [ "$code" -le 1 ]'
# The inputs of a chunk that have a line in its manifest, and those it lists
# (a name given twice counts once).
manifest_inputs() { [ -r "$1" ] && LC_ALL=C sed -n 's/^\({"input":.*\),"output":.*}$/\1/p' "$1" | LC_ALL=C sort -u | wc -l || echo 0; }
chunk_inputs() { LC_ALL=C sort -zu "$1" | tr -cd '\0' | wc -c; }
# parallel runs its command line through a shell (on the host): every part
# but the chunk it fills in is quoted here.
quoted=""
for a in "${extra[@]}"; do quoted+=" $(printf %q "$a")"; done
set +e
find "$work/chunks" -name 'chunk.*' -print0 | sort -z |
  parallel -0 --ssh "$ssh" "${logins[@]}" -j "$jobs" --joblog "$work/joblog" --resume-failed \
    "bash -c $(printf %q "$job") render $(printf %q "$viewer") {} $(printf %q "$work/manifests")/{/}.jsonl $(printf %q "$out")$quoted"
status=$?
set -e

# A job that parallel logged as done but that left inputs of its chunk out of
# its manifest did not do its work (a remote shell that ran nothing, a viewer
# that stopped before the first file): its lines leave the job log, so that
# the next run does the chunk again, and the run fails.
short=()
for c in $(find "$work/chunks" -name 'chunk.*' -printf '%f\n' | sort); do
  have=$(manifest_inputs "$work/manifests/$c.jsonl")
  want=$(chunk_inputs "$work/chunks/$c")
  if [ "$have" -lt "$want" ] && awk -F'\t' -v c="/chunks/$c " 'NR > 1 && $7 == 0 && index($9, c) { found = 1 } END { exit !found }' "$work/joblog"; then
    short+=("$c")
    echo "render-archive: $c: $have of its $want inputs in its manifest; it is done again next time" >&2
  fi
done
if [ ${#short[@]} -gt 0 ]; then
  awk -F'\t' -v list="${short[*]}" '
    BEGIN { n = split(list, names, " ") }
    NR > 1 { for (i = 1; i <= n; i++) if (index($9, "/chunks/" names[i] " ")) next }
    { print }
  ' "$work/joblog" > "$work/joblog.new"
  mv "$work/joblog.new" "$work/joblog"
fi

# The manifests merged: one line per input, the last one written for it
# (a resumed chunk may have done a file again); a line an interrupted job
# left unfinished is dropped.
LC_ALL=C awk '
  /^\{"input":.*\}$/ {
    k = substr($0, 1, index($0, ",\"output\":"))
    if (!(k in last)) order[n++] = k
    last[k] = $0
  }
  END { for (i = 0; i < n; i++) print last[order[i]] }
' "$work"/manifests/*.jsonl > "$out/manifest.jsonl.new" 2>/dev/null || true
mv "$out/manifest.jsonl.new" "$out/manifest.jsonl"

lines=$(wc -l < "$out/manifest.jsonl")
errors=$(grep -c -v '"error":null}$' "$out/manifest.jsonl" || true)
echo "render-archive: $lines inputs in $out/manifest.jsonl, $errors with an error" >&2
[ "$status" -eq 0 ] || exit "$status"
[ ${#short[@]} -eq 0 ] || exit 3
[ "$errors" -eq 0 ] || exit 1
