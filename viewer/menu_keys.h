// The selection menu's key handling over the list state, apart from its
// drawing: which entries the window shows, and how a key moves the
// highlight and the window.
#pragma once

#include <cstdint>

#include "viewer/file_list.h"

namespace zl::viewer {

// A key as the menu reads it: the byte, and for an extended key (byte 0) the
// scan code that follows it. A plain key has no scan code.
struct MenuKey {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

enum class MenuAction { kNone, kLeave, kChoose };

inline constexpr int kWindowRows = 6;

// Puts the window and the highlight back inside the list; returns the index
// of the last entry the window shows.
int ClampWindow(ListState& state, int listCount);

// Applies one key. `bottomIndex` is the value ClampWindow gave for the
// window as drawn. Esc (the plain key 27) leaves, Enter chooses the
// highlighted entry; the cursor keys move.
MenuAction ApplyMenuKey(ListState& state, int listCount, int bottomIndex, MenuKey key);

}  // namespace zl::viewer
