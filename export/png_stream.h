// A PNG file written one row at a time, in memory bounded whatever the
// height (see PngEncoder): a palette image of 1, 2, 4 or 8 bits a pixel, or
// an 8-bit RGB image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/text_rows.h"
#include "export/png_encoder.h"

namespace zl::viewer {

// The bits a pixel of a palette image with `colours` entries needs.
int PaletteBitDepth(size_t colours);

class PngStream {
 public:
  // Writes a `width` x `height` image to `file` (which the caller opened
  // and closes; `path` names it in messages): with a palette (at most 256
  // entries) rows are palette indices, one byte a pixel, packed here to the
  // smallest bit depth that holds them; without one rows are R, G, B bytes.
  // Throws std::runtime_error naming the path and the reason.
  PngStream(std::FILE* file, const std::string& path, int width, int height, std::span<const Rgb> palette,
            PngCompression compression = {});
  ~PngStream();
  PngStream(const PngStream&) = delete;
  PngStream& operator=(const PngStream&) = delete;

  // The next row, from the top.
  void WriteRow(const uint8_t* pixels);
  // Writes the end of the image and flushes the file.
  void Finish();

  int bitDepth() const { return bitDepth_; }

 private:
  void Open(int height, std::span<const Rgb> palette, PngCompression compression);
  [[noreturn]] void Fail(const std::string& reason);

  std::string path_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<PngEncoder> encoder_;
  int width_;
  int bitDepth_ = 8;
  bool palette_ = false;
  std::vector<uint8_t> packed_;
};

}  // namespace zl::viewer
