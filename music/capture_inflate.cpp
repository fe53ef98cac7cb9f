// A VGZ's gzip data inflated through zlib, to a bound.
#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "music/capture.h"

namespace zl::music {

bool InflateGzip(std::span<const uint8_t> b, size_t limit, std::vector<uint8_t>& out, std::string& error) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 32) != Z_OK) {
    error = "VGZ: the decompressor could not start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(b.data());
  z.avail_in = uInt(std::min<size_t>(b.size(), UINT32_MAX));
  out.resize(std::min<size_t>(limit, std::max<size_t>(b.size() * 4, 1 << 16)));
  int rc = Z_OK;
  while (true) {
    z.next_out = out.data() + z.total_out;
    z.avail_out = uInt(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (z.avail_out == 0) {
      if (out.size() >= limit) {
        inflateEnd(&z);
        error = "VGZ inflates to more than " + std::to_string(limit >> 20) + " MiB";
        return false;
      }
      out.resize(std::min(limit, out.size() * 2));
      continue;
    }
    if (rc == Z_BUF_ERROR) break;  // input ended before the stream did
  }
  const size_t got = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    error = std::string("VGZ does not inflate: ") + (rc == Z_BUF_ERROR ? "the data ends early" : "bad data");
    return false;
  }
  out.resize(got);
  return true;
}

}  // namespace zl::music
