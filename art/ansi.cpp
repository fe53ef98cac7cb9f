#include "art/ansi.h"

#include <algorithm>
#include <utility>

#include "art/document.h"
#include "render/sgr_colour.h"

namespace zl::viewer {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kBlank = 32;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's colour numbers. Backgrounds pass 14 and 15 for yellow and
// white; SetBackground keeps only their low three bits.
constexpr std::array<uint8_t, 8> kForegroundColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<uint8_t, 8> kBackgroundColour = {0, 4, 2, 14, 1, 5, 3, 15};

// Numbers past what a 16-bit signed value holds count as its largest.
constexpr int kLargestNumber = 32767;

}  // namespace

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::Feed(uint8_t b) {
  switch (state_) {
    case State::kGround:
      if (b == kEsc) {
        state_ = State::kEscape;
      } else if (b == 9) {
        // Next multiple of 8; a tab at the last column stays there instead
        // of leaving the row (the rest of the interpreter expects 1 to the
        // page's columns).
        column_ = Position(std::min<int64_t>(Columns(), (int64_t(column_) / 8 + 1) * 8));
      } else {
        PutChar(b);
      }
      return;
    case State::kEscape:
      if (b == '[') {
        ClearParams();
        state_ = State::kCsi;
      } else {
        state_ = State::kGround;
      }
      return;
    case State::kCsi:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (paramLength_ < params_.size()) params_[paramLength_++] = b;
        return;
      }
      if (b == '?') return;
      if constexpr (kWide) {
        if (b == 't') TrueColour();
        if ((b == 'M' || b == 'N') && paramLength_ == 0) {
          music_ = b == 'M' ? "M" : "";
          state_ = State::kMusic;
          return;
        }
      }
      switch (b) {
        case 'H': case 'f': case 'A': case 'B': case 'C': case 'D':
        case 'J': case 'K': case 'm': case 's': case 'u':
          Command(b);
          break;
        default:
          // Any other byte (ESC, a control character, a space, another
          // letter) ends the sequence without effect and is dropped.
          break;
      }
      ClearParams();
      state_ = State::kGround;
      return;
    case State::kMusic: {
      constexpr uint8_t kMusicEnd = 14;  // ^N
      constexpr size_t kLongestMusic = 4096;
      if (b != kMusicEnd && b != kEsc) music_.push_back(char(b));
      if (b == kMusicEnd || b == kEsc || music_.size() >= kLongestMusic) {
        console_.PlayMusic(music_);
        music_.clear();
        state_ = b == kEsc ? State::kEscape : State::kGround;
      }
      return;
    }
  }
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::PutChar(uint8_t b) {
  switch (b) {
    case 7:
      console_.Beep(2000, 75);
      break;
    case 8: {
      const uint8_t attr = console_.GetAttribute();
      if (column_ > 1) {
        --column_;
        Store(CursorCell(), TextCell{kBlank, attr});
      } else if (row_ > 1) {
        --row_;
        column_ = Position(Columns());
        Store(CursorCell(), TextCell{kBlank, attr});
      }
      break;
    }
    case 10:
      console_.SetBackground(0);
      ++row_;
      break;
    case 11:
      column_ = 1;
      row_ = 1;
      break;
    case 12:
      console_.SetBackground(0);
      column_ = 1;
      row_ = 1;
      break;
    case 13:
      console_.SetBackground(0);
      column_ = 1;
      break;
    default:
      Put(b);
      break;
  }
  lineCount_ = std::max(lineCount_, row_);
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::Put(uint8_t glyph) {
  Store(CursorCell(), TextCell{glyph, console_.GetAttribute()});
  ++column_;
  if (int64_t(column_) == Columns() + 1) {
    column_ = 1;
    ++row_;
  }
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::PutGlyph(uint8_t glyph) {
  if (state_ != State::kGround) EndSequence();
  Put(glyph);
  lineCount_ = std::max(lineCount_, row_);
}

template <class Page, class Cursor>
ArtCell BasicAnsiInterpreter<Page, Cursor>::WideCell(TextCell c) const {
  ArtCell cell = ArtCell::FromText(c);
  if (direct_.fg) cell.fg = CellColour::Direct(*direct_.fg);
  if (direct_.bg) cell.bg = CellColour::Direct(*direct_.bg);
  return cell;
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::Store(int64_t index, TextCell c) {
  if constexpr (kWide) {
    if (direct_.fg || direct_.bg) {
      page_.SetCell(index, WideCell(c));
      return;
    }
  }
  page_.SetCell(index, c);
}

template <class Page, class Cursor>
int BasicAnsiInterpreter<Page, Cursor>::NextParam() {
  // The number runs to the next ";" (which is taken too) or to the end; an
  // empty number is 0.
  int value = 0;
  while (paramRead_ < paramLength_) {
    const uint8_t c = params_[paramRead_++];
    if (c == ';') break;
    value = std::min(kLargestNumber, value * 10 + (c - '0'));
  }
  return value;
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::Command(uint8_t final) {
  auto atLeastOne = [](int n) { return n == 0 ? 1 : n; };
  switch (final) {
    case 'H':
    case 'f': {
      const int r = atLeastOne(NextParam());
      const int c = atLeastOne(NextParam());
      row_ = Position(std::min(r, 25));
      column_ = Position(std::min(c, Columns()));
      break;
    }
    case 'A':
      row_ = Position(std::max<int64_t>(1, int64_t(row_) - atLeastOne(NextParam())));
      break;
    case 'B':
      row_ = Position(std::min<int64_t>(25, int64_t(row_) + atLeastOne(NextParam())));
      break;
    case 'C':
      column_ = Position(std::min<int64_t>(Columns(), int64_t(column_) + atLeastOne(NextParam())));
      break;
    case 'D':
      column_ = Position(std::max<int64_t>(1, int64_t(column_) - atLeastOne(NextParam())));
      break;
    case 'J':
      if constexpr (kWide) {
        constexpr int64_t kScreenRows = 25;
        page_.ClearTop(kScreenRows, WideCell(TextCell{kBlank, console_.GetAttribute()}));
      } else {
        ClearPageScreen(page_, console_);
      }
      column_ = 1;
      row_ = 1;
      break;
    case 'K': {
      const TextCell blank{kBlank, console_.GetAttribute()};
      const int64_t rowStart = (int64_t(row_) - 1) * Columns();
      for (int64_t c = column_; c <= Columns(); ++c) Store(rowStart + c - 1, blank);
      break;
    }
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      savedColumn_ = typename Cursor::Saved(column_);
      savedRow_ = typename Cursor::Saved(row_);
      break;
    case 'u':
      column_ = savedColumn_;
      row_ = savedRow_;
      break;
  }
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::SelectGraphicRendition() {
  // An empty list means 0; the codes apply from left to right. A trailing
  // ";" adds no code (ESC[41;m is 41 alone) while inner empty numbers are 0.
  bool first = true;
  while (first || ParamsLeft()) {
    first = false;
    const int n = NextParam();
    if constexpr (kWide) {
      if (WideRendition(n)) continue;
    }
    if (n == 0) {
      console_.ClearBright();
      console_.SetForeground(7);
      console_.SetBackground(0);
    } else if (n == 1) {
      console_.SetBright();
    } else if (n == 5) {
      console_.SetAttribute(uint8_t(console_.GetAttribute() | 0x80));
    } else if (n == 7) {
      Inverse();
    } else if (n >= 30 && n <= 37) {
      console_.SetAttribute(uint8_t((console_.GetAttribute() & 0xF8) + kForegroundColour[size_t(n - 30)]));
    } else if (n >= 40 && n <= 47) {
      console_.SetBackground(kBackgroundColour[size_t(n - 40)]);
    }
  }
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::Inverse() {
  // The foreground's colour bits and the background's change places; the
  // bright bit is lost and the blink bit kept.
  console_.ClearBright();
  const uint8_t a = console_.GetAttribute();
  console_.SetAttribute(uint8_t((a & 0x07) << 4 | (a >> 4 & 0x07) | (a & 0x80)));
  std::swap(direct_.fg, direct_.bg);
}

template <class Page, class Cursor>
bool BasicAnsiInterpreter<Page, Cursor>::WideRendition(int n) {
  switch (n) {
    case 0:
      direct_ = {};
      inverse_ = false;
      return false;  // and the reset of the attribute below
    case 7:
      if (!inverse_) Inverse();
      inverse_ = true;
      return true;
    case 27:
      if (inverse_) Inverse();
      inverse_ = false;
      return true;
    case 22:
      console_.ClearBright();
      return true;
    case 25:
      console_.SetAttribute(uint8_t(console_.GetAttribute() & 0x7F));
      return true;
    case 39:
      direct_.fg.reset();
      console_.SetAttribute(uint8_t((console_.GetAttribute() & 0xF8) | 7));
      return true;
    case 49:
      direct_.bg.reset();
      console_.SetBackground(0);
      return true;
    case 38:
    case 48: {
      const bool foreground = n == 38;
      const int kind = NextParam();
      std::optional<Rgb> colour;
      if (kind == 2) {
        colour = NextRgb();
      } else if (kind == 5) {
        const int entry = NextParam();
        if (entry > 255) return true;
        if (entry >= 16 || (!foreground && entry >= 8)) {
          colour = Colour256(entry);
        } else if (foreground) {
          direct_.fg.reset();
          const auto index = uint8_t(kForegroundColour[size_t(entry & 7)] | (entry & 8));
          console_.SetAttribute(uint8_t((console_.GetAttribute() & 0xF0) | index));
        } else {
          direct_.bg.reset();
          console_.SetBackground(kBackgroundColour[size_t(entry)]);
        }
      }
      if (colour) (foreground ? direct_.fg : direct_.bg) = colour;
      return true;
    }
  }
  if (n >= 30 && n <= 37) direct_.fg.reset();
  if (n >= 40 && n <= 47) direct_.bg.reset();
  return false;
}

template <class Page, class Cursor>
void BasicAnsiInterpreter<Page, Cursor>::TrueColour() {
  const int which = NextParam();
  const Rgb colour = NextRgb();
  if (which == 0) direct_.bg = colour;
  if (which == 1) direct_.fg = colour;
}

template <class Page, class Cursor>
Rgb BasicAnsiInterpreter<Page, Cursor>::NextRgb() {
  // Missing components are 0 (as every missing number is).
  const auto component = [this] { return uint8_t(std::min(255, NextParam())); };
  const uint8_t r = component(), g = component(), b = component();
  return Rgb{r, g, b};
}

template class BasicAnsiInterpreter<TextPage, ViewerCursor>;
template class BasicAnsiInterpreter<ArtDocument, WideCursor>;

}  // namespace zl::viewer
