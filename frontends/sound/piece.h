// Any piece of music behind one interface: RAD modules and OPL2 captures
// played on our chip, tracker modules through libopenmpt. Whoever plays it
// (a file render, the sound device, a meter) asks for frames at its own
// rate and does not care which kind it is.
//
// A RAD module plays as the offline renderer plays it (start-up writes at
// sample 0, 50 ticks a second, the bus time of each write), so its render
// is the one `radtool render` has always made. The chip's pieces are mono;
// tracker modules stereo.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zl::sound {

enum class PieceKind { kRad, kCapture, kTracker };

struct PieceInfo {
  PieceKind kind = PieceKind::kRad;
  std::string format;  // "RAD v1.0", "DRO 2.0", "ProTracker MOD (M.K.)" ...
  std::string chip;    // the chip it was made for ("" for tracker modules)
  std::string title;
  std::string author;
  std::string message;  // longer text: a tracker's message, a capture's notes
  // One pass, to where it begins again (or ends); where the second pass
  // goes on from. Nothing when it is not known.
  std::optional<double> seconds;
  std::optional<double> loopSeconds;
};

class Piece {
 public:
  virtual ~Piece() = default;
  virtual const PieceInfo& info() const = 0;
  virtual int channels() const = 0;  // 1 or 2 (interleaved)
  virtual uint32_t rate() const = 0;
  // Writes up to `frames` frames; fewer only at the end of a piece played
  // once. Returns how many.
  virtual size_t Render(int16_t* out, size_t frames) = 0;
  // Per-channel loudness since the last call, 0..255, for a meter: the
  // chip's nine channels, or a tracker's first nine.
  virtual std::array<uint8_t, 9> Levels() = 0;
  // Where it plays now, for a status line ("order 3 line 12", "0:42").
  virtual std::string Position() const = 0;
};

// The kind of piece a file is, from its name and first bytes; nothing when
// none of the three. RAD is told by its signature, captures by theirs or
// their extension, tracker modules by the library's extensions.
std::optional<PieceKind> PieceKindOf(std::string_view name, std::span<const uint8_t> bytes);

// Opens a piece from its bytes (copied), at `rate` frames a second. `loop`:
// it goes on from its loop point instead of ending. Null, with a one-line
// reason in `error`, for what cannot be played.
// `imfRate`: an IMF capture's ticks a second, instead of its name's.
std::unique_ptr<Piece> OpenPiece(std::string_view name, std::span<const uint8_t> bytes, uint32_t rate, bool loop,
                                 std::string& error, std::optional<uint32_t> imfRate = std::nullopt);

}  // namespace zl::sound
