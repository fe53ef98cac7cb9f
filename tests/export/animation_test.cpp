// Animated export decoded back with the formats' own libraries: the blink
// phases and their delays, a drawing at a modem's speed against the still
// export, a redrawing file's screens against the interpreter's page, the
// bounds, and the failures that leave no file behind.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/demux.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/export/export_run.h"
#include "tests/viewer/fakes.h"
#include "export/animation.h"
#include "export/batch.h"
#include "export/export.h"
#include "viewer/viewer.h"

namespace zl::viewer {
namespace {

using testing::MemoryFile;
using testing::TempTree;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  friend bool operator==(const Picture&, const Picture&) = default;
};

struct Decoded {
  int width = 0, height = 0;
  std::vector<Picture> frames;
  std::vector<int> endMs;  // when each frame ends, from the start
};

std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Decoded DecodeWebp(const std::string& path) {
  Decoded d;
  const std::vector<uint8_t> bytes = Bytes(path);
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    ADD_FAILURE() << "not a WebP file: " << path;
    return d;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  d.width = int(info.canvas_width);
  d.height = int(info.canvas_height);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
    d.frames.push_back({d.width, d.height, std::vector<uint8_t>(rgba, rgba + size_t(d.width) * size_t(d.height) * 4)});
    d.endMs.push_back(timestamp);
  }
  WebPAnimDecoderDelete(decoder);
  return d;
}

Decoded DecodeGif(const std::string& path) {
  Decoded d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "not a GIF file: " << path;
    if (gif) DGifCloseFile(gif, &error);
    return d;
  }
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  Picture canvas{d.width, d.height, std::vector<uint8_t>(size_t(d.width) * size_t(d.height) * 4, 0)};
  int at = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& r = image.ImageDesc;
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * r.Width + x]];
        uint8_t* p = canvas.rgba.data() + (size_t(r.Top + y) * size_t(d.width) + size_t(r.Left + x)) * 4;
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    at += control.DelayTime * 10;
    d.frames.push_back(canvas);
    d.endMs.push_back(at);
  }
  DGifCloseFile(gif, &error);
  return d;
}

Decoded DecodeAnimation(const std::string& path) {
  return path.ends_with(".gif") ? DecodeGif(path) : DecodeWebp(path);
}

Picture DecodePng(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path;
    return p;
  }
  image.format = PNG_FORMAT_RGBA;
  p.width = int(image.width);
  p.height = int(image.height);
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr);
  return p;
}

// Rows [first, first + count) of a picture `rowHeight` lines a row.
Picture Rows(const Picture& p, int first, int count, int rowHeight = 16) {
  Picture out{p.width, count * rowHeight, {}};
  const size_t line = size_t(p.width) * 4;
  out.rgba.assign(p.rgba.begin() + ptrdiff_t(size_t(first * rowHeight) * line),
                  p.rgba.begin() + ptrdiff_t(size_t((first + count) * rowHeight) * line));
  return out;
}

struct Exported : testing::ExportRun {
  Decoded Animation(const std::string& out) { return DecodeAnimation(tree.Path(out)); }
  Picture Still(const ExportOptions& options = {}) {
    auto fs = PosixFileSystem::FromHost();
    std::ostringstream ignored;
    EXPECT_EQ(ExportFile(*fs, tree.Path("in.ans"), tree.Path("still.png"), ExportFormat::kPng, options, ignored), 0);
    return DecodePng(tree.Path("still.png"));
  }
};

const char* const kFormats[] = {"out.webp", "out.gif"};

TEST(ExportAnimation, BlinkingCellsLoopThroughTwoPhasesAtTheBlinkRate) {
  // Blinking red on blue, then plain text, two rows.
  const std::string art = "\x1b[0;5;31;44mBLINK\x1b[0m steady\r\nsecond row\r\n";
  for (const char* out : kFormats) {
    Exported e;
    ASSERT_EQ(e.Run(art, out), 0) << e.err.str();
    const Decoded d = e.Animation(out);
    ASSERT_EQ(d.frames.size(), 2u) << out;
    // 16 frames of 70.086 Hz each: 228 ms (23 hundredths in a GIF).
    const int half = std::string(out).ends_with(".gif") ? 230 : 228;
    EXPECT_EQ(d.endMs[0], half) << out;
    EXPECT_NEAR(d.endMs[1], 2 * half, 1) << out;
    // The shown phase is the still export; the hidden one differs from it
    // only inside the five blinking cells, which show their blue background.
    const Picture still = e.Still();
    EXPECT_EQ(d.frames[0], still) << out;
    const Picture& hidden = d.frames[1];
    ASSERT_EQ(hidden.width, still.width);
    for (int y = 0; y < hidden.height; ++y)
      for (int x = 0; x < hidden.width; ++x) {
        const uint8_t* h = hidden.rgba.data() + (size_t(y) * size_t(hidden.width) + size_t(x)) * 4;
        const uint8_t* s = still.rgba.data() + (size_t(y) * size_t(still.width) + size_t(x)) * 4;
        if (y < 16 && x < 5 * 9) {
          ASSERT_EQ(h[0] << 16 | h[1] << 8 | h[2], 0x0000AA) << x << "," << y;
        } else {
          ASSERT_TRUE(std::equal(h, h + 4, s)) << x << "," << y;
        }
      }
  }
  // iCE colours: bit 7 is a bright background, nothing blinks.
  Exported ice;
  ExportOptions options;
  options.ice = true;
  ASSERT_EQ(ice.Run(art, "ice.webp", options), 0);
  EXPECT_EQ(ice.Animation("ice.webp").frames.size(), 1u);
}

// `lines` rows of ten bytes each, no two alike: eight letters and CR LF.
std::string Lines(int lines) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += std::string(7, char('A' + i % 26)) + char('a' + i / 26) + "\r\n";
  return s;
}

TEST(ExportAnimation, DrawingAtABaudRateShowsEachLineAsItArrivesThenHolds) {
  for (const char* out : kFormats) {
    Exported e;
    ExportOptions options;
    options.baud = 300;  // 30 bytes a second: a line every third of a second
    ASSERT_EQ(e.Run(Lines(10), out, options), 0) << e.err.str();
    const Decoded d = e.Animation(out);
    // One state a line; the last is held for the default 3 seconds.
    ASSERT_EQ(d.frames.size(), 10u) << out;
    EXPECT_EQ(d.frames.back(), e.Still()) << out;
    EXPECT_NEAR(d.endMs[8], 3000, 30) << out;  // the tenth line's bytes are in at 100 / 30 s
    EXPECT_NEAR(d.endMs.back() - d.endMs[8], 3000 + 333, 30) << out;
  }
  // Taller than the screen: the view follows the drawing, and the last
  // frame is the screen the viewer leaves on view, the last 25 rows.
  Exported tall;
  ExportOptions options;
  options.baud = 115200;
  options.holdSeconds = 0.5;
  ASSERT_EQ(tall.Run(Lines(40), "tall.webp", options), 0) << tall.err.str();
  const Decoded d = tall.Animation("tall.webp");
  ASSERT_GT(d.frames.size(), 2u);
  EXPECT_EQ(d.height, 400);
  const Picture still = tall.Still();
  EXPECT_EQ(d.frames.back(), Rows(still, 15, 25));
  // The first line comes in alone, at the top of the screen.
  EXPECT_EQ(Rows(d.frames.front(), 0, 1), Rows(still, 0, 1));
  // Once the view moves it keeps the row being drawn (the cursor's, still
  // empty) at the bottom of the screen, the rows drawn above it.
  const Picture blankRow{still.width, 16, std::vector<uint8_t>(size_t(still.width) * 16 * 4, 0)};
  int moved = 0;
  for (size_t j = 0; j + 1 < d.frames.size(); ++j) {
    const Picture& f = d.frames[j];
    if (Rows(f, 0, 1) == Rows(still, 0, 1)) continue;
    ++moved;
    bool found = false;
    for (int top = 1; top <= 16 && !found; ++top) found = Rows(f, 0, 24) == Rows(still, top, 24);
    EXPECT_TRUE(found) << "frame " << j;
    Picture bottom = Rows(f, 24, 1);
    for (size_t i = 3; i < bottom.rgba.size(); i += 4) bottom.rgba[i] = 0;  // black, opaque or not
    EXPECT_EQ(bottom, blankRow) << "frame " << j;
  }
  EXPECT_GT(moved, 0);
  EXPECT_NEAR(d.endMs.back(), 400 * 10 * 1000 / 115200 + 500, 30);
}

// A host on which the viewer draws at a speed: each retrace wait is the
// next display frame of virtual time, where the screen (the page from the
// display start) is taken down when it changed; no keys come, and a wait
// for one ends the run.
class WatchingHost : public VirtualHost {
 public:
  uint64_t NowUs() override { return now_; }
  void SleepMs(uint32_t ms) override { now_ += uint64_t(ms) * 1000; }
  bool RetraceActive() override { return false; }
  void WaitRetrace(bool active) override {
    if (!active) return;
    now_ = FrameStartUs(FrameAtUs(now_) + 1);
    std::vector<TextCell> screen(size_t(rows) * kTextColumns);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = m->page.Cell(m->vga.displayStart() + int64_t(i));
    if (screens.empty() || screen != screens.back()) {
      screens.push_back(std::move(screen));
      frames.push_back(FrameAtUs(now_));
    }
  }
  void WaitForKey() override { throw ProgramExit{3, "drawn"}; }
  Machine* m = nullptr;
  int rows = 25;
  std::vector<std::vector<TextCell>> screens;
  std::vector<uint64_t> frames;

 private:
  uint64_t now_ = 0;
};

struct CellStates : CellFrameSink {
  std::vector<std::vector<TextCell>> screens;
  std::vector<uint64_t> frames;
  void Frame(std::span<const TextCell> cells, bool, uint64_t frame) override {
    if (!screens.empty() && std::equal(cells.begin(), cells.end(), screens.back().begin())) return;
    screens.emplace_back(cells.begin(), cells.end());
    frames.push_back(frame);
  }
  void End(uint64_t) override {}
};

// A screen of the redrawing fixture: five rows of 30 glyphs placed by
// cursor moves, one piece each (no spaces, colours or line ends inside, a
// space at its end).
std::string Screen(int i) {
  std::string s = "\x1b[H";
  for (int r = 1; r <= 5; ++r) {
    s += "\x1b[" + std::to_string(r) + ";" + std::to_string(1 + i % 7) + "H";
    for (int c = 0; c < 30; ++c) {
      const char ch = char('!' + (i * 7 + r * 3 + c) % 90);
      s += ch == 'm' ? 'n' : ch;
    }
  }
  return s + " ";
}

TEST(ExportAnimation, ARedrawingFileGivesOneFrameAScreenAsTheInterpreterDrewIt) {
  std::string art;
  for (int i = 0; i < 40; ++i) art += Screen(i);
  for (const char* out : kFormats) {
    Exported e;
    ASSERT_EQ(e.Run(art, out), 0) << e.err.str();
    const Decoded d = e.Animation(out);
    // At 38,400 bit/s a screen of about 190 bytes shows for 3 or 4 frames
    // (2 or 3 hundredths in a GIF): every screen is one frame.
    ASSERT_EQ(d.frames.size(), 40u) << out;
    std::string prefix;
    for (int i = 0; i < 40; ++i) {
      prefix += Screen(i);
      std::string error;
      e.tree.File("prefix.ans", prefix);
      const auto page = DrawForExport(e.tree.Path("prefix.ans"), error);
      ASSERT_TRUE(page) << error;
      const Frame want = RenderPage(page->page, 5, 9);
      ASSERT_EQ(d.frames[size_t(i)].rgba, want.rgba) << out << " screen " << i;
    }
  }
}

TEST(ExportAnimation, ADrawingShowsTheViewersScreensOnTheSameFrames) {
  std::string redrawing;
  for (int i = 0; i < 40; ++i) redrawing += Screen(i);
  struct Case {
    std::string name, bytes;
    int rows;                 // of the screen compared
    std::optional<int> baud;  // export's; the viewer draws at 1200 or the default 38400
  } cases[] = {
      {"12 lines", Lines(12), 12, 1200},
      {"40 lines", Lines(40), 25, 1200},
      {"40 screens", redrawing, 5, std::nullopt},
  };
  for (const Case& c : cases) {
    TempTree tree;
    tree.File("B.ANS", c.bytes);
    WatchingHost host;
    Machine m(host);
    host.m = &m;
    host.rows = c.rows;
    PosixFileSystem fs({tree.root().string()}, tree.root().string());
    Viewer viewer(m, fs);
    viewer.SetBaud(c.baud.value_or(kAnimationBaud));
    try {
      viewer.ViewFile("B.ANS");
    } catch (const ProgramExit&) {
    }
    CellStates exported;
    MemoryFile file(c.bytes);
    AnimationSettings settings;
    settings.baud = c.baud;
    PlayFile(file, settings, exported, [](int64_t) {});
    ASSERT_GT(exported.screens.size(), 5u) << c.name;
    // The viewer's screens from its first drawn one on, against export's.
    const auto first = std::find(host.screens.begin(), host.screens.end(), exported.screens[0]);
    ASSERT_NE(first, host.screens.end()) << c.name;
    const size_t at = size_t(first - host.screens.begin());
    ASSERT_EQ(host.screens.size() - at, exported.screens.size()) << c.name;
    for (size_t j = 0; j < exported.screens.size(); ++j) {
      EXPECT_EQ(host.screens[at + j], exported.screens[j]) << c.name << ", state " << j;
      EXPECT_EQ(host.frames[at + j] - host.frames[at], exported.frames[j]) << c.name << ", state " << j;
    }
  }
}

TEST(ExportAnimation, BoundsEndTheDrawingWithTheWholePieceHeld) {
  // A file that redraws 100,000 times: past the frame bound the rest is
  // drawn at once, with a notice, and its last state is held.
  std::string art;
  for (int i = 0; i < 100000; ++i) art += "\x1b[H" + std::string(2, char('A' + i % 26)) + " ";
  Exported e;
  ExportOptions options;
  options.holdSeconds = 1;
  ASSERT_EQ(e.Run(art, "many.gif", options), 0);
  EXPECT_NE(e.err.str().find("stops at 5000 frames"), std::string::npos) << e.err.str();
  const Decoded d = e.Animation("many.gif");
  EXPECT_LE(d.frames.size(), size_t(kMaxAnimationFrames));
  EXPECT_EQ(Rows(d.frames.back(), 0, 1), Rows(e.Still(), 0, 1));
  // A slow drawing that would run for hours stops at the time bound.
  // 24,000 bytes at 300 bit/s would take 800 seconds.
  std::string slowArt;
  for (int i = 0; i < 2000; ++i) slowArt += "\x1b[H" + std::string(8, char('a' + i % 26)) + " ";
  Exported slow;
  options.baud = 300;
  ASSERT_EQ(slow.Run(slowArt, "slow.webp", options), 0);
  EXPECT_NE(slow.err.str().find("the rest is drawn at once"), std::string::npos);
  const Decoded s = slow.Animation("slow.webp");
  EXPECT_NEAR(s.endMs.back(), kMaxAnimationSeconds * 1000 + 1000, 500);
  EXPECT_EQ(s.frames.back(), slow.Still());
}

TEST(ExportAnimation, StillPiecesAreOneFrameInThePicturesStyle) {
  Exported e;
  ExportOptions options;
  options.scale = 2;
  options.font = ExportFont::kForm;  // 14 lines a row
  options.cellWidth = 8;
  ASSERT_EQ(e.Run("\x1b[1;33;41mstill\x1b[0m piece\r\n", "still.webp", options), 0);
  const Decoded d = e.Animation("still.webp");
  ASSERT_EQ(d.frames.size(), 1u);
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 28);
  EXPECT_EQ(d.frames[0], e.Still(options));
  // --full: the whole file past the viewer's 205 rows, as the .png draws it.
  Exported full;
  ExportOptions whole;
  whole.full = true;
  ASSERT_EQ(full.Run(Lines(300), "full.gif", whole), 0);
  const Decoded f = full.Animation("full.gif");
  ASSERT_EQ(f.frames.size(), 1u);
  EXPECT_EQ(f.height, 300 * 16);
  EXPECT_EQ(f.frames[0], full.Still(whole));
  // Taller than an animation can be: a message, no file.
  EXPECT_EQ(full.Run(Lines(1100), "tall.webp", whole), 1);
  EXPECT_NE(full.err.str().find("cannot write " + full.tree.Path("tall.webp") + ": the picture is 17600 lines tall"),
            std::string::npos)
      << full.err.str();
  EXPECT_FALSE(std::filesystem::exists(full.tree.Path("tall.webp")));
}

TEST(ExportAnimation, AnOutputThatCannotBeWrittenLeavesNoFile) {
  Exported e;
  e.tree.Dir("locked");
  std::filesystem::permissions(e.tree.Path("locked"), std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
  const bool rootWrites = [&] {
    std::ofstream probe(e.tree.Path("locked/probe"));
    return bool(probe);
  }();
  for (const char* out : {"missing/out.webp", "missing/out.gif"}) {
    EXPECT_EQ(e.Run(Lines(3), out), 1) << out;
    EXPECT_NE(e.err.str().find("cannot write " + e.tree.Path(out)), std::string::npos) << e.err.str();
  }
  if (!rootWrites) {
    EXPECT_EQ(e.Run(Lines(3), "locked/out.gif"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(e.tree.Path("locked")));
  }
  std::filesystem::permissions(e.tree.Path("locked"), std::filesystem::perms::owner_all);
  // Written files leave no temporary name behind.
  ASSERT_EQ(e.Run(Lines(3), "done.gif"), 0);
  for (const auto& entry : std::filesystem::directory_iterator(e.tree.root()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

TEST(ExportAnimation, ABatchWritesTheSameAnimationsWithManifestLinesAndLeavesLinksAlone) {
  const std::string blink = "\x1b[5mblink\x1b[0m\r\n";
  for (ExportFormat format : {ExportFormat::kWebp, ExportFormat::kGif}) {
    const std::string ext(ExtensionOf(format));
    ExportOptions paced;
    paced.baud = 9600;
    Exported one;
    ASSERT_EQ(one.Run(blink, "one" + ext, paced), 0) << one.err.str();
    TempTree t;
    t.File("in/BLINK.ANS", blink);
    t.File("in/LINES.ANS", Lines(30));
    t.File("elsewhere", "precious");
    t.Dir("out");
    std::filesystem::create_symlink(t.Path("elsewhere"), t.Path("out/LINES" + ext));
    BatchSettings s;
    s.format = format;
    s.options = paced;
    s.jobs = 2;
    s.makeFileSystem = [] { return std::unique_ptr<FileSystem>(PosixFileSystem::FromHost()); };
    std::ostringstream manifest, err;
    s.manifest = &manifest;
    EXPECT_EQ(RunBatch({t.Path("in")}, t.Path("out"), s, err), 1) << ext;
    EXPECT_NE(err.str().find("out/LINES" + ext + ": is a link, left alone"), std::string::npos) << err.str();
    EXPECT_EQ(testing::ReadHostFile(t.Path("elsewhere")), "precious");
    // The batch's animation is the one-file export's, frame for frame.
    const Decoded batch = DecodeAnimation(t.Path("out/BLINK" + ext));
    const Decoded alone = one.Animation("one" + ext);
    ASSERT_GT(batch.frames.size(), 1u) << ext;
    EXPECT_EQ(batch.frames, alone.frames) << ext;
    EXPECT_EQ(batch.endMs, alone.endMs) << ext;
    EXPECT_NE(manifest.str().find("\"output\":" + JsonString(t.Path("out/BLINK" + ext)) + ",\"format\":\"" + ext.substr(1) +
                                  "\",\"width\":80,\"rows\":1,"),
              std::string::npos)
        << manifest.str();
  }
}

}  // namespace
}  // namespace zl::viewer
