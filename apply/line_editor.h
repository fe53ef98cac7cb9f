// The form's line editor: reads one answer in place on the screen.
//
// The field shows as a row of placeholders; each typed byte is echoed in one
// colour and turns to another after a short pause; Backspace puts the
// placeholder back; Enter ends the field, and so does the last position being
// typed when the field asks for it. Every byte is taken as typed: an extended
// key gives its 0 and its scan code as two characters, Escape is a character.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace zl::apply {

// The byte that marks a free position of the work buffer. A typed byte of the
// same value therefore ends the returned text where it stands.
inline constexpr uint8_t kFreeMark = 0x9C;

// What a field finished with nothing typed returns when `emptyMarker` is set.
inline constexpr const char* kEmptyMarkerText = "!@#";

struct FieldOptions {
  uint8_t maxLength = 1;           // cells of the field, at least 1
  uint8_t column = 1, row = 1;     // first cell, console coordinates
  uint8_t placeholderKind = 0;     // 0 ".", 1 0xF9 (small centred dot); others "."
  uint8_t activeColour = 15;       // placeholders while editing, and one put back by Backspace
  uint8_t restColour = 7;          // placeholders left over once the field is finished
  uint8_t echoColour = 2;          // a typed character when it first shows
  uint8_t typedColour = 5;         // ... and 120 ms later
  bool autoFinish = false;         // finish the moment the field is full
  bool emptyMarker = false;        // nothing typed gives "!@#"
};

// Reads one field and returns its text (bytes as typed, up to the first byte
// equal to kFreeMark). Only the foreground colour is changed.
std::string ReadField(Console& console, const FieldOptions& field);

}  // namespace zl::apply
