/*
 * Turns a SAUCE record into labelled lines and shows them in a framed box over the text page.
 * SauceLines and ReadAsLine make the text, and DrawPanel sizes the box, saves the cells beneath it
 * and paints it. The saved cells go back to the caller, who hands them to RestoreCells to take the
 * box away.
 */
#include "viewer/sauce_panel.h"

#include <algorithm>

namespace zl::viewer {
namespace {

// Light grey labels and white values on black, a dark grey frame like the
// list's, the heading in light red: colours that read the same under the
// viewer's palette and the standard one.
constexpr uint8_t kLabel = 0x07, kValue = 0x0F, kFrame = 0x08, kHeading = 0x0C;
constexpr int kScreenRows = 25;
constexpr int kMaxInner = 72;  // a 64-byte comment line and its margin

std::string DataTypeName(uint8_t type) {
  static const char* const names[] = {"none",  "character", "bitmap",     "vector",    "audio",
                                      "binary text", "XBin", "archive", "executable"};
  // The type byte is the index, so the order of the names matters; 9 is past the end and gives
  // "unknown (9)".
  return type < std::size(names) ? names[type] : "unknown (" + std::to_string(type) + ")";
}

// The file types of character data, the one data type the viewer draws.
std::string FileTypeName(uint8_t dataType, uint8_t fileType) {
  // Other data types show the bare number, since these names hold for character data alone.
  if (dataType != 1) return std::to_string(fileType);
  static const char* const names[] = {"ASCII", "ANSI", "ANSiMation", "RIP script", "PCBoard", "Avatar", "HTML",
                                      "source", "TundraDraw"};
  return fileType < std::size(names) ? names[fileType] : std::to_string(fileType);
}

// "19960214" becomes "1996-02-14"; text that is not exactly eight digits is shown as it stands.
std::string Date(const std::string& d) {
  const bool digits = d.size() == 8 && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  return digits ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : d;
}

std::string OrNone(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

std::vector<PanelLine> SauceLines(const std::optional<Sauce>& record, bool notAFile) {
  if (!record) return {{"", notAFile ? "a folder or drive: no SAUCE record" : "no SAUCE record"}};
  const Sauce& s = *record;
  std::vector<PanelLine> out = {
      {"title", OrNone(s.title)},
      {"author", OrNone(s.author)},
      {"group", OrNone(s.group)},
      {"date", OrNone(Date(s.date))},
      {"size", std::to_string(s.fileSize) + " bytes"},
      {"type", DataTypeName(s.dataType) + ", " + FileTypeName(s.dataType, s.fileType)},
  };
  if (s.dataType == 1 || s.dataType == 5)
    out.push_back({"width, lines", std::to_string(s.tinfo[0]) + " x " + std::to_string(s.tinfo[1])});
  out.push_back({"iCE colours", s.iceColours() ? "yes (bright backgrounds, no blink)" : "no"});
  static const char* const spacing[] = {"not given", "8 pixels", "9 pixels", "invalid"};
  // The table has four entries, so letterSpacing() must stay within 0 to 3.
  out.push_back({"letter spacing", spacing[size_t(s.letterSpacing())]});
  out.push_back({"font", OrNone(s.fontName)});
  if (s.commentCount > 0) {
    // The record's count and the lines really read are separate: without a comment block the
    // announced number is shown.
    out.push_back({"comments", s.commentBlockFound ? std::to_string(s.comments.size()) + " lines"
                                                   : std::to_string(s.commentCount) + " lines announced, not found"});
    for (const auto& c : s.comments) out.push_back({"", c});
  }
  return out;
}

PanelLine ReadAsLine(TextKind kind) {
  return {"read as", std::string(NameOf(kind.dialect)) + ", " + std::string(NameOf(kind.encoding))};
}

CoveredCells DrawPanel(TextPage& page, int firstRow, const std::string& heading, const std::vector<PanelLine>& lines) {
  size_t labelWidth = 0;
  for (const auto& l : lines) labelWidth = std::max(labelWidth, l.label.size());
  // The four extra columns leave frame visible on both sides of the heading.
  size_t inner = heading.size() + 4;
  // Unlabelled text starts at the left margin, so the label column does not widen it.
  for (const auto& l : lines) inner = std::max(inner, l.label.empty() ? l.value.size() : labelWidth + 2 + l.value.size());
  inner = std::min<size_t>(inner, kMaxInner);
  const int width = int(inner) + 4;
  const int room = kScreenRows - 2;
  std::vector<PanelLine> shown = lines;
  if (int(shown.size()) > room) {
    // Counted before the resize. Of 30 lines, 22 stay and the last row says "... and 8 more
    // lines"; 23 lines still fit whole.
    const size_t left = shown.size() - size_t(room - 1);
    shown.resize(size_t(room - 1));
    shown.push_back({"", "... and " + std::to_string(left) + " more lines"});
  }
  const int height = int(shown.size()) + 2;
  const int top = firstRow + (kScreenRows - height) / 2;  // 1-based page row
  const int left = (kTextColumns - width) / 2 + 1;        // 1-based column

  CoveredCells covered;
  // Page cells count from 0, while top and left count from 1.
  covered.first = int64_t(top - 1) * kTextColumns + (left - 1);
  covered.width = width;
  covered.height = height;
  // Saved before anything is painted, row by row, the order RestoreCells indexes by.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) covered.cells.push_back(page.Cell(covered.first + int64_t(r) * kTextColumns + c));

  auto put = [&](int r, int c, uint8_t ch, uint8_t attr) {
    page.SetCell(covered.first + int64_t(r) * kTextColumns + c, TextCell{ch, attr});
  };
  // Stops before column `limit`, so long text is cut off and cannot overwrite the right frame.
  auto text = [&](int r, int c, const std::string& s, uint8_t attr, int limit) {
    for (int k = 0; k < int(s.size()) && c + k < limit; ++k) put(r, c + k, uint8_t(s[size_t(k)]), attr);
  };
  // Blanks the whole box first, or the page's old text would show between the words.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) put(r, c, ' ', kValue);
  // A double-line frame, as code page 437 draws it.
  for (int c = 1; c < width - 1; ++c) {
    put(0, c, 205, kFrame);
    put(height - 1, c, 205, kFrame);
  }
  for (int r = 1; r < height - 1; ++r) {
    put(r, 0, 186, kFrame);
    put(r, width - 1, 186, kFrame);
  }
  put(0, 0, 201, kFrame);
  put(0, width - 1, 187, kFrame);
  put(height - 1, 0, 200, kFrame);
  put(height - 1, width - 1, 188, kFrame);
  const std::string head = " " + heading + " ";
  // A heading too long for the box starts at column 1, which keeps the corner whole.
  text(0, std::max(1, (width - int(head.size())) / 2), head, kHeading, width - 1);
  for (size_t i = 0; i < shown.size(); ++i) {
    const int r = int(i) + 1;
    const PanelLine& l = shown[i];
    if (l.label.empty()) {
      text(r, 2, l.value, kValue, width - 2);
    } else {
      text(r, 2, l.label, kLabel, width - 2);
      // Values line up in one column, set by the longest label: a label of 14 puts them at column
      // 18.
      text(r, 2 + int(labelWidth) + 2, l.value, kValue, width - 2);
    }
  }
  return covered;
}

// Needs the same page and the unchanged result of DrawPanel; an empty CoveredCells writes nothing.
void RestoreCells(TextPage& page, const CoveredCells& covered) {
  for (int r = 0; r < covered.height; ++r)
    for (int c = 0; c < covered.width; ++c)
      page.SetCell(covered.first + int64_t(r) * kTextColumns + c, covered.cells[size_t(r) * size_t(covered.width) + size_t(c)]);
}

}  // namespace zl::viewer
