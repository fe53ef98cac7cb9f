#!/usr/bin/env bash
# Checks an installed zlpack tree as a user meets it.
#
#   scripts/check-install.sh ROOT [PREFIX] [VERSION]
#
# ROOT is where it was installed (a DESTDIR, or a package unpacked with
# dpkg -x), PREFIX the prefix inside it (default /usr), VERSION the version
# every program must print (default: whatever they print, as long as they all
# agree). Everything runs from / so that nothing can come from a build or
# source tree: each program's --version and --help, under its installed
# name (zlpack-apply, zlpack-viewer: no bare apply or viewer), an export from
# the installed demo pack, a headless run of apply and viewer, a render; the
# manual pages under mandoc's lint (no warnings or errors) and man -l; the
# desktop entries under desktop-file-validate, with their programs and every
# icon size present; the file types (the viewer's entry claims exactly those
# of zlpack.xml: art and music, never folders or archives).
set -euo pipefail

root=$(realpath "$1")
prefix=${2:-/usr}
expect=${3:-}
base=$root$prefix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd /

fail() {
  echo "check-install: $*" >&2
  exit 1
}

# The programs: one version for all; --help names the manual page.
version=""
for p in apply viewer; do
  [ ! -e "$base/bin/$p" ] || fail "$base/bin/$p is installed: the program is zlpack-$p"
done
for p in zlpack-apply zlpack-viewer radtool tunec; do
  exe=$base/bin/$p
  [ -x "$exe" ] || fail "$p is not installed in $base/bin"
  line=$("$exe" --version) || fail "$p --version failed"
  [[ $line =~ ^$p\ \(zlpack\)\ ([0-9][0-9A-Za-z.+~]*)$ ]] || fail "$p --version printed '$line'"
  v=${BASH_REMATCH[1]}
  [ -z "$version" ] || [ "$v" = "$version" ] || fail "$p is version $v, the others $version"
  version=$v
  "$exe" --help >"$work/help" || fail "$p --help failed"
  grep -q "man $p" "$work/help" || fail "$p --help does not point to its manual page"
done
[ -z "$expect" ] || [ "$version" = "$expect" ] || fail "the programs are version $version, not $expect"
echo "check-install: zlpack-apply zlpack-viewer radtool tunec, version $version"

# The installed demo pack through the installed programs.
demo=$base/share/zlpack/demo
[ -f "$demo/ZLINTRO.ANS" ] || fail "no demo pack in $demo"
"$base/bin/zlpack-viewer" --export "$demo/ZLINTRO.ANS" "$work/intro.png"
"$base/bin/zlpack-viewer" --export "$demo/ZLINTRO.ANS" "$work/intro.txt"
[ "$(head -c 8 "$work/intro.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the export is not a PNG"
grep -q '[^[:space:]]' "$work/intro.txt" || fail "the text export is empty"
printf '%s' '{wait 3000}{shot apply.png}{Right}{Down}{Enter}' >"$work/apply.keys"
(cd "$work" && "$base/bin/zlpack-apply" --frontend=headless --keys apply.keys) || fail "apply did not run headless"
[ -s "$work/apply.png" ] || fail "apply wrote no screenshot"
printf '%s' '{End}{snap end.bin}{Esc}' >"$work/viewer.keys"
(cd "$work" && "$base/bin/zlpack-viewer" --frontend=headless --keys viewer.keys "$demo/NIGHTFAL.ANS") || fail "viewer did not run headless"
[ "$(stat -c %s "$work/end.bin")" = 32768 ] || fail "viewer's snap is not 32768 bytes"
"$base/bin/radtool" info "$demo/EMBER.RAD" >/dev/null || fail "radtool info rejects the demo tune"
"$base/bin/radtool" render "$demo/EMBER.RAD" --seconds 1 -o "$work/ember.wav" || fail "radtool render failed"
echo "check-install: demo pack exported, apply and viewer run headless, radtool renders"

# Manual pages.
pages=(man1/zlpack-apply.1 man1/zlpack-viewer.1 man1/radtool.1 man1/tunec.1 man5/zlpack-keys.5)
for page in "${pages[@]}"; do
  f=$base/share/man/$page.gz
  [ -f "$f" ] || fail "no manual page $page.gz"
  lint=$(mandoc -T lint -W warning "$f" 2>&1) || true
  [ -z "$lint" ] || fail "mandoc: $lint"
  MANWIDTH=80 man -l "$f" >"$work/page" 2>"$work/page.err" || fail "man -l $page failed"
  [ ! -s "$work/page.err" ] || fail "man -l $page: $(cat "$work/page.err")"
  [ "$(wc -l <"$work/page")" -gt 20 ] || fail "man -l $page rendered almost nothing"
done
echo "check-install: ${#pages[@]} manual pages lint clean and render"

# Desktop entries and their icons.
entries=("$base"/share/applications/*.desktop)
[ -f "${entries[0]}" ] || fail "no desktop entries"
for d in "${entries[@]}"; do
  desktop-file-validate "$d" || fail "$(basename "$d") is not valid"
  exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d")
  [ -x "$root$exe" ] || fail "$(basename "$d") runs $exe, which is not installed"
  # A helper script must end in the installed program.
  if head -c 2 "$root$exe" | grep -q '#!'; then
    sh -n "$root$exe" || fail "$exe does not parse"
    target=$(sed -n "s/^exec '\([^']*\)'.*/\1/p" "$root$exe")
    [ -x "$root$target" ] || fail "$exe runs '$target', which is not installed"
  fi
  icon=$(sed -n 's/^Icon=//p' "$d")
  for size in 16 32 48 64 128 256; do
    png=$base/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || fail "no $size px icon $icon"
    file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a $size x $size PNG"
  done
done
echo "check-install: ${#entries[@]} desktop entries valid, icons at 16 to 256 px"

# File types: zlpack.xml builds into a MIME database; the viewer's entry
# claims its types and no others; each has a glob, the module type its magic.
mime=$base/share/mime/packages/zlpack.xml
[ -f "$mime" ] || fail "no $mime"
mkdir -p "$work/mime/packages"
cp "$mime" "$work/mime/packages/"
update-mime-database "$work/mime" 2>"$work/mime.err" >/dev/null || fail "update-mime-database: $(cat "$work/mime.err")"
! grep -qi "warning\|error" "$work/mime.err" || fail "update-mime-database: $(cat "$work/mime.err")"
declared=$(python3 - "$mime" <<'PY'
import sys, xml.etree.ElementTree as et
ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
for t in et.parse(sys.argv[1]).getroot().findall("m:mime-type", ns):
    print(t.get("type"))
PY
)
claimed=$(sed -n 's/^MimeType=//p' "$base/share/applications/zlpack-viewer.desktop" | tr ';' '\n' | sed '/^$/d')
[ "$(sort <<<"$claimed")" = "$(sort <<<"$declared")" ] ||
  fail "the viewer's entry claims '$(echo $claimed)', zlpack.xml declares '$(echo $declared)'"
for ext in ans asc nfo rad; do
  grep -q ":\*\.$ext$" "$work/mime/globs2" || fail "no file type for *.$ext"
done
grep -q "audio/x-rad" "$work/mime/magic" || fail "the module type has no magic"
echo "check-install: file types $(echo $claimed), built into a MIME database"
