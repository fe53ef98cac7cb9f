// Arbitrary bytes as an .XB file through its reader (XBin: header, palette, font (256 or 512 glyphs), compressed runs),
// and the document read back from the XBin it writes.
#include "fuzz/binary_art_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zl::viewer::fuzz::FuzzBinaryArt(data, size, "PIECE.XB");
}
