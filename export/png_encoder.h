// The bytes of a PNG file, made as the rows come: the header and palette,
// the rows filtered and compressed into IDAT chunks, the end.
//
// By default every picture goes through zlib in segments as its rows come,
// so that memory stays bounded whatever the height, with zlib's search tuned for text art:
// most scan lines repeat one or two lines above (shades, blocks, blank
// cells), 320 bytes back, while the same few bytes recur all along a row. A
// hash chain long enough to reach a line or two back finds those copies; a
// level's own chain is either too short for them (levels below 6) or
// searches much longer than they need (6 and up). Measured on real and
// generated art against libdeflate's whole-buffer levels, this gave the
// smallest files for the time. zlib writes raw deflate data; the zlib
// wrapper around it, and its Adler-32 (by libdeflate's much faster one),
// are written here.
//
// A picture whose filtered rows outgrow one segment (kSegmentBytes) is cut
// into segments of that many bytes, each compressed on its own, primed with
// the 32 KiB before it as its dictionary and ended on a byte boundary (a
// sync flush) but the last, so that the pieces join into one deflate
// stream. A few threads compress the segments while the rows keep coming;
// as the cuts depend on the bytes alone, the file is the same whatever the
// number of threads. A smaller picture is the one segment, compressed when
// it is whole. A picture whose filtered rows fit in
// PngCompression::wholeBytes (none by default) is compressed in one piece
// with libdeflate instead.
//
// Row filters: palette rows (text art: runs of the same index, scan lines
// repeating) are written unfiltered, which measured smallest against every
// other filter; RGB rows (thumbnails) take, row by row, the filter whose
// output has the least sum of absolute byte values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "render/text_rows.h"

namespace zl::viewer {

struct PngCompression {
  int level = 6;          // libdeflate's level, 1 to 12, for a picture compressed whole
  size_t wholeBytes = 0;  // the largest picture (filtered rows) compressed whole; larger ones stream
  int streamLevel = 6;    // zlib's level for the stream
  // zlib's search for the stream (deflateTune): a match this long shortens
  // the lazy search; no lazy search past this length; a match this long
  // ends the search; the longest hash chain followed. chain 0 keeps the
  // level's own.
  int good = 4, lazy = 8, nice = 258, chain = 64;
  // The threads compressing the segments of a large picture: 0 takes the
  // machine's cores, at most 8; 1 compresses them on the caller's thread.
  // The bytes are the same whatever the count.
  int threads = 0;
};

// The filtered bytes of rows in one segment of a large picture.
inline constexpr size_t kSegmentBytes = size_t{128} << 10;

class PngEncoder {
 public:
  // Writes the header to `file` for a `width` x `height` image of `bitDepth`
  // bits a pixel: with a palette (1 to 256 entries) rows are packed palette
  // indices, without one 8-bit R, G, B. Throws std::runtime_error when the
  // compressor cannot be set up.
  PngEncoder(std::FILE* file, int width, int height, int bitDepth, std::span<const Rgb> palette,
             PngCompression compression);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // The next row, from the top: rowBytes() bytes.
  void Row(const uint8_t* bytes);
  // Compresses what is left and writes the end; write errors show on the
  // file (ferror) as for any stdio output.
  void Finish();

  size_t rowBytes() const { return rowBytes_; }

 private:
  struct Stream;
  struct Segments;

  void Chunk(const char type[4], const uint8_t* data, size_t size);
  void Filter(const uint8_t* row);
  void CutSegments(bool finish);
  void WriteSegment(const std::vector<uint8_t>& deflated);
  void EndData(size_t n);

  std::FILE* file_;
  size_t rowBytes_;
  bool rgb_;
  PngCompression compression_;
  bool whole_;
  std::vector<uint8_t> filtered_;  // whole: every filtered row; in segments: the current one
  std::vector<uint8_t> previous_;  // the row before (RGB filters)
  std::vector<uint8_t> trial_;     // RGB: the filters tried on a row
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<Segments> segments_;  // the picture streamed, in segments
};

}  // namespace zl::viewer
