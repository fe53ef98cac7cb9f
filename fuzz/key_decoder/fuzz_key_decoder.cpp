// Arbitrary bytes as what a terminal sends. The bytes are decoded twice: in
// one piece, and cut into pieces at positions the input itself chooses (as
// reads from a terminal cut it). Both must give the same key presses, and
// after Flush nothing may be left pending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frontends/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece length (1 to 16 bytes).
  const size_t piece = size_t(data[0] % 16) + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  zl::KeyDecoder whole;
  std::vector<zl::TermInput> a;
  whole.Feed(bytes, a);
  whole.Flush(a);
  if (whole.Pending()) std::abort();

  zl::KeyDecoder cut;
  std::vector<zl::TermInput> b;
  for (size_t i = 0; i < bytes.size(); i += piece) cut.Feed(bytes.substr(i, piece), b);
  cut.Flush(b);
  if (cut.Pending()) std::abort();
  if (a != b) std::abort();
  return 0;
}
