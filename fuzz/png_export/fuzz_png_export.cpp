// Arbitrary bytes drawn as export draws a file and written as a PNG, with
// the picture's options (cell width, iCE colours, the 4:3 stretch, the
// font, a scale or a thumbnail, the whole-file page, the compression
// settings) taken from the first four bytes. The file is read back with libpng: it
// must decode whole, at the size the options give.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/bytes_file.h"
#include "export/export.h"

namespace {

int CellHeight(zl::viewer::ExportFont font) {
  switch (font) {
    case zl::viewer::ExportFont::kForm: return 14;
    case zl::viewer::ExportFont::kSmall: return 8;
    default: return 16;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zl::viewer;
  if (size < 4 || size > 16384) return 0;
  const uint8_t a = data[0], b = data[1], c = data[2], d = data[3];
  ExportOptions options;
  options.full = a & 1;
  options.cellWidth = (a & 2) ? 8 : 9;
  options.ice = a & 4;
  options.aspect = a & 8;
  options.font = ExportFont((a >> 4) & 3);
  const bool thumb = a & 0x40;
  // The compressor: (odd c) the zlib stream at its level, with the tuned
  // search or the level's own, or libdeflate's level on the picture whole.
  if (c & 1) {
    options.compression.streamLevel = 1 + (c >> 2) % 9;
    if (c & 2) options.compression.chain = 0;
  } else {
    options.compression.wholeBytes = SIZE_MAX;
    options.compression.level = 1 + b % 12;
  }
  zl::fuzz::BytesFile file(data + 4, size - 4);
  ExportDrawing drawn = DrawDocument(file, options.full);
  const int64_t rows = std::max<int64_t>(drawn.rows, 1);
  // Scaled only while the picture stays small enough to write quickly.
  if (thumb) options.thumbWidth = 1 + d % 720;
  else if (rows <= 60) options.scale = 1 + d % 4;
  const PictureStyle style = ResolveStyle(options, nullptr);
  drawn.document.font = FontOf(style.font);

  char* bytes = nullptr;
  size_t length = 0;
  std::FILE* out = ::open_memstream(&bytes, &length);
  if (!out) abort();
  WritePicture(out, "fuzz.png", drawn.document, drawn.rows, style, options);
  std::fclose(out);

  const int64_t width = int64_t(80) * style.cellWidth;
  const int64_t lines = rows * CellHeight(style.font);
  const int64_t stretched = style.aspect ? std::max<int64_t>(1, (lines * width * 3 + 800) / 1600) : lines;
  int64_t wantWidth = width * options.scale, wantHeight = stretched * options.scale;
  if (options.thumbWidth) {
    wantWidth = std::min<int64_t>(*options.thumbWidth, width);
    wantHeight = std::max<int64_t>(1, (stretched * wantWidth + width / 2) / width);
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, length)) abort();
  if (image.width != png_uint_32(wantWidth) || image.height != png_uint_32(wantHeight)) abort();
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) abort();
  std::free(bytes);
  return 0;
}
