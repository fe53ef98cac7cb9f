#include "export/png_encoder.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zl::viewer {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest IDAT written, and the stream's output block: most pictures
// fit in one chunk. Only the part written is ever touched.
constexpr size_t kChunkBytes = size_t{1} << 20;

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Row filter `type` (1 sub, 2 up, 3 average, 4 Paeth) of `row` over `above`,
// `bpp` bytes a pixel, into `out`.
void ApplyFilter(int type, const uint8_t* row, const uint8_t* above, size_t n, size_t bpp, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
    int predicted = 0;
    switch (type) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = Paeth(a, b, c); break;
    }
    out[i] = uint8_t(row[i] - predicted);
  }
}

// The usual measure of how well a filtered row will compress: the sum of
// its bytes taken as signed values, without sign.
uint64_t Cost(const uint8_t* p, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += uint64_t(std::abs(int(int8_t(p[i]))));
  return sum;
}

// zlib's level for the stream.
int StreamLevel(const PngCompression& c) { return std::clamp(c.streamLevel, 1, 9); }

// A raw deflate stream at the stream's level, with its search tuned.
bool OpenDeflate(z_stream& z, const PngCompression& c) {
  if (deflateInit2(&z, StreamLevel(c), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  if (c.chain > 0)
    deflateTune(&z, std::clamp(c.good, 1, 258), std::clamp(c.lazy, 1, 258), std::clamp(c.nice, 3, 258),
                std::clamp(c.chain, 1, 4096));
  return true;
}

// One segment: the rows of `input` after its first `dictionary` bytes,
// which prime the search, deflated; the last one ends the deflate data, the
// others end on a byte boundary so that the next one follows on.
std::vector<uint8_t> DeflateSegment(const std::vector<uint8_t>& input, size_t dictionary, bool last,
                                    const PngCompression& c) {
  z_stream z{};
  if (!OpenDeflate(z, c)) throw std::runtime_error("out of memory");
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};
  if (dictionary) deflateSetDictionary(&z, input.data(), uInt(dictionary));
  const size_t n = input.size() - dictionary;
  std::vector<uint8_t> out(deflateBound(&z, uLong(n)) + 64);
  z.next_in = const_cast<uint8_t*>(input.data() + dictionary);
  z.avail_in = uInt(n);
  size_t done = 0;
  for (;;) {
    z.next_out = out.data() + done;
    z.avail_out = uInt(out.size() - done);
    const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (r == Z_STREAM_ERROR) throw std::runtime_error("compression failed");
    done = out.size() - z.avail_out;
    // Ended, or flushed with output space to spare: the segment is whole.
    if (last ? r == Z_STREAM_END : z.avail_out != 0) break;
    out.resize(out.size() * 2);
  }
  out.resize(done);
  return out;
}

// The deflate window: how far back a segment's dictionary reaches.
constexpr size_t kWindowBytes = size_t{32} << 10;
static_assert(kSegmentBytes >= kWindowBytes, "a segment's dictionary comes from the segment before");

}  // namespace

struct PngEncoder::Segments {
  size_t threads = 1;
  std::vector<uint8_t> input;  // the dictionary, then the rows of the segment being filled
  size_t dictionary = 0;       // the bytes of `input` that are the dictionary
  std::deque<std::future<std::vector<uint8_t>>> pending;  // segments being compressed, in order
  size_t used = 0;  // the bytes of the output block filled
};

struct PngEncoder::Stream {
  std::unique_ptr<uint8_t[]> out;  // left uninitialised: only what is written is touched
  uint32_t adler = 1;              // Adler-32 of the filtered rows so far
};

PngEncoder::PngEncoder(std::FILE* file, int width, int height, int bitDepth, std::span<const Rgb> palette,
                       PngCompression compression)
    : file_(file), rgb_(palette.empty()), compression_(compression) {
  rowBytes_ = rgb_ ? size_t(width) * 3 : (size_t(width) * size_t(bitDepth) + 7) / 8;
  const uint64_t total = uint64_t(height) * (rowBytes_ + 1);
  whole_ = total <= compression_.wholeBytes;
  if (whole_) {
    filtered_.reserve(size_t(total));
  } else {
    filtered_.resize(rowBytes_ + 1);
    stream_ = std::make_unique<Stream>();
    stream_->out.reset(new uint8_t[kChunkBytes]);
    uint8_t* out = stream_->out.get();
    // zlib makes the raw deflate data; its zlib wrapper (the two header
    // bytes and the Adler-32 of the rows) is written here, the checksum by
    // libdeflate, several times faster than zlib's own. A 32 KiB window,
    // deflate, and the level's class; the check bits make the pair a
    // multiple of 31.
    const int level = StreamLevel(compression_);
    const int flevel = level == 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    out[0] = 0x78;
    out[1] = uint8_t(flevel << 6);
    out[1] = uint8_t(out[1] + 31 - (out[0] << 8 | out[1]) % 31);
    // A picture of one segment is that segment, compressed here; a larger
    // one is cut into segments for threads.
    segments_ = std::make_unique<Segments>();
    segments_->used = 2;
    segments_->input.reserve(size_t(std::min<uint64_t>(total, kWindowBytes + kSegmentBytes + rowBytes_ + 1)));
#ifndef __EMSCRIPTEN__  // the page has no threads
    if (total > kSegmentBytes) {
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      segments_->threads = compression_.threads > 0 ? size_t(compression_.threads) : std::min(cores, 8u);
    }
#endif
  }
  if (rgb_) {
    previous_.assign(rowBytes_, 0);
    trial_.resize(rowBytes_ * 4);
  }

  std::fwrite(kSignature, 1, sizeof kSignature, file_);
  uint8_t header[13];
  PutBe32(header, uint32_t(width));
  PutBe32(header + 4, uint32_t(height));
  header[8] = uint8_t(rgb_ ? 8 : bitDepth);
  header[9] = rgb_ ? 2 : 3;  // colour type: RGB or palette
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  Chunk("IHDR", header, sizeof header);
  if (!rgb_) {
    std::vector<uint8_t> entries;
    for (const Rgb& c : palette) entries.insert(entries.end(), {c.r, c.g, c.b});
    Chunk("PLTE", entries.data(), entries.size());
  }
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::Chunk(const char type[4], const uint8_t* data, size_t size) {
  uint8_t head[8];
  PutBe32(head, uint32_t(size));
  std::copy(type, type + 4, head + 4);
  uint32_t crc = libdeflate_crc32(0, head + 4, 4);
  if (size) crc = libdeflate_crc32(crc, data, size);
  uint8_t tail[4];
  PutBe32(tail, crc);
  std::fwrite(head, 1, 8, file_);
  if (size) std::fwrite(data, 1, size, file_);
  std::fwrite(tail, 1, 4, file_);
}

void PngEncoder::Filter(const uint8_t* row) {
  // The filter byte and the row go at the end of the whole buffer, or into
  // the one-row buffer the stream takes.
  uint8_t* out;
  if (whole_) {
    const size_t at = filtered_.size();
    filtered_.resize(at + rowBytes_ + 1);
    out = filtered_.data() + at;
  } else {
    out = filtered_.data();
  }
  if (!rgb_) {
    out[0] = 0;
    std::copy(row, row + rowBytes_, out + 1);
    return;
  }
  int best = 0;
  uint64_t bestCost = Cost(row, rowBytes_);
  for (int type = 1; type <= 4; ++type) {
    uint8_t* t = trial_.data() + size_t(type - 1) * rowBytes_;
    ApplyFilter(type, row, previous_.data(), rowBytes_, 3, t);
    const uint64_t cost = Cost(t, rowBytes_);
    if (cost < bestCost) {
      best = type;
      bestCost = cost;
    }
  }
  out[0] = uint8_t(best);
  const uint8_t* chosen = best == 0 ? row : trial_.data() + size_t(best - 1) * rowBytes_;
  std::copy(chosen, chosen + rowBytes_, out + 1);
  std::copy(row, row + rowBytes_, previous_.begin());
}

void PngEncoder::Row(const uint8_t* bytes) {
  Filter(bytes);
  if (segments_) {
    stream_->adler = libdeflate_adler32(stream_->adler, filtered_.data(), filtered_.size());
    segments_->input.insert(segments_->input.end(), filtered_.begin(), filtered_.end());
    CutSegments(false);
  }
}

// Every full segment (or, to finish, the rest, which ends the data) is
// handed to a thread, or compressed here with one thread; the next one
// keeps the last 32 KiB as its dictionary. Finished segments are written in
// order, with no more than `threads` of them under way.
void PngEncoder::CutSegments(bool finish) {
  Segments& s = *segments_;
  while (finish || s.input.size() - s.dictionary > kSegmentBytes) {
    const size_t end = finish ? s.input.size() : s.dictionary + kSegmentBytes;
    std::vector<uint8_t> segment(s.input.begin(), s.input.begin() + ptrdiff_t(end));
    const size_t dictionary = s.dictionary;
    if (!finish) {
      s.input.erase(s.input.begin(), s.input.begin() + ptrdiff_t(end - kWindowBytes));
      s.dictionary = kWindowBytes;
    }
    bool queued = false;
    if (s.threads > 1) {
      while (s.pending.size() >= s.threads) {
        WriteSegment(s.pending.front().get());
        s.pending.pop_front();
      }
      try {
        s.pending.push_back(std::async(std::launch::async, [segment = std::move(segment), dictionary, finish,
                                                            c = compression_] {
          return DeflateSegment(segment, dictionary, finish, c);
        }));
        queued = true;
      } catch (const std::system_error&) {
        // No thread to be had: this one is compressed here, after the
        // ones under way.
      }
    }
    if (!queued) {
      for (; !s.pending.empty(); s.pending.pop_front()) WriteSegment(s.pending.front().get());
      WriteSegment(DeflateSegment(segment, dictionary, finish, compression_));
    }
    if (finish) break;
  }
  if (finish)
    for (; !s.pending.empty(); s.pending.pop_front()) WriteSegment(s.pending.front().get());
}

// A compressed segment into the output block, every full block out as an
// IDAT.
void PngEncoder::WriteSegment(const std::vector<uint8_t>& deflated) {
  uint8_t* out = stream_->out.get();
  size_t& used = segments_->used;
  for (size_t at = 0; at < deflated.size();) {
    const size_t n = std::min(deflated.size() - at, kChunkBytes - used);
    std::memcpy(out + used, deflated.data() + at, n);
    used += n;
    at += n;
    if (used == kChunkBytes) {
      Chunk("IDAT", out, kChunkBytes);
      used = 0;
    }
  }
}

// The checksum ends the zlib data after the `n` bytes in the output block:
// in the last chunk, or one of its own when that is full.
void PngEncoder::EndData(size_t n) {
  uint8_t* out = stream_->out.get();
  if (kChunkBytes - n < 4) {
    Chunk("IDAT", out, n);
    n = 0;
  }
  PutBe32(out + n, stream_->adler);
  Chunk("IDAT", out, n + 4);
}

void PngEncoder::Finish() {
  if (segments_) {
    CutSegments(true);
    EndData(segments_->used);
  } else {
    libdeflate_compressor* c = libdeflate_alloc_compressor(std::clamp(compression_.level, 1, 12));
    if (!c) throw std::runtime_error("out of memory");
    // Left uninitialised: only the bytes the compressor writes are touched.
    const size_t bound = libdeflate_zlib_compress_bound(c, filtered_.size());
    const std::unique_ptr<uint8_t[]> out(new uint8_t[bound]);
    const size_t n = libdeflate_zlib_compress(c, filtered_.data(), filtered_.size(), out.get(), bound);
    libdeflate_free_compressor(c);
    if (n == 0) throw std::runtime_error("compression failed");
    for (size_t at = 0; at < n; at += kChunkBytes) Chunk("IDAT", out.get() + at, std::min(kChunkBytes, n - at));
  }
  Chunk("IEND", nullptr, 0);
}

}  // namespace zl::viewer
