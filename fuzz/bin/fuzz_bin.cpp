// Arbitrary bytes as an .BIN file through its reader (BIN: character/attribute pairs at the SAUCE record's width),
// and the document read back from the XBin it writes.
#include "fuzz/binary_art_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zl::viewer::fuzz::FuzzBinaryArt(data, size, "PIECE.BIN");
}
