#include "export/png_stream.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zl::viewer {
namespace {

// libpng reports an error by calling this and never returns from it: the
// message is kept and control goes back to the setjmp of the call that
// failed.
void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message ? message : "libpng error";
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// One row through libpng; false when libpng reported an error. Nothing here
// lives across the longjmp.
bool WriteRowGuarded(png_structp png, png_const_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

// Packs one byte a pixel into `Bits` bits a pixel, leftmost pixel in the
// highest bits of each byte.
template <int Bits>
void Pack(const uint8_t* pixels, int width, uint8_t* out) {
  constexpr int kPerByte = 8 / Bits;
  const int whole = width / kPerByte;
  for (int i = 0; i < whole; ++i, pixels += kPerByte) {
    uint8_t v = 0;
    for (int k = 0; k < kPerByte; ++k) v = uint8_t(v << Bits | pixels[k]);
    out[i] = v;
  }
  if (const int rest = width % kPerByte) {
    uint8_t v = 0;
    for (int k = 0; k < rest; ++k) v = uint8_t(v << Bits | pixels[k]);
    out[whole] = uint8_t(v << (Bits * (kPerByte - rest)));
  }
}

}  // namespace

int PaletteBitDepth(size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

PngStream::PngStream(std::FILE* file, const std::string& path, int width, int height, std::span<const Rgb> palette,
                     PngCompression compression)
    : path_(path), file_(file), width_(width), palette_(!palette.empty()) {
  try {
    Open(height, palette, compression);
  } catch (...) {
    Close();
    throw;
  }
}

void PngStream::Open(int height, std::span<const Rgb> palette, PngCompression compression) {
  const int width = width_;
  if (palette.size() > 256 || width <= 0 || height <= 0) throw std::invalid_argument("PngStream: bad image shape");
  bitDepth_ = palette_ ? PaletteBitDepth(palette.size()) : 8;
  png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, OnError, OnWarning);
  info_ = png_ ? png_create_info_struct(png_) : nullptr;
  if (!info_) Fail("out of memory");
  packed_.resize(palette_ ? (size_t(width) * size_t(bitDepth_) + 7) / 8 : 0);

  std::vector<png_color> entries;
  for (const Rgb& c : palette) entries.push_back({c.r, c.g, c.b});
  // Nothing with a destructor is created between the setjmp and the end of
  // the libpng calls it guards.
  if (setjmp(png_jmpbuf(png_))) Fail(error_);
  png_init_io(png_, file_);
  // libpng refuses images over a million lines unless told; a whole-file
  // page of 100000 rows is 1.6 million, more when scaled.
  png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png_, info_, png_uint_32(width), png_uint_32(height), bitDepth_,
               palette_ ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette_) png_set_PLTE(png_, info_, entries.data(), int(entries.size()));
  // Palette images compress best unfiltered; RGB (thumbnails) with the
  // adaptive filters.
  const int paletteFilter = compression.filter == 1 ? PNG_FILTER_SUB : compression.filter == 2 ? PNG_FILTER_UP
                                                                                              : PNG_FILTER_NONE;
  png_set_filter(png_, 0, palette_ ? paletteFilter : PNG_ALL_FILTERS);
  png_set_compression_level(png_, compression.level);
  png_set_compression_strategy(png_, compression.strategy);
  png_set_compression_buffer_size(png_, 1 << 16);
  png_write_info(png_, info_);
}

PngStream::~PngStream() { Close(); }

void PngStream::Close() {
  if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
  png_ = nullptr;
  info_ = nullptr;
}

void PngStream::Fail(const std::string& reason) {
  const std::string message = "cannot write " + path_ + ": " + reason;
  throw std::runtime_error(message);
}

void PngStream::WriteRow(const uint8_t* pixels) {
  const uint8_t* row = pixels;
  if (palette_ && bitDepth_ < 8) {
    if (bitDepth_ == 1) Pack<1>(pixels, width_, packed_.data());
    else if (bitDepth_ == 2) Pack<2>(pixels, width_, packed_.data());
    else Pack<4>(pixels, width_, packed_.data());
    row = packed_.data();
  }
  if (!WriteRowGuarded(png_, row)) Fail(error_);
}

void PngStream::Finish() {
  if (setjmp(png_jmpbuf(png_))) Fail(error_);
  png_write_end(png_, nullptr);
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail(errno ? std::strerror(errno) : "a write failed");
}

}  // namespace zl::viewer
