/*
 * Packs rows of palette indices to the image's bit depth and hands them, or RGB rows unchanged, to
 * a PngEncoder that writes the file. The bit depth is fixed at construction from the palette size;
 * WriteRow then takes the rows from the top, and Finish follows the last one. Runtime errors from
 * the encoder and errors on the file both leave through Fail, which adds the path.
 */
#include "export/png_stream.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zl::viewer {
namespace {

// Packs one byte a pixel into `Bits` bits a pixel, leftmost pixel in the
// highest bits of each byte.
template <int Bits>
void Pack(const uint8_t* pixels, int width, uint8_t* out) {
  constexpr int kPerByte = 8 / Bits;
  const int whole = width / kPerByte;
  for (int i = 0; i < whole; ++i, pixels += kPerByte) {
    uint8_t v = 0;
    // Indices are not masked: one of 1 << Bits or more would spill into the pixels on its left.
    for (int k = 0; k < kPerByte; ++k) v = uint8_t(v << Bits | pixels[k]);
    out[i] = v;
  }
  if (const int rest = width % kPerByte) {
    uint8_t v = 0;
    for (int k = 0; k < rest; ++k) v = uint8_t(v << Bits | pixels[k]);
    // Moves the last pixels to the high bits, zeros below: 10 pixels at 2 bits leave 2, shifted by
    // 4.
    out[whole] = uint8_t(v << (Bits * (kPerByte - rest)));
  }
}

}  // namespace

int PaletteBitDepth(size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  // PNG has no 3-bit depth, so 5 colours already take 4.
  if (colours <= 16) return 4;
  return 8;
}

PngStream::PngStream(std::FILE* file, const std::string& path, int width, int height, std::span<const Rgb> palette,
                     PngCompression compression)
    : path_(path), file_(file), width_(width), palette_(!palette.empty()) {
  Open(height, palette, compression);
}

void PngStream::Open(int height, std::span<const Rgb> palette, PngCompression compression) {
  const int width = width_;
  if (palette.size() > 256 || width <= 0 || height <= 0) throw std::invalid_argument("PngStream: bad image shape");
  bitDepth_ = palette_ ? PaletteBitDepth(palette.size()) : 8;
  // Rounded up for a part-filled last byte: 10 pixels at 2 bits need 3 bytes.
  packed_.resize(palette_ ? (size_t(width) * size_t(bitDepth_) + 7) / 8 : 0);
  try {
    encoder_ = std::make_unique<PngEncoder>(file_, width, height, bitDepth_, palette, compression);
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

PngStream::~PngStream() = default;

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
  // A write that failed (a full disk) ends the picture at once.
  if (std::ferror(file_)) Fail(errno ? std::strerror(errno) : "a write failed");
  try {
    encoder_->Row(row);
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

void PngStream::Finish() {
  try {
    encoder_->Finish();
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
  // Cleared so that an older error number is not reported as the reason for this failure.
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) Fail(errno ? std::strerror(errno) : "a write failed");
}

}  // namespace zl::viewer
