#include "tools/datac/ansi.h"

#include <algorithm>
#include <cstring>

#include "tools/datac/error.h"

namespace zl::datac {

AnsiSource SplitAnsiFile(std::span<const uint8_t> file) {
  AnsiSource out;
  std::size_t end = file.size();
  if (end >= kSauceSize && std::memcmp(file.data() + end - kSauceSize, "SAUCE00", 7) == 0) {
    std::array<uint8_t, kSauceSize> record{};
    std::copy(file.end() - kSauceSize, file.end(), record.begin());
    out.sauce = record;
    end -= kSauceSize;
    // Byte 104 of the record counts the 64-byte lines of the comment block
    // that precedes it ("COMNT" and the lines).
    const std::size_t comment = 5 + std::size_t(record[104]) * 64;
    if (record[104] > 0 && end >= comment && std::memcmp(file.data() + end - comment, "COMNT", 5) == 0) {
      end -= comment;
    }
  }
  const auto art = file.first(end);
  const auto eof = std::find(art.begin(), art.end(), uint8_t{26});
  out.art.assign(art.begin(), eof);
  return out;
}

namespace {

// The ANSI colour order (black, red, green, yellow, blue, magenta, cyan,
// white) as PC colour numbers.
constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

// Numbers above this are clamped: no grid is that large, and it keeps the
// arithmetic far from overflow.
constexpr int kNumberCap = 100000;

class Drawer {
 public:
  Drawer(std::span<const uint8_t> art, int rows, const std::string& fileName)
      : art_(art), canvas_(rows), fileName_(fileName) {}

  Canvas Run() {
    while (pos_ < art_.size()) {
      const std::size_t start = pos_;
      const int line = line_, column = column_;
      const uint8_t b = Next();
      switch (b) {
        case 13: cursorColumn_ = 1; break;
        case 10: ++cursorRow_; break;
        case 9:
          throw DataError(fileName_, line, column,
                          "TAB character; move the cursor with ESC[nC instead");
        case 27: Sequence(start, line, column); break;
        default: Put(b, line, column); break;
      }
    }
    return std::move(canvas_);
  }

 private:
  uint8_t Next() {
    const uint8_t b = art_[pos_++];
    if (b == 10) {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return b;
  }

  void Put(uint8_t ch, int line, int column) {
    if (cursorRow_ < 1 || cursorRow_ > canvas_.rows()) {
      throw DataError(fileName_, line, column,
                      "character " + std::to_string(ch) + " drawn at column " + std::to_string(cursorColumn_) +
                          ", row " + std::to_string(cursorRow_) + ", outside the " +
                          std::to_string(canvas_.rows()) + " rows of the picture");
    }
    canvas_.at(cursorColumn_, cursorRow_) = Cell{ch, attr_, true};
    if (++cursorColumn_ > kColumns) {
      cursorColumn_ = 1;
      ++cursorRow_;
    }
  }

  // Blanks columns first..last of a row in the current attribute; rows
  // outside the grid have nothing to clear.
  void ClearRow(int row, int first, int last) {
    if (row < 1 || row > canvas_.rows()) return;
    for (int c = std::max(first, 1); c <= std::min(last, kColumns); ++c) canvas_.at(c, row) = Cell{32, attr_, true};
  }

  [[noreturn]] void Fail(int line, int column, const std::string& what) const {
    throw DataError(fileName_, line, column, what);
  }

  std::string Text(std::size_t start) const {
    std::string s = "ESC";
    for (std::size_t i = start + 1; i < pos_; ++i) {
      const uint8_t b = art_[i];
      if (b >= 32 && b < 127) {
        s += char(b);
      } else {
        s += "<" + std::to_string(b) + ">";
      }
    }
    return s;
  }

  void Sequence(std::size_t start, int line, int column) {
    if (pos_ >= art_.size()) Fail(line, column, "escape character at the end of the file");
    if (Next() != '[') Fail(line, column, "unknown escape sequence " + Text(start) + " (only ESC[ sequences are drawn)");
    bool privateMarker = false;
    if (pos_ < art_.size() && art_[pos_] == '?') {
      privateMarker = true;
      Next();
    }
    std::vector<int> params;
    std::string digits;
    bool any = false;
    for (;;) {
      if (pos_ >= art_.size()) Fail(line, column, "unfinished escape sequence " + Text(start) + " at the end of the file");
      const uint8_t b = Next();
      if (b >= '0' && b <= '9') {
        digits += char(b);
        any = true;
        continue;
      }
      if (b == ';') {
        params.push_back(Number(digits));
        digits.clear();
        any = true;
        continue;
      }
      if (any) params.push_back(Number(digits));
      if (b < 0x40 || b > 0x7E) Fail(line, column, "malformed escape sequence " + Text(start));
      if (privateMarker) {
        if (b == 'h' && params == std::vector<int>{7}) return;
        Fail(line, column, "unsupported escape sequence " + Text(start));
      }
      Command(b, params, start, line, column);
      return;
    }
  }

  static int Number(const std::string& digits) {
    int n = 0;
    for (char d : digits) n = std::min(kNumberCap, n * 10 + (d - '0'));
    return n;
  }

  static int Param(const std::vector<int>& p, std::size_t i, int missing) {
    return i < p.size() ? p[i] : missing;
  }

  // A count argument of A/B/C/D and a coordinate of H: missing or 0 means 1.
  static int AtLeastOne(const std::vector<int>& p, std::size_t i) { return std::max(1, Param(p, i, 1)); }

  void Command(uint8_t final, const std::vector<int>& p, std::size_t start, int line, int column) {
    switch (final) {
      case 'H':
      case 'f':
        cursorRow_ = AtLeastOne(p, 0);
        cursorColumn_ = std::min(kColumns, AtLeastOne(p, 1));
        return;
      case 'A': cursorRow_ = std::max(1, cursorRow_ - AtLeastOne(p, 0)); return;
      case 'B': cursorRow_ = std::min(kNumberCap, cursorRow_ + AtLeastOne(p, 0)); return;
      case 'C': cursorColumn_ = std::min(kColumns, cursorColumn_ + AtLeastOne(p, 0)); return;
      case 'D': cursorColumn_ = std::max(1, cursorColumn_ - AtLeastOne(p, 0)); return;
      case 'J': {
        const int mode = Param(p, 0, 0);
        if (mode == 0) {
          ClearRow(cursorRow_, cursorColumn_, kColumns);
          for (int r = std::max(1, cursorRow_ + 1); r <= canvas_.rows(); ++r) ClearRow(r, 1, kColumns);
        } else if (mode == 1) {
          for (int r = 1; r < std::min(cursorRow_, canvas_.rows() + 1); ++r) ClearRow(r, 1, kColumns);
          ClearRow(cursorRow_, 1, cursorColumn_);
        } else if (mode == 2) {
          for (int r = 1; r <= canvas_.rows(); ++r) ClearRow(r, 1, kColumns);
          cursorColumn_ = cursorRow_ = 1;
        } else {
          Fail(line, column, "unsupported clear mode in " + Text(start));
        }
        return;
      }
      case 'K': {
        const int mode = Param(p, 0, 0);
        if (mode == 0) {
          ClearRow(cursorRow_, cursorColumn_, kColumns);
        } else if (mode == 1) {
          ClearRow(cursorRow_, 1, cursorColumn_);
        } else if (mode == 2) {
          ClearRow(cursorRow_, 1, kColumns);
        } else {
          Fail(line, column, "unsupported clear mode in " + Text(start));
        }
        return;
      }
      case 'm': {
        if (p.empty()) {
          attr_ = 0x07;
          return;
        }
        for (int n : p) {
          if (n == 0) {
            attr_ = 0x07;
          } else if (n == 1) {
            attr_ |= 0x08;
          } else if (n == 5) {
            attr_ |= 0x80;
          } else if (n == 7) {
            // Reverse video: the three colour bits of foreground and
            // background change places; bright and blink stay.
            attr_ = uint8_t((attr_ & 0x88) | (attr_ & 0x07) << 4 | (attr_ >> 4 & 0x07));
          } else if (n >= 30 && n <= 37) {
            attr_ = uint8_t((attr_ & 0xF8) | kAnsiToPc[std::size_t(n - 30)]);
          } else if (n >= 40 && n <= 47) {
            attr_ = uint8_t((attr_ & 0x8F) | kAnsiToPc[std::size_t(n - 40)] << 4);
          } else {
            Fail(line, column, "unsupported colour code " + std::to_string(n) + " in " + Text(start));
          }
        }
        return;
      }
      case 's':
        savedColumn_ = cursorColumn_;
        savedRow_ = cursorRow_;
        return;
      case 'u':
        cursorColumn_ = savedColumn_;
        cursorRow_ = savedRow_;
        return;
      default: Fail(line, column, "unsupported escape sequence " + Text(start));
    }
  }

  std::span<const uint8_t> art_;
  Canvas canvas_;
  const std::string& fileName_;
  std::size_t pos_ = 0;
  int line_ = 1, column_ = 1;  // place of the next byte in the file
  int cursorColumn_ = 1, cursorRow_ = 1;
  int savedColumn_ = 1, savedRow_ = 1;
  uint8_t attr_ = 0x07;
};

}  // namespace

Canvas DrawAnsi(std::span<const uint8_t> art, int rows, const std::string& fileName) {
  return Drawer(art, rows, fileName).Run();
}

}  // namespace zl::datac
