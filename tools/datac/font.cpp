#include "tools/datac/font.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "tools/datac/error.h"

namespace zl::datac {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The line without a trailing comment (from ';') and surrounding blanks;
// `offset` receives the column index where the kept text starts.
std::string_view Content(std::string_view line, std::size_t& offset) {
  const std::size_t semicolon = line.find(';');
  if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
  std::size_t b = 0;
  while (b < line.size() && IsSpace(line[b])) ++b;
  std::size_t e = line.size();
  while (e > b && IsSpace(line[e - 1])) --e;
  offset = b;
  return line.substr(b, e - b);
}

// Splits `s` at blanks into words, each with its column index.
std::vector<std::pair<std::string_view, std::size_t>> Words(std::string_view s, std::size_t base) {
  std::vector<std::pair<std::string_view, std::size_t>> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !IsSpace(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start), base + start);
  }
  return words;
}

bool ParseNumber(std::string_view word, int base, int& value) {
  if (word.empty()) return false;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  return ec == std::errc() && ptr == word.data() + word.size();
}

std::string Hex(int code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", code);
  return buf;
}

}  // namespace

std::vector<uint8_t> CompileFont(std::string_view text, int height, const std::string& fileName) {
  std::vector<uint8_t> font(std::size_t(kGlyphCount) * std::size_t(height), 0);
  std::array<int, kGlyphCount> definedAt{};  // line of each glyph's header, 0 = not yet
  int declaredHeight = 0;
  int current = -1;      // glyph whose rows are being read
  int rowsRead = 0;
  int currentLine = 0;   // line of its header
  int lastGlyph = -1;

  auto finishGlyph = [&](int line) {
    if (current >= 0 && rowsRead < height) {
      throw DataError(fileName, line, 0,
                      "glyph " + std::to_string(current) + " (" + Hex(current) + ", line " +
                          std::to_string(currentLine) + ") has " + std::to_string(rowsRead) + " rows, not " +
                          std::to_string(height));
    }
    current = -1;
  };

  int lineNo = 0;
  std::size_t pos = 0;
  // A byte order mark some editors put at the start of UTF-8 files.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  while (pos <= text.size()) {
    const std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t offset = 0;
    const std::string_view content = Content(line, offset);
    if (content.empty()) continue;
    const int column = int(offset) + 1;
    auto fail = [&](int col, const std::string& what) { throw DataError(fileName, lineNo, col, what); };

    const char first = content.front();
    if (first == '.' || first == '#' || first == 'X') {
      if (current < 0) {
        if (lastGlyph < 0) fail(column, "glyph row before the first 'glyph' line");
        fail(column, "glyph row outside a glyph (glyph " + std::to_string(lastGlyph) + " above already has " +
                         std::to_string(height) + " rows)");
      }
      if (content.size() != 8) {
        fail(column, "a glyph row has 8 pixels ('#' or 'X' set, '.' clear), this one has " +
                         std::to_string(content.size()) + " characters");
      }
      uint8_t bits = 0;
      for (int x = 0; x < 8; ++x) {
        const char c = content[std::size_t(x)];
        if (c == '#' || c == 'X') {
          bits = uint8_t(bits | 0x80 >> x);
        } else if (c != '.') {
          fail(column + x, std::string("pixel '") + c + "' is not '#', 'X' or '.'");
        }
      }
      font[std::size_t(current) * std::size_t(height) + std::size_t(rowsRead)] = bits;
      if (++rowsRead == height) current = -1;
      continue;
    }

    const auto words = Words(content, offset);
    const std::string_view keyword = words[0].first;
    if (keyword == "height") {
      finishGlyph(lineNo);
      int h = 0;
      if (words.size() != 2 || !ParseNumber(words[1].first, 10, h)) fail(column, "expected 'height N'");
      if (declaredHeight != 0) fail(column, "the height is given twice");
      if (definedAt != std::array<int, kGlyphCount>{}) fail(column, "the height must come before the glyphs");
      if (h != height) {
        fail(int(words[1].second) + 1,
             "the font is " + std::to_string(h) + " lines high, but " + std::to_string(height) + " were asked for");
      }
      declaredHeight = h;
    } else if (keyword == "glyph") {
      finishGlyph(lineNo);
      if (declaredHeight == 0) fail(column, "'height N' must come before the first glyph");
      if (words.size() != 3) fail(column, "expected 'glyph DECIMAL 0xHEX', e.g. 'glyph 65 0x41'");
      int dec = -1, hex = -1;
      const std::string_view hexWord = words[2].first;
      if (!ParseNumber(words[1].first, 10, dec)) fail(int(words[1].second) + 1, "glyph code is not a decimal number");
      if (hexWord.size() < 3 || hexWord[0] != '0' || (hexWord[1] != 'x' && hexWord[1] != 'X') ||
          !ParseNumber(hexWord.substr(2), 16, hex)) {
        fail(int(words[2].second) + 1, "expected the glyph code in hexadecimal, e.g. 0x41");
      }
      if (dec < 0 || dec >= kGlyphCount) fail(int(words[1].second) + 1, "glyph code " + std::to_string(dec) + " is not 0 to 255");
      if (dec != hex) {
        fail(int(words[2].second) + 1, "decimal " + std::to_string(dec) + " and " + std::string(hexWord) +
                                           " name different glyphs");
      }
      if (definedAt[std::size_t(dec)] != 0) {
        fail(column, "glyph " + std::to_string(dec) + " (" + Hex(dec) + ") is already defined at line " +
                         std::to_string(definedAt[std::size_t(dec)]));
      }
      definedAt[std::size_t(dec)] = lineNo;
      current = lastGlyph = dec;
      currentLine = lineNo;
      rowsRead = 0;
    } else {
      fail(column, "expected 'height N', 'glyph DECIMAL 0xHEX' or a row of 8 pixels, found '" + std::string(keyword) +
                       "'");
    }
  }
  finishGlyph(lineNo);

  std::string missing;
  int missingCount = 0;
  for (int c = 0; c < kGlyphCount; ++c) {
    if (definedAt[std::size_t(c)] != 0) continue;
    if (++missingCount <= 8) missing += (missing.empty() ? "" : ", ") + std::to_string(c) + " (" + Hex(c) + ")";
  }
  if (declaredHeight == 0) throw DataError(fileName, 0, 0, "no 'height N' line and no glyphs");
  if (missingCount > 0) {
    throw DataError(fileName, 0, 0,
                    std::to_string(missingCount) + " of the 256 glyphs are missing: " + missing +
                        (missingCount > 8 ? ", ..." : ""));
  }
  return font;
}

}  // namespace zl::datac
