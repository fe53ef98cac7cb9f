#include "viewer/file_display.h"

#include <algorithm>
#include <string>

namespace zl::viewer {

std::optional<uint8_t> TextReader::Peek() {
  if (position_ == length_) {
    if (ended_) return std::nullopt;
    const int64_t n = file_.Read(buffer_.data(), buffer_.size());
    // A read error ends the text like the physical end does.
    if (n <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    before_ += length_;
    position_ = 0;
    length_ = size_t(n);
  }
  return buffer_[position_];
}

void TextReader::SkipLineEnd() {
  if (Peek() == uint8_t(13)) ++position_;
  if (Peek() == uint8_t(10)) ++position_;
}

template <class Interpreter>
bool DrawText(ReadFile& file, Interpreter& ansi, const std::function<void(uint64_t)>& paced, uint32_t lastRow) {
  using Position = typename Interpreter::Position;
  constexpr uint64_t kRunReport = 65536;
  TextReader text(file);
  std::string piece;
  piece.reserve(kMaxPiece);
  while (!text.AtEndOfText() && ansi.lineCount() <= lastRow) {
    // A piece ends at a line end, after a space or after an "m" (the usual
    // end of a colour sequence); form feeds are dropped, and a run longer
    // than 255 bytes keeps its first 255.
    piece.clear();
    uint8_t b;
    uint64_t run = 0;
    do {
      b = text.Read();
      if (b != 12 && piece.size() < kMaxPiece) piece.push_back(char(b));
      // A run that goes on and on (its bytes past 255 are lost) is still
      // reported as it is taken, every 64 KiB.
      if (paced && ++run % kRunReport == 0) paced(text.consumed());
    } while (!text.AtLineEnd() && b != ' ' && b != 'm');
    ansi.Write(piece);
    // A line end right after a piece moves to the next row and keeps the
    // colours; a CR that begins a piece went through the interpreter above.
    if (text.AtLineEnd() && !text.AtEndOfText()) {
      text.SkipLineEnd();
      ansi.setRow(Position(ansi.row() + 1));
      ansi.setColumn(1);
    }
    if (paced) paced(text.consumed());
  }
  return text.AtEndOfText();
}

namespace {

// Leaves the document the rows drawn once the interpreter is done.
void KeepRowsDrawn(ArtDocument& doc, const WideAnsiInterpreter& ansi) {
  const int64_t bound = doc.maxRows();
  // Rows the cursor moved past without writing count up to its line
  // count; cells written further down (a clear, a moved cursor) count too.
  int64_t rows = std::min<int64_t>(ansi.lineCount(), bound);
  const auto cells = doc.cells();
  for (int64_t cell = int64_t(cells.size()) - 1; cell >= rows * doc.width(); --cell) {
    if (cells[size_t(cell)] != ArtCell{}) {
      rows = cell / doc.width() + 1;
      break;
    }
  }
  doc.SetRows(rows);
}

}  // namespace

bool DrawWholeFile(ReadFile& file, ArtDocument& doc, AnsiConsole& console) {
  WideAnsiInterpreter ansi(doc, console);
  ResetForFile(ansi, console);
  const bool whole = DrawText(file, ansi, {}, uint32_t(doc.maxRows()));
  KeepRowsDrawn(doc, ansi);
  return whole;
}

bool DrawWholeFile(ReadFile& file, ArtDocument& doc, AnsiConsole& console, TextKind kind) {
  if (kind == TextKind{}) return DrawWholeFile(file, doc, console);
  WideAnsiInterpreter ansi(doc, console);
  ResetForFile(ansi, console);
  DialectReader reader(ansi, console, kind);
  TextReader text(file);
  const int64_t bound = doc.maxRows();
  while (!text.AtEndOfText() && int64_t(ansi.lineCount()) <= bound) reader.Feed(text.Read());
  const bool whole = text.AtEndOfText();
  if (whole) reader.Finish();
  KeepRowsDrawn(doc, ansi);
  return whole;
}

TextKind KindOfFile(ReadFile& file, std::string_view name, const Sauce* record) {
  TextKind kind;
  kind.dialect = DialectOf(name, record);
  if (kind.dialect == TextDialect::kAvatar || !file.Seek(0)) return kind;
  Utf8Judge judge;
  {
    TextReader text(file);
    while (!text.AtEndOfText() && !judge.settled()) judge.Take(text.Read());
  }
  if (file.Seek(0)) kind.encoding = judge.Result(record);
  return kind;
}

template bool DrawText(ReadFile&, AnsiInterpreter&, const std::function<void(uint64_t)>&, uint32_t);
template bool DrawText(ReadFile&, WideAnsiInterpreter&, const std::function<void(uint64_t)>&, uint32_t);

}  // namespace zl::viewer
