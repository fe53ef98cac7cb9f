#!/usr/bin/env bash
# Sets up, builds and writes the web version into build-web/site/: index.html,
# viewer.html and apply.html, their .js/.wasm, the page's script and the demo
# pack; prints the size of each program's download (raw and gzip-compressed).
#
# Usage: scripts/web.sh [--serve [PORT]]
#   --serve  then serves the site on http://127.0.0.1:PORT/ (default 8000)
#            with Python's http.server, until Ctrl-C.
#
# The data compilers (datac, tunec) run at build time, so they come from the
# native build in build/ (built here if need be); the programs are compiled
# with Debian's emscripten into build-web/, the viewer with libarchive
# (scripts/web-libarchive.sh, built the first time).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

serve=""
port=8000
case "${1:-}" in
  --serve) serve=1; port=${2:-8000} ;;
  "") ;;
  *) echo "usage: scripts/web.sh [--serve [PORT]]" >&2; exit 2 ;;
esac

scripts/setup.sh --web
# Debian's emscripten runs its optimiser on Node.js with Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target datac tunec
# libarchive for the page (built once, then kept in build-web/deps).
scripts/web-libarchive.sh build-web/deps
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DZL_HOST_TOOLS="$root/build/bin" \
  -DZL_WEB_LIBARCHIVE="$root/build-web/deps/prefix" >/dev/null
cmake --build build-web -j"$(nproc)" --target viewer apply

site=build-web/site
rm -rf "$site"
mkdir -p "$site"
cp frontends/web/site/index.html frontends/web/site/site.css frontends/web/site/page.js "$site/"
# Tracker modules play through chiptune3 (libopenmpt in an AudioWorklet),
# the version pinned by frontends/web/package-lock.json; the page loads it
# only when a module is played.
(cd frontends/web && npm ci --no-audit --no-fund --loglevel=error)
mkdir -p "$site/chiptune3"
cp frontends/web/node_modules/chiptune3/{chiptune3.js,chiptune3.worklet.js,libopenmpt.worklet.js,LICENSE} "$site/chiptune3/"
for p in viewer apply; do
  cp "build-web/bin/$p.js" "build-web/bin/$p.wasm" "$site/"
  # The same WebAssembly as a script, for a page opened from file://, where
  # the browser lets a page load scripts but not fetch files.
  python3 -c '
import base64, sys
data = base64.b64encode(open(sys.argv[1], "rb").read()).decode()
with open(sys.argv[2], "w") as f:
    f.write("// The program\x27s WebAssembly for pages opened from file:// (page.js loads it there).\n")
    f.write("window.zlWasm = \"" + data + "\";\n")
' "build-web/bin/$p.wasm" "$site/$p.wasm.js"
done

# The demo pack, as a script the viewer's page loads beside the program
# (works from file://, where a page may not fetch files).
python3 - "$site" <<'EOF'
import base64, json, os, sys
site = sys.argv[1]
files = []
for folder, dirs, names in os.walk('demo'):
    dirs.sort()
    for name in sorted(names):
        path = os.path.join(folder, name)
        with open(path, 'rb') as f:
            data = f.read()
        files.append({'path': os.path.relpath(path, 'demo'), 'data': base64.b64encode(data).decode()})
with open(os.path.join(site, 'pack.js'), 'w') as f:
    f.write('// The demo pack: written into the viewer\'s folder before it starts.\n')
    f.write('window.zlPack = ' + json.dumps(files, indent=0) + ';\n')

template = open('frontends/web/site/page.html').read()
pages = {
    'viewer': ('zlpack viewer', 'browse the pack: arrows, Enter, Esc',
               '<p id="controls"><button type="button" id="export" aria-keyshortcuts="F3">export</button> '
               'the piece on view, or the one highlighted, as .png and .ans (F3)</p>\n'
               '<p id="files">add your own: drop files or a folder here, or '
               '<label><input type="file" id="pick" multiple hidden><a href="#" id="pick-link">pick files</a></label></p>'),
    'apply': ('zlpack apply', 'the application form', ''),
}
for program, (title, about, extra) in pages.items():
    page = (template.replace('@TITLE@', title).replace('@PROGRAM@', program)
            .replace('@ABOUT@', about).replace('@EXTRA@', extra))
    with open(os.path.join(site, program + '.html'), 'w') as f:
        f.write(page)
EOF

# What a visitor downloads for each program: its page, the page's script and
# style, the program (and for the viewer the demo pack).
report() {
  local program=$1; shift
  local raw=0 gz=0 f
  for f in "$@"; do
    raw=$((raw + $(stat -c %s "$site/$f")))
    gz=$((gz + $(gzip -9 -c "$site/$f" | wc -c)))
  done
  printf 'web: %-6s %8d bytes, %8d gzip-compressed (%s)\n' "$program" "$raw" "$gz" "$*"
}
report viewer viewer.html page.js site.css pack.js viewer.js viewer.wasm
report apply apply.html page.js site.css apply.js apply.wasm
echo "web: site in $site"

if [ -n "$serve" ]; then
  echo "web: serving on http://127.0.0.1:$port/ (Ctrl-C ends)"
  exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
fi
