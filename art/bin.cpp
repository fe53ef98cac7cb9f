// BIN: the text memory's character/attribute pairs, row after row, with
// nothing to say how wide the rows are but a SAUCE record.
#include "art/binary_art.h"

namespace zl::viewer {

using binary_art_detail::WritePairs;

int BinWidth(const Sauce* sauce) {
  constexpr int kDefaultWidth = 160;
  if (!sauce) return kDefaultWidth;
  int64_t width = 0;
  if (sauce->dataType == 5 && sauce->fileType > 0) {
    width = int64_t(sauce->fileType) * 2;
  } else if (sauce->dataType == 1 || sauce->dataType == 5) {
    width = sauce->tinfo[0];
  }
  if (width == 0) return kDefaultWidth;
  if (width > kMaxDocumentWidth) {
    throw DocumentError("the SAUCE width " + std::to_string(width) + " is over " + std::to_string(kMaxDocumentWidth) +
                        " columns");
  }
  return int(width);
}

ArtDocument ReadBin(std::span<const uint8_t> art, const Sauce* sauce) {
  const int width = BinWidth(sauce);
  const int64_t cells = int64_t(art.size() / 2);
  const int64_t rows = (cells + width - 1) / width;
  CheckDocumentSize(width, rows);
  ArtDocument doc(width, rows);
  WritePairs(doc, art);
  // A last row the file fills only in part is still a whole row.
  doc.SetRows(rows);
  return doc;
}

}  // namespace zl::viewer
