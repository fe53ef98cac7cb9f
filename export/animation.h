// Animated export (.webp, .gif): a file played as the viewer shows it, one
// picture for each state of the screen, on the display's 70.086 Hz frames.
//
//  - drawing: with a speed (--baud N) the file arrives at N bits a second
//    (ten bits a byte), piece by piece as the viewer draws it, each frame
//    showing what has come by then on the viewer's 25-row screen, the view
//    following the row being drawn; the last frame is held (--hold).
//  - animations: a file that goes back over what it drew and draws it again
//    is drawn that way too, at 38,400 bit/s unless a speed is given.
//  - blink: cells with the blink bit (without iCE colours) show and hide
//    their glyphs, 16 frames each, in every frame of the above; a still
//    piece that blinks loops through its two phases.
//  - anything else is a still piece: one picture, as the .png export draws.
//
// A drawing is bounded: at most kMaxAnimationFrames pictures and
// kMaxAnimationSeconds of playing time; past either the rest of the file
// is drawn at once and that last picture held, with a notice.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/text_rows.h"
#include "export/export.h"
#include "files/file_system.h"

namespace zl::viewer {

inline constexpr int kMaxAnimationFrames = 5000;
inline constexpr int kMaxAnimationSeconds = 600;
inline constexpr int kAnimationBaud = 38400;
// Blinking glyphs are shown for 16 frames, then hidden for 16.
inline constexpr uint64_t kBlinkHalfFrames = 16;
// A file is taken for an animation when its drawing writes over at least
// this many cells that already showed a glyph with something else.
inline constexpr int64_t kRedrawnCellsForAnimation = kTextColumns;

struct AnimationSettings {
  std::optional<int> baud;  // --baud
  double holdSeconds = 3;   // --hold
  bool full = false;        // --full: a still of the whole file
  bool blink = true;        // false with iCE colours
  int maxFrames = kMaxAnimationFrames;
  int maxSeconds = kMaxAnimationSeconds;
};

// States of the screen as text cells, each shown from frame `frame` on.
class CellFrameSink {
 public:
  virtual ~CellFrameSink() = default;
  // `cells` holds rows() * 80 cells; `blinkShown` is the blink phase.
  virtual void Frame(std::span<const TextCell> cells, bool blinkShown, uint64_t frame) = 0;
  // The last state ends at `frame`.
  virtual void End(uint64_t frame) = 0;
};

struct Playback {
  int64_t rows = 0;     // rows of each state: the screen's (at most 25) for a drawing
  bool drawn = false;   // drawn at a speed (else a still, maybe blinking)
  bool capped = false;  // the frame or time bound ended the drawing early
};

// The rows a file draws and whether it draws over itself: a first pass
// over the file, which is left at its start again.
struct FileMotion {
  int64_t rows = 0;
  bool redraws = false;
};
FileMotion ExamineFile(ReadFile& file);

// Plays an open file (at its start) into `sink`. `rows` of the returned
// playback is known before the first Frame: `onRows` is told it first.
Playback PlayFile(ReadFile& file, const AnimationSettings& settings, CellFrameSink& sink,
                  const std::function<void(int64_t rows)>& onRows);

// Pictures as palette indices (the 16 text colours), one byte a pixel.
class PictureFrameSink {
 public:
  virtual ~PictureFrameSink() = default;
  // Called once, before the first Frame.
  virtual void Start(int width, int height, const std::array<Rgb, 16>& palette) = 0;
  // A picture that differs from the one before, shown from `frame` on.
  virtual void Frame(std::span<const uint8_t> pixels, uint64_t frame) = 0;
  virtual void End(uint64_t frame) = 0;
};

// The tallest picture an animation holds (WebP's bound on a side).
inline constexpr int64_t kMaxAnimationLines = 16383;
class PictureTooTall : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Renders states of the screen in a picture style (font, colours, letter
// spacing, the 4:3 stretch, --scale) and passes on those that look
// different from the one before.
class CellRenderer : public CellFrameSink {
 public:
  CellRenderer(const PictureStyle& style, int scale, PictureFrameSink& out);
  ~CellRenderer() override;
  // The height of the states in rows, before the first Frame.
  void SetRows(int64_t rows);
  void Frame(std::span<const TextCell> cells, bool blinkShown, uint64_t frame) override;
  void End(uint64_t frame) override;
  int frames() const { return frames_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  PictureFrameSink& out_;
  int scale_;
  int cellWidth_;
  bool aspect_ = false;
  int64_t rows_ = 0;
  int64_t stretched_ = 0;  // lines after the 4:3 stretch, before the scale
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> lines_, picture_, last_;
  bool any_ = false;
  int frames_ = 0;
};

// The animated export of one open file (`file` names it in messages) into
// `stream` (.webp or .gif; `path` names it): the playback, with a notice on
// `err` when the bound cut the drawing short. Throws PictureTooTall for a
// picture past kMaxAnimationLines, std::runtime_error when the file cannot
// be read or the stream written; the caller commits or drops the output.
Playback WriteAnimation(ReadFile& input, const std::string& file, std::FILE* stream, const std::string& path,
                        ExportFormat format, const PictureStyle& style, const ExportOptions& options,
                        std::ostream& err);

}  // namespace zl::viewer
