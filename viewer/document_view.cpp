#include "viewer/document_view.h"

#include <algorithm>
#include <map>

#include "art/cp437.h"
#include "machine/host.h"
#include "viewer/file_list.h"

namespace zl::viewer {
namespace {

// Scan codes of the keys the view answers (the second byte of an extended
// key), and the characters.
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81,
                  kCtrlLeft = 115, kCtrlRight = 116;
constexpr uint8_t kEsc = 27, kSpace = 32, kEnter = 13, kTab = 9;

// Scan lines a frame while Up or Down is held, and for PgUp and PgDn a row a
// frame for a screen, as the file display scrolls.
constexpr int kHeldStep = 8;
// Columns a frame while Left or Right is held, and for Ctrl with them 80
// columns in steps of 8.
constexpr int kPanStep = 1;
constexpr int kWidePan = 80, kWidePanStep = 8;

// The text memory's rows of 80 cells.
constexpr int64_t kWindowRows = kTextPageCells / kTextColumns;
constexpr int kScreenLines = 400;

uint8_t SixBits(uint8_t v) { return uint8_t(v >> 2); }

}  // namespace

namespace {

// The hints of a piece and the command line's choices, combined.
ShownLook Combine(bool ice, LetterSpacing spacing, AspectRatio aspect, const ViewLook& asked, bool hints) {
  ShownLook look;
  if (hints) {
    look.ice = ice;
    if (spacing == LetterSpacing::kEight) look.cellWidth = 8;
    look.stretch = aspect == AspectRatio::kStretch;
  }
  if (asked.cellWidth) look.cellWidth = *asked.cellWidth;
  if (asked.ice) look.ice = true;
  if (asked.aspect) look.stretch = true;
  return look;
}

}  // namespace

ShownLook LookOf(const ArtDocument& doc, const ViewLook& asked, bool hints) {
  ShownLook look = Combine(doc.iceColours, doc.letterSpacing, doc.aspectRatio, asked, hints);
  if (doc.font) {
    look.own = &*doc.font;
  } else {
    ExportFont f = ExportFont::kViewer;
    if (hints && doc.sauce) f = FontOfSauceName(doc.sauce->fontName);
    if (asked.font) f = *asked.font;
    look.font = GlyphsOf(f);
  }
  return look;
}

ShownLook PageLookOf(const std::optional<Sauce>& record, const ViewLook& asked, bool hints) {
  const bool text = record && (record->dataType == 1 || record->dataType == 5);
  if (!text) return Combine(false, LetterSpacing::kNone, AspectRatio::kNone, asked, false);
  return Combine(record->iceColours(), record->letterSpacing(), record->aspectRatio(), asked, hints);
}

void DocumentView::Apply(const ShownLook& look) {
  VgaState& vga = m_.vga;
  if (look.own) {
    const ArtFont& f = *look.own;
    const int h = f.height();
    display_.LoadFont(f.bytes().data(), uint8_t(h));
    twoMaps_ = f.glyphCount() > 256;
    if (twoMaps_) vga.loadGlyphs(f.bytes().data() + size_t(256) * size_t(h), 256, 0, h, 1);
    vga.setCharMaps(twoMaps_ ? 1 : 0, 0);
  } else {
    display_.LoadFont(look.font.bytes.data(), uint8_t(look.font.height));
    twoMaps_ = false;
    vga.setCharMaps(0, 0);
  }
  display_.HideCursor();
  cellHeight_ = look.cellHeight();
  rowsShown_ = kScreenLines / cellHeight_;
  vga.setEightDotClock(look.cellWidth == 8);
  vga.setBlinkEnabled(!look.ice);
  for (size_t i = 0; i < 16; ++i) {
    const Rgb c = doc_->palette[i];
    vga.dac[vga.attrPalette[i] & 63] = DacEntry{SixBits(c.r), SixBits(c.g), SixBits(c.b)};
  }
  m_.status.stretch43 = look.stretch;
  const int64_t lines = doc_->rows() * cellHeight_;
  bottom_ = std::max<int64_t>(0, lines - int64_t(rowsShown_) * cellHeight_);
  position_ = std::clamp<int64_t>(position_, 0, bottom_);
  base_ = -1;  // written again in the new geometry
}

void DocumentView::Place(bool rewrite) {
  const int64_t top = position_ / cellHeight_;
  const uint8_t scan = uint8_t(position_ % cellHeight_);
  // Rows on view, with the one partly shown below them.
  const int64_t need = rowsShown_ + 1;
  if (base_ < 0 || top < base_ || top + need > base_ + kWindowRows || column_ != baseColumn_) rewrite = true;
  std::function<void()> write;
  if (rewrite) {
    // A window that leaves room on both sides of the view, so that scrolling
    // either way goes on for a while before the next rewrite.
    base_ = std::max<int64_t>(0, top - (kWindowRows - need) / 2);
    baseColumn_ = column_;
    write = [this] {
      std::map<uint32_t, uint8_t> nearest;  // 24-bit colours met, and their index
      auto index = [&](const CellColour& c) -> uint8_t {
        if (!c.direct()) return c.index();
        const Rgb rgb = c.rgb();
        const uint32_t key = uint32_t(rgb.r) << 16 | uint32_t(rgb.g) << 8 | rgb.b;
        auto [it, fresh] = nearest.try_emplace(key, 0);
        if (fresh) it->second = NearestIndex(doc_->palette, rgb);
        return it->second;
      };
      const int width = doc_->width();
      for (int64_t r = 0; r < kWindowRows; ++r) {
        const int64_t row = base_ + r;
        for (int x = 0; x < kTextColumns; ++x) {
          const int col = baseColumn_ + x;
          TextCell t{0, 0};
          if (row < doc_->rows() && col < width) {
            const ArtCell c = doc_->At(col, row);
            const uint8_t fg = index(c.fg), bg = index(c.bg);
            if (twoMaps_) {
              // Attribute bit 3 picks the character map: the glyph's ninth
              // bit, at the cost of the foreground's bright bit.
              t = TextCell{uint8_t(c.glyph), uint8_t((fg & 7) | (c.glyph >= 256 ? 8 : 0) | bg << 4)};
            } else {
              t = TextCell{uint8_t(c.glyph), uint8_t(fg | bg << 4)};
            }
          }
          m_.page.SetCell(r * kTextColumns + x, t);
        }
      }
    };
  }
  display_.SetViewStart(uint16_t((top - base_) * kTextColumns), scan, write);
}

void DocumentView::Title() {
  std::string t = name_;
  // The same in words for a screen reader beside the picture.
  std::string spoken = Cp437Words(Utf8NameToCp437(name_)) + ", shown whole";
  const int width = doc_->width();
  if (width > kTextColumns) {
    const int last = std::min(width, column_ + kTextColumns);
    const std::string columns = std::to_string(column_ + 1) + "-" + std::to_string(last) + " of " + std::to_string(width);
    t += " - columns " + columns;
    spoken += ", columns " + columns;
  }
  if (!hints_) t += " (SAUCE hints off)";
  m_.status.title = std::move(t);
  m_.status.spoken = std::move(spoken);
}

void DocumentView::Keys() {
  std::vector<KeyHelp> keys = {{"Up, Down", "scroll smoothly while held"},
                               {"PgUp, PgDn", "a screen"},
                               {"Home, End", "the top or the bottom of the piece"}};
  if (doc_->width() > kTextColumns) {
    keys.push_back({"Left, Right", "pan a column while held"});
    keys.push_back({"Ctrl+Left, Ctrl+Right", "pan 80 columns"});
  }
  keys.push_back({"Tab", "the file's SAUCE details"});
  keys.push_back({"S", hints_ ? "show the piece without its SAUCE hints" : "follow the piece's SAUCE hints"});
  if (hasPage_) keys.push_back({"F", "back to the file's own page"});
  keys.push_back({"Esc, Space, Enter", "back to the list"});
  m_.status.keys = std::move(keys);
  // Here the held arrows move a piece that may be drawn in 8-line letters
  // and laid out afresh as it scrolls: a short terminal leaves PgUp and PgDn
  // to this view rather than paging by the rows on view.
  m_.status.heldArrowsScroll = false;
}

bool DocumentView::Held(uint8_t scan) {
  m_.host().PollInput();
  const bool held = m_.keyboard.Port60() == scan;
  if (held) m_.keyboard.Flush();
  return held;
}

DocumentView::End DocumentView::Show(const ArtDocument& doc, std::string_view name, const ViewLook& asked,
                                     bool hasPage, const PanelHook& panel) {
  const VgaState saved = m_.vga;
  const uint8_t savedRows = m_.bios.rowsMinusOne, savedHeight = m_.bios.charHeight;
  const bool savedStretch = m_.status.stretch43;
  doc_ = &doc;
  name_ = std::string(name);
  hasPage_ = hasPage;
  hints_ = true;
  position_ = 0;
  column_ = 0;
  m_.page.Fill(0);
  Apply(LookOf(doc, asked, hints_));
  Place(true);
  Title();
  Keys();

  const int maxColumn = std::max(0, doc.width() - kTextColumns);
  auto scrollBy = [&](int64_t lines) {
    position_ = std::clamp<int64_t>(position_ + lines, 0, bottom_);
    Place(false);
  };
  auto panTo = [&](int column) {
    column_ = std::clamp(column, 0, maxColumn);
    Place(false);
    Title();
  };
  End end = End::kLeave;
  for (bool running = true; running;) {
    uint8_t ch = console_.GetKey();
    const uint8_t scan = ch == 0 ? console_.GetKey() : 0;
    if (ch == kEsc || ch == kSpace || ch == kEnter) break;
    if (ch == kTab) {
      if (panel) panel();
      Keys();
      continue;
    }
    if (ch == 's' || ch == 'S') {
      hints_ = !hints_;
      Apply(LookOf(doc, asked, hints_));
      Place(true);
      Title();
      Keys();
      continue;
    }
    if ((ch == 'f' || ch == 'F') && hasPage) {
      end = End::kPage;
      break;
    }
    if (ch != 0) continue;
    switch (scan) {
      case kUp:
        while (position_ > 0 && Held(kUp)) scrollBy(-kHeldStep);
        break;
      case kDown:
        while (position_ < bottom_ && Held(kDown)) scrollBy(kHeldStep);
        break;
      case kPgUp:
      case kPgDn: {
        // A screen, a row a frame; less where the piece ends first.
        const int sign = scan == kPgUp ? -1 : 1;
        for (int i = 0; i < rowsShown_; ++i) {
          const int64_t before = position_;
          scrollBy(sign * cellHeight_);
          if (position_ == before) break;
        }
        break;
      }
      case kHome:
        position_ = 0;
        Place(false);
        break;
      case kEnd:
        position_ = bottom_;
        Place(false);
        break;
      case kLeft:
        while (column_ > 0 && Held(kLeft)) panTo(column_ - kPanStep);
        break;
      case kRight:
        while (column_ < maxColumn && Held(kRight)) panTo(column_ + kPanStep);
        break;
      case kCtrlLeft:
      case kCtrlRight: {
        const int target = std::clamp(column_ + (scan == kCtrlLeft ? -kWidePan : kWidePan), 0, maxColumn);
        while (column_ != target)
          panTo(column_ < target ? std::min(target, column_ + kWidePanStep) : std::max(target, column_ - kWidePanStep));
        break;
      }
      default:
        break;
    }
  }
  m_.page.Fill(0);
  m_.vga = saved;
  m_.bios.rowsMinusOne = savedRows;
  m_.bios.charHeight = savedHeight;
  m_.status.stretch43 = savedStretch;
  doc_ = nullptr;
  return end;
}

}  // namespace zl::viewer
