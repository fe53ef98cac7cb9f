// The PNG writer: every shape of picture it writes (each palette bit depth,
// widths that end inside a byte, RGB rows with their filters, the whole and
// the streamed compression) decodes to exactly the pixels it was given.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/viewer/fakes.h"
#include "export/png_stream.h"

namespace zl::viewer {
namespace {

struct Shape {
  const char* name;
  int width, height;
  size_t colours;          // palette entries; 0 for RGB
  size_t wholeBytes;       // PngCompression::wholeBytes: small ones stream
  int expectDepth;
};

// Rows as text art has them: runs of one index, scan lines that repeat,
// and some noise; RGB rows as a thumbnail's smooth areas and edges.
std::vector<uint8_t> Pixels(const Shape& s, std::mt19937& random) {
  const int channels = s.colours ? 1 : 3;
  std::vector<uint8_t> p(size_t(s.width) * size_t(s.height) * size_t(channels));
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width * channels; ++x) {
      uint8_t v;
      if (s.colours) {
        v = (y % 16 < 8 && random() % 4 != 0) ? uint8_t((x / 8 + y / 16) % s.colours) : uint8_t(random() % s.colours);
      } else {
        // Gradients with spikes, and rows of few values, where the Paeth
        // predictor's ties decide.
        v = y % 3 ? uint8_t(x * 3 + y * 5 + (random() % 8 == 0 ? random() : 0)) : uint8_t(random() % 3);
      }
      p[size_t(y) * size_t(s.width * channels) + size_t(x)] = v;
    }
  }
  return p;
}

// The palette picture at `path` decodes to `pixels`, one index a pixel.
void ExpectPalettePixels(const std::string& path, const std::vector<Rgb>& palette,
                         const std::vector<uint8_t>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_EQ(rgb.size(), pixels.size() * 3);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  size_t differing = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    differing += Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]} != palette[pixels[i]];
  EXPECT_EQ(differing, 0u);
}

TEST(PngEncoder, EveryShapeDecodesToItsPixels) {
  const Shape shapes[] = {
      {"two colours, 1 bit, width inside a byte", 13, 5, 2, size_t{16} << 20, 1},
      {"four colours, 2 bits", 7, 3, 4, size_t{16} << 20, 2},
      {"text art, 4 bits", 640, 48, 16, size_t{16} << 20, 4},
      {"twenty colours, 8 bits", 33, 9, 20, size_t{16} << 20, 8},
      {"one row", 720, 1, 16, size_t{16} << 20, 4},
      {"RGB with filters", 17, 11, 0, size_t{16} << 20, 8},
      {"text art streamed over many blocks", 640, 900, 16, 1000, 4},
      {"RGB streamed", 160, 70, 0, 1000, 8},
  };
  testing::TempTree tree;
  std::mt19937 random(26);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    std::vector<Rgb> palette;
    for (size_t i = 0; i < s.colours; ++i) palette.push_back({uint8_t(i * 13), uint8_t(255 - i * 7), uint8_t(i * 29)});
    const auto pixels = Pixels(s, random);
    const std::string path = tree.Path("p.png");
    PngCompression compression;
    compression.wholeBytes = s.wholeBytes;
    {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      PngStream png(file, path, s.width, s.height, palette, compression);
      EXPECT_EQ(png.bitDepth(), s.expectDepth);
      const size_t stride = size_t(s.width) * (s.colours ? 1 : 3);
      for (int y = 0; y < s.height; ++y) png.WriteRow(pixels.data() + size_t(y) * stride);
      png.Finish();
      ASSERT_EQ(std::fclose(file), 0);
    }

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    ASSERT_EQ(int(image.width), s.width);
    ASSERT_EQ(int(image.height), s.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    size_t differing = 0;
    for (size_t i = 0; i < size_t(s.width) * size_t(s.height); ++i) {
      const Rgb want = s.colours ? palette[pixels[i]] : Rgb{pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]};
      differing += Rgb{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]} != want;
    }
    EXPECT_EQ(differing, 0u);
  }
}

// A stream whose compressed bytes pass the largest IDAT goes out in several
// chunks, which decode as one: noise over 256 colours does not compress.
TEST(PngEncoder, ALongStreamSpansSeveralChunks) {
  testing::TempTree tree;
  const std::string path = tree.Path("noise.png");
  const int width = 1200, height = 1000;
  std::vector<Rgb> palette;
  for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i)});
  std::mt19937 random(1);
  std::vector<uint8_t> pixels(size_t(width) * height);
  for (auto& p : pixels) p = uint8_t(random());
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    PngStream png(file, path, width, height, palette);
    for (int y = 0; y < height; ++y) png.WriteRow(pixels.data() + size_t(y) * width);
    png.Finish();
    ASSERT_EQ(std::fclose(file), 0);
  }
  const std::string bytes = testing::ReadHostFile(path);
  int chunks = 0;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const uint32_t length = uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
                            uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
    chunks += bytes.compare(at + 4, 4, "IDAT") == 0;
    at += 12 + size_t(length);
  }
  EXPECT_GE(chunks, 2);

  ExpectPalettePixels(path, palette, pixels);
}

// A picture larger than one segment is compressed in segments, by as many
// threads as asked for: the file is the same byte for byte whatever the
// count, and decodes to the pixels. The shapes cut segments inside a row,
// and end with a segment exactly full.
TEST(PngEncoder, SegmentsGiveTheSameBytesWhateverTheThreads) {
  const Shape shapes[] = {
      {"text art over ten segments", 640, 4000, 16, 0, 4},
      {"four segments, the last exactly full", 511, 1024, 20, 0, 8},
  };
  testing::TempTree tree;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    std::mt19937 random(7);
    std::vector<Rgb> palette;
    for (size_t i = 0; i < s.colours; ++i) palette.push_back({uint8_t(i * 11), uint8_t(i * 5), uint8_t(255 - i)});
    const auto pixels = Pixels(s, random);
    std::string first;
    for (int threads : {1, 2, 4}) {
      SCOPED_TRACE(threads);
      const std::string path = tree.Path("t" + std::to_string(threads) + ".png");
      PngCompression compression;
      compression.threads = threads;
      {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        PngStream png(file, path, s.width, s.height, palette, compression);
        ASSERT_EQ(png.bitDepth(), s.expectDepth);
        for (int y = 0; y < s.height; ++y) png.WriteRow(pixels.data() + size_t(y) * size_t(s.width));
        png.Finish();
        ASSERT_EQ(std::fclose(file), 0);
      }
      const std::string bytes = testing::ReadHostFile(path);
      if (first.empty()) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << "the bytes differ from one thread's";
        continue;
      }
      ExpectPalettePixels(path, palette, pixels);
    }
  }
}

}  // namespace
}  // namespace zl::viewer
