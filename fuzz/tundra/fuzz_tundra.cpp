// Arbitrary bytes as an .TND file through its reader (Tundra: position and colour commands in 24-bit colours),
// and the document read back from the XBin it writes.
#include "fuzz/binary_art_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zl::viewer::fuzz::FuzzBinaryArt(data, size, "PIECE.TND");
}
