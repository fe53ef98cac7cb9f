// Arbitrary bytes as an .IDF file through its reader (IDF: header, runs, font and palette at the end),
// and the document read back from the XBin it writes.
#include "fuzz/binary_art_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zl::viewer::fuzz::FuzzBinaryArt(data, size, "PIECE.IDF");
}
