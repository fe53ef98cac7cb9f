// The bytes of a PNG file, made as the rows come: the header and palette,
// the rows filtered and compressed into IDAT chunks, the end.
//
// A picture whose filtered rows fit in PngCompression::wholeBytes is
// compressed in one piece with libdeflate when it is finished, which gives
// smaller files in less time than a stream compressor; a larger one streams
// through zlib, so that memory stays bounded whatever the height.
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
  int level = 6;                         // libdeflate's level, 1 to 12
  size_t wholeBytes = size_t{16} << 20;  // the largest picture (filtered rows) compressed in one piece
  int streamLevel = 6;                   // zlib's level for larger pictures
};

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

  void Chunk(const char type[4], const uint8_t* data, size_t size);
  void Filter(const uint8_t* row);
  void Compress(bool finish);

  std::FILE* file_;
  size_t rowBytes_;
  bool rgb_;
  PngCompression compression_;
  bool whole_;
  std::vector<uint8_t> filtered_;  // whole: every filtered row; streaming: the current one
  std::vector<uint8_t> previous_;  // the row before (RGB filters)
  std::vector<uint8_t> trial_;     // RGB: the filters tried on a row
  std::unique_ptr<Stream> stream_;
};

}  // namespace zl::viewer
