#!/usr/bin/env bash
# Builds libarchive (and the zlib it reads ZIP and gzip with) as WebAssembly
# for the web page, from Debian's source packages, into DIR (default
# build-web/deps): DIR/prefix/include (archive.h, archive_entry.h, zlib.h)
# and DIR/prefix/lib (libarchive.a, libz.a). The viewer's page then reads
# archives with the same code as the native build (files/archive.cpp).
# Beside them libdeflate (libdeflate.h, libdeflate.a), which the page's
# export writes its pictures with (export/png_encoder.cpp), of the version
# this machine's native build uses, so that both write the same bytes.
#
# Usage: scripts/web-libarchive.sh [DIR]
#
# The sources come through apt-get from the deb-src twins of this machine's
# own apt sources (in a private apt state under DIR, nothing of the
# system's changed), checked against the signed package indexes; of a
# library installed here, the installed version first. Built once: a
# finished build is kept and reused (libdeflate apart from libarchive and
# zlib, so that a kept build of those only gains it).
#
# Formats: everything libarchive reads by itself and with zlib (ZIP, gzip,
# tar, cpio, ISO 9660, LHA, RAR, CAB, XAR without its XML, 7z stored or
# Deflate); not LZMA/XZ, bzip2, zstd or LZ4, which would each need another
# library in the page.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build-web/deps}")
prefix=$dir/prefix
stamp=$prefix/built
deflate_stamp=$prefix/built-libdeflate
if [ -f "$stamp" ] && [ -f "$deflate_stamp" ]; then
  echo "web-libarchive: $(cat "$stamp"), $(cat "$deflate_stamp") (kept in $prefix)"
  exit 0
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$dir/apt/lists/partial" "$dir/src" "$prefix/include" "$prefix/lib"

# The system's binary sources as source sources (one-line and deb822 files).
list=$dir/apt/sources.list
: > "$list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >> "$list"
done
mkdir -p "$dir/apt/sources.list.d"
rm -f "$dir/apt/sources.list.d/"*
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" > "$dir/apt/sources.list.d/$(basename "$f")"
done
apt_opts=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$dir/apt/sources.list.d"
          -o "Dir::State::Lists=$dir/apt/lists" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update -qq

# The version of a source package that the installed binary package $2
# (when given and installed) was built from, else the newest whose files
# can be fetched (a mirror may list an update before it holds its files).
fetch() {
  local package=$1 installed="" version
  [ -n "${2:-}" ] && installed=$(dpkg-query -W -f '${source:Version}' "$2" 2>/dev/null || true)
  for version in $installed $(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
    if (cd "$dir/src" && apt-get "${apt_opts[@]}" source --download-only -qq "$package=$version" >/dev/null 2>&1); then
      echo "$version"
      return 0
    fi
  done
  echo "web-libarchive: no source of $package could be fetched" >&2
  return 1
}

# libdeflate: its library files, compiled straight (the processor-specific
# ones compile to nothing for WebAssembly; the output does not depend on them).
if [ ! -f "$deflate_stamp" ]; then
  deflate_version=$(fetch libdeflate libdeflate-dev)
  upstream=${deflate_version#*:}
  rm -rf "$dir/src/libdeflate" && mkdir -p "$dir/src/libdeflate"
  tar -xf "$(ls "$dir"/src/libdeflate_"${upstream%-*}".orig.tar.* | grep -v '\.asc$' | head -1)" \
    -C "$dir/src/libdeflate" --strip-components=1
  objects=()
  for f in "$dir"/src/libdeflate/lib/*.c "$dir"/src/libdeflate/lib/*/*.c; do
    emcc -O2 -I"$dir/src/libdeflate" -c "$f" -o "${f%.c}.o"
    objects+=("${f%.c}.o")
  done
  rm -f "$prefix/lib/libdeflate.a"
  emar rcs "$prefix/lib/libdeflate.a" "${objects[@]}"
  cp "$dir/src/libdeflate/libdeflate.h" "$prefix/include/"
  echo "libdeflate $deflate_version" > "$deflate_stamp"
  echo "web-libarchive: built $(cat "$deflate_stamp") into $prefix"
fi
if [ -f "$stamp" ]; then
  echo "web-libarchive: $(cat "$stamp") (kept in $prefix)"
  exit 0
fi

zlib_version=$(fetch zlib zlib1g-dev)
archive_version=$(fetch libarchive)

# zlib: its library files, compiled straight.
rm -rf "$dir/src/zlib" && mkdir -p "$dir/src/zlib"
tar -xf "$(ls "$dir"/src/zlib_*.orig.tar.* | grep -v '\.asc$' | head -1)" -C "$dir/src/zlib" --strip-components=1
objects=()
for f in adler32 crc32 deflate inflate inffast inftrees trees zutil compress uncompr; do
  emcc -Os -c "$dir/src/zlib/$f.c" -o "$dir/src/zlib/$f.o"
  objects+=("$dir/src/zlib/$f.o")
done
emar rcs "$prefix/lib/libz.a" "${objects[@]}"
cp "$dir/src/zlib/zlib.h" "$dir/src/zlib/zconf.h" "$prefix/include/"

# libarchive: the static library only, without the programs, tests and the
# other compression libraries.
rm -rf "$dir/src/libarchive" "$dir/build-libarchive" && mkdir -p "$dir/src/libarchive"
tar -xf "$(ls "$dir"/src/libarchive_*.orig.tar.* | grep -v '\.asc$' | head -1)" -C "$dir/src/libarchive" \
  --strip-components=1
off=()
for o in OPENSSL LIBB2 LZ4 LZO LZMA ZSTD BZip2 LIBXML2 EXPAT PCREPOSIX LIBGCC CNG TAR CPIO CAT XATTR ACL TEST \
         INSTALL; do
  off+=("-DENABLE_$o=OFF")
done
emcmake cmake -S "$dir/src/libarchive" -B "$dir/build-libarchive" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -Wno-dev -DBUILD_SHARED_LIBS=OFF "${off[@]}" -DPOSIX_REGEX_LIB=NONE -DENABLE_ZLIB=ON \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >"$dir/configure.log"
cmake --build "$dir/build-libarchive" -j"$(nproc)" --target archive_static >"$dir/build.log"
cp "$dir/build-libarchive/libarchive/libarchive.a" "$prefix/lib/"
cp "$dir/src/libarchive/libarchive/archive.h" "$dir/src/libarchive/libarchive/archive_entry.h" "$prefix/include/"
echo "libarchive $archive_version, zlib $zlib_version" > "$stamp"
echo "web-libarchive: built $(cat "$stamp") into $prefix"
