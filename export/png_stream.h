// A PNG file written one row at a time, so a picture of any height needs
// only one row in memory: a palette image of 1, 2, 4 or 8 bits a pixel, or
// an 8-bit RGB image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "render/text_rows.h"

struct png_struct_def;
struct png_info_def;

namespace zl::viewer {

// The zlib settings of the picture data (zlib's level 0 to 9 and its
// strategy numbers: 0 default, 1 filtered, 2 Huffman only, 3 run-length).
struct PngCompression {
  int level = 1;
  int strategy = 0;
  int filter = 0;  // the PNG row filter of palette images: 0 none, 1 sub, 2 up
};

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
  void Close();
  [[noreturn]] void Fail(const std::string& reason);

  std::string path_;
  std::FILE* file_ = nullptr;
  png_struct_def* png_ = nullptr;
  png_info_def* info_ = nullptr;
  int width_;
  int bitDepth_ = 8;
  bool palette_ = false;
  std::vector<uint8_t> packed_;
  std::string error_;  // libpng's message for the last error
};

}  // namespace zl::viewer
