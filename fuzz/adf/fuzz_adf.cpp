// Arbitrary bytes as an .ADF file through its reader (ADF: palette, font, 80-column cells),
// and the document read back from the XBin it writes.
#include "fuzz/binary_art_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zl::viewer::fuzz::FuzzBinaryArt(data, size, "PIECE.ADF");
}
