#include "apply/line_editor.h"

#include <array>
#include <cassert>

namespace zl::apply {

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint16_t kEchoPauseMs = 120;

// The cursor arithmetic is the console's 8-bit arithmetic: one column left of
// column 1 is column 0, which MoveCursor ignores.
uint8_t Left(uint8_t column) { return uint8_t(column - 1); }

}  // namespace

std::string ReadField(Console& console, const FieldOptions& field) {
  assert(field.maxLength >= 1);
  const uint8_t placeholder = field.placeholderKind == 1 ? 0xF9 : '.';
  const int maxLength = field.maxLength;

  console.MoveCursor(field.column, field.row);
  // Slots 1..255 of the work buffer; slot i is buffer[i - 1].
  std::array<uint8_t, 255> buffer;
  buffer.fill(kFreeMark);
  int k = 0;

  for (int p = 1; p <= maxLength; ++p) {
    console.MoveCursor(uint8_t(field.column + p - 1), field.row);
    console.SetForeground(field.activeColour);
    console.PutChar(placeholder);
  }
  console.MoveCursor(field.column, field.row);

  // Backspace: the erased cell shows the placeholder in the active colour and
  // the cursor stands on it.
  auto eraseLast = [&] {
    console.SetForeground(field.activeColour);
    console.MoveCursor(Left(console.CursorColumn()), console.CursorRow());
    console.PutChar(placeholder);
    console.MoveCursor(Left(console.CursorColumn()), field.row);
    buffer[size_t(k - 1)] = kFreeMark;
    --k;
  };

  bool finished = false;
  while (!finished) {
    // Filling.
    while (k < maxLength) {
      const uint8_t key = console.GetKey();
      if (key == kBackspace) {
        if (k > 0) eraseLast();
        continue;
      }
      if (key == kEnter) {
        finished = true;
        break;
      }
      console.SetForeground(field.echoColour);
      console.PutChar(key);
      console.SetForeground(field.typedColour);
      console.WaitMs(kEchoPauseMs);
      console.MoveCursor(Left(console.CursorColumn()), console.CursorRow());
      console.PutChar(key);
      buffer[size_t(k)] = key;
      ++k;
    }
    if (finished || field.autoFinish) break;
    // Full: only Backspace (back to filling) and Enter (finish) do anything.
    for (;;) {
      const uint8_t key = console.GetKey();
      if (key == kBackspace) {
        eraseLast();
        break;
      }
      if (key == kEnter) {
        finished = true;
        break;
      }
    }
  }

  std::string text;
  for (uint8_t byte : buffer) {
    if (byte == kFreeMark) break;
    text.push_back(char(byte));
  }

  // With one position free its placeholder keeps the active colour; with more,
  // every free placeholder is redrawn in the rest colour.
  if (k < maxLength - 1) {
    console.MoveCursor(uint8_t(field.column + k), console.CursorRow());
    for (int p = 0; p < maxLength - k; ++p) {
      console.SetForeground(field.restColour);
      console.PutChar(placeholder);
    }
  }

  if (field.emptyMarker && k == 0) return kEmptyMarkerText;
  return text;
}

}  // namespace zl::apply
