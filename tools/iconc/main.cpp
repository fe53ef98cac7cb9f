// iconc IN.ans COLUMNS ROWS OUTDIR NAME SIZE...: renders icon art into the
// hicolor theme's layout, OUTDIR/SIZExSIZE/apps/NAME.png for every SIZE.
//
// The art is drawn as the viewer draws a file and rendered with the viewer's
// font in 8-pixel cells; its top left COLUMNS x ROWS cells are the picture
// (square when COLUMNS is twice ROWS). Black that reaches the picture's edge
// becomes transparent, black enclosed by the art stays. Each size is an
// area-weighted average of the picture's pixels (alpha-weighted, so
// transparent pixels give no colour to their neighbours): a true box filter
// for smaller sizes, whole-pixel copies for multiples.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/common/script_player.h"
#include "render/frame.h"
#include "export/export.h"

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

int Number(const char* s, int lo, int hi, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (*s == '\0' || *end != '\0' || v < lo || v > hi) {
    std::fprintf(stderr, "iconc: %s must be a whole number from %d to %d, not '%s'\n", what, lo, hi, s);
    std::exit(2);
  }
  return int(v);
}

// The top left w x h pixels of `frame`, with edge-connected black cleared to
// transparent.
zl::Frame Picture(const zl::Frame& frame, int w, int h) {
  zl::Frame p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) p.rgba[(size_t(y) * w + x) * 4 + c] = frame.rgba[(size_t(y) * frame.width + x) * 4 + c];
  auto black = [&](int x, int y) {
    const uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
    return q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] != 0;
  };
  std::vector<std::pair<int, int>> todo;
  for (int x = 0; x < w; ++x) todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
  for (int y = 0; y < h; ++y) todo.insert(todo.end(), {{0, y}, {w - 1, y}});
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h || !black(x, y)) continue;
    p.rgba[(size_t(y) * w + x) * 4 + 3] = 0;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  return p;
}

// `src` resampled to size x size: each output pixel the average of the
// source area it covers, weighted by coverage and alpha.
zl::Frame Scale(const zl::Frame& src, int size) {
  zl::Frame out;
  out.width = out.height = size;
  out.rgba.resize(size_t(size) * size * 4);
  const double sx = double(src.width) / size, sy = double(src.height) / size;
  for (int oy = 0; oy < size; ++oy) {
    const double y0 = oy * sy, y1 = (oy + 1) * sy;
    for (int ox = 0; ox < size; ++ox) {
      const double x0 = ox * sx, x1 = (ox + 1) * sx;
      double sum[4] = {0, 0, 0, 0}, area = 0;
      for (int y = int(y0); y < std::min(src.height, int(std::ceil(y1))); ++y) {
        const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
        for (int x = int(x0); x < std::min(src.width, int(std::ceil(x1))); ++x) {
          const double wgt = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
          const uint8_t* q = &src.rgba[(size_t(y) * src.width + x) * 4];
          const double a = q[3] / 255.0;
          for (int c = 0; c < 3; ++c) sum[c] += wgt * a * q[c];
          sum[3] += wgt * a;
          area += wgt;
        }
      }
      uint8_t* o = &out.rgba[(size_t(oy) * size + ox) * 4];
      for (int c = 0; c < 3; ++c) o[c] = sum[3] > 0 ? uint8_t(std::lround(sum[c] / sum[3])) : 0;
      o[3] = uint8_t(std::lround(255.0 * sum[3] / area));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fputs("usage: iconc IN.ans COLUMNS ROWS OUTDIR NAME SIZE...\n", stderr);
    return 2;
  }
  const std::string in = argv[1];
  const int columns = Number(argv[2], 1, 80, "COLUMNS");
  const int rows = Number(argv[3], 1, 205, "ROWS");
  const std::filesystem::path outDir = argv[4];
  const std::string name = argv[5];

  std::string error;
  const auto drawn = zl::viewer::DrawForExport(in, error);
  if (!drawn) {
    std::fprintf(stderr, "iconc: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  const zl::Frame frame = zl::viewer::RenderPage(drawn->page, rows, kCellWidth);
  const zl::Frame picture = Picture(frame, columns * kCellWidth, rows * kCellHeight);
  try {
    for (int i = 6; i < argc; ++i) {
      const int size = Number(argv[i], 1, 1024, "SIZE");
      const auto dir = outDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
      std::filesystem::create_directories(dir);
      zl::WritePngFile(dir / (name + ".png"), Scale(picture, size));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "iconc: %s\n", e.what());
    return 1;
  }
  return 0;
}
