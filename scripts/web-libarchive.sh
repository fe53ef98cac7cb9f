#!/usr/bin/env bash
# Builds libarchive (and the zlib, liblzma and libbz2 it decompresses with)
# as WebAssembly for the web page, from Debian's source packages, into DIR
# (default build-web/deps): DIR/prefix/include (archive.h, archive_entry.h,
# zlib.h, lzma.h, bzlib.h) and DIR/prefix/lib (libarchive.a, libz.a,
# liblzma.a, libbz2.a). The viewer's page then reads archives with the same
# code as the native build (files/archive.cpp). Beside them libdeflate
# (libdeflate.h, libdeflate.a), which the page's export writes its pictures
# with (export/png_encoder.cpp); it and zlib are of the versions this
# machine's native build uses, so that both write the same bytes.
#
# Usage: scripts/web-libarchive.sh [DIR]
#
# The sources come through apt-get from the deb-src twins of this machine's
# own apt sources (in a private apt state under DIR, nothing of the
# system's changed), checked against the signed package indexes, and
# unpacked with Debian's patches (its security fixes among them) applied;
# of a library installed here, the installed version first. Built once: a
# finished build is kept and reused (libdeflate apart from the archive
# libraries, so that a kept build of those only gains it); a kept build made
# without some library here is built again.
#
# Formats: everything libarchive reads by itself and with zlib, liblzma and
# libbz2: ZIP (stored, Deflate, LZMA, XZ, bzip2), 7z (stored, LZMA, LZMA2,
# Deflate, bzip2, with the BCJ filters), tar and cpio bare or in gzip, xz,
# lzma, lzip or bzip2, ISO 9660, LHA, RAR, CAB, XAR without its XML; not
# zstd, LZ4, LZO or PPMd-compressed 7z, which would each need another
# library in the page.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build-web/deps}")
prefix=$dir/prefix
# The stamp names every library built; one from before liblzma and libbz2
# were part of the build does not count.
stamp=$prefix/built
deflate_stamp=$prefix/built-libdeflate
archive_kept() { [ -f "$stamp" ] && grep -q 'xz-utils' "$stamp" && grep -q 'bzip2' "$stamp"; }
if archive_kept && [ -f "$deflate_stamp" ]; then
  echo "web-libarchive: $(cat "$stamp"), $(cat "$deflate_stamp") (kept in $prefix)"
  exit 0
fi
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
archive_kept || rm -f "$stamp"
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

# A fetched source package unpacked into DIR/src/NAME with Debian's patches
# applied. apt checked the .dsc against the signed index; dpkg-source checks
# the tarballs against the .dsc's checksums.
unpack() {
  local package=$1 version=$2
  rm -rf "$dir/src/$package"
  # Its gpgv says it has no maintainer keys to check the upload's signature
  # with; the index check above stands for that.
  (cd "$dir/src" && dpkg-source -q -x "${package}_${version#*:}.dsc" "$package" >"$dir/unpack-$package.log" 2>&1) || {
    cat "$dir/unpack-$package.log" >&2
    return 1
  }
}

# libdeflate: its library files, compiled straight (the processor-specific
# ones compile to nothing for WebAssembly; the output does not depend on them).
if [ ! -f "$deflate_stamp" ]; then
  deflate_version=$(fetch libdeflate libdeflate-dev)
  unpack libdeflate "$deflate_version"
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
xz_version=$(fetch xz-utils)
bzip2_version=$(fetch bzip2)
archive_version=$(fetch libarchive)

unpack zlib "$zlib_version"
unpack xz-utils "$xz_version"
unpack bzip2 "$bzip2_version"
unpack libarchive "$archive_version"

# zlib: its library files, compiled straight.
objects=()
for f in adler32 crc32 deflate inflate inffast inftrees trees zutil compress uncompr; do
  emcc -Os -c "$dir/src/zlib/$f.c" -o "$dir/src/zlib/$f.o"
  objects+=("$dir/src/zlib/$f.o")
done
emar rcs "$prefix/lib/libz.a" "${objects[@]}"
cp "$dir/src/zlib/zlib.h" "$dir/src/zlib/zconf.h" "$prefix/include/"

# liblzma: its own configure, for the library alone, without threads (the
# page runs one thread) and in its small form (the page's download counts
# more than the last bit of decoding speed).
(cd "$dir/src/xz-utils" && emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$dir/xz-install" \
   --enable-static --disable-shared --disable-threads --enable-small --disable-xz --disable-xzdec \
   --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls \
   CFLAGS=-Os >"$dir/configure-xz.log")
emmake make -C "$dir/src/xz-utils/src/liblzma" -j"$(nproc)" >"$dir/build-xz.log"
cp "$dir/src/xz-utils/src/liblzma/.libs/liblzma.a" "$prefix/lib/"
cp -r "$dir/src/xz-utils/src/liblzma/api/lzma.h" "$dir/src/xz-utils/src/liblzma/api/lzma" "$prefix/include/"

# libbz2: its library files, compiled straight.
objects=()
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  emcc -Os -c "$dir/src/bzip2/$f.c" -o "$dir/src/bzip2/$f.o"
  objects+=("$dir/src/bzip2/$f.o")
done
emar rcs "$prefix/lib/libbz2.a" "${objects[@]}"
cp "$dir/src/bzip2/bzlib.h" "$prefix/include/"

# libarchive: the static library only, without the programs, tests and the
# other compression libraries.
rm -rf "$dir/build-libarchive"
off=()
for o in OPENSSL LIBB2 LZ4 LZO ZSTD LIBXML2 EXPAT PCREPOSIX LIBGCC CNG TAR CPIO CAT XATTR ACL TEST \
         INSTALL; do
  off+=("-DENABLE_$o=OFF")
done
emcmake cmake -S "$dir/src/libarchive" -B "$dir/build-libarchive" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -Wno-dev -DBUILD_SHARED_LIBS=OFF "${off[@]}" -DPOSIX_REGEX_LIB=NONE -DENABLE_ZLIB=ON \
  -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DENABLE_LZMA=ON -DLIBLZMA_INCLUDE_DIR="$prefix/include" -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" \
  -DENABLE_BZip2=ON -DBZIP2_INCLUDE_DIR="$prefix/include" -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" \
  >"$dir/configure.log"
# Without them found, the page would quietly lack those formats.
for found in "HAVE_LZMA_H liblzma" "HAVE_BZLIB_H libbz2"; do
  set -- $found
  grep -q "#define $1 1" "$dir/build-libarchive/config.h" || {
    echo "web-libarchive: libarchive's configure did not find $2 in $prefix (see $dir/configure.log)" >&2
    exit 1
  }
done
cmake --build "$dir/build-libarchive" -j"$(nproc)" --target archive_static >"$dir/build.log"
cp "$dir/build-libarchive/libarchive/libarchive.a" "$prefix/lib/"
cp "$dir/src/libarchive/libarchive/archive.h" "$dir/src/libarchive/libarchive/archive_entry.h" "$prefix/include/"
echo "libarchive $archive_version, zlib $zlib_version, xz-utils $xz_version, bzip2 $bzip2_version" > "$stamp"
echo "web-libarchive: built $(cat "$stamp") into $prefix"
