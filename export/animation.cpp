#include "export/animation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "render/frame.h"
#include "export/animation_writer.h"
#include "art/console_ansi.h"
#include "viewer/file_display.h"

namespace zl::viewer {
namespace {

constexpr int kScreenRows = 25;

bool ShowsGlyph(TextCell c) { return c.ch != 0 && c.ch != 32 && c.ch != 255; }

bool BlinkShownAt(uint64_t frame) { return (frame / kBlinkHalfFrames) % 2 == 0; }

// The viewer's drawing set up on a fresh machine: the text memory cleared,
// colours and cursor as for a new file.
struct ViewerDrawing {
  ExportMachine x;
  ConsoleAnsi console{x.console};
  AnsiInterpreter ansi{x.m.page, console};
  ViewerDrawing() {
    x.m.page.Fill(0);
    ResetForFile(ansi, console);
  }
};

// Frames of a drawing at `baud`: byte k (counted from 1) has arrived once
// k * 10 / baud seconds have passed, and the viewer waits a frame whenever
// the piece it has just drawn has not all arrived yet.
class PacedPlayer {
 public:
  PacedPlayer(const AnimationSettings& s, int64_t rows, CellFrameSink& sink)
      : settings_(s), rows_(rows), sink_(sink), view_(size_t(rows) * kTextColumns) {}

  void Play(ReadFile& file, Playback& result) {
    const uint64_t lastFrame = uint64_t(settings_.maxSeconds) * kFramesPerThousandSeconds / 1000;
    DrawText(file, d_.ansi, [&](uint64_t bytes) {
      if (!pacing_) return;
      FollowCursor();
      uint64_t due = Arrived(now_);
      if (bytes <= due) return;
      // What is on the page shows from the next frame until the piece has
      // arrived; the frame the rest comes in is found by stepping back from
      // an estimate.
      uint64_t until = uint64_t(std::ceil(double(bytes) * 1e10 / double(*settings_.baud) *
                                          double(kFramesPerThousandSeconds) / 1e12));
      until = std::max(until, now_ + 1);
      while (Arrived(until) < bytes) ++until;
      while (until > now_ + 1 && Arrived(until - 1) >= bytes) --until;
      ShowThrough(until);
      if (frames_ >= settings_.maxFrames - 1 || now_ >= lastFrame) {
        pacing_ = false;
        result.capped = true;
      }
    });
    // The rest, if the bound cut the pacing short, is drawn by now; the view
    // ends where the viewer leaves it to page from: the rows drawn last,
    // within the page.
    FollowCursor();
    const int bottom = std::max(0, (int(d_.ansi.lineCount()) - kScreenRows) * 16);
    top_ = std::min(top_, bottom);
    const uint64_t hold = uint64_t(std::llround(settings_.holdSeconds * double(kFramesPerThousandSeconds) / 1000.0));
    ShowThrough(now_ + std::max<uint64_t>(hold, 1));
    sink_.End(now_ + 1 - shift_);
  }

 private:
  uint64_t Arrived(uint64_t frame) const { return FrameStartUs(frame) * uint64_t(*settings_.baud) / 10'000'000u; }

  // The view follows the row being drawn, as the viewer's does.
  void FollowCursor() {
    const int row = std::min<int>(d_.ansi.row(), kLastPageRow);
    if (row > top_ / 16 + kScreenRows) top_ = (row - kScreenRows) * 16;
  }

  // Shows the page as it is now in frames now_ + 1 to `last` and moves on
  // to `last`; while something on view blinks, each phase is a state.
  void ShowThrough(uint64_t last) {
    const int64_t first = int64_t(top_ / 16) * kTextColumns;
    bool blinks = false;
    for (size_t i = 0; i < view_.size(); ++i) {
      view_[i] = d_.x.m.page.Cell(first + int64_t(i));
      blinks |= settings_.blink && (view_[i].attr & 0x80) != 0;
    }
    uint64_t frame = now_ + 1;
    // The animation starts with the first frame the viewer shows.
    if (!started_) shift_ = frame;
    bool changed = !started_ || view_ != shown_;
    while (frame <= last) {
      const bool phase = !blinks || BlinkShownAt(frame - shift_);
      if (changed || phase != shownPhase_) {
        sink_.Frame(view_, phase, frame - shift_);
        ++frames_;
        shown_ = view_;
        shownPhase_ = phase;
        started_ = true;
        changed = false;
      }
      if (!blinks) break;
      frame = (frame - shift_) / kBlinkHalfFrames * kBlinkHalfFrames + kBlinkHalfFrames + shift_;
    }
    now_ = last;
  }

  const AnimationSettings& settings_;
  int64_t rows_;
  CellFrameSink& sink_;
  ViewerDrawing d_;
  std::vector<TextCell> view_, shown_;
  bool shownPhase_ = true;
  bool started_ = false;
  bool pacing_ = true;
  int top_ = 0;  // the view's first scan line, as the viewer's scroll position
  uint64_t now_ = 0;
  uint64_t shift_ = 0;
  int frames_ = 0;
};

}  // namespace

FileMotion ExamineFile(ReadFile& file) {
  ViewerDrawing d;
  const TextPage& page = d.x.m.page;
  std::vector<TextCell> before(kTextPageCells);
  int64_t redrawn = 0;
  DrawText(file, d.ansi, [&](uint64_t) {
    if (redrawn >= kRedrawnCellsForAnimation) return;
    for (int64_t i = 0; i < kTextPageCells; ++i) {
      const TextCell now = page.Cell(i);
      TextCell& was = before[size_t(i)];
      if (now == was) continue;
      if (ShowsGlyph(was)) ++redrawn;
      was = now;
    }
  });
  FileMotion motion;
  motion.rows = LastDrawnRow(page, d.ansi.lineCount());
  motion.redraws = redrawn >= kRedrawnCellsForAnimation;
  if (!file.Seek(0)) throw std::runtime_error(std::string("cannot read the file again: ") + std::strerror(errno));
  return motion;
}

Playback PlayFile(ReadFile& file, const AnimationSettings& settings, CellFrameSink& sink,
                  const std::function<void(int64_t rows)>& onRows) {
  Playback result;
  std::optional<int> baud = settings.baud;
  std::optional<FileMotion> motion;
  if (!settings.full) {
    motion = ExamineFile(file);
    if (!baud && motion->redraws) baud = kAnimationBaud;
  }
  if (baud) {
    result.rows = std::clamp<int64_t>(motion->rows, 1, kScreenRows);
    result.drawn = true;
    onRows(result.rows);
    AnimationSettings paced = settings;
    paced.baud = baud;
    PacedPlayer(paced, result.rows, sink).Play(file, result);
    return result;
  }
  const ExportDrawing drawn = DrawFile(file, settings.full);
  result.rows = std::max<int64_t>(drawn.rows, 1);
  onRows(result.rows);
  std::vector<TextCell> cells = drawn.cells;
  cells.resize(size_t(result.rows) * kTextColumns);
  const bool blinks =
      settings.blink && std::any_of(cells.begin(), cells.end(), [](TextCell c) { return (c.attr & 0x80) != 0; });
  sink.Frame(cells, true, 0);
  if (blinks) {
    sink.Frame(cells, false, kBlinkHalfFrames);
    sink.End(2 * kBlinkHalfFrames);
  } else {
    sink.End(1);
  }
  return result;
}

// --- Pictures ---------------------------------------------------------------

struct CellRenderer::State {
  VgaState vga;
};

CellRenderer::CellRenderer(const PictureStyle& style, int scale, PictureFrameSink& out)
    : state_(std::make_unique<State>(State{PictureVga(style)})),
      out_(out),
      scale_(std::clamp(scale, 1, 4)),
      cellWidth_(style.cellWidth == 8 ? 8 : 9) {
  aspect_ = style.aspect;
}

CellRenderer::~CellRenderer() = default;

void CellRenderer::SetRows(int64_t rows) {
  rows_ = rows;
  const int64_t lines = rows * state_->vga.cellHeight();
  const int width = kTextColumns * cellWidth_;
  stretched_ = aspect_ ? std::max<int64_t>(1, (lines * width * 3 + 800) / 1600) : lines;
  width_ = width * scale_;
  if (stretched_ * scale_ > kMaxAnimationLines)
    throw PictureTooTall("the picture is " + std::to_string(stretched_ * scale_) + " lines tall; an animation takes " +
                         std::to_string(kMaxAnimationLines) + " at most");
  height_ = int(stretched_ * scale_);
  lines_.assign(size_t(width) * size_t(lines), 0);
  picture_.assign(size_t(width_) * size_t(height_), 0);
  out_.Start(width_, height_, TextColours(state_->vga));
}

void CellRenderer::Frame(std::span<const TextCell> cells, bool blinkShown, uint64_t frame) {
  const int width = kTextColumns * cellWidth_;
  const int cellHeight = state_->vga.cellHeight();
  const size_t rowBytes = size_t(width) * size_t(cellHeight);
  for (int64_t r = 0; r < rows_; ++r) {
    std::span<const TextCell, kTextColumns> row(cells.data() + r * kTextColumns, kTextColumns);
    RenderTextRow(row, state_->vga, cellWidth_, blinkShown, lines_.data() + size_t(r) * rowBytes, size_t(width));
  }
  const int64_t lines = rows_ * cellHeight;
  uint8_t* p = picture_.data();
  for (int64_t y = 0; y < stretched_; ++y) {
    const uint8_t* line = lines_.data() + size_t(y * lines / stretched_) * size_t(width);
    uint8_t* first = p;
    for (int x = 0; x < width; ++x) p = std::fill_n(p, scale_, line[x]);
    for (int k = 1; k < scale_; ++k) p = std::copy(first, first + width_, p);
  }
  if (any_ && picture_ == last_) return;
  last_ = picture_;
  any_ = true;
  ++frames_;
  out_.Frame(picture_, frame);
}

void CellRenderer::End(uint64_t frame) { out_.End(frame); }

// --- The export ------------------------------------------------------------

Playback WriteAnimation(ReadFile& input, const std::string& file, std::FILE* stream, const std::string& path,
                        ExportFormat format, const PictureStyle& style, const ExportOptions& options,
                        std::ostream& err) {
  AnimationSettings settings;
  settings.baud = options.baud;
  settings.holdSeconds = options.holdSeconds;
  settings.full = options.full;
  settings.blink = !style.ice;
  const auto writer = MakeAnimationWriter(format, stream, path);
  CellRenderer renderer(style, options.scale, *writer);
  const Playback played = PlayFile(input, settings, renderer, [&](int64_t rows) { renderer.SetRows(rows); });
  if (played.capped) {
    err << "viewer: " << file << ": the animation stops at " << kMaxAnimationFrames << " frames or "
        << kMaxAnimationSeconds << " seconds; the rest is drawn at once and held\n";
  }
  return played;
}

}  // namespace zl::viewer
