#include "viewer/menu_keys.h"

#include <algorithm>

namespace zl::viewer {
namespace {

// Scan codes of the extended keys the menu knows.
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kEnd = 79, kDown = 80, kPgDn = 81;

}  // namespace

int ClampWindow(ListState& state, int listCount) {
  if (state.topIndex < 0) state.topIndex = 0;
  const int bottom = std::min(state.topIndex + kWindowRows - 1, listCount - 1);
  if (state.selected < state.topIndex) state.selected = state.topIndex;
  if (state.selected > bottom) state.selected = bottom;
  return bottom;
}

MenuAction ApplyMenuKey(ListState& state, int listCount, int bottomIndex, MenuKey key) {
  if (key.ch == 27) return MenuAction::kLeave;
  int step = 0;
  if (key.ch == 0) {
    switch (key.scan) {
      case kUp: step = -1; break;
      case kPgUp: step = -kWindowRows; break;
      case kDown: step = 1; break;
      case kPgDn: step = kWindowRows; break;
      default: break;
    }
  }
  // The window moves by the whole step when the highlight leaves it.
  state.selected = std::min(std::max(state.selected + step, 0), listCount - 1);
  if (state.topIndex > state.selected) state.topIndex += step;
  if (bottomIndex < state.selected) state.topIndex += step;
  if (key.ch == 0 && key.scan == kHome) {
    state.topIndex = 0;
    state.selected = 0;
  } else if (key.ch == 0 && key.scan == kEnd) {
    // A negative top (a short list) is put right by the next ClampWindow.
    state.topIndex = listCount - kWindowRows;
    state.selected = listCount - 1;
  }
  return key.ch == 13 ? MenuAction::kChoose : MenuAction::kNone;
}

}  // namespace zl::viewer
