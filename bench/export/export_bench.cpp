// Whole-process speed of viewer --export, measured as an archivist runs it:
// one process per file, `viewer --export --full FILE OUT.png --cell-width 8`,
// summed over a corpus of art that this program writes (colour block art
// with cursor jumps and SAUCE, tall pieces, iCE pieces, NFO text) plus the
// demo pack. When a peer renderer is on the PATH (the `ansilove` command) its
// default run on the same files is timed the same way and the ratio given,
// with the PNG bytes of both; without it the figures are ours alone.
//
// Before it, the start-up floor: a C program that only writes the PNG of a
// one-row file with libpng (png_floor), against `viewer --version` and
// `viewer --export` of that file. After it: where an export's time goes
// (reading, interpreting, rendering, compressing, writing, and the process
// itself), the PNG compression levels (time and bytes, in one process), and
// batch mode on all cores over the demo pack and a generated folder of
// 10,000 files.
//
// Then the binary formats, one corpus a format (BIN, XBin, ADF, IDF,
// Tundra, made by the tests' own file writers and the XBin writer): the
// whole-process time of `viewer --export FILE OUT.png` per format, and the
// peer's on the same files when it is installed.
//
//   export_bench [--rounds N] [--keep DIR] [--summary FILE]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "art/binary_art.h"
#include "bench/common/bench_run.h"
#include "export/export.h"
#include "export/png_stream.h"
#include "files/file_system.h"
#include "output/output_folder.h"
#include "tests/art/art_files.h"

namespace fs = std::filesystem;

namespace {

using zl::bench::Clock;
using zl::bench::Format;
using zl::bench::Seconds;

// Runs a program with its output thrown away; its exit code.
int Run(const std::vector<std::string>& args) { return zl::bench::RunProgram(args).code; }

// --- The corpus --------------------------------------------------------------

std::string Sauce(const std::string& title, uint8_t flags, const std::string& font, uint16_t rows) {
  auto pad = [](std::string s, size_t n, char c) {
    s.resize(n, c);
    return s;
  };
  std::string r = "SAUCE00" + pad(title, 35, ' ') + pad("bench", 20, ' ') + pad("zephyrlancers", 20, ' ') + "19961231";
  r += std::string(4, '\0');                         // file size (not checked)
  r += char(1);                                      // character data
  r += char(1);                                      // ANSI
  r += char(80) + std::string(1, '\0');              // width
  r += char(rows & 0xFF) + std::string(1, char(rows >> 8));
  r += std::string(4, '\0');
  r += char(0);                                      // comments
  r += char(flags);
  r += pad(font, 22, '\0');
  return "\x1a" + r;
}

// Colour block art as ANSI editors save it: a colour change wherever the
// colour changes, runs of blanks skipped with cursor-forward, shades and
// half blocks, CR LF rows.
std::string BlockArt(std::mt19937& random, int rows, bool ice) {
  static const char kCodes[] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string out = "\x1b[0m";
  int fg = 7, bg = 0, bright = 0;
  const double phase = double(random() % 628) / 100.0;
  for (int r = 0; r < rows; ++r) {
    int skip = 0;
    for (int c = 0; c < 79; ++c) {
      const double v = std::sin(c / 9.0 + phase) + std::cos(r / 7.0 - phase) + double(random() % 100) / 300.0;
      if (v < -0.6) {
        ++skip;
        continue;
      }
      if (skip) {
        out += "\x1b[" + std::to_string(skip) + "C";
        skip = 0;
      }
      const int level = std::clamp(int((v + 0.6) * 3.0), 0, 7);
      const int nfg = 1 + level % 7, nbg = ice ? (level + 3) % 8 : level / 2, nbright = level > 3;
      if (nfg != fg || nbg != bg || nbright != bright) {
        out += "\x1b[" + std::string(nbright ? "1;" : "0;") + (ice && level > 5 ? "5;" : "") + "3" + kCodes[nfg] +
               ";4" + kCodes[nbg] + "m";
        fg = nfg;
        bg = nbg;
        bright = nbright;
      }
      static const char kShapes[] = {'\xb0', '\xb1', '\xb2', '\xdb', '\xdc', '\xdf', '\xdd', '\xde'};
      out += kShapes[(level + c) % 8];
    }
    out += "\r\n";
  }
  return out + "\x1b[0m";
}

std::string NfoText(std::mt19937& random, int rows) {
  static const char* kWords[] = {"release", "group", "greets", "to", "the", "scene", "ansi", "pack", "music",
                                 "courier", "members", "contact", "board", "node", "the", "of", "and", "art"};
  std::string out = "\xc9" + std::string(76, '\xcd') + "\xbb\r\n";
  for (int r = 0; r < rows; ++r) {
    std::string line = "\xba ";
    while (line.size() < 70) line += std::string(kWords[random() % 18]) + " ";
    line.resize(77, ' ');
    out += line + "\xba\r\n";
  }
  return out + "\xc8" + std::string(76, '\xcd') + "\xbc\r\n";
}

std::vector<fs::path> WriteCorpus(const fs::path& dir) {
  fs::create_directories(dir);
  std::mt19937 random(1996);
  std::vector<fs::path> files;
  auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    files.push_back(dir / name);
  };
  // 42 pieces: colour art of 25 to 400 rows with SAUCE, tall pieces, iCE
  // pieces for 8-pixel letters, NFOs; then the demo pack's art.
  for (int i = 0; i < 18; ++i) {
    const int rows = 25 + int(random() % 376);
    put("COLOR" + std::to_string(i) + ".ANS", BlockArt(random, rows, false) + Sauce("colour " + std::to_string(i), 0x04, "IBM VGA", uint16_t(rows)));
  }
  for (int i = 0; i < 6; ++i) {
    const int rows = 600 + int(random() % 900);
    put("TALL" + std::to_string(i) + ".ANS", BlockArt(random, rows, false) + Sauce("tall", 0x00, "IBM VGA", uint16_t(rows)));
  }
  for (int i = 0; i < 8; ++i) {
    const int rows = 25 + int(random() % 200);
    put("ICE" + std::to_string(i) + ".ANS", BlockArt(random, rows, true) + Sauce("ice", 0x03, "IBM VGA", uint16_t(rows)));
  }
  for (int i = 0; i < 10; ++i) put("INFO" + std::to_string(i) + ".NFO", NfoText(random, 20 + int(random() % 120)));
  for (const auto& e : fs::recursive_directory_iterator(ZL_DEMO_DIR)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".ANS" || ext == ".NFO" || ext == ".ASC" || ext == ".asc" || ext == ".nfo" || ext == ".ans")
      files.push_back(e.path());
  }
  return files;
}

// One folder a binary format, `count` pieces each, growing in rows.
std::vector<std::pair<std::string, std::vector<fs::path>>> WriteBinaryCorpus(const fs::path& dir, int count) {
  namespace t = zl::viewer::testing;
  std::vector<std::pair<std::string, std::vector<fs::path>>> formats;
  auto add = [&](const std::string& name, const std::string& ext, const std::function<t::Bytes(int)>& make) {
    formats.push_back({name, {}});
    fs::create_directories(dir / name);
    for (int i = 0; i < count; ++i) {
      const fs::path path = dir / name / ("P" + std::to_string(i) + ext);
      const t::Bytes bytes = make(40 + i * 4);
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      formats.back().second.push_back(path);
    }
  };
  add("BIN", ".bin", [](int rows) { return t::BinFile(160, rows); });
  add("XBin", ".xb", [](int rows) {
    const auto doc = zl::viewer::ReadBinaryArt(t::AdfFile(rows), "P.ADF");
    return zl::viewer::WriteXBin(*doc, doc->rows());  // compressed
  });
  add("ADF", ".adf", [](int rows) { return t::AdfFile(rows); });
  add("IDF", ".idf", [](int rows) { return t::IdfFile(80, rows); });
  add("Tundra", ".tnd", [](int rows) { return t::TundraFile(rows / 2); });
  return formats;
}

// --- Measurements --------------------------------------------------------------

struct ProcessFigures {
  double seconds = 1e100;  // best round: the sum over the corpus
  uintmax_t pngBytes = 0;
  int failures = 0;
};

ProcessFigures TimeProcesses(const std::vector<fs::path>& files, const fs::path& out, int rounds,
                             const std::function<std::vector<std::string>(const fs::path&, const fs::path&)>& command) {
  ProcessFigures best;
  for (int round = 0; round < rounds; ++round) {
    ProcessFigures f;
    const auto start = Clock::now();
    for (size_t i = 0; i < files.size(); ++i) {
      const fs::path png = out / (std::to_string(i) + ".png");
      f.failures += Run(command(files[i], png)) != 0;
    }
    f.seconds = Seconds(start);
    for (size_t i = 0; i < files.size(); ++i) {
      std::error_code ec;
      f.pngBytes += fs::file_size(out / (std::to_string(i) + ".png"), ec);
    }
    if (f.seconds < best.seconds) best = f;
  }
  return best;
}

// A PNG decoded to one palette index a pixel, with its palette.
struct Indexed {
  int width = 0, height = 0, bitDepth = 0;
  std::vector<zl::Rgb> palette;
  std::vector<uint8_t> pixels;   // one byte a pixel
  std::vector<uint8_t> packed;   // the rows as the file packs them
};

Indexed ReadIndexed(const fs::path& path) {
  Indexed out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return Indexed{};
  }
  png_init_io(png, f);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  out.width = int(png_get_image_width(png, info));
  out.height = int(png_get_image_height(png, info));
  out.bitDepth = png_get_bit_depth(png, info);
  png_colorp entries = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &entries, &count);
  for (int i = 0; i < count; ++i) out.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
  const size_t rowBytes = png_get_rowbytes(png, info);
  out.packed.resize(rowBytes * size_t(out.height));
  for (int y = 0; y < out.height; ++y) png_read_row(png, out.packed.data() + rowBytes * size_t(y), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  const int perByte = 8 / out.bitDepth;
  out.pixels.resize(size_t(out.width) * size_t(out.height));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const uint8_t byte = out.packed[rowBytes * size_t(y) + size_t(x / perByte)];
      const int shift = 8 - out.bitDepth * (x % perByte + 1);
      out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t((byte >> shift) & ((1 << out.bitDepth) - 1));
    }
  return out;
}

// Writes an indexed picture through the PNG writer: packing, filtering,
// compressing, writing.
// Written as an export writes its output: under a temporary name, renamed
// whole.
void WriteIndexed(const fs::path& path, const Indexed& p, const zl::viewer::PngCompression& compression) {
  const auto target = zl::viewer::BeginOutput(path.string());
  zl::viewer::PngStream png(target->stream(), path.string(), p.width, p.height, p.palette, compression);
  for (int y = 0; y < p.height; ++y) png.WriteRow(p.pixels.data() + size_t(y) * size_t(p.width));
  png.Finish();
  zl::viewer::CommitOutput(*target);
}

// A file drawn whole as export draws it, in the viewer's font.
zl::viewer::ExportDrawing DrawWhole(const fs::path& path) {
  auto input = zl::viewer::OpenRegularFile(path.string());
  zl::viewer::ExportDrawing drawn = zl::viewer::DrawDocument(*input, true);
  drawn.document.font = zl::viewer::FontOf(zl::viewer::ExportFont::kViewer);
  return drawn;
}

// The start-up floor and ours, on a one-row file: best and median of many
// runs, taken turn about.
void StartUp(const fs::path& dir, int runs, const zl::bench::Summary& summary) {
  const fs::path art = dir / "one-row.ans", ours = dir / "one-row.png", raw = dir / "one-row.raw";
  std::ofstream(art, std::ios::binary) << "\x1b[1;33mZephyrlancers \x1b[0;36mpresent\x1b[0m\r\n";
  if (Run({ZL_VIEWER, "--export", art.string(), ours.string()}) != 0) {
    std::printf("start-up: the export of the one-row file failed\n");
    return;
  }
  const Indexed picture = ReadIndexed(ours);
  {
    std::ofstream r(raw, std::ios::binary);
    r << picture.width << ' ' << picture.height << ' ' << picture.bitDepth << ' ' << picture.palette.size() << '\n';
    for (const auto& c : picture.palette) r << char(c.r) << char(c.g) << char(c.b);
    r.write(reinterpret_cast<const char*>(picture.packed.data()), std::streamsize(picture.packed.size()));
  }
  struct Command {
    const char* name;
    std::vector<std::string> args;
    std::vector<double> ms;
  } commands[] = {
      {"png_floor (C, libpng)", {ZL_PNG_FLOOR, raw.string(), (dir / "floor.png").string()}, {}},
      {"viewer --version", {ZL_VIEWER, "--version"}, {}},
      {"viewer --export FILE OUT.png", {ZL_VIEWER, "--export", art.string(), (dir / "export.png").string()}, {}},
  };
  for (int i = 0; i < runs; ++i) {
    for (auto& c : commands) {
      const auto start = Clock::now();
      const bool ok = Run(c.args) == 0;
      c.ms.push_back(ok ? Seconds(start) * 1e3 : 1e100);
    }
  }
  std::printf("start-up, a one-row file (%dx%d, %d bits a pixel), %d runs each, turn about:\n", picture.width,
              picture.height, picture.bitDepth, runs);
  for (auto& c : commands) {
    std::sort(c.ms.begin(), c.ms.end());
    std::printf("  %-30s best %6.2f ms   median %6.2f ms\n", c.name, c.ms.front(), c.ms[c.ms.size() / 2]);
  }
  const double overBest = commands[2].ms.front() - commands[0].ms.front();
  const double overMedian = commands[2].ms[commands[2].ms.size() / 2] - commands[0].ms[commands[0].ms.size() / 2];
  std::printf("  export over the floor: best %+.2f ms, median %+.2f ms (goal: at most 1.5 ms)\n", overBest, overMedian);
  for (int k : {0, 2})
    summary.Add(std::string("start-up: ") + commands[k].name,
                Format("%.2f ms best, %.2f ms median", commands[k].ms.front(), commands[k].ms[commands[k].ms.size() / 2]));
  summary.Add("start-up: export over the floor", Format("%+.2f ms best, %+.2f ms median", overBest, overMedian),
              "goal: at most 1.5 ms");
}

// Where the time of an export goes, in one process over the corpus: reading
// the files; interpreting them (the drawing, less the reading it does);
// rendering (the picture, less the PNG writer); compressing (the PNG writer
// on the rendered rows, less writing); writing the finished bytes; and the
// rest of a whole-process run (start and exit) from `wholeSeconds`. The
// stages are timed turn about, five rounds, and each one's best is kept, so
// that a change in the machine's load touches them alike.
void Stages(const std::vector<fs::path>& files, const fs::path& out, double wholeSeconds) {
  std::vector<uint8_t> buffer(1 << 16);
  std::vector<zl::viewer::ExportDrawing> drawn(files.size());
  zl::viewer::PictureStyle style;
  style.cellWidth = 8;
  const zl::viewer::ExportOptions options;
  auto png = [&](const std::string& prefix, size_t i) { return out / (prefix + std::to_string(i) + ".png"); };
  auto read = [&] {
    for (const auto& f : files) {
      auto input = zl::viewer::OpenRegularFile(f.string());
      while (input && input->Read(buffer.data(), buffer.size()) > 0) {
      }
    }
  };
  auto draw = [&] {
    for (size_t i = 0; i < files.size(); ++i) drawn[i] = DrawWhole(files[i]);
  };
  auto picture = [&] {
    for (size_t i = 0; i < drawn.size(); ++i)
      zl::viewer::WritePicture(png("p", i).string(), drawn[i].document, drawn[i].rows, style, options);
  };
  // The rendered rows and the finished files, once, for the later stages.
  draw();
  picture();
  std::vector<Indexed> pictures;
  std::vector<std::string> bytes;
  for (size_t i = 0; i < drawn.size(); ++i) {
    pictures.push_back(ReadIndexed(png("p", i)));
    std::ifstream in(png("p", i), std::ios::binary);
    bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto encode = [&] {
    for (size_t i = 0; i < pictures.size(); ++i) WriteIndexed(png("e", i), pictures[i], {});
  };
  auto write = [&] {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const auto target = zl::viewer::BeginOutput(png("w", i).string());
      std::fwrite(bytes[i].data(), 1, bytes[i].size(), target->stream());
      zl::viewer::CommitOutput(*target);
    }
  };
  const std::function<void()> steps[] = {read, draw, picture, encode, write};
  double best[5] = {1e100, 1e100, 1e100, 1e100, 1e100};
  for (int round = 0; round < 5; ++round) {
    for (int k = 0; k < 5; ++k) {
      const auto start = Clock::now();
      steps[k]();
      best[k] = std::min(best[k], Seconds(start));
    }
  }
  const double reading = best[0], drawing = best[1], whole = best[2], encoding = best[3], writing = best[4];
  struct Stage {
    const char* name;
    double seconds;
  } stages[] = {
      {"reading", reading},
      {"interpreting", drawing - reading},
      {"rendering", whole - encoding},
      {"compressing", encoding - writing},
      {"writing", writing},
      {"process start and exit", wholeSeconds - drawing - whole},
  };
  const double n = double(files.size());
  std::printf("\nwhere an export's time goes (--full, 8-pixel cells), per file of the corpus:\n");
  std::printf("  (each stage timed in this process, best of 5; the process's own share is the one-process-a-file\n"
              "   time above less the stages: loading the program and its libraries, first touches of memory, exit)\n");
  for (const auto& s : stages)
    std::printf("  %-24s %7.3f ms  %5.1f%%\n", s.name, s.seconds / n * 1e3, 100.0 * s.seconds / wholeSeconds);
  std::printf("  %-24s %7.3f ms\n", "whole process", wholeSeconds / n * 1e3);
}

// The compression settings of the PNG writer, over the corpus's pictures in
// one process (best of 3): zlib's stream with the writer's tuned search and
// others, and libdeflate's levels on each picture whole; bytes and time
// also as a ratio to the default.
void CompressionLevels(const std::vector<fs::path>& files, const fs::path& out) {
  std::vector<Indexed> pictures;
  for (size_t i = 0; i < files.size(); ++i) {
    const auto drawn = DrawWhole(files[i]);
    zl::viewer::PictureStyle style;
    style.cellWidth = 8;
    const fs::path png = out / ("c" + std::to_string(i) + ".png");
    zl::viewer::WritePicture(png.string(), drawn.document, drawn.rows, style, {});
    pictures.push_back(ReadIndexed(png));
  }
  std::printf("\nPNG compression (--full, 8-pixel cells, one process, best of 3):\n");
  std::printf("  %-36s %10s %12s %8s %8s\n", "setting", "ms", "bytes", "time", "bytes");
  struct Setting {
    std::string name;
    zl::viewer::PngCompression compression;
  };
  std::vector<Setting> settings;
  settings.push_back({"zlib stream 6, tuned (the default)", {}});
  for (int chain : {32, 48, 96}) {
    zl::viewer::PngCompression c;
    c.chain = chain;
    settings.push_back({"zlib stream 6, chain " + std::to_string(chain), c});
  }
  for (int level : {1, 6, 9}) {
    zl::viewer::PngCompression c;
    c.streamLevel = level;
    c.chain = 0;
    settings.push_back({"zlib stream " + std::to_string(level) + ", its own search", c});
  }
  for (int level : {1, 5, 6, 7, 8, 9}) {
    zl::viewer::PngCompression c;
    c.wholeBytes = SIZE_MAX;
    c.level = level;
    settings.push_back({"libdeflate " + std::to_string(level) + ", whole", c});
  }
  double defaultMs = 0;
  uintmax_t defaultBytes = 0;
  for (const auto& s : settings) {
    double bestMs = 1e100;
    uintmax_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
      bytes = 0;
      const auto start = Clock::now();
      for (size_t i = 0; i < pictures.size(); ++i) WriteIndexed(out / ("z" + std::to_string(i) + ".png"), pictures[i], s.compression);
      bestMs = std::min(bestMs, Seconds(start) * 1000.0);
      for (size_t i = 0; i < pictures.size(); ++i) bytes += fs::file_size(out / ("z" + std::to_string(i) + ".png"));
    }
    if (!defaultBytes) {
      defaultMs = bestMs;
      defaultBytes = bytes;
    }
    std::printf("  %-36s %10.1f %12ju %8.2f %8.3f\n", s.name.c_str(), bestMs, bytes, bestMs / defaultMs,
                double(bytes) / double(defaultBytes));
  }
}

// Batch mode's best of 3 over `inputs`, in files a second.
double Batch(const std::string& label, const std::vector<std::string>& inputs, size_t count, const fs::path& out) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  double best = 1e100;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(out);
    std::vector<std::string> args = {ZL_VIEWER, "--export"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-o", out.string(), "--full", "-j", std::to_string(cores)});
    const auto start = Clock::now();
    const int code = Run(args);
    best = std::min(best, Seconds(start));
    if (code != 0) std::printf("  (batch exit %d)\n", code);
  }
  std::printf("  %-34s %5zu files  %8.3f s  %8.1f files/s  (%u workers)\n", label.c_str(), count, best,
              double(count) / best, cores);
  return double(count) / best;
}

}  // namespace

int main(int argc, char** argv) {
  const zl::bench::Summary summary(argc, argv);
  int rounds = 3;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (a == "--keep") keep = argv[i + 1];
  }
  const fs::path work = keep.empty() ? fs::temp_directory_path() / ("zl-export-bench-" + std::to_string(::getpid()))
                                     : fs::path(keep);
  fs::remove_all(work);
  fs::create_directories(work / "start");
  StartUp(work / "start", 200, summary);
  std::printf("\n");
  const auto files = WriteCorpus(work / "corpus");
  uintmax_t inputBytes = 0;
  for (const auto& f : files) inputBytes += fs::file_size(f);
  std::printf("corpus: %zu files, %.1f KB (written to %s)\n", files.size(), double(inputBytes) / 1024.0,
              (work / "corpus").c_str());

  fs::create_directories(work / "ours");
  const auto ours = TimeProcesses(files, work / "ours", rounds, [](const fs::path& in, const fs::path& out) {
    return std::vector<std::string>{ZL_VIEWER, "--export", "--full", in.string(), out.string(), "--cell-width", "8"};
  });
  std::printf("\nviewer --export --full FILE OUT.png --cell-width 8, one process a file (best of %d):\n", rounds);
  std::printf("  %.3f s for %zu files: %.1f files/s, %.1f MB/s of PNG written (%.1f KB in all)%s\n", ours.seconds,
              files.size(), double(files.size()) / ours.seconds, double(ours.pngBytes) / 1e6 / ours.seconds,
              double(ours.pngBytes) / 1024.0, ours.failures ? "  SOME FAILED" : "");

  const double perFile = ours.seconds / double(files.size()) * 1e3;
  const std::string perFileWhat = "export per file (--full, 8-pixel cells, " + std::to_string(files.size()) + " files)";
  const std::string peer = zl::bench::FindOnPath("ansilove");
  if (peer.empty()) {
    std::printf("  (no ansilove on the PATH: %s)\n", zl::bench::kNoPeer);
    summary.Add(perFileWhat, Format("%.2f ms", perFile), zl::bench::kNoPeer);
    summary.Add("PNG bytes of the corpus", Format("%ju", ours.pngBytes), zl::bench::kNoPeer);
  } else {
    fs::create_directories(work / "peer");
    const auto theirs = TimeProcesses(files, work / "peer", rounds, [&peer](const fs::path& in, const fs::path& out) {
      return std::vector<std::string>{peer, "-o", out.string(), in.string()};
    });
    std::printf("ansilove -o OUT.png FILE (its defaults), the same files (best of %d):\n", rounds);
    std::printf("  %.3f s: %.1f files/s, %.1f KB of PNG%s\n", theirs.seconds, double(files.size()) / theirs.seconds,
                double(theirs.pngBytes) / 1024.0, theirs.failures ? "  SOME FAILED" : "");
    std::printf("ratio ours / peer: %.2f (goal: at most 0.25)\n", ours.seconds / theirs.seconds);
    std::printf("PNG bytes ours / peer: %ju / %ju = %.3f (goal: at most 1)\n", ours.pngBytes, theirs.pngBytes,
                double(ours.pngBytes) / double(theirs.pngBytes));
    summary.Add(perFileWhat, Format("%.2f ms", perFile),
                Format("peer %.2f ms; ours / peer %.2f (goal: at most 0.25)",
                       theirs.seconds / double(files.size()) * 1e3, ours.seconds / theirs.seconds));
    summary.Add("PNG bytes of the corpus", Format("%ju", ours.pngBytes),
                Format("peer %ju; ours / peer %.3f (goal: at most 1)", theirs.pngBytes,
                       double(ours.pngBytes) / double(theirs.pngBytes)));
  }

  std::printf("\nbinary formats, viewer --export FILE OUT.png, one process a file (best of %d):\n", rounds);
  int binaryFailures = 0;
  for (const auto& [name, pieces] : WriteBinaryCorpus(work / "binary", 20)) {
    fs::create_directories(work / "binary-ours" / name);
    const auto mine = TimeProcesses(pieces, work / "binary-ours" / name, rounds, [](const fs::path& in, const fs::path& out) {
      return std::vector<std::string>{ZL_VIEWER, "--export", in.string(), out.string()};
    });
    binaryFailures += mine.failures;
    std::printf("  %-7s %zu files: %.3f s%s", name.c_str(), pieces.size(), mine.seconds, mine.failures ? " SOME FAILED" : "");
    if (!peer.empty()) {
      fs::create_directories(work / "binary-peer" / name);
      const auto theirs = TimeProcesses(pieces, work / "binary-peer" / name, rounds,
                                        [&peer](const fs::path& in, const fs::path& out) {
                                          return std::vector<std::string>{peer, "-o", out.string(), in.string()};
                                        });
      std::printf("   peer %.3f s%s   ratio ours / peer %.2f (goal: at most 0.5)", theirs.seconds,
                  theirs.failures ? " SOME FAILED" : "", mine.seconds / theirs.seconds);
    }
    std::printf("\n");
  }

  fs::create_directories(work / "stages");
  Stages(files, work / "stages", ours.seconds);

  fs::create_directories(work / "levels");
  CompressionLevels(files, work / "levels");

  std::printf("\nbatch mode, all cores, --full PNG:\n");
  Batch("the demo pack", {ZL_DEMO_DIR}, [&] {
    size_t n = 0;
    for (const auto& f : files) n += f.string().rfind(ZL_DEMO_DIR, 0) == 0;
    return n;
  }(), work / "batch-demo");
  // 10,000 files: the corpus's generated pieces again and again.
  const fs::path many = work / "many";
  fs::create_directories(many);
  for (int i = 0; i < 10000; ++i) {
    const fs::path& from = files[size_t(i) % 42];
    fs::copy_file(from, many / (std::to_string(i) + from.extension().string()), fs::copy_options::overwrite_existing);
  }
  const double rate = Batch("a generated folder of 10,000 files", {many.string()}, 10000, work / "batch-many");
  summary.Add("batch rate, a generated folder of 10,000 files",
              Format("%.0f files/s", rate),
              Format("--full PNG, %u workers", std::max(1u, std::thread::hardware_concurrency())));

  if (keep.empty()) fs::remove_all(work);
  return ours.failures || binaryFailures ? 1 : 0;
}
